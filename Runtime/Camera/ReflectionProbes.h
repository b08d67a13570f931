#pragma once
// Reflection-probe anchors: a renderer may name a transform (its probe anchor) whose position,
// instead of its own bounds centre, picks the light and reflection probes that light it. The
// ReflectionProbeAnchorManager keeps the world positions of every anchor in use, counted per
// renderer, and follows them through the transform change dispatch so that the per-frame probe
// lookups read a cached position. An anchor whose transform is not loaded yet, or whose hierarchy
// changed, is pending until the next Update resolves it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Geometry/AABB.h"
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

// The probe arrays of the reflection-probe system; jobs and copies hold its mutex.
struct ReflectionProbeArrays
{
    std::mutex mutex;
    std::vector<ReflectionProbeCullData> probes;
    std::vector<AABB> bounds;
    std::vector<float> extra;
};

// The reflection-probe system's arrays, when such a system runs (null otherwise).
ReflectionProbeArrays* GetReflectionProbeArrays();
void SetReflectionProbeArrays(ReflectionProbeArrays* arrays);

struct VisibleReflectionProbe
{
    ReflectionProbeCullData data;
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
