#include "Runtime/Camera/CameraIntermediateRenderers.h"

void CameraIntermediateRendererMap::List::Add(BaseRenderer* renderer, uint64_t sceneCullingMask, void (*destroyRenderer)(BaseRenderer*))
{
    if (renderer == nullptr)
        return;
    RendererRegistryNode node;
    node.m_Renderer = renderer;
    node.m_Layer = renderer->GetRendererLayer();
    node.m_SceneCullingMask = sceneCullingMask;
    node.m_Flags = ((renderer->GetTypeWord() >> 6) & 3u) << RendererRegistryNode::kShadowCastingShift;
    nodes.push_back(node);
    bounds.push_back(renderer->GetRendererWorldBounds());
    destroy.push_back(destroyRenderer);
}

CameraIntermediateRendererMap::~CameraIntermediateRendererMap()
{
    for (auto& entry : m_Lists)
        TruncateList(entry.second, 0);
}

void CameraIntermediateRendererMap::TruncateList(List& list, size_t n)
{
    if (n >= list.nodes.size())
        return;
    // Copied out first: a destroy function may add to or cut lists.
    std::vector<std::pair<BaseRenderer*, void (*)(BaseRenderer*)> > gone;
    for (size_t i = n; i < list.nodes.size(); ++i)
        gone.emplace_back(list.nodes[i].m_Renderer, list.destroy[i]);
    list.nodes.resize(n);
    list.bounds.resize(n);
    list.destroy.resize(n);
    for (const auto& entry : gone)
        if (entry.second != nullptr)
            entry.second(entry.first);
}

CameraIntermediateRendererMap::List& CameraIntermediateRendererMap::GetOrCreate(int32_t cameraID)
{
    return m_Lists[cameraID];
}

const CameraIntermediateRendererMap::List* CameraIntermediateRendererMap::Find(int32_t cameraID) const
{
    const auto it = m_Lists.find(cameraID);
    return it != m_Lists.end() ? &it->second : nullptr;
}

size_t CameraIntermediateRendererMap::GetCount(int32_t cameraID) const
{
    const List* list = Find(cameraID);
    return list != nullptr ? list->Size() : 0;
}

void CameraIntermediateRendererMap::Truncate(int32_t cameraID, size_t n)
{
    const auto it = m_Lists.find(cameraID);
    if (it != m_Lists.end())
        TruncateList(it->second, n);
}

void CameraIntermediateRendererMap::TruncateAll()
{
    for (auto& entry : m_Lists)
        TruncateList(entry.second, 0);
}

void CameraIntermediateRendererMap::Remove(int32_t cameraID)
{
    const auto it = m_Lists.find(cameraID);
    if (it == m_Lists.end())
        return;
    List list = std::move(it->second);
    m_Lists.erase(it);
    TruncateList(list, 0);
}

CameraIntermediateRendererMap& GetCameraIntermediateRenderers()
{
    static CameraIntermediateRendererMap map;
    return map;
}

void ClearCameraIntermediateRenderers()
{
    GetCameraIntermediateRenderers().TruncateAll();
}
