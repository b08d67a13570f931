#pragma once
// Culling groups: script code asks the culling system about its own bounding spheres. Each sphere
// keeps a state byte (bit 7 visible to the group's target camera, bits 0-6 the distance band from a
// reference point); whenever a camera culls, the groups are evaluated on the job workers with that
// camera's planes, and the groups that target it send their changes to the script side in two
// batches: spheres visible now, then the others.

#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Vector3.h"

struct CullingParameters;

struct CullingSphere
{
    float x = 0, y = 0, z = 0, radius = 0;
};

// One change as the script side reads it: sphere index, previous and new state (8 bytes).
struct CullingStateChange
{
    uint32_t index;
    uint8_t previousState;
    uint8_t newState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingStateChange) == 8, "the script side reads 8-byte records");

enum
{
    kCullingStateVisible = 0x80,
    kCullingStateBandMask = 0x7F,
};

class CullingGroup
{
public:
    // The script object the change records go to (an opaque handle of the scripting layer).
    explicit CullingGroup(int64_t scriptHandle = 0) : m_ScriptHandle(scriptHandle) {}
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    void SetRegistered(bool registered);
    bool IsRegistered() const { return m_RegistryIndex != -1; }
    int GetRegistryIndex() const { return m_RegistryIndex; }

    int64_t GetScriptHandle() const { return m_ScriptHandle; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    // The spheres are copied; states of new spheres start at 0.
    void SetBoundingSpheres(const CullingSphere* spheres, int count);
    // Uses the first `count` spheres (clamped to those given).
    void SetBoundingSphereCount(int count);
    int GetBoundingSphereCount() const { return m_SphereCount; }
    const CullingSphere* GetSpheres() const { return m_Spheres.data(); }
    // Band distances in increasing order.
    void SetBoundingDistances(const float* distances, int count);
    int GetBandCount() const { return static_cast<int>(m_BandDistances.size()); }
    const float* GetBandDistances() const { return m_BandDistances.data(); }
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(int32_t transformInstanceID) { m_ReferenceTransform = transformInstanceID; }
    // The transform's world position when it resolves, else the point.
    Vector3f GetReferencePoint() const;
    void SetKeepVisibleBeyondBands(bool keep) { m_KeepVisibleBeyondBands = keep; }
    bool GetKeepVisibleBeyondBands() const { return m_KeepVisibleBeyondBands; }

    uint8_t* GetStates() { return m_States.data(); }
    uint8_t GetState(int i) const { return m_States[static_cast<size_t>(i)]; }
    uint8_t GetPreviousState(int i) const { return m_PreviousStates[static_cast<size_t>(i)]; }

    // Appends the changed states (visible ones first, then the others), updating the previous
    // states; answers how many of the records belong to the first batch.
    void CollectStateChanges(std::vector<CullingStateChange>& visible, std::vector<CullingStateChange>& others);

private:
    friend class CullingGroupRegistry;
    friend void CleanupCullingGroupRegistry();
    int64_t m_ScriptHandle = 0;
    int m_RegistryIndex = -1;
    int32_t m_TargetCamera = 0;
    std::vector<CullingSphere> m_Spheres;
    int m_SphereCount = 0;
    std::vector<uint8_t> m_States;
    std::vector<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint{0, 0, 0};
    int32_t m_ReferenceTransform = 0;
    std::vector<float> m_BandDistances;
    bool m_KeepVisibleBeyondBands = true;
};

class CullingGroupRegistry
{
public:
    const std::vector<CullingGroup*>& GetGroups() const { return m_Groups; }
    bool IsEmpty() const { return m_Groups.empty(); }

    // Groups the collector finalised: destroyed on the main thread before the next evaluation.
    void QueueDestroy(CullingGroup* group);
    void DestroyQueuedGroups();

private:
    friend class CullingGroup;
    std::vector<CullingGroup*> m_Groups;
    std::mutex m_QueueMutex;
    std::vector<CullingGroup*> m_DestroyQueue;
};

// Made at start-up; null before.
CullingGroupRegistry* GetCullingGroupRegistryPtr();
CullingGroupRegistry& GetCullingGroupRegistry();
void InitializeCullingGroupRegistry();
void CleanupCullingGroupRegistry();

// Delivers one batch to a group's script object (installed by the scripting layer).
typedef void (*CullingGroupEventSink)(int64_t scriptHandle, const CullingStateChange* changes, int count);
void SetCullingGroupEventSink(CullingGroupEventSink sink);

// The evaluation of one culling: the jobs of every group that does not target another existing
// camera, run after `dependency`. Returns false (nothing scheduled) with no group or no sphere.
struct CullingGroupEvaluation;
bool ScheduleCullingGroupJobs(JobFence& fence, CullingGroupEvaluation*& evaluation, const CullingParameters& parameters,
                              int32_t cameraInstanceID, CullingGroupRegistry& registry, const JobFence& dependency);
// Waits for the scheduled jobs, then sends the changes of the groups that target the camera.
void CompleteAndSendCullingGroupEvents(JobFence& fence, CullingGroupEvaluation* evaluation, int32_t cameraInstanceID,
                                       CullingGroupRegistry& registry);
// Both steps at once.
void CullAndSendCullingGroupEvents(CullingGroupRegistry& registry, const CullingParameters& parameters, int32_t cameraInstanceID,
                                   const JobFence& dependency);
// The two batches of one group (also when empty).
void SendCullingStateChanges(CullingGroup& group);

// The band index of each state in [first, first + count): how many band distances b leave the
// squared distance to the reference point above (radius + b) squared. Bit 7 ends cleared.
void CalculateDistanceBands(const CullingSphere* spheres, uint8_t* states, int first, int count, const Vector3f& reference,
                            const float* bands, int bandCount);
// Sets bit 7 of each state when its sphere is outside none of the planes.
void UpdateSphereVisibility(const CullingSphere* spheres, uint8_t* states, int first, int count, const CullingParameters& parameters);
