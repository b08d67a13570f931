#pragma once
// Reflection-probe anchors: a renderer may name a transform (its probe anchor) whose position,
// instead of its own bounds centre, picks the light and reflection probes that light it. The
// ReflectionProbeAnchorManager keeps the world positions of every anchor in use, counted per
// renderer, and follows them through the transform change dispatch so that the per-frame probe
// lookups read a cached position. An anchor whose transform is not loaded yet, or whose hierarchy
// changed, is pending until the next Update resolves it.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/OpenHashMap.h"

class Transform;
struct TransformAccess;

class ReflectionProbeAnchorManager
{
public:
    struct Anchor
    {
        int32_t pending = 1; // 1: not valid, the ID is in the pending set
        int32_t refCount = 0;
        Vector3f position{0.0f, 0.0f, 0.0f};
    };

    ReflectionProbeAnchorManager();
    ~ReflectionProbeAnchorManager();
    ReflectionProbeAnchorManager(const ReflectionProbeAnchorManager&) = delete;
    ReflectionProbeAnchorManager& operator=(const ReflectionProbeAnchorManager&) = delete;

    // One more renderer uses the transform as its anchor (ID 0 does nothing).
    void AddAnchor(int32_t transformID);
    // One renderer less; the last one drops the entry and stops tracking it (ID 0 does nothing).
    void RemoveAnchor(int32_t transformID);
    // Resolves pending anchors and refreshes the moved ones.
    void Update();
    // The cached position of the transform's entry (origin when there is none).
    Vector3f GetAnchorPosition(const Transform& transform) const;
    bool HasAnchor(const Transform& transform) const;
    const Anchor* FindAnchor(int32_t transformID) const;
    size_t GetAnchorCount() const { return m_Anchors.size(); }
    size_t GetPendingCount() const { return m_Pending.size(); }
    int32_t GetChangeSystem() const { return m_ChangeSystem; }
    int32_t GetHierarchySystem() const { return m_HierarchySystem; }

    // The hierarchy dispatch's notice: the listed transforms' slots are no longer valid.
    void OnHierarchyChanged(const TransformAccess* accesses, uint32_t count);

private:
    void SetInterest(Transform& transform, bool interested);
    void MarkPending(int32_t id, Anchor& anchor);

    OpenHashSet<int32_t> m_Pending;
    OpenHashMap<int32_t, Anchor> m_Anchors;
    int32_t m_ChangeSystem = -1;    // "ReflectionProbeAnchorManager::kChangeSystem"
    int32_t m_HierarchySystem = -1; // "ReflectionProbeAnchorManager::kHierarchyChangeSystem"
};

// The one manager (null before InitializeReflectionProbeAnchorManager and after the clean-up).
ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager();
void InitializeReflectionProbeAnchorManager();
void CleanupReflectionProbeAnchorManager();

// The bounds a renderer's probe lookups use: centred on its anchor's cached position with the
// renderer's own extents, or the renderer's bounds without an anchor. No proxy volume exists
// here, so both volume outputs are -1.
void ResolveProbeAnchor(const ReflectionProbeAnchorManager* manager, const Transform* anchor, const AABB& rendererBounds, AABB& lookupBounds,
                        int32_t& volumeIndex, int32_t& volumeSlot);

// ---- culling reflection probes ----

