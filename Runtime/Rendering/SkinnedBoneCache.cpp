#include "Runtime/Rendering/SkinnedBoneCache.h"

#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Hash.h"

namespace
{
PrepareBoneMatrixRequestFunc g_PrepareRequest = nullptr;
BoneMatrixHookFunc g_BoneMatrixHook = nullptr;
uint64_t g_HeapScratchCount = 0;

void SetIdentityMatrix(Matrix4x4f& m)
{
    m.SetIdentity();
}

// [rotation x scale | position] of one node's local transform.
void LocalMatrix(const TransformTRS& trs, Matrix4x4f& m)
{
    const float x = trs.rotation.x, y = trs.rotation.y, z = trs.rotation.z, w = trs.rotation.w;
    const float sx = trs.scale.x, sy = trs.scale.y, sz = trs.scale.z;
    float* d = m.GetPtr();
    d[0] = (1.0f - 2.0f * (y * y + z * z)) * sx;
    d[1] = (2.0f * (x * y + w * z)) * sx;
    d[2] = (2.0f * (x * z - w * y)) * sx;
    d[3] = 0.0f;
    d[4] = (2.0f * (x * y - w * z)) * sy;
    d[5] = (1.0f - 2.0f * (x * x + z * z)) * sy;
    d[6] = (2.0f * (y * z + w * x)) * sy;
    d[7] = 0.0f;
    d[8] = (2.0f * (x * z + w * y)) * sz;
    d[9] = (2.0f * (y * z - w * x)) * sz;
    d[10] = (1.0f - 2.0f * (x * x + y * y)) * sz;
    d[11] = 0.0f;
    d[12] = trs.position.x;
    d[13] = trs.position.y;
    d[14] = trs.position.z;
    d[15] = 1.0f;
}

// Scratch space for node matrices: on the stack up to 31 nodes, else under TempAlloc.
class NodeScratch
{
public:
    explicit NodeScratch(uint32_t count)
    {
        if (count <= SkinnedBoneCache::kMaxStackNodes)
            m_Nodes = reinterpret_cast<Matrix4x4f*>(m_Stack);
        else
        {
            m_Heap = MallocWithLabel(sizeof(Matrix4x4f) * count, kMemTempAlloc, 16, "", __LINE__);
            m_Nodes = static_cast<Matrix4x4f*>(m_Heap);
            ++g_HeapScratchCount;
        }
    }
    ~NodeScratch()
    {
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    Matrix4x4f* Get() { return m_Nodes; }

private:
    alignas(16) unsigned char m_Stack[sizeof(Matrix4x4f) * SkinnedBoneCache::kMaxStackNodes];
    void* m_Heap = nullptr;
    Matrix4x4f* m_Nodes = nullptr;
};
}

void SetPrepareBoneMatrixRequest(PrepareBoneMatrixRequestFunc func)
{
    g_PrepareRequest = func;
}

void SetBoneMatrixHook(BoneMatrixHookFunc hook)
{
    g_BoneMatrixHook = hook;
}

SkinnedBoneCache::SkinnedBoneCache()
    : m_InvalidBits(kMemDefault), m_Descriptions(kMemDefault), m_Renderers(kMemDefault), m_NextSlot(kMemDefault)
{
    for (uint32_t i = 0; i < kBucketCount; ++i)
        m_Buckets[i] = -1;
}

SkinnedBoneCache::~SkinnedBoneCache()
{
    for (Description* d : m_Descriptions)
        DestroyDescription(d);
}

uint64_t SkinnedBoneCache::GetHeapScratchCount()
{
    return g_HeapScratchCount;
}

SkinnedBoneCache::Description* SkinnedBoneCache::CreateDescription(uint32_t nodeCount, uint32_t boneCount)
{
    const size_t bytes = sizeof(Description) + sizeof(int32_t) * nodeCount + sizeof(uint32_t) * nodeCount + sizeof(uint32_t) * boneCount;
    char* block = static_cast<char*>(MallocWithLabel(bytes, kMemDefault, 16, "", __LINE__));
    std::memset(block, 0, bytes);
    Description* d = new (block) Description();
    d->nodeCount = nodeCount;
    d->boneCount = boneCount;
    d->parents = reinterpret_cast<int32_t*>(block + sizeof(Description));
    d->storageSlots = reinterpret_cast<uint32_t*>(d->parents + nodeCount);
    d->boneNodes = d->storageSlots + nodeCount;
    return d;
}

void SkinnedBoneCache::DestroyDescription(Description* d)
{
    if (d != nullptr)
        FreeWithLabel(d, kMemDefault);
}

uint32_t SkinnedBoneCache::BucketOf(int32_t rootKey)
{
    return ComputeIntHash(static_cast<uint32_t>(rootKey)) & (kBucketCount - 1);
}

int32_t SkinnedBoneCache::AddSlot(SkinnedRendererData* renderer, Description* description)
{
    int32_t slot = -1;
    for (size_t i = 0; i < m_Descriptions.size(); ++i)
        if (m_Descriptions[i] == nullptr)
        {
            slot = static_cast<int32_t>(i);
            break;
        }
    if (slot < 0)
    {
        slot = static_cast<int32_t>(m_Descriptions.size());
        m_Descriptions.push_back(nullptr);
        m_Renderers.push_back(nullptr);
        m_NextSlot.push_back(-1);
        if (m_InvalidBits.size() * 32 < m_Descriptions.size())
            m_InvalidBits.push_back(0);
    }
    m_Descriptions[slot] = description;
    m_Renderers[slot] = renderer;
    const uint32_t bucket = BucketOf(description->rootKey);
    m_NextSlot[slot] = m_Buckets[bucket];
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_Buckets[bucket] = slot;
    SetSlotInvalid(slot, false);
    renderer->cacheSlot = slot;
    return slot;
}

void SkinnedBoneCache::SetSlotInvalid(int32_t slot, bool invalid)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_InvalidBits.size() * 32)
        return;
    uint32_t& word = m_InvalidBits[static_cast<uint32_t>(slot) >> 5];
    const uint32_t bit = 1u << (slot & 31);
    if (invalid && (word & bit) == 0)
    {
        word |= bit;
        ++m_InvalidCount;
    }
    else if (!invalid && (word & bit) != 0)
    {
        word &= ~bit;
        --m_InvalidCount;
    }
}

