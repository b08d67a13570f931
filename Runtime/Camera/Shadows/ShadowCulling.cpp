#include "Runtime/Camera/Shadows/ShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScreenProjection.h"

float ShadowSphereFactor(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
}

void PrepareShadowCullData(const Camera& camera, bool stableFit, float shadowDistance, ShadowCullData& out)
{
    out = ShadowCullData();
    CameraCullingParameters c;
    camera.CalculateCullingParameters(c);
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.worldToView = camera.GetWorldToCameraMatrix();
    out.projection = camera.GetProjectionMatrix();
    out.worldToClip = out.projection * out.worldToView;
    InvertMatrix4x4Full(out.worldToClip, out.clipToWorld);
    out.cameraPosition = c.position;
    out.orthographic = camera.GetOrthographic();
    out.orthographicSize = camera.GetOrthographicSize();
    out.aspect = camera.GetAspect();
    out.fieldOfView = c.fieldOfView;
    camera.GetProjectionNearFar(out.nearPlane, out.farPlane);
    out.nearClip = camera.GetNear();
    const RectInt rect = camera.GetPixelRectInt();
    out.viewportWidth = static_cast<float>(rect.width);
    out.viewportHeight = static_cast<float>(rect.height);
    std::copy(c.planes, c.planes + 6, out.cameraPlanes);
    std::copy(c.layerFarCullDistances, c.layerFarCullDistances + 32, out.layerCullDistances);
    out.cullingMask = c.cullingMask;
    out.sceneCullingMask = c.sceneCullingMask;
    out.shadowDistance = shadowDistance;
    out.stableFit = stableFit;
    // Casters are culled against a frustum that ends at the shadow distance.
    Matrix4x4f shadowProjection;
    if (out.orthographic)
    {
        const float h = out.orthographicSize, w = h * out.aspect;
        shadowProjection.SetOrtho(-w, w, -h, h, out.nearClip, shadowDistance);
    }
    else
    {
        shadowProjection.SetPerspective(out.fieldOfView, out.aspect, out.nearClip, shadowDistance);
    }
    InvertMatrix4x4Full(shadowProjection * out.worldToView, out.cullingMatrix);
    out.cullingFar = shadowDistance;
    if (stableFit)
    {
        const float k = ShadowSphereFactor(out.orthographic, out.fieldOfView);
        const Vector3f forward = -NormalizeSafe(out.cameraToWorld.GetColumn3(2), Vector3f(0, 0, 1));
        out.shadowSphereCenter = out.cameraPosition + forward * (k * shadowDistance);
        out.shadowSphereRadius = (1.0f - k) * shadowDistance;
        out.useShadowSphere = true;
    }
}

namespace
{
const Vector3f kClipDirections[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0),
                                     Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// Side planes in cycle order: left, bottom, right, top.
const int kSideCycle[4] = {0, 2, 1, 3};

Vector3f ClipToWorld(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    if (v.w == 0.0f)
        return Vector3f(0, 0, 0);
    return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
}
} // namespace

bool BuildEdgeCasterPlane(int a, int b, int c, const Plane cameraPlanes[6], const Matrix4x4f& cullingMatrix, bool orthographic,
                          const Vector3f& eye, float nearFactor, float farFactor, int lightType, const Vector3f& lightVector, Plane& out)
{
    const Vector3f ends[2] = {kClipDirections[a] + kClipDirections[b] - kClipDirections[c],
                              kClipDirections[a] + kClipDirections[b] + kClipDirections[c]};
    Vector3f world[2];
    for (int i = 0; i < 2; ++i)
    {
        world[i] = ClipToWorld(cullingMatrix, ends[i]);
        if (!orthographic)
        {
            const float s = ends[i].z < 0.0f ? nearFactor : farFactor;
            world[i] = eye + (world[i] - eye) * s;
        }
    }
    Vector3f n;
    if (lightType == kLightDirectional)
    {
        const Vector3f edge = world[1] - world[0];
        const float length = Magnitude(edge);
        const Vector3f u = length > 1e-5f ? edge / length : Vector3f(0, 0, 0);
        n = Cross(u, lightVector);
        const float m = Magnitude(n);
        if (m < 0.001f)
            return false;
        n = n / m;
    }
    else
    {
        n = Cross(world[1] - world[0], lightVector - world[0]);
        const float m = Magnitude(n);
        if (m < 1e-5f)
            return false;
        n = n / m;
    }
    float d = -Dot(n, world[0]);
    if (Dot(n, cameraPlanes[a].normal + cameraPlanes[b].normal) < 0.0f)
    {
        n = -n;
        d = -d;
    }
    out = Plane(n, d);
    return true;
}

int BuildShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& cullingMatrix, const Vector3f& eye,
                                   int lightType, const Vector3f& lightVector, Plane out[kMaxShadowCasterPlanes], uint32_t skipPlanes,
                                   float nearFactor, float farFactor)
{
    int count = 0;
    bool facing[6], notParallel[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane p = cameraPlanes[i];
        bool add;
        if (lightType == kLightDirectional)
        {
            const float o = Dot(p.normal, lightVector);
            facing[i] = o < 0.0f;
            notParallel[i] = std::fabs(o) > 0.01f;
            add = facing[i];
        }
        else
        {
            const float o = p.GetDistanceToPoint(lightVector);
            if (o <= -0.01f)
            {
                facing[i] = false;
                notParallel[i] = true;
                add = false;
            }
            else
            {
                facing[i] = true;
                notParallel[i] = !(o < 0.01f);
                if (o < 0.0f)
                    p.distance -= o;
                add = true;
            }
        }
        if (add && (skipPlanes & (1u << i)) == 0 && count < kMaxShadowCasterPlanes)
            out[count++] = p;
    }
    // Silhouette edges between neighbouring side planes.
    for (int k = 0; k < 4 && count < kMaxShadowCasterPlanes; ++k)
    {
        const int a = kSideCycle[k], b = kSideCycle[(k + 1) & 3];
        if ((skipPlanes & (1u << a)) != 0 || facing[a] == facing[b] || !notParallel[a] || !notParallel[b])
            continue;
        Plane p;
        if (BuildEdgeCasterPlane(a, b, 5, cameraPlanes, cullingMatrix, orthographic, eye, nearFactor, farFactor, lightType, lightVector, p))
            out[count++] = p;
    }
    // Edges of the near and far planes with the side planes.
    for (int a = 4; a < 6; ++a)
    {
        if ((skipPlanes & (1u << a)) != 0)
            continue;
        for (int k = 0; k < 4 && count < kMaxShadowCasterPlanes; ++k)
        {
            const int b = kSideCycle[k], c = kSideCycle[(k + 1) & 3];
            if (facing[a] == facing[b] || !notParallel[a] || !notParallel[b])
                continue;
            Plane p;
            if (BuildEdgeCasterPlane(a, b, c, cameraPlanes, cullingMatrix, orthographic, eye, nearFactor, farFactor, lightType, lightVector, p))
                out[count++] = p;
        }
    }
    return count;
}

