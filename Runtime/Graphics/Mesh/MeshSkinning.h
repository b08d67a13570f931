#pragma once
// The processor-side preparation of skinning: how many bone influences and active blend shapes a
// skinned draw uses, and the skin pose record (bone matrices and blend-shape weights after a
// header) that skinning jobs consume. The records of the mesh itself are Mesh::GetSkin.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"

class Mesh;
struct MeshGeometry;
struct BlendShapeData;

// One allocation aligned to 64 bytes: this header, then the bone matrices (room for one when there
// are no bones), then one weight per active blend shape.
struct SkinPose
{
    const uint8_t* sourceVertices = nullptr;
    uint32_t sourceStride = 0;
    const void* skin = nullptr;
    uint32_t boneInfluenceCount = 0;
    uint32_t boneCount = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    Matrix4x4f* boneMatrices = nullptr;
    float* blendShapeWeights = nullptr;
    uint32_t activeBlendShapeCount = 0;
    const BlendShapeData* blendShapes = nullptr;
    void* blendShapeScratch = nullptr;
    JobFence fence;
    std::atomic<int32_t> users{1};
    MeshGeometry* geometry = nullptr;
    std::atomic<int32_t> refCount{1};
    uint32_t allocationSize = 0;

    static constexpr size_t kHeaderSize = 192;
    static size_t AllocationSize(uint32_t boneCount, uint32_t blendShapeCount);
    static SkinPose* Create(uint32_t boneCount, uint32_t blendShapeCount);
    // Drops one reference; the last waits for the pose's job and frees it (none is accepted).
    static void Release(SkinPose* pose);
};
static_assert(sizeof(SkinPose) <= SkinPose::kHeaderSize, "the pose header fits its slot");

// min(quality, the mesh's blend-index dimension); quality 0 takes the quality level's value when
// quality settings are allowed, else 4.
int GetBoneInfluenceCount(const Mesh* mesh, int quality, bool allowQualitySettings, int levelBlendWeights);
// The blend shapes a renderer's weights make active: all of min(weights, channels) when a full
// weight of the mesh is negative, else up to the last weight above 0.0001 in magnitude.
int GetActiveBlendShapeCount(const Mesh* mesh, const float* weights, int weightCount);

struct SkinPoseRequest
{
    uint32_t boneCount = 0; // the renderer's bones (the mesh's bind poses)
    int quality = 0;
    int levelBlendWeights = 4;
    const float* blendShapeWeights = nullptr;
    int blendShapeWeightCount = 0;
    int32_t rendererInstanceID = 0; // the context of the messages
    // A pose to fill again instead of a new one (its job is waited for; refused when too small).
    SkinPose* reuse = nullptr;
    // The skinned mesh manager's blend-shape scratch object, recorded when blend shapes are active.
    void* blendShapeScratch = nullptr;
    // Replacement source positions (an enabled provider with vertices); null: the mesh's first stream.
    const uint8_t* replacementVertices = nullptr;
    uint32_t replacementStride = 0;
};
// A pose for one skinned draw of the mesh: counts, skin records, the first vertex stream and the
// blend-shape weights; null without submeshes or vertex data, or (logged) when the mesh's bone
// indices reach past the bones. The bone matrices are left for the caller to compute. A reused pose
// comes back with one more reference.
SkinPose* PrepareSkinPose(Mesh& mesh, const SkinPoseRequest& request);
