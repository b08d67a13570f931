#pragma once
// Camera light culling: which lights reach a view and the ordered per-camera light list the render
// loops read. The directional part is set up on the main thread; the local lights are tested in a
// parallel job (plane distances only; screen rectangles for the visible ones) and turned into
// records on a job after it. Order of the list: directional (main light first), on-screen spots,
// extra spots, on-screen points, extra points, off-screen spots, off-screen points.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/SceneCulling.h"

class Light;

struct LightCullContext
{
    Vector4f viewPlane;        // forward and -(forward . position): signed depth = forward . p + w
    float farDistance = 1000.0f;
    bool shadowsPossible = false;
    uint32_t cullingMask = 0xFFFFFFFFu;
};

// Records that other systems (the particle lights) add for one light type, with their count.
struct ExtraLightsBlock
{
    std::vector<PerCameraLight> records;
    uint32_t spotCount = 0;
    uint32_t pointCount = 0;
};
typedef void (*AdditionalLightsCallback)(const LightCullContext& context, const CullResults& results, ExtraLightsBlock& block,
                                         uint32_t* counter, int32_t lightType);
void RegisterAdditionalLightsCallback(AdditionalLightsCallback callback);
void UnregisterAdditionalLightsCallback(AdditionalLightsCallback callback);

void FillLightCullContext(const CullingParameters& parameters, LightCullContext& out);
bool IsLightCullingCandidate(const LightSettingsBlock& light, uint32_t cullingMask);
// Intensity x luminance, x16 with shadows.
float LightImportance(const LightSettingsBlock& light);
// The most important light (render mode 2 never; the first of equals); -1 when none.
int PickMainLight(const LightSettingsBlock* const* lights, int count);
// The main directional light among the light manager's lights seen by the mask, or null.
Light* FindMainLightForMask(bool refresh, uint64_t sceneCullingMask);
// The radius of a local light's bounding sphere.
float LightBoundingRadius(const LightSettingsBlock& light);
// The viewport rectangles of a spot or point light per eye; the eye mask has a bit per eye whose
// rectangle is not empty.
void ComputeLightScreenRect(const LightCullingView& view, const LightSettingsBlock& light, Vector4f rects[2], uint32_t& eyeMask);
// Fills a local light's record (bounds, plane crossings, shadows here).
void InitLocalLightRecord(const LightCullContext& context, const LightCullingView& view, const Vector4f& sphere, const Vector4f* rects,
                          bool twoEyes, bool onScreen, PerCameraLight& record, float fade);

// The whole light pass of one culling: gathers the manager's lights, sets up the directional
// records, asks for extra lights, and schedules the visible-light job and the list building (run
// at once without a job queue). Readers wait for the record's light-gathering fence.
void CullCameraLights(CullResults& results);
// Frees the light pass's working data (after its fences are done).
void FreeLightCullingData(CullResults& results);
