#pragma once
// The archive reader's fuzz body, shared by the libFuzzer target and the unit test that runs it
// over fixed inputs.

#include <cstddef>
#include <cstdint>
#include <vector>

// Opens the bytes as an archive held in memory and reads every node and the whole data stream in
// pieces, then feeds them to the streaming converter as a download. Returns true when the archive opened, false when it was refused; any other outcome (a
// crash, a hang, an unchecked allocation) is a fault.
bool ArchiveReaderFuzzOneInput(const uint8_t* data, size_t size);

// Archives made by the archive writer (LZ4 and raw blocks, both layouts): the seeds that truncation
// and mutation start from.
std::vector<std::vector<uint8_t>> BuildArchiveReaderSamples();
