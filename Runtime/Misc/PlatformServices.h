#pragma once
// Small services of the player: the platform's name and language codes as reported to scripts and
// analytics, the target frame rate, folder creation and cache-file moves for the asset cache, the
// vertex welding of collision meshes and the fan-out of graphics-device events.

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

core::string GetPlatformName();
// The language code of a system-language number (empty for an unknown one). 40 is simplified and
// 41 traditional Chinese, the numbers the device's language table gives them.
core::string SystemLanguageToCode(int language);

// -1 until a script sets one.
int GetTargetFrameRate();
// Stores the rate and hands it to the installed listener (the host's frame pacing).
void SetTargetFrameRate(int rate);
typedef void (*FrameRateListener)(int rate);
void SetTargetFrameRateListener(FrameRateListener listener);

// path when the folder exists or could be created with its parents, else the empty text.
core::string EnsureDirectoryExists(const core::string& path);
// Moves a file of the cache; refuses to replace an existing destination. Failures are logged.
bool MoveCacheFile(const core::string& source, const core::string& destination);
// Seconds since 1970 from the system clock.
int64_t CurrentTimeSeconds();

// An attribute record of a welded vertex: four floats, then four 32-bit words.
struct WeldAttributes
{
    float values[4];
    uint32_t words[4];
};
// Merges equal positions (and equal attributes, when given), rewriting the indices. False (nothing
// changed) when no two positions could be merged. An index outside the positions is left as it is.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldAttributes>* attributes,
                  dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
                         dynamic_array<int32_t>& remap);

// Event 0 (initialise) remembers the renderer; every event is passed to the global callbacks.
void NotifyGraphicsDeviceEvent(void* deviceData, int renderer, int eventType);
int GetLastGraphicsRenderer();
int GetNativePluginCount();
