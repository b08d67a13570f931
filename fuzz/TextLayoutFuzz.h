#pragma once
// The text layout's fuzz body (markup and font assets), shared by the libFuzzer target and the unit
// test that runs it over the committed corpus. The engine's object model with the text rendering
// classes must be started first (StartTextLayoutFuzz does it for the libFuzzer target; the text
// rendering tests' environment does it for them).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void StartTextLayoutFuzz();

// Mode byte 0: the rest is layout settings (4 bytes) and a UTF-16 text with markup, laid out with a
// small fixed font. Mode byte 1: the rest is a font asset's stored form, read, woken (a dynamic font
// opens its font data) and used to lay out a text with markup. True when what was read is usable:
// the text laid out, or the font read.
bool TextLayoutFuzzOneInput(const uint8_t* data, size_t size);

// Texts with every tag and the fixed font's stored form, made by the font's own writer.
std::vector<std::string> BuildTextLayoutFuzzSamples();
