#pragma once
// RenderManager: the registry of the cameras that render. Cameras without a target texture are on
// the on-screen list, the others on the off-screen list; each list is ordered by depth, a camera
// added later going after cameras of equal depth. While the cameras are being rendered, additions
// and removals wait in pending lists that the render pass applies at its end (removals first).

#include <cstddef>
#include <cstdint>
#include <vector>

class Camera;
class CameraStackState;

class RenderManager
{
public:
    typedef std::vector<int32_t> CameraList; // camera instance IDs

    // Inserts (or re-inserts) the camera in depth order, or queues it while rendering.
    void AddCamera(Camera* camera);
    // Removes the camera, or queues the removal while rendering. Answers the current camera as it was
    // before the call.
    Camera* RemoveCamera(Camera* camera);
    // Applies the pending changes: removals first, then additions.
    void ApplyPendingChanges();

    const CameraList& GetOnscreenCameras() const { return m_Cameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffScreenCameras; }
    const CameraList& GetPendingAdditions() const { return m_CamerasToAdd; }
    const CameraList& GetPendingRemovals() const { return m_CamerasToRemove; }
    // Every registered camera, off-screen ones first, each list in order.
    void GetAllCameras(std::vector<Camera*>& out) const;
    size_t GetCameraCount() const { return m_Cameras.size() + m_OffScreenCameras.size(); }

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);
    // The camera being rendered and the state of the stack it belongs to.
    void SetCurrentCamera(Camera* camera, CameraStackState* stack)
    {
        SetCurrentCamera(camera);
        m_CurrentStackState = stack;
    }
    CameraStackState* GetCurrentStackState() const { return m_CurrentStackState; }

    // The two per-frame passes: off-screen cameras (with target textures), then the on-screen
    // cameras of a display, stack by stack in depth order. List changes made meanwhile wait for
    // the pass end.
    void RenderOffscreenCameras();
    void RenderDisplayCameras(int display);
    // Every camera of both lists rolls its view-projection into the previous one, when any enabled
    // camera asks for motion vectors.
    bool AnyCameraWantsMotionVectors() const;
    void RollMotionVectorMatrices();
    bool IsRendering() const { return m_InsideRenderOrCull; }
    void SetRendering(bool rendering) { m_InsideRenderOrCull = rendering; }

private:
    static void RemoveAll(CameraList& list, int32_t id);
    void InsertByDepth(CameraList& list, Camera* camera, int32_t id);

    int32_t m_CurrentCamera = 0;
    CameraList m_Cameras;
    CameraList m_OffScreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    CameraStackState* m_CurrentStackState = nullptr;
};

// The one RenderManager; null before InitializeRenderManager and after CleanupRenderManager.
RenderManager* GetRenderManagerPtr();
RenderManager& GetRenderManager();
void InitializeRenderManager();
void CleanupRenderManager();
