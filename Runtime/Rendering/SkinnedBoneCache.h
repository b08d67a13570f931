#pragma once
// Bone and skin matrices of skinned renderers. For renderers whose bones form one transform
// hierarchy, the cache keeps a compact description of that hierarchy (parents, where each node's
// local transform lives in the storage, which node each bone is), so the matrices come from one
// pass over the storage instead of one transform lookup per bone. Renderers without a usable
// description fall back to looking every bone up. The renderer code builds the descriptions.

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TransformHierarchy;
class GameObject;

// What the cache uses of a skinned renderer.
struct SkinnedRendererData
{
    int32_t cacheSlot = -1;             // -1: none
    const int32_t* bones = nullptr;     // instance IDs of the bone transforms
    uint32_t boneListLength = 0;
    uint32_t meshBoneCount = 0;         // 0 without a mesh
    GameObject* gameObject = nullptr;
};

// Animation-module path for renderers without a bone list whose mesh has bones: the renderer code
// prepares a request (null when it cannot), the animation module's hook writes the matrices.
typedef void* (*PrepareBoneMatrixRequestFunc)(SkinnedRendererData* renderer, Matrix4x4f* out, uint32_t count);
typedef void (*BoneMatrixHookFunc)(void* request);
void SetPrepareBoneMatrixRequest(PrepareBoneMatrixRequestFunc func);
void SetBoneMatrixHook(BoneMatrixHookFunc hook);

class SkinnedBoneCache
{
public:
    static constexpr uint32_t kBucketCount = 1024;
    static constexpr uint32_t kMaxStackNodes = 31;

    struct Description
    {
        bool changed;
        int32_t rootKey;                 // instance ID of the root bone's game object
        TransformHierarchy* hierarchy;   // whose local position/rotation/scale are read
        uint32_t nodeCount;              // node 0 is the root
        uint32_t boneCount;
        int32_t* parents;                // parent node of each node (parents precede children)
        uint32_t* storageSlots;          // where each node's local transform lives in the storage
        uint32_t* boneNodes;             // the node of each bone
    };

    SkinnedBoneCache();
    ~SkinnedBoneCache();
    SkinnedBoneCache(const SkinnedBoneCache&) = delete;
    SkinnedBoneCache& operator=(const SkinnedBoneCache&) = delete;

    // One block under the Default label holding the description and its three arrays.
    static Description* CreateDescription(uint32_t nodeCount, uint32_t boneCount);
    static void DestroyDescription(Description* d);

    // Gives the renderer a slot holding the description (the cache owns it from now on) and links
    // the slot into the bucket of its root key. Returns the slot.
    int32_t AddSlot(SkinnedRendererData* renderer, Description* description);
    void SetSlotInvalid(int32_t slot, bool invalid);
    bool IsSlotInvalid(int32_t slot) const;

    void RemoveRenderer(SkinnedRendererData* renderer);
    void FreeSlot(int32_t slot);
    bool GetBoneWorldMatrices(SkinnedRendererData* renderer, Matrix4x4f* out, uint32_t count);
    bool GetSkinMatrices(SkinnedRendererData* renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses,
                         Matrix4x4f* out, uint32_t count);

    // The two transform-hierarchy interest systems; -1 until the renderer code registers them.
    int32_t rendererInterestSystem = -1;
    int32_t rootBoneInterestSystem = -1;

    const Description* GetDescription(int32_t slot) const { return slot >= 0 && static_cast<size_t>(slot) < m_Descriptions.size() ? m_Descriptions[slot] : nullptr; }
    int32_t GetInvalidCount() const { return m_InvalidCount; }
    static uint32_t BucketOf(int32_t rootKey);
    // How many node-matrix passes needed heap scratch space (more than 31 nodes).
    static uint64_t GetHeapScratchCount();

private:
    // Node matrices of the description with node 0 = base; parents before children.
    static void ComputeNodeMatrices(const Description& d, const Matrix4x4f& base, Matrix4x4f* nodes);
    bool CachedPath(const SkinnedRendererData* renderer) const;
    void SetInterest(GameObject* go, int32_t system, bool interested);

    dynamic_array<uint32_t> m_InvalidBits;
    int32_t m_InvalidCount = 0;
    dynamic_array<Description*> m_Descriptions;
    dynamic_array<SkinnedRendererData*> m_Renderers;
    int32_t m_Buckets[kBucketCount];
    dynamic_array<int32_t> m_NextSlot;
};
