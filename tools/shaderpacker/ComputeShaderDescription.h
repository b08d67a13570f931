#pragma once
// Compute shader assets from a readable description: kernels with GLSL compute programs (the
// "#version" line is written per target) and the resources each kernel binds, stored as a
// ComputeShader object with one variant per target.
//
//   { "name": "Internal-Skinning.compute", "targets": [[17, 12], [11, 3]],
//     "kernels": [ { "name": "main", "program": "skin.comp", "threadGroupSize": [64, 1, 1],
//                    "defines": ["SKIN_BONES 1"],
//                    "inBuffers": [ { "name": "g_SourceVBO", "bindPoint": 0 } ],
//                    "outBuffers": [ { "name": "g_MeshVertsOut", "bindPoint": 2 } ],
//                    "textures": [ { "name": "_Input", "bindPoint": 0, "samplerBindPoint": 0, "dimension": 2 } ] } ] }
//
// Targets are (renderer, level) pairs: desktop OpenGL (17, level 12, "#version 430") and OpenGL ES
// 3.1 (11, level 3, "#version 310 es") by default.

#include <cstdint>
#include <string>

#include "Runtime/Utilities/dynamic_array.h"

namespace shaderpacker
{
// The binary image of the ComputeShader object the description at path gives.
bool PackComputeShaderFile(const std::string& path, dynamic_array<uint8_t>& image, std::string& shaderName, std::string& error);
bool PackComputeShaderDescription(const std::string& jsonText, const std::string& baseFolder, dynamic_array<uint8_t>& image, std::string& shaderName,
                                  std::string& error);
} // namespace shaderpacker
