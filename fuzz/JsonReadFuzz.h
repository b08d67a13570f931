#pragma once
// The JSON reader's fuzz body, shared by the libFuzzer target and the unit test that runs it over
// generated inputs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parses the bytes as JSON text (in place and by copy) and reads a document of every value shape from
// it. Returns true when the text parsed to an object.
bool JsonReadFuzzOneInput(const uint8_t* data, size_t size);

// Well-formed documents the mutations start from.
std::vector<std::string> BuildJsonReadSamples();
