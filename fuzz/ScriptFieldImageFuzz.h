#pragma once
// The fuzz body of script fields' binary images (a behaviour's serialized fields inside a level or
// an asset file), shared by the libFuzzer target and the unit test that runs it over the committed
// corpus. The script runtime must be started first (StartScriptFieldImageFuzz does it for the
// libFuzzer target; the unit tests' environment does it for them).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts the engine pieces and the script runtime the body needs, as a player start-up would.
void StartScriptFieldImageFuzz();

// Reads the bytes as the binary image of a script object's fields (numbers, text, arrays, lists,
// nested objects, struct values), then writes what was read and reads that again. True when the
// first read succeeded.
bool ScriptFieldImageFuzzOneInput(const uint8_t* data, size_t size);

// Images the field writer makes of filled objects.
std::vector<std::string> BuildScriptFieldImageSamples();
