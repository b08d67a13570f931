#include "Runtime/Camera/CameraIntermediateRenderers.h"

void CameraIntermediateRendererMap::List::Add(BaseRenderer* renderer, uint64_t sceneCullingMask, void (*destroy)(BaseRenderer*))
{
    renderers.push_back(Entry{renderer, destroy});
    sceneCullingMasks.push_back(sceneCullingMask);
}

CameraIntermediateRendererMap::~CameraIntermediateRendererMap()
{
    for (auto& entry : m_Lists)
        TruncateList(entry.second, 0);
}

void CameraIntermediateRendererMap::TruncateList(List& list, size_t n)
{
    if (n >= list.renderers.size())
        return;
    // Copied out first: a destroy function may add to or cut lists.
    std::vector<Entry> gone(list.renderers.begin() + static_cast<std::ptrdiff_t>(n), list.renderers.end());
    list.renderers.resize(n);
    list.sceneCullingMasks.resize(n);
    for (const Entry& e : gone)
        if (e.destroy != nullptr && e.renderer != nullptr)
            e.destroy(e.renderer);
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
