#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/CameraIntermediateRenderers.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr const char* kIntermediateAfterCullingError =
    "Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
    "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for example.";

} // namespace

// Fills the parts of a node the renderer decides.
void FillRegistryNodeFromRenderer(RendererRegistryNode& node, BaseRenderer& renderer)
{
    const uint32_t type = renderer.GetTypeWord();
    node.m_Flags = (node.m_Flags & ~(RendererRegistryNode::kHasOnWillRenderObject | (3u << RendererRegistryNode::kShadowCastingShift))) |
                   (renderer.HandlesOnWillRenderObject() ? RendererRegistryNode::kHasOnWillRenderObject : 0u) |
                   (((type >> 6) & 3u) << RendererRegistryNode::kShadowCastingShift);
    node.m_RendererFlag = static_cast<uint8_t>((type >> 18) & 1u);
}

// ---- RendererRegistry ----

RendererRegistry& GetRendererRegistry()
{
    static RendererRegistry registry;
    return registry;
}

void ClearIntermediateRenderersOfFrame()
{
    GetRendererRegistry().ClearIntermediateRenderers();
    ClearCameraIntermediateRenderers();
}

void NotifyRenderersInvisible()
{
    GetRendererRegistry().NotifyInvisible();
}

RendererRegistry::~RendererRegistry()
{
    ClearIntermediateRenderers();
}

SceneHandle RendererRegistry::AddRenderer(BaseRenderer* renderer)
{
    if (m_LockCount == 0)
        return AddRendererNow(renderer, renderer->GetRendererLayer());
    PendingAdd* entry = nullptr;
    for (auto it = m_PendingAdds.rbegin(); it != m_PendingAdds.rend(); ++it)
        if (it->renderer == renderer)
        {
            entry = &*it;
            break;
        }
    if (entry == nullptr)
    {
        m_PendingAdds.push_back(PendingAdd());
        entry = &m_PendingAdds.back();
    }
    entry->renderer = renderer;
    entry->addBeforeRemovals = true;
    for (int32_t index : m_PendingRemovals)
        if (m_Nodes[static_cast<size_t>(index)].m_Renderer == renderer)
            entry->addBeforeRemovals = false;
    return kInvalidSceneHandle;
}