// One probe as culling sees it: its orientation rows, its origin, and its box in its own axes
// around that origin (a world point x is at R (x - origin) + origin there).
struct ReflectionProbeCullData
{
    Vector3f rows[3]{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Vector3f origin{0.0f, 0.0f, 0.0f};
    AABB localBox;
};

// What shading reads of one cube probe (one entry per culling-data slot).
struct ReflectionProbeData
{
    int32_t textureID = 0; // graphics-side id; the default cube's when the probe has no texture
    float decode[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    Vector3f boxOffset{0.0f, 0.0f, 0.0f};
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld;
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    uint8_t boxProjection = 0;
    uint8_t anchored = 0;
    int32_t probeInstanceID = 0;
    uint64_t sceneCullingMask = 0;
    uint32_t cullingMask = 0;
};

// The culling data of the reflection-probe manager: per cube probe its culling box, its world box
// (bounds) and its shading data, all at the probe's slot, plus the two-probe record renderers get
// where no probe applies. Jobs and copies hold its mutex; the manager rebuilds it under the mutex.
struct ReflectionProbeArrays
{
    std::mutex mutex;
    std::vector<ReflectionProbeCullData> probes;
    std::vector<AABB> bounds;
    std::vector<float> extra;
    std::vector<ReflectionProbeData> data;
    ReflectionProbeBlend defaults;
};

// The reflection-probe system's arrays, when such a system runs (null otherwise).
ReflectionProbeArrays* GetReflectionProbeArrays();
void SetReflectionProbeArrays(ReflectionProbeArrays* arrays);

struct VisibleReflectionProbe
{
    ReflectionProbeCullData data;
    ReflectionProbeData probeData;
    AABB bounds;
    float extra = 0.0f;
    int32_t index = -1;
    bool flagged = false;
};

struct CullingParameters;
class CullResults;
struct JobFence;
// Tests each candidate probe's box against the culling planes taken into the probe's space, in
// parallel batches of at least 16; the visible indices are joined in batch order into outVisible
// (room for count entries) and outCount. Nothing for count 0.
void ScheduleReflectionProbeCullJob(JobFence& fence, const CullingParameters& parameters, ReflectionProbeArrays& arrays,
                                    const int32_t* candidates, int count, int32_t* outVisible, int* outCount);
// Appends a record per visible probe to the culling results, marking those in the flagged list.
void CopyVisibleReflectionProbes(CullResults& results, ReflectionProbeArrays& arrays, const int32_t* visible, int visibleCount,
                                 const int32_t* flagged, int flaggedCount);

// The hook to the scripting side's runtime reflection system. The instance is refreshed lazily
// after each dirty mark (the flag starts set); without a script runtime it stays null.
struct ReflectionSystemHooks
{
    // Creates the built-in system and installs it into the settings; false when the runtime is absent.
    bool (*installBuiltin)() = nullptr;
    // The settings' current instance (a script handle, 0 for none).
    uintptr_t (*currentInstance)() = nullptr;
    // Ticks the realtime probes of the instance; answers whether the script side changed probes.
    bool (*tickRealtimeProbes)(uintptr_t instance) = nullptr;
    // The script notices of the probe manager: a probe entered (0) or left (1) the list, and the
    // default reflection changed.
    void (*probeEvent)(int32_t probeInstanceID, int32_t event) = nullptr;
    void (*setDefaultReflection)(int32_t textureInstanceID) = nullptr;
};
ReflectionSystemHooks& GetReflectionSystemHooks();
// Hooks the reflection system's install and refresh into the engine's start-up and level events.
void RegisterReflectionSystemCallbacks();
void UnregisterReflectionSystemCallbacks();
void InstallBuiltinReflectionSystem();
void RefreshReflectionSystemInstance();
uintptr_t GetReflectionSystemInstance();
void MarkReflectionSystemDirty();
bool TickRealtimeReflectionProbes(uintptr_t instance);

// ---- the reflection probe manager ----

class Camera;
class ReflectionProbe;

// A capture step of a probe: 0 render the faces of the mask, 1 convolve, 2 finish, 3 all three
// (once per reflection bounce).
struct ReflectionProbeUpdateRequest
{
    ReflectionProbe* probe = nullptr;
    int32_t faceMask = 63;
    int32_t step = 0;
};

// A pooled pair of capture targets; probes whose targets would be alike share a key.
struct ProbeRenderTargets
{
    uint64_t key[2] = {0, 0};
    bool free = true;
    int32_t capture = 0; // render texture instance IDs
    int32_t second = 0;
    int32_t ownsTextures = 0;
};

struct ReflectionProbeTextureDesc
{
    const char* name = "";
    int32_t size = 128;
    int32_t colorFormat = 7; // render-texture format code
    bool cube = true;
    bool sRGB = false;
    bool mipMaps = false;
};

// The render-texture work of captures, which lives above the cameras. Each hook is optional;
// without one the step does nothing.
struct ReflectionProbeRenderHooks
{
    // A created render texture (instance ID, 0 on failure) / its destruction.
    int32_t (*createTexture)(const ReflectionProbeTextureDesc& desc) = nullptr;
    void (*destroyTexture)(int32_t texture) = nullptr;
    // Copies a cube texture's mips into another (blend factor 1); false when it could not.
    bool (*copyCubemap)(int32_t source, int32_t destination) = nullptr;
    // The specular convolution between the pair: answers -1 on failure.
    int (*convolveCubemap)(int32_t source, int32_t destination, int skipCopy, int faceMask, int firstMip, int lastMip, int finish) = nullptr;
    int32_t (*mipCount)(int32_t texture) = nullptr;
    void (*incrementUpdateCount)(int32_t texture) = nullptr;
    void (*discardContents)(int32_t texture, bool colour, bool depth) = nullptr;
    // The camera's cube render of the faces in the mask into the texture; false on failure.
    bool (*renderToCubemap)(Camera& camera, int32_t texture, int faceMask) = nullptr;
    // Whether the device's default HDR render-texture format renders, and is an HDR format.
    bool (*hdrFormatRenders)() = nullptr;
    // The project's colour space: true when linear.
    bool (*linearColorSpace)() = nullptr;
};
ReflectionProbeRenderHooks& GetReflectionProbeRenderHooks();

class ReflectionProbes
{
public:
    static constexpr int32_t kMinResolution = 16;
    static constexpr int32_t kMaxResolution = 2048;

    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    void RegisterProbe(ReflectionProbe& probe);
    void UnregisterProbe(ReflectionProbe& probe);
    bool IsListed(const ReflectionProbe& probe) const;
    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // The reflection renderers get where no probe applies.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultReflection() const { return m_DefaultTexture; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    Vector4f DefaultDecodeValues() const;

