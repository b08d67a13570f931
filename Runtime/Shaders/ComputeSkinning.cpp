#include "Runtime/Shaders/ComputeSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSkinning.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
BuiltinComputeShaderLookup s_ComputeLookup = nullptr;

ComputeShader* FindBuiltinCompute(const char* name)
{
    return s_ComputeLookup != nullptr ? s_ComputeLookup(name) : nullptr;
}
} // namespace

void InstallComputeSkinning(BuiltinComputeShaderLookup lookup)
{
    s_ComputeLookup = lookup;
    GetGfxComputeSkinningHooks().skin = &SkinWithComputeShader;
    GetGfxComputeSkinningHooks().blendShape = &BlendShapeWithComputeShader;
}

void UninstallComputeSkinning()
{
    s_ComputeLookup = nullptr;
    GetGfxComputeSkinningHooks() = GfxComputeSkinningHooks();
}

int ComputeSkinningKernel(uint32_t channelMask, uint32_t bonesPerVertex)
{
    if (!IsValidSkinChannelMask(channelMask))
        return -1;
    return static_cast<int>(4 * (bonesPerVertex / 2) + ((channelMask & kSkinNormal) != 0 ? 1 : 0) + ((channelMask & kSkinTangent) != 0 ? 2 : 0));
}

int BlendShapeKernel(uint32_t channelMask)
{
    if (!IsValidSkinChannelMask(channelMask))
        return -1;
    if ((channelMask & (kSkinNormal | kSkinTangent)) == (kSkinNormal | kSkinTangent))
        return 2;
    return (channelMask & kSkinNormal) != 0 ? 1 : 0;
}

void SkinWithComputeShader(GfxDevice& device, const ComputeSkinJob& job)
{
    (void)device;
    // The shader is looked up by name each time: the built-in resources own it.
    ComputeShader* shader = FindBuiltinCompute("Internal-Skinning.compute");
    if (shader == nullptr || job.source == nullptr)
        return;
    const int kernel = ComputeSkinningKernel(job.channelMask, job.bonesPerVertex);
    if (kernel < 0)
        return;
    const uint32_t vertexCount = job.vertexCount;
    shader->SetValueParam(FastPropertyName("g_VertCount"), 4, &vertexCount, false);
    shader->SetBufferParam(kernel, FastPropertyName("g_mBones"), job.bones, false);
    shader->SetBufferParam(kernel, FastPropertyName("g_SourceVBO"), job.source->vertices, false);
    shader->SetBufferParam(kernel, FastPropertyName("g_SourceSkin"), job.source->skin, false);
    shader->SetBufferParam(kernel, FastPropertyName("g_MeshVertsOut"), job.output, false);
    shader->DispatchComputeShader(kernel, (vertexCount + 63) / 64, 1, 1, nullptr);
}

void BlendShapeWithComputeShader(GfxDevice& device, const BlendShapeJob& job)
{
    (void)device;
    ComputeShader* shader = FindBuiltinCompute("Internal-BlendShape.compute");
    if (shader == nullptr || job.vertexCount == 0)
        return;
    const int kernel = BlendShapeKernel(job.channelMask);
    if (kernel < 0)
        return;
    shader->SetValueParam(FastPropertyName("g_FirstVert"), 4, &job.firstVertex, false);
    shader->SetValueParam(FastPropertyName("g_VertCount"), 4, &job.vertexCount, false);
    shader->SetValueParam(FastPropertyName("g_Weight"), 4, &job.weight, false);
    shader->SetBufferParam(kernel, FastPropertyName("inOutMeshVertices"), job.vertices, false);
    shader->SetBufferParam(kernel, FastPropertyName("inBlendShapeVertices"), job.blendShape, false);
    shader->DispatchComputeShader(kernel, (job.vertexCount + 63) / 64, 1, 1, nullptr);
}
