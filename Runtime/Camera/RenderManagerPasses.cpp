// The render manager's per-frame passes: the cameras of a list grouped into stacks, each camera
// culled and rendered in order.

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Shaders/PassStateContext.h"

namespace
{
void RenderCameraOfStack(RenderManager& manager, CameraStackState& state, Camera& camera)
{
    RendererRegistry& registry = GetRendererRegistry();
    registry.ApplyPendingChanges();
    state.SetCurrentCamera(&camera);
    manager.SetCurrentCamera(&camera, &state);
    {
        CullResults results;
        if (camera.GetEnabled())
            CullCameraForFrame(camera, results);
        PassStateContext* shaderState = GetPassStateContextPtr();
        if (camera.GetEnabled() && shaderState != nullptr)
        {
            camera.UpdateVelocity();
            RenderFromCullResults(camera, results, *shaderState, kCameraRenderActivateTarget, &DefaultPerformRender);
        }
    }
    if (GetCameraServiceHooks().releaseCameraResources != nullptr)
        GetCameraServiceHooks().releaseCameraResources(camera.GetInstanceID());
    registry.ApplyPendingChanges();
}

void RenderStacks(RenderManager& manager, const std::vector<int32_t>& list, int display)
{
    std::vector<CameraStack> stacks;
    FindCameraStacks(list, stacks);
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        CameraStackState state;
        manager.SetCurrentCamera(manager.GetCurrentCamera(), &state);
        state.BeginStack(stacks[s], s == 0);
        for (int32_t id : stacks[s].cameras)
        {
            Camera* camera = PPtr<Camera>(id).Dereference();
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            if (display >= 0 && camera->GetTargetDisplay() != display)
                continue;
            RenderCameraOfStack(manager, state, *camera);
        }
        state.ReleaseTemporaryTextures();
        manager.SetCurrentCamera(manager.GetCurrentCamera(), nullptr);
    }
}
} // namespace

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    const CameraList list = m_OffScreenCameras;
    RenderStacks(*this, list, -1);
    // Realtime reflection probes capture once the off-screen cameras are done.
    TickRuntimeReflectionSystem();
    m_InsideRenderOrCull = false;
    ApplyPendingChanges();
}

void RenderManager::RenderDisplayCameras(int display)
{
    m_InsideRenderOrCull = true;
    const CameraList list = m_Cameras;
    RenderStacks(*this, list, display);
    m_InsideRenderOrCull = false;
    ApplyPendingChanges();
}

bool RenderManager::AnyCameraWantsMotionVectors() const
{
    for (const CameraList* list : {&m_Cameras, &m_OffScreenCameras})
        for (int32_t id : *list)
            if (Camera* camera = PPtr<Camera>(id).Dereference())
                if (camera->GetEnabled() && (camera->GetDepthTextureMode() & 4) != 0)
                    return true;
    return false;
}

void RenderManager::RollMotionVectorMatrices()
{
    if (!AnyCameraWantsMotionVectors())
        return;
    for (const CameraList* list : {&m_Cameras, &m_OffScreenCameras})
        for (int32_t id : *list)
            if (Camera* camera = PPtr<Camera>(id).Dereference())
                camera->RollViewProjectionMatrices();
}