SceneHandle RendererRegistry::AddRendererNow(BaseRenderer* renderer, uint32_t layer)
{
    const SceneHandle handle = static_cast<SceneHandle>(m_Nodes.size());
    RendererRegistryNode node;
    node.m_Renderer = renderer;
    node.m_Layer = layer;
    node.m_SceneCullingMask = renderer->GetRendererSceneCullingMask();
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* RendererRegistry::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    const size_t index = static_cast<size_t>(handle);
    BaseRenderer* renderer = m_Nodes[index].m_Renderer;
    if (m_LockCount != 0)
    {
        for (PendingAdd& add : m_PendingAdds)
            if (add.renderer != nullptr && add.renderer == renderer && renderer->GetSceneHandle() == handle)
            {
                add.renderer = nullptr;
                break;
            }
        m_Nodes[index].m_Flags |= RendererRegistryNode::kRemovalPending;
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    if (index < m_StaticCount)
    {
        m_Visibility[index] = 0;
        m_Nodes[index].m_Renderer = nullptr;
        return renderer;
    }
    const size_t last = m_Nodes.size() - 1;
    if (index != last)
    {
        m_Nodes[index] = m_Nodes[last];
        m_Bounds[index] = m_Bounds[last];
        m_Visibility[index] = m_Visibility[last];
        if (BaseRenderer* moved = m_Nodes[index].m_Renderer)
            moved->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

void RendererRegistry::CancelPendingAdd(BaseRenderer* renderer)
{
    for (PendingAdd& add : m_PendingAdds)
        if (add.renderer == renderer)
        {
            add.renderer = nullptr;
            return;
        }
}

bool RendererRegistry::AddIntermediateRenderer(BaseRenderer* renderer, uint64_t sceneCullingMask, void (*destroy)(BaseRenderer*))
{
    if (m_CullingDepth != 0 || m_IntermediateCulled)
    {
        ErrorString(kIntermediateAfterCullingError);
        return false;
    }
    RendererRegistryNode node;
    node.m_Renderer = renderer;
    node.m_Layer = renderer->GetRendererLayer();
    node.m_SceneCullingMask = sceneCullingMask;
    node.m_Flags = ((renderer->GetTypeWord() >> 6) & 3u) << RendererRegistryNode::kShadowCastingShift;
    m_IntermediateNodes.push_back(node);
    m_IntermediateBounds.push_back(renderer->GetRendererWorldBounds());
    m_IntermediateDestroy.push_back(destroy);
    return true;
}

void RendererRegistry::ClearIntermediateRenderers(size_t first)
{
    if (first == 0)
        m_IntermediateCulled = false;
    if (first >= m_IntermediateNodes.size())
        return;
    // Destroyed in node order; the arrays are shrunk first so a destroy call sees a clean registry.
    std::vector<RendererRegistryNode> nodes(m_IntermediateNodes.begin() + static_cast<std::ptrdiff_t>(first), m_IntermediateNodes.end());
    std::vector<void (*)(BaseRenderer*)> destroy(m_IntermediateDestroy.begin() + static_cast<std::ptrdiff_t>(first), m_IntermediateDestroy.end());
    m_IntermediateNodes.resize(first);
    m_IntermediateBounds.resize(first);
    m_IntermediateDestroy.resize(first);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (destroy[i] != nullptr && nodes[i].m_Renderer != nullptr)
            destroy[i](nodes[i].m_Renderer);
}

void RendererRegistry::SetCullingLock(bool lock)
{
    const int delta = lock ? 1 : -1;
    m_LockCount += delta;
    m_CullingDepth += delta;
}

void RendererRegistry::RecordVisibility(const int32_t* visibleStatic, size_t staticCount, const int32_t* visibleDynamic,
                                        size_t dynamicCount)
{
    for (size_t i = 0; i < staticCount; ++i)
        m_Visibility[static_cast<size_t>(visibleStatic[i])] |= 1u;
    for (size_t i = 0; i < dynamicCount; ++i)
        m_Visibility[m_StaticCount + static_cast<size_t>(visibleDynamic[i])] |= 1u;
    SetCullingLock(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] != 1)
            continue;
        if (BaseRenderer* renderer = m_Nodes[i].m_Renderer)
            renderer->BecameVisible();
        m_Visibility[i] |= 4u;
    }
    SetCullingLock(false);
}

void RendererRegistry::NotifyInvisible()
{
    SetCullingLock(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] == 2)
            if (BaseRenderer* renderer = m_Nodes[i].m_Renderer)
                renderer->BecameInvisible();
        m_Visibility[i] = static_cast<uint8_t>((m_Visibility[i] & 1u) << 1);
    }
    SetCullingLock(false);
    ApplyPendingChanges();
}

void RendererRegistry::ApplyPendingChanges()
{
    if (m_LockCount != 0)
        return;
    std::vector<PendingAdd> adds = std::move(m_PendingAdds);
    std::vector<int32_t> removals = std::move(m_PendingRemovals);
    m_PendingAdds.clear();
    m_PendingRemovals.clear();
    for (const PendingAdd& add : adds)
        if (add.addBeforeRemovals && add.renderer != nullptr)
            add.renderer->AddToScene();
    std::sort(removals.begin(), removals.end());
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
    {
        BaseRenderer* renderer = RemoveRenderer(*it);
        // The renderer lost its handle unless it registered again meanwhile under another one.
        if (renderer != nullptr && renderer->GetSceneHandle() == *it)
            renderer->SetSceneHandle(kInvalidSceneHandle);
    }
    for (const PendingAdd& add : adds)
        if (!add.addBeforeRemovals && add.renderer != nullptr)
            add.renderer->AddToScene();
}