bool SkinnedBoneCache::IsSlotInvalid(int32_t slot) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_InvalidBits.size() * 32)
        return true;
    return (m_InvalidBits[static_cast<uint32_t>(slot) >> 5] >> (slot & 31)) & 1u;
}

void SkinnedBoneCache::RemoveRenderer(SkinnedRendererData* renderer)
{
    if (renderer == nullptr || renderer->cacheSlot == -1)
        return;
    SetSlotInvalid(renderer->cacheSlot, true);
    FreeSlot(renderer->cacheSlot);
}

void SkinnedBoneCache::SetInterest(GameObject* go, int32_t system, bool interested)
{
    if (go == nullptr || system < 0)
        return;
    Transform* t = go->QueryTransform();
    if (t == nullptr)
        return;
    const TransformAccess a = t->GetTransformAccess();
    if (a.hierarchy != nullptr)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*a.hierarchy, a.index, system, interested);
}

void SkinnedBoneCache::FreeSlot(int32_t slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_Descriptions.size())
        return;
    Description* d = m_Descriptions[slot];
    if (d == nullptr)
        return;

    const int32_t key = d->rootKey;
    const uint32_t bucket = BucketOf(key);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    int32_t* link = &m_Buckets[bucket];
    while (*link != -1 && *link != slot)
        link = &m_NextSlot[*link];
    if (*link == slot)
        *link = m_NextSlot[slot];
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_NextSlot[slot] = -1;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);

    bool shared = false;
    for (int32_t s = m_Buckets[bucket]; s != -1; s = m_NextSlot[s])
        if (m_Descriptions[s] != nullptr && m_Descriptions[s]->rootKey == key)
        {
            shared = true;
            break;
        }
    if (!shared)
        SetInterest(PPtr<GameObject>(key).Dereference(), rootBoneInterestSystem, false);

    SkinnedRendererData* renderer = m_Renderers[slot];
    if (renderer != nullptr)
    {
        SetInterest(renderer->gameObject, rendererInterestSystem, false);
        // The slot may be handed to another renderer: this one must not keep reading it.
        if (renderer->cacheSlot == slot)
            renderer->cacheSlot = -1;
    }
    DestroyDescription(d);
    m_Descriptions[slot] = nullptr;
    m_Renderers[slot] = nullptr;
}

