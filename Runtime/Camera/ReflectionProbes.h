#pragma once
// Reflection-probe anchors: a renderer may name a transform (its probe anchor) whose position,
// instead of its own bounds centre, picks the light and reflection probes that light it. The
// ReflectionProbeAnchorManager keeps the world positions of every anchor in use, counted per
// renderer, and follows them through the transform change dispatch so that the per-frame probe
// lookups read a cached position. An anchor whose transform is not loaded yet, or whose hierarchy
// changed, is pending until the next Update resolves it.

#include <cstdint>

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
void InstallBuiltinReflectionSystem();
void RefreshReflectionSystemInstance();
uintptr_t GetReflectionSystemInstance();
void MarkReflectionSystemDirty();
bool TickRealtimeReflectionProbes(uintptr_t instance);
