#pragma once
// The block decoders' fuzz body, shared by the libFuzzer target and the unit test that runs it over
// generated inputs.

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the bytes after a 4-byte header (source format, destination format, width, height) as
// one image, with the block data sized exactly by the format's size rule. Returns true when the
// format had a decoder.
bool TextureDecodeFuzzOneInput(const uint8_t* data, size_t size);

std::vector<std::vector<uint8_t>> BuildTextureDecodeSamples();