void SkinnedBoneCache::ComputeNodeMatrices(const Description& d, const Matrix4x4f& base, Matrix4x4f* nodes)
{
    if (d.nodeCount == 0)
        return;
    nodes[0] = base;
    TransformHierarchy* h = d.hierarchy;
    if (h != nullptr)
        h->CompleteFence();
    Matrix4x4f local;
    for (uint32_t k = 1; k < d.nodeCount; ++k)
    {
        const int32_t parent = d.parents[k];
        // A parent must come first; a malformed description falls back to the base.
        const Matrix4x4f& p = (parent >= 0 && static_cast<uint32_t>(parent) < k) ? nodes[parent] : nodes[0];
        if (h == nullptr || d.storageSlots[k] >= h->capacity)
        {
            nodes[k] = p;
            continue;
        }
        LocalMatrix(h->trs[d.storageSlots[k]], local);
        MultiplyMatrices4x4(p, local, nodes[k]);
    }
}

bool SkinnedBoneCache::CachedPath(const SkinnedRendererData* renderer) const
{
    return renderer->cacheSlot != -1 && !IsSlotInvalid(renderer->cacheSlot) && GetDescription(renderer->cacheSlot) != nullptr;
}

bool SkinnedBoneCache::GetBoneWorldMatrices(SkinnedRendererData* renderer, Matrix4x4f* out, uint32_t count)
{
    if (renderer->boneListLength == 0 && renderer->meshBoneCount >= 1)
    {
        if (g_PrepareRequest == nullptr || g_BoneMatrixHook == nullptr)
            return false;
        void* request = g_PrepareRequest(renderer, out, count);
        if (request == nullptr)
            return false;
        g_BoneMatrixHook(request);
        return true;
    }

    if (!CachedPath(renderer))
    {
        if (count == 0 || renderer->boneListLength < count || renderer->bones == nullptr)
            return false;
        bool any = false;
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* t = PPtr<Transform>(renderer->bones[i]).Dereference();
            if (t != nullptr)
            {
                t->GetLocalToWorldMatrix(out[i]);
                any = true;
            }
            else
                SetIdentityMatrix(out[i]);
        }
        return any;
    }

    const Description& d = *m_Descriptions[renderer->cacheSlot];
    if (d.boneCount < count)
        return false;
    NodeScratch scratch(d.nodeCount);
    Matrix4x4f* nodes = scratch.Get();
    Matrix4x4f identity;
    identity.SetIdentity();
    ComputeNodeMatrices(d, identity, nodes);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (d.boneNodes[i] < d.nodeCount)
            out[i] = nodes[d.boneNodes[i]];
        else
            SetIdentityMatrix(out[i]);
    }
    return d.changed;
}

bool SkinnedBoneCache::GetSkinMatrices(SkinnedRendererData* renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses,
                                       Matrix4x4f* out, uint32_t count)
{
    const bool animationPath = renderer->boneListLength == 0 && renderer->meshBoneCount >= 1;
    if (!animationPath && CachedPath(renderer))
    {
        const Description& d = *m_Descriptions[renderer->cacheSlot];
        if (d.boneCount < count)
            return false;
        NodeScratch scratch(d.nodeCount);
        Matrix4x4f* nodes = scratch.Get();
        ComputeNodeMatrices(d, root, nodes);
        for (uint32_t i = 0; i < count; ++i)
        {
            const Matrix4x4f& node = d.boneNodes[i] < d.nodeCount ? nodes[d.boneNodes[i]] : root;
            MultiplyMatrices4x4(node, bindPoses[i], out[i]);
        }
        return d.changed;
    }

    if (!GetBoneWorldMatrices(renderer, out, count))
        return false;
    Matrix4x4f tmp;
    for (uint32_t i = 0; i < count; ++i)
    {
        MultiplyMatrices4x4(root, out[i], tmp);
        MultiplyMatrices4x4(tmp, bindPoses[i], out[i]);
    }
    return true;
}
