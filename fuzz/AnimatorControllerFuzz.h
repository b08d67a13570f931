#pragma once
// The animator controller reader's fuzz body, shared by the libFuzzer target and the unit test that
// runs it over the committed corpus. The engine's object model with the game object, transform and
// animator classes must be started first (StartAnimatorControllerFuzz does it for the libFuzzer
// target; the animation tests' environment does it for them).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void StartAnimatorControllerFuzz();

// Reads the bytes (after a mode byte: binary, or converting from the controller's layout) as a
// controller asset, then plays it on an animator: parameters, layer weights, every state by name
// and path hash, state passes, and writes it back. True when the read succeeded.
bool AnimatorControllerFuzzOneInput(const uint8_t* data, size_t size);

// Controllers built by the controller's own builder and written by its writer, one per mode.
std::vector<std::string> BuildAnimatorControllerFuzzSamples();
