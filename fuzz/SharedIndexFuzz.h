#pragma once
// The shared-item index reader's fuzz body, shared by the libFuzzer target and the unit test that
// runs it over the committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parses the bytes as another app's shared-item index. The records read before any damage must
// write back to an index that reads to the same records. Returns true when the whole index read.
bool SharedIndexFuzzOneInput(const uint8_t* data, size_t size);

// Index files of a few records, written by the save manager's own record writer.
std::vector<std::string> BuildSharedIndexSamples();
