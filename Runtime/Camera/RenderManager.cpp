#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"

namespace
{
RenderManager* g_RenderManager = nullptr;

Camera* CameraOfID(int32_t id)
{
    Object* o = id != 0 ? InstanceIDMap::Find(id) : nullptr;
    return o != nullptr && o->Is<Camera>() ? static_cast<Camera*>(o) : nullptr;
}
} // namespace

RenderManager* GetRenderManagerPtr()
{
    return g_RenderManager;
}

RenderManager& GetRenderManager()
{
    return *g_RenderManager;
}

void InitializeRenderManager()
{
    if (g_RenderManager == nullptr)
        g_RenderManager = new RenderManager();
}

void CleanupRenderManager()
{
    delete g_RenderManager;
    g_RenderManager = nullptr;
}

void RenderManager::RemoveAll(CameraList& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void RenderManager::InsertByDepth(CameraList& list, Camera* camera, int32_t id)
{
    const float depth = camera->GetDepth();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        Camera* other = CameraOfID(*it);
        if (other != nullptr && other->GetDepth() > depth)
        {
            list.insert(it, id);
            return;
        }
    }
    list.push_back(id);
}

void RenderManager::AddCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    if (m_InsideRenderOrCull)
    {
        RemoveAll(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    RemoveAll(m_CamerasToAdd, id);
    RemoveAll(m_CamerasToRemove, id);
    RemoveAll(m_Cameras, id);
    RemoveAll(m_OffScreenCameras, id);
    if (camera == nullptr)
        return;
    // A target texture that is loaded sends the camera off screen.
    const int32_t target = camera->GetTargetTexture().GetInstanceID();
    const bool offScreen = target != 0 && InstanceIDMap::Find(target) != nullptr;
    InsertByDepth(offScreen ? m_OffScreenCameras : m_Cameras, camera, id);
}

Camera* RenderManager::RemoveCamera(Camera* camera)
{
    Camera* previous = GetCurrentCamera();
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    RemoveAll(m_CamerasToAdd, id);
    RemoveAll(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(id);
        return previous;
    }
    RemoveAll(m_Cameras, id);
    RemoveAll(m_OffScreenCameras, id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Cameras.empty() ? 0 : m_Cameras.front();
    return previous;
}

void RenderManager::ApplyPendingChanges()
{
    const CameraList removals = std::move(m_CamerasToRemove);
    const CameraList additions = std::move(m_CamerasToAdd);
    m_CamerasToRemove.clear();
    m_CamerasToAdd.clear();
    for (int32_t id : removals)
    {
        RemoveAll(m_Cameras, id);
        RemoveAll(m_OffScreenCameras, id);
        if (m_CurrentCamera == id)
            m_CurrentCamera = m_Cameras.empty() ? 0 : m_Cameras.front();
    }
    for (int32_t id : additions)
        if (Camera* camera = CameraOfID(id))
            AddCamera(camera);
}

void RenderManager::GetAllCameras(std::vector<Camera*>& out) const
{
    out.clear();
    for (const CameraList* list : {&m_OffScreenCameras, &m_Cameras})
        for (int32_t id : *list)
            if (Camera* camera = CameraOfID(id))
                out.push_back(camera);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return CameraOfID(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}
