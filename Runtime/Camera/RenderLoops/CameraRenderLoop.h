#pragma once
// The camera render loop driver: after culling, the render-node queue becomes two lists of draw
// records (opaque: queue <= 2500, transparent above), each with its sort distances; the path draws
// the opaque list, then come the sky, the opaque image effects and the transparent list. The
// CameraRenderContext it fills is what every loop of the camera's render reads.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class CullResults;
class Shader;
class MonoBehaviour;
class RenderSceneSnapshot;
struct PassStateContext;

// One draw of one material slot of a node.
struct ObjectDrawRecord
{
    Shader* shader = nullptr;
    uint32_t materialKey = 0;
    uint32_t nodeIndex = 0;
    int16_t queue = 0;
    uint16_t subMesh = 0;
    int16_t subShader = -1;
    uint32_t rendererWord = 0;
    uint16_t materialIndex = 0; // slot in bits 1..15; bit 0 belongs to the loops
    float distanceKey = 0.0f;   // larger draws first front to back
    float viewDistance = 0.0f;  // positive in front of the camera
    uint32_t instancingBatchKey = 0;
    uint32_t sortingKey = 0;
    uint32_t sortingGroupWord = 0xFFFFF000u;

    int MaterialSlot() const { return materialIndex >> 1; }
};

// An image effect of a camera: a behaviour whose "OnRenderImage" reads a source texture and writes
// a destination (instance IDs, 0 for the back buffer).
struct ImageEffectEntry
{
    void* behaviour = nullptr;
    void (*renderFunction)(void* behaviour, int32_t source, int32_t destination) = nullptr;
    bool transformsToLDR = false; // "ImageEffectTransformsToLDR"
    int32_t kind = 1;             // 0 "ImageEffectOpaque", 2 "ImageEffectAfterScale", else 1
    int32_t componentOrder = -1;  // position among its game object's components
};

struct CameraRenderContext;

// Owned by the camera: the current render context and the camera's image-effect chain.
struct CameraRenderLoopHolder
{
    CameraRenderContext* context = nullptr;
    std::vector<ImageEffectEntry> opaqueEffects;
    std::vector<ImageEffectEntry> effects; // kinds 1 and 2
};

CameraRenderLoopHolder* NewCameraRenderLoopHolder();
void DeleteCameraRenderLoopHolder(CameraRenderLoopHolder* holder);

// Sort modes: 0 default, 1 perspective (distance), 2 orthographic (view z), 3 custom axis.
enum TransparencySortMode
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

struct CameraRenderContext
{
    std::atomic<int32_t> refCount{1};
    Camera* camera = nullptr;
    Matrix4x4f viewMatrix; // world to camera
    float viewport[4] = {0, 0, 0, 0};
    Vector3f cameraPosition;
    int32_t sortMode = kTransparencySortPerspective;
    Vector3f sortAxis{0, 0, 1};
    int32_t cameraType = 1;
    int32_t renderingPath = 1;
    bool replacement = false;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    uint32_t frameCounter = 0;
    uint32_t stackMode = 0;
    RenderSceneSnapshot* scene = nullptr; // one counted reference
    std::vector<ObjectDrawRecord> opaque;
    std::vector<ObjectDrawRecord> transparent;
    CameraRenderLoopHolder* holder = nullptr;

    const RenderNodeQueue& Queue() const;
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
};

CameraRenderContext* CreateCameraRenderContext(Camera& camera, RenderSceneSnapshot* scene, CameraRenderLoopHolder& holder);
// Drops the holder's reference (the slot becomes null).
void ReleaseCameraRenderContext(CameraRenderLoopHolder& holder);
// Drops one reference; the last one destroys the context and its scene reference.
void ReleaseCameraRenderContextReference(CameraRenderContext* context);

// Distance key and view z of a centre under the context's sort mode.
void ComputeSortDistances(const CameraRenderContext& context, const Vector3f& centre, float bias, float& distanceKey, float& viewZ);
// Fills the opaque and transparent lists from the context's render-node queue.
void BuildObjectDrawRecords(CameraRenderContext& context);

void RunCameraRenderLoop(CameraRenderLoopHolder& holder, int renderingPath, CullResults& results);
// The objects a deferred path could not draw, drawn forward after it (without fog for path 3), then
// their depth-normals.
void DrawForwardFallback(int renderingPath, CameraRenderContext& context, const CullResults& results, const std::vector<ObjectDrawRecord>& list,
                         int32_t depthTexture = 0, int32_t depthNormalsTexture = 0, bool depthCopied = false);
// A deferred path's depth texture (0: nothing) takes the depth of a list drawn after it (not for the
// fall-back call), its depth-normals texture the list's depth-normals; the camera's render state is
// set up again after each.
void RenderRemainingDepth(CameraRenderContext& context, int32_t depthTexture, int32_t depthNormalsTexture, const std::vector<ObjectDrawRecord>& list,
                          bool depthCopied, bool fallbackCall, bool keepViewport);
// Camera events 12/13 (opaque) or 18/19 around the camera's image effects.
void RunImageEffects(CameraRenderLoopHolder& holder, Camera& camera, bool opaqueOnly);
// The camera's view and projection (1) or its non-jittered projection (0) on the device.
void SetCameraViewProjection(Camera& camera, bool useCameraProjection);
