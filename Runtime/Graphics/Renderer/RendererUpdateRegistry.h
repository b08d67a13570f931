#pragma once
// RendererUpdateRegistry: keeps the world matrix and world bounds of the scene's renderers in step
// with their transforms. Each renderer type has a transform-change system (named after the type)
// and the update its class supplies; a renderer in the scene registers interest in its render
// transform. Once per frame ("PostLateUpdate/UpdateAllRenderers") every changed renderer is updated;
// readers that need fresh values earlier update a single renderer. The update count grows once per
// pass; renderers keep it as the frame of their last transform change.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"

class Renderer;
class Transform;

class RendererUpdateRegistry
{
public:
    typedef void (*TransformUpdateFunction)(Renderer& renderer, uint32_t updateCount);

    RendererUpdateRegistry() = default;
    ~RendererUpdateRegistry();
    RendererUpdateRegistry(const RendererUpdateRegistry&) = delete;
    RendererUpdateRegistry& operator=(const RendererUpdateRegistry&) = delete;

    // The type's update (null: the renderer base's) and its transform-change system.
    void RegisterType(int type, TransformUpdateFunction update = nullptr);
    void UnregisterAllTypes();
    bool IsTypeRegistered(int type) const;

    // Interest in the renderer's render transform, which is marked dirty.
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    void MarkDirty(Renderer& renderer);
    bool IsDirty(const Renderer& renderer) const;
    // Runs the type's update for this renderer alone when its transform is dirty.
    void UpdateRenderer(Renderer& renderer);
    // One pass over every type's changed transforms.
    void UpdateAll();

    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    size_t GetRendererCount() const { return m_RendererCount; }

private:
    struct TypeEntry
    {
        int32_t system = -1;
        TransformUpdateFunction update = nullptr;
    };
    TypeEntry m_Types[kRendererTypeCount];
    // Renderers by the instance ID of the transform they watch.
    std::unordered_map<int32_t, std::vector<Renderer*> > m_ByTransform;
    uint32_t m_UpdateCount = 0;
    size_t m_RendererCount = 0;
};

RendererUpdateRegistry& GetRendererUpdateRegistry();
// The player-loop work of "PostLateUpdate/UpdateAllRenderers".
void UpdateAllRenderers();
