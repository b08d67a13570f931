#include "Runtime/Graphics/Mesh/MeshSkinning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

size_t SkinPose::AllocationSize(uint32_t boneCount, uint32_t blendShapeCount)
{
    return size_t(std::max(boneCount, 1u)) * sizeof(Matrix4x4f) + size_t(blendShapeCount) * sizeof(float) + kHeaderSize;
}

SkinPose* SkinPose::Create(uint32_t boneCount, uint32_t blendShapeCount)
{
    const size_t size = AllocationSize(boneCount, blendShapeCount);
    void* memory = VIVOV_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size);
    if ((reinterpret_cast<uintptr_t>(memory) & 63u) != 0)
        ErrorString("cachedPose should be cache line aligned");
    SkinPose* pose = new (memory) SkinPose();
    pose->allocationSize = static_cast<uint32_t>(size);
    pose->boneMatrices = reinterpret_cast<Matrix4x4f*>(static_cast<uint8_t*>(memory) + kHeaderSize);
    pose->boneMatrices[0].SetIdentity();
    if (blendShapeCount > 0)
        pose->blendShapeWeights = reinterpret_cast<float*>(pose->boneMatrices + std::max(boneCount, 1u));
    return pose;
}

void SkinPose::Release(SkinPose* pose)
{
    if (pose == nullptr || pose->refCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!pose->fence.IsEmpty())
        pose->fence.Complete();
    if (pose->geometry != nullptr)
        pose->geometry->Release();
    pose->~SkinPose();
    VIVOV_FREE(kMemTempJobAlloc, pose);
}

int GetBoneInfluenceCount(const Mesh* mesh, int quality, bool allowQualitySettings, int levelBlendWeights)
{
    const int bones = mesh != nullptr && mesh->HasBlendIndices() ? mesh->GetVertexData().GetChannel(kShaderChannelBlendIndices).dimension & 15 : 0;
    const int wanted = quality != 0 ? quality : (allowQualitySettings ? levelBlendWeights : 4);
    return std::min(wanted, bones);
}

int GetActiveBlendShapeCount(const Mesh* mesh, const float* weights, int weightCount)
{
    if (mesh == nullptr || weights == nullptr || weightCount <= 0)
        return 0;
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (shapes.vertices.empty())
        return 0;
    const int n = std::min(weightCount, static_cast<int>(shapes.channels.size()));
    for (float full : shapes.fullWeights)
        if (full < 0.0f)
            return n;
    int active = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(weights[i]) > 0.0001f)
            active = i + 1;
    return active;
}

namespace
{
// The cached pose filled again: its job finished, its old geometry let go, its layout rebuilt for the
// new counts. None when it cannot hold them (a pose never grows past its allocation).
SkinPose* ReusePose(SkinPose* pose, uint32_t boneCount, uint32_t blendShapeCount)
{
    if (pose == nullptr || SkinPose::AllocationSize(boneCount, blendShapeCount) > pose->allocationSize)
        return nullptr;
    if (!pose->fence.IsEmpty())
        pose->fence.Complete();
    if (pose->geometry != nullptr)
        pose->geometry->Release();
    pose->geometry = nullptr;
    pose->skin = nullptr;
    pose->boneInfluenceCount = 0;
    pose->blendShapes = nullptr;
    pose->blendShapeScratch = nullptr;
    pose->boneMatrices[0].SetIdentity();
    pose->blendShapeWeights = blendShapeCount > 0 ? reinterpret_cast<float*>(pose->boneMatrices + std::max(boneCount, 1u)) : nullptr;
    pose->refCount.fetch_add(1, std::memory_order_relaxed);
    return pose;
}
} // namespace

SkinPose* PrepareSkinPose(Mesh& mesh, const SkinPoseRequest& request)
{
    if (mesh.GetSubMeshCount() == 0 || mesh.GetVertexData().GetDataPtr() == nullptr)
        return nullptr;
    const uint32_t bones = request.boneCount;
    const int blendShapes = GetActiveBlendShapeCount(&mesh, request.blendShapeWeights, request.blendShapeWeightCount);
    if (bones > 0 && !mesh.CheckBoneIndices(static_cast<int32_t>(bones)))
    {
        ErrorStringObject("Bone weights do not match bones.", request.rendererInstanceID);
        return nullptr;
    }
    const bool skinning = bones > 0 && mesh.HasBlendIndices();
    const uint32_t matrixCount = skinning ? bones : 0;
    SkinPose* pose = ReusePose(request.reuse, matrixCount, static_cast<uint32_t>(blendShapes));
    if (pose == nullptr)
        pose = SkinPose::Create(matrixCount, static_cast<uint32_t>(blendShapes));
    if (pose == nullptr)
        return nullptr;
    pose->boneCount = bones;
    pose->activeBlendShapeCount = static_cast<uint32_t>(blendShapes);
    pose->vertexCount = mesh.GetVertexCount();
    if (skinning)
    {
        pose->boneInfluenceCount = static_cast<uint32_t>(GetBoneInfluenceCount(&mesh, request.quality, true, request.levelBlendWeights));
        pose->skin = mesh.GetSkin(static_cast<int>(pose->boneInfluenceCount));
        for (uint32_t i = 0; i < bones; ++i)
            pose->boneMatrices[i].SetIdentity();
    }
    if (blendShapes > 0)
    {
        std::memcpy(pose->blendShapeWeights, request.blendShapeWeights, sizeof(float) * blendShapes);
        pose->blendShapes = &mesh.GetBlendShapeData();
        pose->blendShapeScratch = request.blendShapeScratch;
    }
    const VertexData& v = mesh.GetVertexData();
    pose->sourceVertices = v.GetDataPtr() + v.GetStream(0).offset;
    pose->sourceStride = v.GetStream(0).stride;
    if (request.replacementVertices != nullptr)
    {
        pose->sourceVertices = request.replacementVertices;
        pose->sourceStride = request.replacementStride;
    }
    pose->hasNormals = v.HasChannel(kShaderChannelNormal);
    pose->hasTangents = v.HasChannel(kShaderChannelTangent);
    pose->geometry = &mesh.AcquireGeometry();
    return pose;
}
