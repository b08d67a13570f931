// Camera light culling: gathering, the directional set-up, extra lights, the visible-light job with
// its screen rectangles, and the per-camera list.

#include "Runtime/Camera/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr int kMinLightsPerJob = 16;

std::vector<AdditionalLightsCallback>& AdditionalLightsCallbacks()
{
    static std::vector<AdditionalLightsCallback> callbacks;
    return callbacks;
}

float Luminance(const ColorRGBAf& c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

bool HasFullStrengthShadows(const LightSettingsBlock& light)
{
    return light.m_Shadows.m_Type != 0 && light.m_Shadows.m_Strength >= 1.0f;
}

bool IsMixedShadowMask(const LightBakingOutput& o)
{
    return o.lightmapBakeType == 1 && o.mixedLightingMode == 2;
}

// How far the sphere centre lies outside the planes (0 inside).
float SphereOutsideDistance(const Vector3f& centre, const Plane* planes, int count)
{
    float d = 0.0f;
    for (int i = 0; i < count; ++i)
        d = std::max(d, -planes[i].GetDistanceToPoint(centre));
    return d;
}

PerCameraLight& AppendLightRecord(std::vector<PerCameraLight>& array)
{
    if (array.size() == array.capacity())
        array.reserve(std::max<size_t>(4, array.capacity() * 2));
    array.emplace_back();
    return array.back();
}

void FillCommonRecordFields(LightSettingsBlock& light, PerCameraLight& r)
{
    light.Retain();
    r.light = &light;
    r.bakingOutput = light.m_BakingOutput;
    r.bakeCategory = LightBakeCategory(light);
    r.cullingMask = light.m_CullingMask;
    r.cookieValid = light.m_HasCookie;
    r.cookie = light.m_CookieTextureRef;
    r.renderMode = light.m_RenderMode;
    r.lightType = light.m_Type;
    r.importanceBase = light.m_Intensity * Luminance(light.m_Color);
    const Vector3f p = light.m_LocalToWorld.GetPosition();
    r.positionRange = Vector4f(p.x, p.y, p.z, light.GetEffectiveRange());
}

void AppendDirectionalRecord(std::vector<PerCameraLight>& array, LightSettingsBlock& light)
{
    PerCameraLight& r = AppendLightRecord(array);
    FillCommonRecordFields(light, r);
    r.m_OnScreen = true;
    r.m_CastsShadowsHere = true;
    r.m_ShadowRecord = -1;
    const float inf = std::numeric_limits<float>::infinity();
    r.boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    r.boundsExtent = Vector3f(inf, inf, inf);
    r.screenRects[0] = r.screenRects[1] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    r.offScreen = 0;
    r.fade = 1.0f;
}

// The apex and the four far corners of a spot light's frustum.
void SpotFrustumPoints(const LightSettingsBlock& light, Vector3f out[5])
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    const Vector3f apex = m.GetPosition();
    const Vector3f x = NormalizeSafe(m.GetColumn3(0));
    const Vector3f y = NormalizeSafe(m.GetColumn3(1));
    const Vector3f z = NormalizeSafe(m.GetColumn3(2));
    const float range = light.m_Range;
    const float h = light.m_CotanHalfSpotAngle > 0.0f ? range / light.m_CotanHalfSpotAngle : range;
    const Vector3f far = apex + z * range;
    out[0] = apex;
    out[1] = far - x * h - y * h;
    out[2] = far + x * h - y * h;
    out[3] = far + x * h + y * h;
    out[4] = far - x * h + y * h;
}

// Clips a polygon in clip space against -w <= x, y, z <= w; appends what remains.
void ClipPolygon(std::vector<Vector4f>& poly)
{
    std::vector<Vector4f> out;
    for (int plane = 0; plane < 6; ++plane)
    {
        const int axis = plane / 2;
        const float sign = (plane % 2) == 0 ? 1.0f : -1.0f;
        auto distance = [axis, sign](const Vector4f& v) { return v.w + sign * (axis == 0 ? v.x : axis == 1 ? v.y : v.z); };
        out.clear();
        for (size_t i = 0; i < poly.size(); ++i)
        {
            const Vector4f& a = poly[i];
            const Vector4f& b = poly[(i + 1) % poly.size()];
            const float da = distance(a), db = distance(b);
            if (da >= 0.0f)
                out.push_back(a);
            if ((da >= 0.0f) != (db >= 0.0f))
            {
                const float t = da / (da - db);
                out.push_back(Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t));
            }
        }
        poly.swap(out);
        if (poly.empty())
            return;
    }
}