    void ScheduleUpdate(ReflectionProbe& probe, int32_t step, int32_t faceMask);
    // Once per frame: every-frame probes request, the culling data is rebuilt and the due requests
    // run. True when the time-sliced entry run this frame finished a capture.
    bool Update();
    void ScheduleEveryFrameProbes();
    void RebuildCullData();
    bool ProcessRequests();
    // Rewrites only the texture of the probe's slot (null texture: the default cube).
    void UpdateProbeTexture(ReflectionProbe& probe, int32_t textureInstanceID);
    // The hidden camera captures render with, made on first use (instance ID).
    int32_t CaptureCamera();
    Camera* GetCaptureCamera();
    int32_t GetCaptureCameraID() const { return m_CaptureCamera; }
    void ReleaseFreeRenderTargets(bool destroyTextures);
    bool IsIdle() const { return m_Idle; }

    // Published to culling and shading; readers hold its mutex.
    ReflectionProbeArrays& GetCullData() { return m_CullData; }
    // A copy of the default two-probe record, taken under the mutex.
    ReflectionProbeBlend GetDefaultBlend();
    size_t GetPendingRequestCount() const { return m_Immediate.size() + m_Queue.size(); }
    const std::vector<ProbeRenderTargets*>& GetRenderTargetPool() const { return m_Pool; }

