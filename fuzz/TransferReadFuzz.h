#pragma once
// The transfer readers' fuzz body, shared by the libFuzzer target and the unit test that runs it over
// fixed inputs.

#include <cstddef>
#include <cstdint>
#include <vector>

// The first byte picks the reader: binary read, converting read under the current layout, or
// converting read under a stored layout taken from the input (node records and names, checked the
// way the file reader checks them). Returns true when the data read without a reported failure.
bool TransferReadFuzzOneInput(const uint8_t* data, size_t size);

// Well-formed inputs for each reader: the seeds that truncation and mutation start from.
std::vector<std::vector<uint8_t> > BuildTransferReadSamples();
