#pragma once
// The "VivovEngine.Mesh" internal calls: creation, channel and index access with their checks,
// bounds, clearing, normals, the dynamic mark, readability and combining from scripts; and the
// by-channel-number array get and set behind "SetArrayForChannelImpl" and
// "GetAllocArrayFromChannelImpl".

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

class Mesh;

// Channel 0-3 and the texture-coordinate sets (dimension 2-4) go to the mesh's setters; any other
// channel logs "Mesh component setting not implemented". channelType picks 8-bit colours (not 0)
// or float colours (0).
void SetMeshComponentFromArrayFromScript(Mesh& mesh, int32_t channel, int32_t channelType, int32_t dimension, Scripting::ArrayPtr values,
                                         int32_t count);
// A new "Color"/"Color32" array for channel 3, else a "Vector2/3/4" array of the channel converted to
// dimension floats (none for another dimension).
Scripting::ArrayPtr AllocExtractMeshComponentFromScript(Mesh& mesh, int32_t channel, int32_t channelType, int32_t dimension);

// Registers every "VivovEngine.Mesh::" call.
void RegisterMeshInternalCalls();