    // Made at the size and format the probe asks for (size clamped to 16..2048 with a warning).
    int32_t CreateProbeRenderTexture(ReflectionProbe& probe, bool useMipMaps);

private:
    void Execute(const ReflectionProbeUpdateRequest& request);
    void CaptureStep(ReflectionProbe& probe, int32_t faceMask);
    void ConvolveStep(ReflectionProbe& probe);
    void FinishStep(ReflectionProbe& probe);
    void StoreCaptureResult(ReflectionProbe& probe);
    void AcquireRenderTargets(ReflectionProbe& probe);
    void FreeRenderTargets(ReflectionProbe& probe);
    void WriteProbeCullDataLocked(ReflectionProbe& probe, int32_t index);
    void BuildDefaultBlendLocked();
    int32_t ReflectionBounces() const;

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int32_t m_CaptureCamera = 0;
    std::vector<ReflectionProbe*> m_Probes;
    int32_t m_CachedRealtimeSwitch = -1;
    bool m_Idle = true;
    std::vector<ProbeRenderTargets*> m_Pool;
    std::vector<ReflectionProbeUpdateRequest> m_Immediate;
    std::deque<ReflectionProbeUpdateRequest> m_Queue;
    ReflectionProbeArrays m_CullData;
};

// The manager (null before CreateReflectionProbes and after DestroyReflectionProbes).
ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();
// Whether the global-illumination runtime reports the scene ready (true without one).
void SetReflectionProbeSceneReadyQuery(bool (*isSceneReady)());
// The active scene changed: free pooled capture targets go, with their textures.
void ReleaseReflectionProbeTargetsOnSceneChange();
// Ticks the runtime reflection system (realtime probe captures); called after the off-screen
// cameras each frame. True when probes changed.
bool TickRuntimeReflectionSystem();

struct ProbeRenderTargets;
// The capture of a probe into its pair's capture texture: cube faces of the mask, or a card view.
void CaptureProbe(ProbeRenderTargets& targets, ReflectionProbe& probe, int32_t faceMask, bool occlusionCulling);
void CaptureCubeProbeFaces(ReflectionProbe& probe, int32_t texture, int32_t faceMask, bool occlusionCulling);
void CaptureCardProbe(ReflectionProbe& probe, int32_t texture, bool occlusionCulling);
// The convolution between the pair's textures; false (nothing done) without mips in the capture
// texture, or when the convolution failed.
bool ConvolveProbeTextures(ProbeRenderTargets& targets, int skipCopy, int faceMask, int firstMip, int lastMip, int finish);
bool ProbeTexturesUseMipMaps();
// Cube captures in progress (the sky uses no sun colour while it is non-zero).
int GetCubeCapturesInProgress();

// The decode values of a texture for an intensity (neutral values for no texture).
Vector4f TextureDecodeValuesFor(int32_t textureInstanceID, float intensity);
// The graphics-side id of a texture; the built-in default cube's when it does not resolve.
int32_t ResolveProbeTextureOrDefault(int32_t textureInstanceID, bool* usedDefault = nullptr);

// ---- choosing a renderer's probes ----

// The volume shared by two boxes, at least 0.00001; -1 when they do not meet.
float ProbeOverlapWeight(const AABB& renderer, const AABB& probe);

// What the choice reads of a renderer.
struct ReflectionProbeRendererInfo
{
    int32_t usage = 1;          // 0 off, 1 blend probes, 2 blend probes and the sky, 3 simple
    int32_t fixedProbe = -1;    // probe index, -1 for none
    int32_t fixedImportance = 0;
    AABB bounds;
};

// Picks and blends at most two of the candidate probes (indices into the culling data) for the
// renderer; copies the defaults when none applies.
void ChooseRendererProbes(const ReflectionProbeBlend& defaults, const ReflectionProbeData* data, const AABB* bounds, const ReflectionProbeRendererInfo& renderer,
                          const int32_t* candidates, int count, ReflectionProbeBlend& out);

// The visible probes of a camera's culling, side by side for choosing, and the default record.
struct VisibleProbeTable
{
    std::vector<ReflectionProbeData> data;
    std::vector<AABB> bounds;
    std::vector<int32_t> candidates;
    ReflectionProbeBlend defaults;
};
// From the culling result's probe records and the manager's default record (zeros without one).
void BuildVisibleProbeTable(const std::vector<VisibleReflectionProbe>& visible, VisibleProbeTable& out);
// A render node's two-probe record: the defaults for usage 0, else the choice among the table.
void ChooseNodeReflectionProbes(const VisibleProbeTable& table, int32_t usage, const AABB& bounds, ReflectionProbeBlend& out);