Vector4f CalculateShadowFadeParams(float cameraFar, float shadowStrength, float shadowDistance, float fadeDistance)
{
    if (fadeDistance > 0.0f)
    {
        const float fadeStart = fadeDistance - 0.2f * shadowDistance;
        const float z = 1.0f / (0.2f * shadowDistance);
        return Vector4f(1.0f - shadowStrength, cameraFar / shadowDistance, z, -fadeStart * z);
    }
    return Vector4f(1.0f - shadowStrength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
}

void ShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& centerAndType, float& shadowDistance, float& fadeDistance)
{
    centerAndType = Vector4f(data.shadowSphereCenter.x, data.shadowSphereCenter.y, data.shadowSphereCenter.z, data.stableFit ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    fadeDistance = data.stableFit ? data.shadowSphereRadius : data.shadowDistance;
}

bool ShadowCasterPassesLight(const AABB& box, const Plane* planes, int planeCount, const LightSettingsBlock& light)
{
    if (!IsBoxInsidePlanes(box, planes, planeCount))
        return false;
    if (light.m_Type == kLightSpot)
    {
        // The spot's own frustum: its cone's pyramid out to the range.
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0001f, light.m_Range);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        Plane spotPlanes[6];
        ExtractFrustumPlanes(projection * flip * light.m_WorldToLocal, spotPlanes);
        return IsBoxInsidePlanes(box, spotPlanes, 6);
    }
    if (light.m_Type == kLightPoint)
    {
        const Vector3f position = light.m_LocalToWorld.GetPosition();
        const Vector3f d = box.m_Center - position;
        // Distance from the light to the box.
        Vector3f outside(std::max(std::fabs(d.x) - box.m_Extent.x, 0.0f), std::max(std::fabs(d.y) - box.m_Extent.y, 0.0f),
                         std::max(std::fabs(d.z) - box.m_Extent.z, 0.0f));
        return SqrMagnitude(outside) <= light.m_Range * light.m_Range;
    }
    return true;
}

void CullAllShadowCasters(CullResults& results)
{
    const ShadowCullData* data = results.m_ShadowCullData;
    if (data == nullptr)
        return;
    const CullingParameters& parameters = results.m_Parameters;
    for (ShadowCasterCullRecord& record : results.m_ShadowCasterRecords)
    {
        for (std::vector<int32_t>& list : record.casters)
            list.clear();
        const float inf = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 3; ++i)
        {
            record.boundsMin[i] = inf;
            record.boundsMax[i] = -inf;
        }
        record.casterCount = 0;
        if (record.lightIndex < 0 || static_cast<size_t>(record.lightIndex) >= results.m_Lights.size())
            continue;
        const LightSettingsBlock* light = results.m_Lights[static_cast<size_t>(record.lightIndex)].light;
        if (light == nullptr)
            continue;
        const Vector3f lightVector = light->m_Type == kLightDirectional ? NormalizeSafe(light->m_LocalToWorld.GetColumn3(2), Vector3f(0, 0, 1))
                                                                         : light->m_LocalToWorld.GetPosition();
        const float farFactor = data->cullingFar > 0.0f ? data->shadowDistance / data->cullingFar : 1.0f;
        record.planeCount = BuildShadowCasterCullingPlanes(data->orthographic, data->cameraPlanes, data->cullingMatrix, data->cameraPosition,
                                                           light->m_Type, lightVector, record.planes, 0, 1.0f, farFactor);
        const uint32_t layers = parameters.m_CullingMask & light->m_CullingMask;
        for (int kind = 0; kind < kCullingNodeKindCount; ++kind)
        {
            const CullingNodeSet& set = parameters.m_NodeSets[kind];
            std::vector<int32_t>& out = record.casters[kind];
            for (uint64_t n = 0; n < set.m_Count; ++n)
            {
                const RendererRegistryNode& node = set.m_Nodes[n];
                if (node.m_Renderer == nullptr || (node.m_Flags & RendererRegistryNode::kRemovalPending) != 0 || node.GetShadowCastingMode() == 0)
                    continue;
                if ((layers & (1u << (node.m_Layer & 31u))) == 0 || (node.m_SceneCullingMask & parameters.m_SceneCullingMask) == 0)
                    continue;
                const AABB& box = set.m_Bounds[n];
                if (!ShadowCasterPassesLight(box, record.planes, record.planeCount, *light))
                    continue;
                out.push_back(static_cast<int32_t>(n));
                const Vector3f lo = box.m_Center - box.m_Extent, hi = box.m_Center + box.m_Extent;
                for (int i = 0; i < 3; ++i)
                {
                    record.boundsMin[i] = std::min(record.boundsMin[i], lo[i]);
                    record.boundsMax[i] = std::max(record.boundsMax[i], hi[i]);
                }
                ++record.casterCount;
            }
        }
    }
}

