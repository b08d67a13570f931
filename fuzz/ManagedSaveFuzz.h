#pragma once
// The fuzz body of the save format's managed side (strings, arrays and lists as script code holds
// them), shared by the libFuzzer target and the unit test that runs it over the committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a record of managed fields, each tag choosing the field's reader. True when the
// record read to its end, false when the reader refused it (SaveDataError); anything else is a fault.
// Starts the managed runtime on first use.
bool ManagedSaveFuzzOneInput(const uint8_t* data, size_t size);

// Records the save writer makes of every managed field kind.
std::vector<std::string> BuildManagedSaveSamples();
