#pragma once
// The mixer description reader's fuzz body, shared by the libFuzzer target and the unit test that
// runs it over damaged descriptions.

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a mixer description; one that passes the checks is built into an instance on a
// pump engine and updated once. Returns true when the description was accepted.
bool MixerDescriptionFuzzOneInput(const uint8_t* data, size_t size);

// A valid description cut at many lengths and with single words overwritten.
std::vector<std::vector<uint8_t>> BuildMixerDescriptionSamples();
