#pragma once
// The save reader's fuzz body, shared by the libFuzzer target and the unit test that runs it over
// fixed inputs.

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a saved record body with every reader of the save format, the way record
// readers do. Returns true when the data read to its end, false when the reader refused it; any
// other outcome (a crash, a hang, another exception) is a fault.
bool SaveReaderFuzzOneInput(const uint8_t* data, size_t size);

// A well-formed record body that uses every kind of field the fuzz body reads: the seed that
// truncation and mutation start from.
std::vector<uint8_t> BuildSaveReaderSample();