struct LightCandidate
{
    LightSettingsBlock* light = nullptr; // one reference
    Vector4f sphere;
};
} // namespace

// The light pass's working data.
struct LightCullingData
{
    CullResults* results = nullptr;
    LightCullContext context;
    std::vector<LightCandidate> candidates;
    std::vector<uint32_t> eyeMasks;
    std::vector<Vector4f> rects; // two per candidate
    std::vector<float> fades;
    JobRange ranges[kMaxJobRanges];
    int rangeCount = 0;
    std::vector<int32_t> batchVisible; // each batch writes from its range start
    std::vector<int32_t> batchOffscreen;
    int visibleSizes[kMaxJobRanges] = {};
    int offscreenSizes[kMaxJobRanges] = {};
    std::vector<int32_t> visible;
    std::vector<int32_t> offscreen;
    ExtraLightsBlock extras;

    ~LightCullingData()
    {
        for (LightCandidate& c : candidates)
            if (c.light != nullptr)
                c.light->Release();
        for (PerCameraLight& r : extras.records)
            if (r.light != nullptr)
                r.light->Release();
    }
};

namespace
{
void VisibleLightJob(void* userData, uint32_t index)
{
    LightCullingData& data = *static_cast<LightCullingData*>(userData);
    const CullingParameters& p = data.results->m_Parameters;
    const LightCullingView& view = p.m_LightView;
    const JobRange& range = data.ranges[index];
    int visibleCount = 0, offscreenCount = 0;
    for (int64_t j = range.start; j < range.start + range.count; ++j)
    {
        const size_t i = static_cast<size_t>(j);
        data.eyeMasks[i] = 0;
        const Vector4f& s = data.candidates[i].sphere;
        const float d = SphereOutsideDistance(Vector3f(s.x, s.y, s.z), p.m_CullingPlanes, p.m_CullingPlaneCount);
        if (d < s.w)
        {
            data.batchVisible[static_cast<size_t>(range.start) + static_cast<size_t>(visibleCount++)] = static_cast<int32_t>(j);
            const LightSettingsBlock& light = *data.candidates[i].light;
            if (light.m_Type == kLightSpot || light.m_Type == kLightPoint)
            {
                if (view.wholeScreenLightRects)
                {
                    const int eyes = view.twoEyes ? 2 : 1;
                    for (int e = 0; e < eyes; ++e)
                    {
                        data.rects[i * 2 + static_cast<size_t>(e)] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
                        data.eyeMasks[i] |= 1u << e;
                    }
                }
                else
                {
                    ComputeLightScreenRect(view, light, &data.rects[i * 2], data.eyeMasks[i]);
                }
            }
        }
        else if (d < 2.0f * s.w)
        {
            data.batchOffscreen[static_cast<size_t>(range.start) + static_cast<size_t>(offscreenCount++)] = static_cast<int32_t>(j);
            data.fades[i] = 1.0f - (d - s.w) / s.w;
        }
    }
    data.visibleSizes[index] = visibleCount;
    data.offscreenSizes[index] = offscreenCount;
}

void VisibleLightCombineJob(void* userData)
{
    LightCullingData& data = *static_cast<LightCullingData*>(userData);
    data.visible.clear();
    data.offscreen.clear();
    for (int r = 0; r < data.rangeCount; ++r)
    {
        const auto start = data.batchVisible.begin() + data.ranges[r].start;
        data.visible.insert(data.visible.end(), start, start + data.visibleSizes[r]);
    }
    for (int r = 0; r < data.rangeCount; ++r)
    {
        const auto start = data.batchOffscreen.begin() + data.ranges[r].start;
        data.offscreen.insert(data.offscreen.end(), start, start + data.offscreenSizes[r]);
    }
}

void BuildCameraLightList(void* userData)
{
    LightCullingData& data = *static_cast<LightCullingData*>(userData);
    CullResults& results = *data.results;
    const LightCullingView& view = results.m_Parameters.m_LightView;
    std::vector<PerCameraLight>& array = results.m_Lights;
    results.m_LocalShadowMask = false;
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (int type : {kLightSpot, kLightPoint})
    {
        const size_t before = array.size();
        for (int32_t j : data.visible)
        {
            const size_t i = static_cast<size_t>(j);
            LightSettingsBlock& light = *data.candidates[i].light;
            if (light.m_Type != type)
                continue;
            if (data.eyeMasks[i] == 0)
            {
                // Visible by its sphere but nothing of it projects: it only fades in.
                data.offscreen.push_back(j);
                data.fades[i] = 1.0f;
                continue;
            }
            PerCameraLight& r = AppendLightRecord(array);
            FillCommonRecordFields(light, r);
            InitLocalLightRecord(data.context, view, data.candidates[i].sphere, &data.rects[i * 2], view.twoEyes, true, r, 1.0f);
            results.m_LocalShadowMask |= IsMixedShadowMask(r.bakingOutput);
        }
        for (const PerCameraLight& extra : data.extras.records)
            if (extra.lightType == type)
            {
                PerCameraLight& r = AppendLightRecord(array);
                r = extra;
                r.light->Retain();
            }
        results.m_LightGroupCounts[type == kLightSpot ? kLightGroupOnscreenSpot : kLightGroupOnscreenPoint] = array.size() - before;
    }
    for (int type : {kLightSpot, kLightPoint})
    {
        const size_t before = array.size();
        for (int32_t j : data.offscreen)
        {
            const size_t i = static_cast<size_t>(j);
            LightSettingsBlock& light = *data.candidates[i].light;
            if (light.m_Type != type)
                continue;
            PerCameraLight& r = AppendLightRecord(array);
            FillCommonRecordFields(light, r);
            InitLocalLightRecord(data.context, view, data.candidates[i].sphere, &zero, false, false, r, data.fades[i]);
        }
        results.m_LightGroupCounts[type == kLightSpot ? kLightGroupOffscreenSpot : kLightGroupOffscreenPoint] = array.size() - before;
    }
    if (results.m_Parameters.m_AssignShadowRecords)
        AssignShadowCasterRecords(array, results.m_ShadowCasterRecords, 0, array.size());
}
} // namespace

