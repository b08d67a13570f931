#pragma once
// The camera render driver: one camera from the start of its render to its end. Culling with its
// recursion guard and "OnPreCull", the render from cull results ("OnPreRender", camera textures,
// set-up, the render loop, "OnPostRender", "OnRenderObject", image effects, the last event point),
// the on-demand render of scripts with its device-state snapshot, and the event points.

#include <cstdint>
#include <vector>

class Camera;
class CullResults;
class Shader;
struct PassStateContext;

// Bits of one culling request.
enum CullingFlags : uint32_t
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagNeedsReflectionProbes = 8,
    kCullFlagStereo = 16,
};

struct CameraCullingRequest
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    uint32_t flags = 0;
};

// What a camera render needs of the layers above it (script notifications, the render-object
// list, the canvases, renderer updates); absent hooks do nothing.
struct CameraRenderHooks
{
    void (*preCullNotification)(Camera& camera) = nullptr;
    void (*preRenderNotification)(Camera& camera) = nullptr;
    void (*postRenderNotification)(Camera& camera) = nullptr;
    // "OnRenderObject" on every behaviour of the render-object list.
    void (*renderObjects)() = nullptr;
    // The canvas system's two hooks that run before an on-demand render.
    void (*canvasPreRender[2])() = {nullptr, nullptr};
    // The renderer update pass (pending renderer changes, transform updates).
    void (*updateRenderers)() = nullptr;
    // The build settings' "enableDynamicBatching".
    bool (*dynamicBatchingEnabled)() = nullptr;
    // The command buffers the camera holds for an event point, and the end of a camera.
    void (*executeCommandBuffers)(Camera& camera, int point) = nullptr;
    void (*cameraDestroyed)(Camera& camera) = nullptr;
    // The renderer update pass's frame counter (the frame a moved renderer's transform was taken).
    uint32_t (*rendererFrameCounter)() = nullptr;
};
CameraRenderHooks& GetCameraRenderHooks();

typedef void (*PerformRenderFunction)(Camera& camera, int renderingPath, CullResults& results);
// Runs RunCameraRenderLoop with the camera's holder.
void DefaultPerformRender(Camera& camera, int renderingPath, CullResults& results);

void CullCamera(Camera& camera, const CameraCullingRequest& request, CullResults& results, bool sendMessages);
// The per-frame cull: flags 12 (14 with occlusion culling) plus the extra bits.
void CullCameraForFrame(Camera& camera, CullResults& results, uint32_t extraFlags = 0);
void RenderFromCullResults(Camera& camera, CullResults& results, PassStateContext& state, uint32_t flags, PerformRenderFunction perform);
void RenderCameraOnDemand(Camera& camera, uint32_t flags, Shader* replacementShader, int32_t replacementTag, PerformRenderFunction perform);
// The native callbacks of the point (codes 1, 0, 2 at points 10, 16, 17), then its command buffers.
void ExecuteCameraEventPoint(Camera& camera, int point);
// Pending renderer and light changes before a cull and render.
void CameraPreRenderUpdate();
// The render texture active on the device (0: the back buffer).
int32_t GetActiveRenderTextureID();
bool IsDynamicBatchingEnabled();
// The depth and depth-normals textures a camera render needs; nothing is rendered when none is
// asked for (the depth passes come with the shadows). Answers whether one was requested.
bool RenderCameraTextures(Camera& camera, const CullResults& results);
// 4 the depth-normals texture, 3 the depth texture, 2 the camera's current target, others from the
// current stack state (1 the active render texture); 0 when there is none.
int32_t GetCameraTexture(const Camera& camera, int kind);
// Returns the camera's depth and depth-normals textures to the pool.
void ReleaseCameraDepthTextures(Camera& camera);
