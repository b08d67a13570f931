#pragma once
// One culling pass: a camera's culling parameters in, a CullResults record out: the visible
// renderers per node set, the renderers that want "OnWillRenderObject", the visible renderers of
// types with callbacks, and the visible lights (directional first, the main light leading) with a
// shadow-caster record per shadowed light. Renderer culling runs as jobs over chunks of at least
// 256 nodes; every chunk writes its own range and the chunks are joined in order, so the result
// does not depend on the number of workers.

#include <cstdint>
#include <vector>

#include <atomic>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SortingGroupRecords.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class LightSettingsBlock;
class RenderSceneSnapshot;
struct CameraCullingParameters;
struct VisibleReflectionProbe;

// A source of render nodes beside the culled renderers: it appends its nodes from the given index
// and answers the next free one; the clean-up runs when the culling results go away.
struct RenderNodeProvider
{
    int (*addNodes)(void* userData, RenderNodeQueue& queue, int firstIndex) = nullptr;
    void (*cleanup)(void* userData) = nullptr;
    void* userData = nullptr;
};

// The view a renderer-type callback receives: a camera's, or a reflection probe's acting as one.
struct RenderViewInfo
{
    int32_t viewKind = 1; // the camera type, or 1 for a probe
    Matrix4x4f matrix;    // passed by the caller
    Matrix4x4f worldToView;
    Matrix4x4f cullingMatrix;
    Quaternionf rotation;
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    float farPlaneWidth = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    bool orthographic = false;
    bool isProbe = false;
};
void FillViewInfoFromCamera(RenderViewInfo& info, const Camera& camera, const Matrix4x4f& matrix);
// A probe acting as a camera: its matrix (the world-to-view is its inverse), near, far and the
// stored frustum width and velocity.
void FillViewInfoFromProbe(RenderViewInfo& info, const Matrix4x4f& probeMatrix, float nearPlane, float farPlane, float farPlaneWidth,
                           const Vector3f& velocity, const Matrix4x4f& matrix);

// One light that reaches the camera, as the render loops, the shadow code and the particle light
// module read it. The array of records holds one reference to each light's settings block.
struct PerCameraLight
{
    LightSettingsBlock* light = nullptr; // one reference held by the culling
    LightBakingOutput bakingOutput;
    int32_t m_ShadowRecord = -1; // shadow-caster index
    bool m_CastsShadowsHere = false;
    bool m_OnScreen = false;
    int32_t bakeCategory = 0; // bake state: 2 baked only or area, 1 mixed subtractive, 0 otherwise
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool nearPlaneCrossing = false;
    bool farPlaneCrossing = false;
    Vector3f boundsCenter{0.0f, 0.0f, 0.0f};
    Vector3f boundsExtent{0.0f, 0.0f, 0.0f};
    Vector4f screenRects[2]; // per eye, (x, y, width, height) in viewport units
    bool twoEyes = false;
    bool cookieValid = false;
    LightCookieInfo cookie;
    int32_t renderMode = 0;
    int32_t lightType = 0;
    Vector4f sphere;        // world position and radius (local lights)
    Vector4f positionRange; // position and range (area lights: the area range)
    float importanceBase = 0.0f; // intensity x luminance of the colour
    int32_t offScreen = 0;       // 1 for lights that only fade in
    float fade = 1.0f;
};
typedef PerCameraLight CulledLight;

struct ShadowCasterCullRecord
{
    int32_t lightIndex = 0;
    float boundsMin[3];
    float boundsMax[3];
    int32_t casterCount = 0;
    // The light's caster planes and, per node set, the casters that pass them (node indices).
    Plane planes[kMaxCullingPlanes];
    int planeCount = 0;
    std::vector<int32_t> casters[kCullingNodeKindCount];
};

struct ShadowCullData;

// Light groups of CullResults::m_Lights, in order.
enum CulledLightGroup
{
    kLightGroupDirectional = 0,
    kLightGroupOnscreenSpot = 1,
    kLightGroupOnscreenPoint = 2,
    kLightGroupOffscreenSpot = 3,
    kLightGroupOffscreenPoint = 4,
    kLightGroupCount = 5,
};

class CullResults
{
public:
    CullResults();
    ~CullResults(); // completes every fence and drops the light references
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Gives the six visible lists a capacity equal to their node counts.
    void AllocateVisibleLists();
    // Waits for every job that writes into the record (scene culling, lights, probes, shadows).
    void WaitAll();
    void WaitForCullingJobs() { WaitAll(); }

