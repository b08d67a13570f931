#pragma once
// The WebM media's fuzz body, shared by the libFuzzer target and the unit test that runs it over the
// committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Opens the bytes as a WebM clip (through a file, as the video player does), decodes its frames with
// their Vorbis sound, rewinds and decodes again. True when the clip opened.
bool WebmMediaFuzzOneInput(const uint8_t* data, size_t size);

// Short clips made by the video tests' WebM writer: a picture track with one and with two Vorbis
// tracks, and one without a default frame duration.
std::vector<std::string> BuildWebmMediaFuzzSamples();