float CasterExtrusionLength(const Vector3f& lightDirection, const AABB& caster, const Plane cameraPlanes[6], float radius)
{
    // The plane through which the ray from the caster centre along the light leaves the view.
    float t = -1.0f;
    int leaving = -1;
    for (int i = 0; i < 6; ++i)
    {
        const float denominator = Dot(cameraPlanes[i].normal, lightDirection);
        if (denominator >= 0.0f)
            continue;
        const float s = -cameraPlanes[i].GetDistanceToPoint(caster.m_Center) / denominator;
        if (s >= 0.0f && (leaving < 0 || s < t))
        {
            t = s;
            leaving = i;
        }
    }
    if (leaving < 0)
        return 0.0f;
    const float k = std::min(std::fabs(cameraPlanes[leaving].GetDistanceToPoint(caster.m_Center)) / (t + 0.0001f), 0.999999f);
    return t + radius / (k / std::sqrt(1.0f - k * k) + 0.0001f);
}

void ComputeCascadeCasterMasks(uint8_t* masks, const AABB* boxes, size_t count, const ShadowCascadeSplit* splits, int splitCount,
                               const Matrix4x4f& lightToWorld, const ShadowCullData& data, bool directional)
{
    if (splitCount <= 1 && !directional)
        return;
    const Vector3f right = NormalizeSafe(lightToWorld.GetColumn3(0), Vector3f(1, 0, 0));
    const Vector3f up = NormalizeSafe(lightToWorld.GetColumn3(1), Vector3f(0, 1, 0));
    const Vector3f forward = NormalizeSafe(lightToWorld.GetColumn3(2), Vector3f(0, 0, 1));
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        const float r = Magnitude(box.m_Extent);
        const float length = CasterExtrusionLength(forward, box, data.cameraPlanes, r);
        const Vector3f tip = box.m_Center + forward * length;
        uint8_t mask = 0;
        for (int k = 0; k < splitCount; ++k)
        {
            const ShadowCascadeSplit& split = splits[k];
            // A split without a sphere (close fit) bounds nothing: every caster may reach it.
            if (split.radius < 0.0f)
            {
                mask |= static_cast<uint8_t>(1u << k);
                continue;
            }
            const Vector3f d = box.m_Center - split.center;
            const float x = Dot(d, right), y = Dot(d, up), z = Dot(d, forward);
            if (std::sqrt(x * x + y * y) <= r + split.radius && z - r <= split.radius)
                mask |= static_cast<uint8_t>(1u << k);
            const bool inside = Magnitude(d) + r <= split.radius && Magnitude(tip - split.center) + r <= split.radius;
            if (inside)
                break;
        }
        masks[i] = mask;
    }
}

void ComputeCubeFaceCasterMasks(uint8_t* masks, const AABB* boxes, size_t count, const Matrix4x4f views[6], const Matrix4x4f projections[6])
{
    Plane facePlanes[6][6];
    for (int f = 0; f < 6; ++f)
        ExtractFrustumPlanes(projections[f] * views[f], facePlanes[f]);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t mask = 0;
        for (int f = 0; f < 6; ++f)
            if (IsBoxInsidePlanes(boxes[i], facePlanes[f], 4))
                mask |= static_cast<uint8_t>(1u << f);
        masks[i] = mask;
    }
}

void SplitCastersByMask(std::vector<std::vector<int32_t>>& lists, int listCount, const uint8_t* masks, const int32_t* indices, size_t count)
{
    lists.assign(static_cast<size_t>(std::max(listCount, 0)), std::vector<int32_t>());
    for (int l = 0; l < listCount; ++l)
        for (size_t i = 0; i < count; ++i)
            if ((masks[i] & (1u << l)) != 0)
                lists[static_cast<size_t>(l)].push_back(indices[i]);
}
