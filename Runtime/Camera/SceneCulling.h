#pragma once
// One culling pass: a camera's culling parameters in, a CullResults record out: the visible
// renderers per node set, the renderers that want "OnWillRenderObject", the visible renderers of
// types with callbacks, and the visible lights (directional first, the main light leading) with a
// shadow-caster record per shadowed light. Renderer culling runs as jobs over chunks of at least
// 256 nodes; every chunk writes its own range and the chunks are joined in order, so the result
// does not depend on the number of workers.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class LightSettingsBlock;

struct CulledLight
{
    LightSettingsBlock* light = nullptr; // one reference held by the culling
    int32_t m_ShadowRecord = -1;
    bool m_CastsShadowsHere = false;
    bool m_OnScreen = false;
    float importanceBase = 0.0f;
    int32_t renderMode = 0;
    int32_t bakeCategory = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector4f sphere; // centre and range (spot and point)
};

struct ShadowCasterCullRecord
{
    int32_t lightIndex = 0;
    float boundsMin[3];
    float boundsMax[3];
    int32_t casterCount = 0;
};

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
    void WaitAll();

    JobFence m_RendererCullingFences[kCullingNodeKindCount];
    IndexList m_Visible[kCullingNodeKindCount];
    std::vector<BaseRenderer*> m_OnWillRenderObjectRenderers;
    std::vector<BaseRenderer*> m_VisibleByRendererType[kRendererTypeCount];
    std::vector<CulledLight> m_Lights;
    bool m_HasMainLight = false;
    uint64_t m_LightGroupCounts[kLightGroupCount] = {};
    bool m_DirectionalLightHasShadows = false;
    std::vector<uint8_t> m_GatheredLightShadows;
    std::vector<ShadowCasterCullRecord> m_ShadowCasterRecords;
    std::vector<int32_t> m_LightIndexRemap;
    CullingParameters m_Parameters;
    bool m_CullingDone = false;

private:
    std::vector<int32_t> m_VisibleStorage[kCullingNodeKindCount];
};

// Fills the parameters from a camera: planes, masks, layer distances and the registry's node sets.
void SetupCullingParametersFromCamera(const Camera& camera, CullingParameters& parameters);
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
