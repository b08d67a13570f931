#pragma once
// What the device's skinning operations receive: the bone matrices of one frame shared between the
// skinned mesh renderer and the device (counted, completed by a job fence), and the records of a
// compute skinning and a blend-shape request. Compute skinning itself runs built-in compute
// shaders, which the shader system installs (SetGfxComputeSkinningHooks).

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobQueue.h"

class Matrix4x4f;

// Made with VIVOV_NEW under `label` with one reference; the last Release deletes it.
struct SharedPoseData
{
    explicit SharedPoseData(MemLabelId l) : label(l) {}
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    // `count` column-major 4x4 matrices, owned by the creator of the record.
    const Matrix4x4f* bones = nullptr;
    uint32_t count = 0;
    // Completes when the matrices are written.
    JobFence fence;
};

// Vertex channel bits of the skinning requests.
enum SkinChannelBits : uint32_t
{
    kSkinPosition = 1,
    kSkinNormal = 2,
    kSkinTangent = 4,
};

struct ComputeSkinSource
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* reserved = nullptr;
    // Bone weights and indices per vertex.
    GfxBuffer* skin = nullptr;
};

struct ComputeSkinJob
{
    const ComputeSkinSource* source = nullptr;
    GfxBuffer* bones = nullptr;
    GfxBuffer* output = nullptr;
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = 1;
    uint32_t channelMask = kSkinPosition;
};

struct BlendShapeJob
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* blendShape = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t channelMask = kSkinPosition;
    float weight = 0.0f;
};

// 1, 3, 5 or 7: position, optionally with normals and tangents.
inline bool IsValidSkinChannelMask(uint32_t mask)
{
    return mask == 1 || mask == 3 || mask == 5 || mask == 7;
}

struct GfxComputeSkinningHooks
{
    void (*skin)(GfxDevice& device, const ComputeSkinJob& job) = nullptr;
    void (*blendShape)(GfxDevice& device, const BlendShapeJob& job) = nullptr;
};
GfxComputeSkinningHooks& GetGfxComputeSkinningHooks();

// One transform-feedback skinning request of the OpenGL ES device: where each source attribute is
// read (buffer, byte offset, stride, GL-style component type and count; a null buffer means
// absent), the pose buffer, the destination and the captured channels (SkinChannelBits).
struct SkinAttributeSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
    // 0 float, 1 unsigned 32-bit integer (read as float).
    uint32_t type = 0;
    uint32_t components = 0;
};
struct SkinMeshInfo
{
    SkinAttributeSource position;
    SkinAttributeSource normal;
    SkinAttributeSource tangent;
    SkinAttributeSource boneIndices;
    SkinAttributeSource boneWeights;
    SkinPoseBuffer* pose = nullptr;
    GfxBuffer* destination = nullptr;
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = 1;
    uint32_t flags = kSkinPosition;
};