void RegisterAdditionalLightsCallback(AdditionalLightsCallback callback)
{
    std::vector<AdditionalLightsCallback>& list = AdditionalLightsCallbacks();
    if (std::find(list.begin(), list.end(), callback) == list.end())
        list.push_back(callback);
}

void UnregisterAdditionalLightsCallback(AdditionalLightsCallback callback)
{
    std::vector<AdditionalLightsCallback>& list = AdditionalLightsCallbacks();
    list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

void FillLightCullContext(const CullingParameters& p, LightCullContext& out)
{
    const LightCullingView& view = p.m_LightView;
    out.viewPlane = Vector4f(view.forward.x, view.forward.y, view.forward.z, -Dot(view.forward, view.position));
    out.farDistance = view.farPlane;
    out.shadowsPossible = view.shadowDistance > view.nearPlane;
    out.cullingMask = p.m_CullingMask;
}

bool IsLightCullingCandidate(const LightSettingsBlock& light, uint32_t cullingMask)
{
    if (LightBakeCategory(light) == 2 || (light.m_CullingMask & cullingMask) == 0 || !(light.m_Intensity >= 0.001f))
        return false;
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    return true;
}

float LightImportance(const LightSettingsBlock& light)
{
    const float importance = light.m_Intensity * Luminance(light.m_Color);
    return light.m_Shadows.m_Type != 0 ? importance * 16.0f : importance;
}

int PickMainLight(const LightSettingsBlock* const* lights, int count)
{
    int best = -1;
    float bestValue = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        if (lights[i]->m_RenderMode == 2)
            continue;
        const float value = LightImportance(*lights[i]);
        if (value > bestValue)
        {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

Light* FindMainLightForMask(bool refresh, uint64_t sceneCullingMask)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    std::vector<Light*> lights;
    std::vector<const LightSettingsBlock*> blocks;
    manager->ForEachLight([&](Light& light) {
        if (refresh)
        {
            light.Refresh();
            if (!IsLightCullingCandidate(*light.GetSharedLightData(), 0xFFFFFFFFu))
                return;
        }
        if (light.GetType() == kLightDirectional && (light.GetSceneCullingMask() & sceneCullingMask) != 0)
        {
            lights.push_back(&light);
            blocks.push_back(light.GetSharedLightData());
        }
    });
    const int main = PickMainLight(blocks.data(), static_cast<int>(blocks.size()));
    return main >= 0 ? lights[static_cast<size_t>(main)] : nullptr;
}

float LightBoundingRadius(const LightSettingsBlock& light)
{
    if (light.m_Type == kLightSpot)
    {
        // The far corners of the spot frustum lie farther than its range.
        const float t = light.m_CotanHalfSpotAngle > 0.0f ? 1.0f / light.m_CotanHalfSpotAngle : 1.0f;
        return light.m_Range * std::sqrt(1.0f + 2.0f * t * t);
    }
    return light.GetEffectiveRange();
}

void ComputeLightScreenRect(const LightCullingView& view, const LightSettingsBlock& light, Vector4f rects[2], uint32_t& eyeMask)
{
    eyeMask = 0;
    std::vector<std::vector<Vector3f> > polygons;
    if (light.m_Type == kLightPoint)
    {
        const Vector3f c = light.m_LocalToWorld.GetPosition();
        const float r = light.m_Range;
        Vector3f k[8];
        for (int i = 0; i < 8; ++i)
            k[i] = c + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& f : faces)
            polygons.push_back({k[f[0]], k[f[1]], k[f[2]], k[f[3]]});
    }
    else if (light.m_Type == kLightSpot)
    {
        Vector3f p[5];
        SpotFrustumPoints(light, p);
        polygons.push_back({p[1], p[2], p[3], p[4]});
        for (int i = 1; i <= 4; ++i)
            polygons.push_back({p[0], p[i], p[i % 4 + 1]});
    }
    else
    {
        return;
    }
    const int eyes = view.twoEyes ? 2 : 1;
    std::vector<Vector4f> clip;
    for (int e = 0; e < eyes; ++e)
    {
        float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
        for (const std::vector<Vector3f>& polygon : polygons)
        {
            clip.clear();
            for (const Vector3f& v : polygon)
                clip.push_back(view.worldToClip[e].MultiplyVector4(Vector4f(v.x, v.y, v.z, 1.0f)));
            ClipPolygon(clip);
            for (const Vector4f& v : clip)
            {
                if (v.w <= 0.0f)
                    continue;
                const float x = v.x / v.w, y = v.y / v.w;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        if (!(minX <= maxX && minY <= maxY))
        {
            rects[e] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        rects[e] = Vector4f((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
        eyeMask |= 1u << e;
    }
}

void InitLocalLightRecord(const LightCullContext& context, const LightCullingView& view, const Vector4f& sphere, const Vector4f* rects,
                          bool twoEyes, bool onScreen, PerCameraLight& r, float fade)
{
    r.m_ShadowRecord = -1;
    r.m_OnScreen = onScreen;
    r.twoEyes = twoEyes;
    r.screenRects[0] = rects[0];
    r.screenRects[1] = twoEyes ? rects[1] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    r.fade = fade;
    r.sphere = sphere;
    r.offScreen = onScreen ? 0 : 1;
    const LightSettingsBlock& light = *r.light;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    auto depthOf = [&context](const Vector3f& p) {
        return context.viewPlane.x * p.x + context.viewPlane.y * p.y + context.viewPlane.z * p.z + context.viewPlane.w;
    };
    const float depth = depthOf(centre);
    float t = depth - radius;
    if (light.m_Type == kLightSpot)
    {
        Vector3f p[5];
        SpotFrustumPoints(light, p);
        float minDepth = depthOf(p[0]), maxDepth = minDepth;
        Vector3f lo = p[0], hi = p[0];
        for (const Vector3f& q : p)
        {
            minDepth = std::min(minDepth, depthOf(q));
            maxDepth = std::max(maxDepth, depthOf(q));
            lo = Min(lo, q);
            hi = Max(hi, q);
        }
        r.nearPlaneCrossing = view.nearPlane * 1.001f >= minDepth;
        r.farPlaneCrossing = view.farPlane * 0.999f <= maxDepth;
        t = std::max(t, minDepth);
        if (context.farDistance < t)
        {
            r.m_OnScreen = false;
            r.screenRects[0] = r.screenRects[1] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        r.boundsCenter = (lo + hi) * 0.5f;
        r.boundsExtent = (hi - lo) * 0.5f;
    }
    else
    {
        r.boundsCenter = centre;
        r.boundsExtent = Vector3f(radius, radius, radius);
        r.nearPlaneCrossing = view.nearPlane * 1.001f >= depth - radius * 1.27f;
        r.farPlaneCrossing = view.farPlane * 0.999f <= depth + radius * 1.27f;
    }
    // No shadow culling sphere exists here, so the distance rule alone decides.
    r.m_CastsShadowsHere = t < view.shadowDistance && context.shadowsPossible ? r.m_OnScreen : false;
}

void CullCameraLights(CullResults& results)
{
    CullingParameters& p = results.m_Parameters;
    results.m_HasMainLight = false;
    results.m_DirectionalLightHasShadows = false;
    results.m_DirectionalShadowMask = false;
    results.m_LocalShadowMask = false;
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    // Lights that moved are brought up to date before any position is read.
    manager->UpdateChangedLights();

    LightCullingData* data = new LightCullingData();
    results.m_LightCulling = data;
    data->results = &results;
    FillLightCullContext(p, data->context);

    // Gathering, in the manager's order.
    std::vector<LightSettingsBlock*> directional;
    manager->ForEachLight([&](Light& light) {
        LightSettingsBlock& d = *light.GetSharedLightData();
        if (!IsLightCullingCandidate(d, p.m_CullingMask) || (light.GetSceneCullingMask() & p.m_SceneCullingMask) == 0)
            return;
        if (d.m_Type == kLightDirectional)
        {
            directional.push_back(&d);
        }
        else if (d.m_Type == kLightSpot || d.m_Type == kLightPoint)
        {
            const Vector3f position = d.m_LocalToWorld.GetPosition();
            d.Retain();
            data->candidates.push_back(LightCandidate{&d, Vector4f(position.x, position.y, position.z, LightBoundingRadius(d))});
            results.m_GatheredLightShadows.push_back(HasFullStrengthShadows(d) ? 1 : 0);
        }
        else
        {
            ErrorStringObject("Unsupported light type", light.GetInstanceID());
        }
    });

    // Directional records: the main light first.
    std::vector<PerCameraLight>& array = results.m_Lights;
    const int main = PickMainLight(directional.data(), static_cast<int>(directional.size()));
    if (main >= 0)
    {
        AppendDirectionalRecord(array, *directional[static_cast<size_t>(main)]);
        results.m_HasMainLight = true;
        results.m_DirectionalShadowMask = IsMixedShadowMask(array.back().bakingOutput);
    }
    for (size_t i = 0; i < directional.size(); ++i)
    {
        results.m_DirectionalLightHasShadows |= directional[i]->m_Shadows.m_Type != 0;
        if (static_cast<int>(i) == main)
            continue;
        AppendDirectionalRecord(array, *directional[i]);
        results.m_DirectionalShadowMask |= IsMixedShadowMask(array.back().bakingOutput);
    }
    results.m_LightGroupCounts[kLightGroupDirectional] = array.size();

    // Extra lights of other systems, spots then points.
    for (AdditionalLightsCallback callback : AdditionalLightsCallbacks())
        callback(data->context, results, data->extras, &data->extras.spotCount, kLightSpot);
    for (AdditionalLightsCallback callback : AdditionalLightsCallbacks())
        callback(data->context, results, data->extras, &data->extras.pointCount, kLightPoint);

    const size_t n = data->candidates.size();
    const size_t total = n + data->extras.spotCount + data->extras.pointCount;
    results.m_LightIndexRemap.resize(total);
    for (size_t i = 0; i < total; ++i)
        results.m_LightIndexRemap[i] = static_cast<int32_t>(i);
    array.reserve(array.size() + total);
    results.m_ShadowCasterRecords.reserve(array.size() + total);

    data->eyeMasks.assign(n, 0);
    data->rects.assign(n * 2, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    data->fades.assign(n, 1.0f);
    data->batchVisible.assign(n, 0);
    data->batchOffscreen.assign(n, 0);
    if (n == 0)
    {
        BuildCameraLightList(data);
        return;
    }
    const int count = static_cast<int>(n);
    data->rangeCount = ConfigureJobRanges(data->ranges, count, std::max(CalculateJobCount(count, kMinLightsPerJob), 1));
    if (GetJobQueue() != nullptr)
    {
        ScheduleJobForEach(results.m_VisibleLightFence, &VisibleLightJob, data, static_cast<uint32_t>(data->rangeCount), &VisibleLightCombineJob,
                           kJobScheduleImmediate);
        ScheduleJobDepends(results.m_LightGatheringFence, &BuildCameraLightList, data, results.m_VisibleLightFence, kJobScheduleImmediate);
    }
    else
    {
        for (int i = 0; i < data->rangeCount; ++i)
            VisibleLightJob(data, static_cast<uint32_t>(i));
        VisibleLightCombineJob(data);
        BuildCameraLightList(data);
    }
}

void FreeLightCullingData(CullResults& results)
{
    delete results.m_LightCulling;
    results.m_LightCulling = nullptr;
}
