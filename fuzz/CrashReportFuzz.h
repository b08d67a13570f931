#pragma once
// The crash report reader's fuzz body, shared by the libFuzzer target and the unit test that runs it
// over samples: a pending report lies in the user's caches, where anything may have damaged it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parses the bytes as a crash report; true when they read as one.
bool CrashReportFuzzOneInput(const uint8_t* data, size_t size);
// Reports with every kind of record.
std::vector<std::string> BuildCrashReportSamples();
