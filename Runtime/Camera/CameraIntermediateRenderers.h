#pragma once
// The per-camera lists of intermediate renderers: objects drawn for one camera only (immediate
// mesh draws and canvas batches aimed at a camera), keyed by the camera's instance id. Each entry
// owns its renderer, destroyed through the entry's destroy function when the entry goes. The lists
// are emptied every frame, cut back to their size before a camera's render once the render is
// done (what the render itself added goes), and dropped with their camera.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Camera/RendererRegistry.h"

class CameraIntermediateRendererMap
{
public:
    // In step: each renderer's culling node (renderer, layer, scene culling mask, shadow casting
    // mode), its world bounds and the function that destroys it. Culling for the camera reads the
    // nodes and bounds as its own node set.
    struct List
    {
        std::vector<RendererRegistryNode> nodes;
        std::vector<AABB> bounds;
        std::vector<void (*)(BaseRenderer*)> destroy;
        size_t Size() const { return nodes.size(); }
        void Add(BaseRenderer* renderer, uint64_t sceneCullingMask, void (*destroyRenderer)(BaseRenderer*));
    };

    CameraIntermediateRendererMap() = default;
    ~CameraIntermediateRendererMap();
    CameraIntermediateRendererMap(const CameraIntermediateRendererMap&) = delete;
    CameraIntermediateRendererMap& operator=(const CameraIntermediateRendererMap&) = delete;

    // The camera's list, made empty on first use.
    List& GetOrCreate(int32_t cameraID);
    // The camera's list, or null.
    const List* Find(int32_t cameraID) const;
    // Entries count of the camera's list (0 without one).
    size_t GetCount(int32_t cameraID) const;
    // Destroys the entries from index n on; nothing for a camera without a list.
    void Truncate(int32_t cameraID, size_t n);
    // Every list down to no entries.
    void TruncateAll();
    // Empties and forgets the camera's list.
    void Remove(int32_t cameraID);
    size_t GetCameraCount() const { return m_Lists.size(); }

private:
    static void TruncateList(List& list, size_t n);
    std::unordered_map<int32_t, List> m_Lists;
};

CameraIntermediateRendererMap& GetCameraIntermediateRenderers();
// The player-loop form of TruncateAll.
void ClearCameraIntermediateRenderers();