    JobFence m_RendererCullingFences[kCullingNodeKindCount];
    JobFence m_SceneCullingFence;
    JobFence m_LightGatheringFence;
    JobFence m_VisibleLightFence;
    JobFence m_ReflectionProbeCullingFence;
    JobFence m_ReflectionProbeDataFence;
    std::vector<JobFence> m_ShadowCullingFences;
    std::vector<RenderNodeProvider> m_NodeProviders;
    std::vector<int32_t> m_VisibleReflectionProbes;
    std::vector<VisibleReflectionProbe> m_VisibleReflectionProbeRecords;
    bool m_ShadowCulling = true;
    IndexList m_Visible[kCullingNodeKindCount];
    std::vector<BaseRenderer*> m_OnWillRenderObjectRenderers;
    std::vector<BaseRenderer*> m_VisibleByRendererType[kRendererTypeCount];
    std::vector<CulledLight> m_Lights;
    bool m_HasMainLight = false;
    uint64_t m_LightGroupCounts[kLightGroupCount] = {};
    bool m_DirectionalLightHasShadows = false; // any directional light with shadows
    bool m_DirectionalShadowMask = false;      // a listed directional light bakes mixed with mode 2
    bool m_LocalShadowMask = false;            // a listed local light bakes mixed with mode 2
    std::vector<uint8_t> m_GatheredLightShadows;
    std::vector<ShadowCasterCullRecord> m_ShadowCasterRecords;
    std::vector<int32_t> m_LightIndexRemap;
    CullingParameters m_Parameters;
    bool m_CullingDone = false;
    // The replacement shader of the culling request (none for plain renders) and its tag.
    class Shader* m_ReplacementShader = nullptr;
    int32_t m_ReplacementTag = 0;
    // The camera's shadow culling context when the camera renders shadows (owned).
    ShadowCullData* m_ShadowCullData = nullptr;

    // The light culling's working data, alive until its jobs are waited for.
    struct LightCullingData* m_LightCulling = nullptr;
    // Built once, on first request; it may outlive the record through its reference count.
    RenderSceneSnapshot* m_SceneSnapshot = nullptr;

private:
    std::vector<int32_t> m_VisibleStorage[kCullingNodeKindCount];
};

// What the render loops of one camera read, possibly from worker threads: the render nodes of the
// culled renderers and providers, and references to the lights that reach the view.
class RenderSceneSnapshot
{
public:
    explicit RenderSceneSnapshot(MemLabelId label) : m_Label(label) {}
    RenderSceneSnapshot(const RenderSceneSnapshot&) = delete;
    RenderSceneSnapshot& operator=(const RenderSceneSnapshot&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the snapshot.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    RenderNodeQueue m_Queue;
    RenderNodeQueue m_SecondaryQueue;
    std::vector<CulledLight> m_Lights; // each holds a reference
    std::vector<int32_t> m_VisibleReflectionProbes;
    std::vector<SortingGroupRecord> m_SortingGroups; // the frame's sorting-group records

private:
    ~RenderSceneSnapshot();
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

// The snapshot of the record, built on first request (the same object afterwards).
RenderSceneSnapshot* GetOrCreateRenderSceneSnapshot(CullResults& results);
// Drops the record's reference to its snapshot.
void ReleaseRenderSceneSnapshot(CullResults& results);
// Calls each provider's add operation in order with the running node index; answers the next one.
int AddProviderNodes(const std::vector<RenderNodeProvider>& providers, RenderNodeQueue& queue, int firstIndex);
// Each provider's clean-up, then the list is emptied.
void CleanupProviders(std::vector<RenderNodeProvider>& providers);
// Copies the LOD values, the planes (at most the room there is), the masks, and clears the flags.
void SetCullingPlanes(CullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask, uint64_t sceneCullingMask,
                      const Plane* planes, int planeCount);
// The number of the scene's node sets with something in them.
int CountNonEmptyNodeSets(const CullingParameters& parameters);

// The lighting a drawn node takes: 0 lightmaps, 1 no baked lighting, 3 lightmaps with probes for
// a faded LOD, 4 light probes, 5 a probe proxy volume.
struct LightingSourceInputs
{
    int32_t lightProbeUsage = 0;
    uint16_t staticLightmapIndex = 0xFFFF;
    uint16_t dynamicLightmapIndex = 0xFFFF;
    uint32_t lodMembershipMask = 0;
};
int GetLightingSourceKind(uint32_t passFlags, const LightingSourceInputs& node, bool flag);

// Schedules one job group per non-empty node set (ranges of at least 256 nodes) whose fences end
// in the record's scene culling fence; nothing for empty sets.
void ScheduleSceneCulling(CullResults& results);
// The whole pass (main thread).
void RunCulling(CullResults& results);
// Sends "OnWillRenderObject" to each renderer with the registry locked.
void InvokeOnWillRenderObject(const std::vector<BaseRenderer*>& renderers);
void AssignShadowCasterRecords(std::vector<CulledLight>& lights, std::vector<ShadowCasterCullRecord>& records, size_t first, size_t end);

// Per renderer type, the callbacks that receive the visible renderers of that type after culling.
typedef void (*VisibleRendererTypeCallback)(const std::vector<BaseRenderer*>& renderers, void* userData);
void RegisterVisibleRendererTypeCallback(int type, VisibleRendererTypeCallback callback);
void UnregisterVisibleRendererTypeCallback(int type, VisibleRendererTypeCallback callback);
// Calls each type's callbacks with its non-empty list.
void InvokeVisibleRendererTypeCallbacks(const CullResults& results, void* userData);
