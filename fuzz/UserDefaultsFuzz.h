#pragma once
// The user-defaults text reader's fuzz body, shared by the libFuzzer target and the unit test that
// runs it over the committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parses the bytes as a user-defaults file. What was read must write back to text that reads to the
// same entries. Returns true when the whole text read.
bool UserDefaultsFuzzOneInput(const uint8_t* data, size_t size);

// Stores of every kind of value, in the store's own text form.
std::vector<std::string> BuildUserDefaultsSamples();
