#pragma once
// RendererUpdateRegistry: keeps the world matrix and world bounds of the scene's renderers in step
// with their transforms. Each renderer type has a transform-change system (named after the type)
// and the update its class supplies; a renderer in the scene registers interest in its render
// transform. Once per frame ("PostLateUpdate/UpdateAllRenderers") every changed renderer is updated;
// readers that need fresh values earlier update a single renderer. The update count grows once per
// pass; renderers keep it as the frame of their last transform change.
//
// Each type's updates run inside a job the type begins and ends: a pass begins every type's job,
// then runs every type's updates, then ends every job; a single update begins and ends its own.
// Types that keep no job state of their own take the default job callbacks.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/BaseRenderer.h"

class Renderer;
class Transform;

// What a pass hands the types: the scene list their renderers' bounds go to, and the pass count.
struct RendererUpdateContext
{
    void* target = nullptr;
    uint32_t updateCount = 0;
};

// One type's job. The begin callback fills the target; the registry then sets the combined mask
// (every registered type's change bit) and the type's own bit. A single update of a renderer
// outside the scene list has no target.
struct RendererUpdateJob
{
    void* target = nullptr;
    uint64_t combinedMask = 0;
    uint64_t ownBit = 0;
    uint32_t updateCount = 0;
};

typedef RendererUpdateJob* (*RendererUpdateBeginBatchFunction)(const RendererUpdateContext& context, MemLabelId label);
typedef RendererUpdateJob* (*RendererUpdateBeginSingleFunction)(const RendererUpdateContext& context, Renderer& renderer, MemLabelId label);
typedef void (*RendererUpdateEndFunction)(RendererUpdateJob* job, MemLabelId label);

// The default job callbacks: a job {the context's target, combined mask all ones, own bit 0} in
// the given label (8-byte aligned); the end frees it.
RendererUpdateJob* DefaultRendererUpdateBeginBatch(const RendererUpdateContext& context, MemLabelId label);
RendererUpdateJob* DefaultRendererUpdateBeginSingle(const RendererUpdateContext& context, Renderer& renderer, MemLabelId label);
void DefaultRendererUpdateEnd(RendererUpdateJob* job, MemLabelId label);

class RendererUpdateRegistry
{
public:
    // Brings one renderer up to date inside the job; bits are the change bits that were pending.
    typedef void (*TransformUpdateFunction)(const RendererUpdateJob& job, Renderer& renderer, uint64_t changeBits);

    RendererUpdateRegistry() = default;
    ~RendererUpdateRegistry();
    RendererUpdateRegistry(const RendererUpdateRegistry&) = delete;
    RendererUpdateRegistry& operator=(const RendererUpdateRegistry&) = delete;

    // The type's update (null: the renderer base's), its job callbacks (none: the defaults) and its
    // transform-change system.
    void RegisterType(int type, TransformUpdateFunction update = nullptr, RendererUpdateBeginBatchFunction beginBatch = nullptr,
                      RendererUpdateBeginSingleFunction beginSingle = nullptr, RendererUpdateEndFunction end = nullptr);
    void UnregisterAllTypes();
    bool IsTypeRegistered(int type) const;

    // Interest in the renderer's render transform, which is marked dirty.
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    void MarkDirty(Renderer& renderer);
    bool IsDirty(const Renderer& renderer) const;
    // Runs the type's update for this renderer alone when its transform is dirty.
    void UpdateRenderer(Renderer& renderer);
    // One pass over every type's changed transforms (the scene's renderer list as the target).
    void UpdateAll();
    void UpdateAll(RendererUpdateContext context);
    // The change bits of every registered type.
    uint64_t GetCombinedMask() const;

    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    size_t GetRendererCount() const { return m_RendererCount; }

private:
    struct TypeEntry
    {
        int32_t system = -1;
        TransformUpdateFunction update = nullptr;
        RendererUpdateBeginBatchFunction beginBatch = nullptr;
        RendererUpdateBeginSingleFunction beginSingle = nullptr;
        RendererUpdateEndFunction end = nullptr;
    };
    RendererUpdateContext MakeContext() const;
    TypeEntry m_Types[kRendererTypeCount];
    // Renderers by the instance ID of the transform they watch.
    std::unordered_map<int32_t, std::vector<Renderer*> > m_ByTransform;
    uint32_t m_UpdateCount = 0;
    size_t m_RendererCount = 0;
};

RendererUpdateRegistry& GetRendererUpdateRegistry();
// The player-loop work of "PostLateUpdate/UpdateAllRenderers".
void UpdateAllRenderers();
