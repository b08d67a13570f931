#pragma once
// The PNG and JPEG decoders' fuzz body, shared by the libFuzzer target and the unit test that runs it
// over the committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decodes the bytes as a PNG (both CRC modes) and as a JPEG into every pixel format the loaders ask
// for, upright and flipped, into buffers of exactly the announced size. Returns true when some
// decoder read a whole image.
bool ImageCodecFuzzOneInput(const uint8_t* data, size_t size);

// PNG and JPEG files of a few sizes and contents, made by the engine's own encoders.
std::vector<std::string> BuildImageCodecSamples();
