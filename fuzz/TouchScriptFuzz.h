#pragma once
// The touch-script reader's fuzz body, shared by the libFuzzer target and the unit test that runs it
// over the committed corpus.

#include <cstddef>
#include <cstdint>

// Parses the bytes as a headless run's touch script. Returns true when every line read.
bool TouchScriptFuzzOneInput(const uint8_t* data, size_t size);
