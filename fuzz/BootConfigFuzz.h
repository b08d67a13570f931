#pragma once
// The boot-configuration reader's fuzz body, shared by the libFuzzer target and the unit test that
// runs it over the committed corpus.

#include <cstddef>
#include <cstdint>

// Reads the bytes as the text of "boot.config" (with a command line after it) and reads typed values
// of the keys the player asks for.
void BootConfigFuzzOneInput(const uint8_t* data, size_t size);
