#pragma once
// Level-of-detail selection. The LODGroupManager keeps one record per LOD group index with the
// group's switch distances in world units, evaluates per camera which levels are visible (an 8-bit
// mask per group) and how far a cross-fade has gone (a fade per group), and caches both per camera.
// Culling compares a renderer's membership mask with its group's mask; CalculateLODFade turns the
// group's fade into the renderer's shader fade. Index 0 is reserved: renderers outside any group.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

class Transform;
class BaseRenderer;

struct LOD
{
    float screenRelativeHeight = 1.0f;
    float fadeTransitionWidth = 0.0f;
    std::vector<int32_t> renderers; // renderer instance IDs
};

// What the manager reads of a LOD group (the group component's values).
class LODGroup
{
public:
    enum FadeMode : int32_t
    {
        kFadeNone = 0,
        kFadeCrossFade = 1,
        kFadeInBand = 2,
    };

    int32_t instanceID = 0;
    Transform* transform = nullptr;
    Vector3f localReferencePoint{0.0f, 0.0f, 0.0f};
    float size = 1.0f;
    int32_t fadeMode = kFadeNone;
    bool animateCrossFading = false;
    // A single renderer in the last level counts as that level's special renderer.
    bool lastLevelSingleRendererIsSpecial = false;
    std::vector<LOD> levels;
    uint32_t lodGroupIndex = 0;
    std::vector<BaseRenderer*> renderers;

    // The group's index and the bits of every level listing the renderer (0 for a null renderer).
    void GetLODIndexAndMask(int32_t rendererInstanceID, uint32_t& index, uint8_t& mask) const;
    void RemoveRenderer(const BaseRenderer* renderer);
};

struct LODGroupRecord
{
    static constexpr uint32_t kFadeInBand = 0x80000000u;
    static constexpr uint32_t kFadeAnimated = 0x80000001u;
    static constexpr uint32_t kFadeAnimatedPastBand = 0x80000003u;

    Vector3f worldReferencePoint{0.0f, 0.0f, 0.0f};
    float worldSize = 0.0f;
    float cullingDistance = 0.0f;
    int32_t levelCount = 0;
    float switchDistances[8] = {};
    // A float fade distance (0 none) or one of the three markers, as raw bits.
    uint32_t fadeParameters[8] = {};
    LODGroup* group = nullptr;
    uint8_t forcedMask = 0;

    float FadeDistance(int level) const;
};

// The LOD data of one camera handed to culling: one mask and fade per group index.
struct LODCameraData
{
    const uint8_t* activeLODMasks = nullptr;
    const float* lodFades = nullptr;
    size_t count = 0;
};

struct LODCameraParameters
{
    bool orthographic = false;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

class LODGroupManager
{
public:
    static constexpr float kCacheLifetime = 0.5f;

    LODGroupManager();
    ~LODGroupManager();

    // Adds a group (index from 1 on) and computes its record; RemoveLODGroup clears the record.
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveLODGroup(uint32_t index);
    void UpdateGroup(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateChangedTransforms();
    void SetForcedMask(uint32_t index, uint8_t mask);

    // `now` is the realtime in seconds; `deltaTime` drives the animated cross-fades.
    // The data stays where it is until the camera's cache is purged or removed.
    const LODCameraData* GetCameraLODData(int32_t cameraInstanceID, const LODCameraParameters& parameters, double now, float deltaTime);
    void PurgeStaleCameras(double now);
    void RemoveCamera(int32_t cameraInstanceID);

    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }

    size_t GetGroupCount() const { return m_Records.size(); }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    size_t GetCameraCacheCount() const { return m_Caches.size(); }
    // Times CalculateLODMasks ran (caching is visible through it).
    uint64_t GetEvaluationCount() const { return m_Evaluations; }

    static void EvaluateGroup(const LODGroupRecord& record, float relativeDistance, int32_t startLevel, uint32_t startBit, float step,
                              uint8_t& mask, float& fade);

private:
    struct CameraCache
    {
        int32_t cameraInstanceID = 0;
        double lastEvaluation = -1.0;
        std::vector<uint8_t> masks;
        std::vector<float> fades;
        LODCameraData data;
    };
    void CalculateLODMasks(CameraCache& cache, const LODCameraParameters& parameters, float deltaTime);

    std::vector<LODGroupRecord> m_Records;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    std::vector<std::unique_ptr<CameraCache> > m_Caches;
    TransformChangeDispatch::Handle m_PositionRotationSystem = -1;
    TransformChangeDispatch::Handle m_ScaleSystem = -1;
    uint64_t m_Evaluations = 0;
};

// The renderer's shader fade from its group's mask and fade and its own membership.
float CalculateLODFade(uint8_t groupMask, uint8_t rendererMask, float groupFade);

// Null before start-up.
LODGroupManager* GetLODGroupManagerPtr();
LODGroupManager& GetLODGroupManager();
// Creates the manager (and its transform systems when the dispatcher exists) and hooks the quality
// levels' LOD bias and maximum level; the clean-up frees it.
void InitializeLODGroupManager();
void CleanupLODGroupManager();
