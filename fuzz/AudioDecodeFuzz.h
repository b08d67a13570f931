#pragma once
// The sound decoders' fuzz body, shared by the libFuzzer target and the unit test that runs it over
// generated inputs.

#include <cstddef>
#include <cstdint>
#include <vector>

// Opens the bytes after the first as a sound file through the audio engine layer's file hooks (the
// first byte picks sample, compressed sample, stream or raw), and plays what opens for a few
// blocks. Returns true when the bytes opened as a sound.
bool AudioDecodeFuzzOneInput(const uint8_t* data, size_t size);

// WAV files of every sample format with their header fields broken and their data cut short.
std::vector<std::vector<uint8_t>> BuildAudioDecodeSamples();
