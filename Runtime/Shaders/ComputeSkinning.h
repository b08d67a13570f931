#pragma once
// Skinning and blend shapes on the GPU through the built-in compute shaders
// "Internal-Skinning.compute" (kernels 0-11: one, two or four bones, each with position only, with
// normals, with tangents, with both) and "Internal-BlendShape.compute" (kernels 0-2), 64 vertices
// per thread group. Installed into the device's default skinning operations.

#include <cstdint>

class ComputeShader;
class GfxDevice;
struct BlendShapeJob;
struct ComputeSkinJob;

typedef ComputeShader* (*BuiltinComputeShaderLookup)(const char* name);
void InstallComputeSkinning(BuiltinComputeShaderLookup lookup);
void UninstallComputeSkinning();

// The kernel a request uses (-1: the channel mask is not served).
int ComputeSkinningKernel(uint32_t channelMask, uint32_t bonesPerVertex);
int BlendShapeKernel(uint32_t channelMask);
void SkinWithComputeShader(GfxDevice& device, const ComputeSkinJob& job);
void BlendShapeWithComputeShader(GfxDevice& device, const BlendShapeJob& job);
