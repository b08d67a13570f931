#include "Runtime/Camera/Shadows/ShadowMapJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/ShadowGeometry.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

ShadowMapJobHeader::ShadowMapJobHeader(LightSettingsBlock& light, const ShadowCullData& cullData, const CullResults* results)
    : Arg(kMemTempJobAlloc), m_Light(&light), m_CullData(cullData), m_Results(results)
{
    light.Retain();
    for (int i = 0; i < 4; ++i)
        m_SplitSpheres[i] = Vector4f(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i)
        m_FaceDirections[i] = Vector3f(0, 0, 0);
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    if (!m_JobFence.IsEmpty())
        m_JobFence.Complete();
    m_Light->Release();
}

ShadowDeviceLimits GetShadowDeviceLimits()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ShadowDeviceLimits limits;
    limits.maxRenderTextureSize = caps.maxRenderTextureSize;
    limits.maxCubeMapSize = caps.maxCubeMapSize;
    limits.videoMemoryMB = caps.videoMemoryMB;
    return limits;
}

int DefaultShadowMapSizeLimit(int kind, int customResolution, int resolutionShift, const ShadowDeviceLimits& limits)
{
    if (kind < kShadowMapSizeSpot || kind > kShadowMapSizePoint)
        return 16384;
    const int deviceMax = std::min(kind == kShadowMapSizePoint ? limits.maxCubeMapSize : limits.maxRenderTextureSize, 16384);
    if (customResolution > 0)
        return deviceMax;
    const bool large = limits.videoMemoryMB >= 480.0f;
    int size;
    if (kind == kShadowMapSizeSpot)
        size = large ? 2048 : 1024;
    else if (kind == kShadowMapSizePoint)
        size = large ? 1024 : 512;
    else if (resolutionShift == 0)
        size = large ? 4096 : 2048;
    else
        size = large ? 2048 : 1024;
    return std::min(size, deviceMax);
}

namespace
{
int NextPowerOfTwo(int value)
{
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}
} // namespace

int ComputeShadowMapSize(float viewportWidth, float viewportHeight, int lightType, float extentX, float extentY, int resolutionShift,
                         int customResolution, const ShadowDeviceLimits& limits)
{
    int kind;
    if (lightType == kLightSpot)
        kind = kShadowMapSizeSpot;
    else if (lightType == kLightDirectional)
        kind = kShadowMapSizeDirectional;
    else if (lightType == kLightPoint)
        kind = kShadowMapSizePoint;
    else
        return 128;
    int size;
    if (customResolution > 0)
    {
        size = NextPowerOfTwo(customResolution);
    }
    else
    {
        int s;
        if (kind == kShadowMapSizeDirectional)
            s = static_cast<int>(static_cast<float>(static_cast<int>(std::max(viewportWidth, viewportHeight))) * 3.8f);
        else
        {
            const float m = std::max(extentX * viewportWidth, extentY * viewportHeight);
            s = static_cast<int>(kind == kShadowMapSizeSpot ? 2.0f * m : m);
        }
        size = NextPowerOfTwo(std::max(s, 1)) >> std::clamp(resolutionShift, 0, 30);
    }
    const int lower = kind == kShadowMapSizeDirectional ? 32 : 16;
    if (size < lower)
        return lower;
    return std::min(size, DefaultShadowMapSizeLimit(kind, customResolution, resolutionShift, limits));
}

bool CollectShadowCasters(std::vector<ShadowCasterRange>& ranges, std::vector<ShadowCasterDraw>& draws, const RenderNode& node,
                          uint32_t nodeIndex, Shader* replacementShader, int32_t replacementTag)
{
    const size_t first = draws.size();
    for (int i = 0; i < node.materialCount; ++i)
    {
        SharedMaterialData* material = node.materials[i].shared;
        if (material == nullptr || material->shader == nullptr)
            continue;
        const int subShader = FindReplacementSubShader(*material->shader, replacementShader, replacementTag, 0);
        if (subShader < 0)
            continue;
        Shader* shader = replacementShader != nullptr ? replacementShader : material->shader;
        int passIndex = 0;
        if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
            continue;
        ShadowCasterDraw draw;
        draw.subMesh = node.staticBatchFirstSubMesh + static_cast<uint32_t>(i);
        if (node.staticBatchSubMeshCount != 0 && i >= node.staticBatchSubMeshCount)
            draw.subMesh = node.staticBatchFirstSubMesh + node.staticBatchSubMeshCount - 1u;
        draw.subShader = static_cast<uint32_t>(subShader);
        draw.shader = shader;
        draw.material = material;
        draws.push_back(draw);
    }
    if (draws.size() == first)
        return false;
    ranges.push_back(ShadowCasterRange{nodeIndex, static_cast<uint32_t>(first), static_cast<uint32_t>(draws.size())});
    return true;
}

namespace
{
bool IsBoundsEmpty(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) || (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

bool DevicePointFormat(int& format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasNativeCubeShadowMap)
    {
        format = 3;
        return true;
    }
    // Colour-encoded cube depth.
    if (ScriptingGraphicsCaps::IsFormatSupported(49, 3))
        format = 14;
    else if (ScriptingGraphicsCaps::IsFormatSupported(50, 3))
        format = 12;
    else if (ScriptingGraphicsCaps::IsFormatSupported(45, 3))
        format = 15;
    else
        return false;
    return true;
}
} // namespace

ShadowMapJobHeader* PrepareShadowMapJob(const CullResults& results, const PerCameraLight& light, const MinMaxAABB& receiverBounds)
{
    // 1-2.
    if (IsBoundsEmpty(receiverBounds) || results.m_ShadowCullData == nullptr || light.light == nullptr || light.m_ShadowRecord < 0 ||
        static_cast<size_t>(light.m_ShadowRecord) >= results.m_ShadowCasterRecords.size())
        return nullptr;
    const ShadowCasterCullRecord& record = results.m_ShadowCasterRecords[static_cast<size_t>(light.m_ShadowRecord)];
    LightSettingsBlock& block = *light.light;
    const QualitySetting& quality = GetCurrentQualitySetting();
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool useCascades = settings != nullptr && settings->GetTierSettings(caps.activeTier).useCascadedShadowMaps;
    const bool prefer32 = settings != nullptr && settings->GetTierSettings(caps.activeTier).prefer32BitShadowMaps;
    // 4.
    ShadowMapJobHeader* h = VIVOV_NEW(ShadowMapJobHeader, kMemTempJobAlloc, block, *results.m_ShadowCullData, &results);
    h->m_ReceiverBounds = receiverBounds;
    h->m_ReplacementShader = results.m_ReplacementShader;
    h->m_ReplacementTag = results.m_ReplacementTag;
    const ShadowCullData& data = h->m_CullData;
    // 5.
    h->customResolution = block.m_Shadows.m_CustomResolution;
    const int resolution = block.m_Shadows.m_Resolution == -1 ? quality.shadowResolution : block.m_Shadows.m_Resolution;
    h->resolutionShift = 3 - std::clamp(resolution, 0, 3);
    int n = 1;
    if (block.m_Type == kLightDirectional && !data.orthographic && useCascades)
        // The atlas holds one, two or four cascades; other counts take the next layout down.
        n = quality.shadowCascades >= 4 ? 4 : (quality.shadowCascades >= 2 ? 2 : 1);
    h->m_CascadeCountWanted = n;
    h->m_SplitDistances[0] = data.nearClip;
    h->m_SplitDistances[n] = data.shadowDistance;
    h->m_SplitFractions[0] = 0.0f;
    h->m_SplitFractions[n] = 1.0f;
    if (n == 4)
    {
        h->m_SplitFractions[1] = quality.shadowCascade4Split.x;
        h->m_SplitFractions[2] = quality.shadowCascade4Split.y;
        h->m_SplitFractions[3] = quality.shadowCascade4Split.z;
    }
    else if (n == 2)
    {
        h->m_SplitFractions[1] = quality.shadowCascade2Split;
    }
    for (int k = 1; k < n; ++k)
        h->m_SplitDistances[k] = data.nearClip + (data.shadowDistance - data.nearClip) * h->m_SplitFractions[k];
    // 6.
    h->shadowProjection = quality.shadowProjection;
    if (h->shadowProjection == 1)
    {
        h->cameraProjection = data.projection;
        h->cameraToWorld = data.cameraToWorld;
    }
    // 7-8.
    for (int k = n + 1; k <= 4; ++k)
    {
        h->m_SplitDistances[k] = h->m_SplitDistances[k - 1] * 1.01f;
        h->m_SplitFractions[k] = h->m_SplitFractions[k - 1] * 1.01f;
    }
    for (int k = 0; k < 4; ++k)
        h->m_SplitSpheres[k] = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
    // 9.
    RenderPathBuildSwitches& build = GetRenderPathBuildSwitches();
    h->m_UseCascades = useCascades;
    h->m_HasShadows = build.hasShadows == nullptr || build.hasShadows();
    h->m_HasSoftShadows = build.hasSoftShadows == nullptr || build.hasSoftShadows();
    h->m_ReversedZ = caps.usesReversedZBuffer != 0;
    h->m_QualityShadows = quality.shadows;
    h->m_QualityShadowDistance = quality.shadowDistance;
    h->nearPlaneOffset = quality.shadowNearPlaneOffset;
    // 10. The casters' render nodes.
    IndexList lists[kCullingNodeKindCount];
    for (int kind = 0; kind < kCullingNodeKindCount; ++kind)
    {
        std::vector<int32_t>& casters = const_cast<std::vector<int32_t>&>(record.casters[kind]);
        lists[kind].m_Indices = casters.data();
        lists[kind].m_Size = static_cast<int>(casters.size());
        lists[kind].m_Capacity = static_cast<int>(casters.size());
    }
    RenderNodePrepareContext* context =
        PrepareRenderNodeQueue(h->m_Queue, lists, results.m_Parameters.m_NodeSets, results.m_Parameters.m_LodData);
    if (context == nullptr)
    {
        h->Release();
        return nullptr;
    }
    // 12.
    h->depthFormat = prefer32 ? 2 : 1;
    // 13-14.
    const float extentX = light.screenRects[0].z, extentY = light.screenRects[0].w;
    h->width = h->height = ComputeShadowMapSize(data.viewportWidth, data.viewportHeight, block.m_Type, extentX, extentY, h->resolutionShift,
                                                h->customResolution, GetShadowDeviceLimits());
    // 15.
    bool usable = true;
    if (block.m_Type == kLightPoint)
    {
        h->isCube = true;
        usable = caps.hasRenderToCubemap != 0 && DevicePointFormat(h->format);
    }
    else
    {
        h->isCube = false;
        h->format = caps.hasNativeShadowMap ? 3 : 1;
        if (n == 2)
            h->height = h->width / 2;
    }
    // 16.
    const bool added = FinishRenderNodeQueue(context);
    if (!usable || !added)
    {
        h->Release();
        return nullptr;
    }
    // 17. Two references while the job runs: the caller's and the job's.
    h->AddRef();
    if (GetJobQueue() != nullptr)
        ScheduleJob(h->m_JobFence, &ShadowProjectionJob, h, kJobScheduleImmediate);
    else
        ShadowProjectionJob(h);
    return h;
}

void ShadowProjectionJob(void* userData)
{
    ShadowMapJobHeader& h = *static_cast<ShadowMapJobHeader*>(userData);
    const LightSettingsBlock& light = *h.m_Light;
    // 1.
    ShadowLightParams& p = h.m_LightParams;
    p.type = light.m_Type;
    p.range = light.GetEffectiveRange();
    p.shadowType = light.m_Shadows.m_Type;
    p.bias = light.m_Shadows.m_Bias;
    p.normalBias = light.m_Shadows.m_NormalBias;
    p.nearPlane = light.m_Shadows.m_NearPlane;
    p.position = light.m_LocalToWorld.GetPosition();
    p.direction = light.m_LocalToWorld.GetColumn3(2);
    // 2. The caster boxes; a directional light measures the casters the camera sees when any.
    MinMaxAABB seen, unseen;
    std::vector<AABB> boxes;
    for (size_t i = 0; i < h.m_Queue.GetSize(); ++i)
    {
        const RenderNode& node = h.m_Queue.GetNode(i);
        if (!CollectShadowCasters(h.m_CasterRanges, h.m_CasterDraws, node, static_cast<uint32_t>(i), h.m_ReplacementShader, h.m_ReplacementTag))
            continue;
        boxes.push_back(node.worldBounds);
        const Vector3f lo = node.worldBounds.GetMin(), hi = node.worldBounds.GetMax();
        MinMaxAABB& target = p.type == kLightDirectional && IsBoxInsidePlanes(node.worldBounds, h.m_CullData.cameraPlanes, 6) ? seen : unseen;
        target.Encapsulate(lo);
        target.Encapsulate(hi);
    }
    MinMaxAABB casterBox = seen;
    if (seen.IsEmpty() && !unseen.IsEmpty())
    {
        casterBox.Encapsulate(unseen.m_Min);
        casterBox.Encapsulate(unseen.m_Max);
    }
    ComputeShadowProjection(h, boxes, casterBox);
    // 6.
    h.Release();
}

namespace
{
Matrix4x4f TextureSpaceMatrix()
{
    Matrix4x4f t;
    t.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        t.Get(i, i) = 0.5f;
        t.Get(i, 3) = 0.5f;
    }
    return t;
}

Matrix4x4f DeviceProjection(const Matrix4x4f& projection, bool reversedZ)
{
    Matrix4x4f m = projection;
    if (reversedZ)
        for (int c = 0; c < 4; ++c)
            m.Get(2, c) = -m.Get(2, c);
    return m;
}

// Face rows of the cube-map view rotations (+x, -x, +y, -y, +z, -z).
const float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},   {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

void InvalidCascade(ShadowCascadeRecord& r)
{
    r.lightView.SetIdentity();
    r.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    r.valid = false;
}

void ComputeDirectionalCascades(ShadowMapJobHeader& h, const MinMaxAABB& casterBox)
{
    const ShadowCullData& data = h.m_CullData;
    const int wanted = h.m_CascadeCountWanted;
    h.m_CascadeColumns = wanted == 4 ? 2 : (wanted == 2 ? 2 : 1);
    h.m_CascadeRows = wanted == 4 ? 2 : 1;
    h.m_TileWidth = h.width / h.m_CascadeColumns;
    h.m_TileHeight = h.height / h.m_CascadeRows;
    h.m_CascadeCount = 0;
    const Vector3f c = casterBox.GetCenter();
    const float r = Magnitude(casterBox.m_Max - casterBox.m_Min) * 0.5f;
    const bool stable = h.shadowProjection == 1;
    const Matrix4x4f& l2w = h.m_Light->m_LocalToWorld;
    const Vector3f right = NormalizeSafe(l2w.GetColumn3(0), Vector3f(1, 0, 0));
    const Vector3f up = NormalizeSafe(l2w.GetColumn3(1), Vector3f(0, 1, 0));
    const Vector3f forward = NormalizeSafe(l2w.GetColumn3(2), Vector3f(0, 0, 1));
    Matrix4x4f inverseProjection;
    if (stable)
        InvertMatrix4x4Full(h.cameraProjection, inverseProjection);
    const float nearP = data.nearPlane, farP = data.farPlane;
    const Matrix4x4f texture = TextureSpaceMatrix();
    for (int row = 0; row < h.m_CascadeRows; ++row)
        for (int column = 0; column < h.m_CascadeColumns; ++column)
        {
            const int k = h.m_CascadeCount;
            ShadowCascadeRecord& rec = h.m_Cascades[k];
            rec = ShadowCascadeRecord();
            rec.worldToShadow.SetIdentity();
            rec.sphereCenter = Vector3f(0, 0, 0);
            rec.sphereRadius = -1e9f;
            bool valid = true;
            if (casterBox.IsEmpty())
            {
                InvalidCascade(rec);
                valid = false;
            }
            float stretch = 1.0f;
            if (valid && stable)
            {
                const Vector4f corner = inverseProjection.MultiplyVector4(Vector4f(1, 1, 1, 1));
                if (std::fabs(corner.w) > 1e-7f)
                {
                    const Vector3f v(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
                    const float q = Magnitude(v) / farP;
                    const float I = q * q;
                    const float hFactor = ShadowSphereFactor(data.orthographic, data.fieldOfView);
                    stretch = (hFactor + std::sqrt(hFactor * hFactor + I * (1 - hFactor) * (1 - hFactor) - I * hFactor * hFactor)) / I;
                }
            }
            const float f = (data.shadowDistance * stretch - nearP) / (farP - nearP);
            if (valid && !(f > 1e-5f))
                valid = false;
            std::vector<Vector3f> points;
            Vector3f corners[8], slice[8];
            if (valid)
            {
                rec.splitNear = nearP + (farP - nearP) * f * h.m_SplitFractions[k];
                rec.splitFar = nearP + (farP - nearP) * f * h.m_SplitFractions[k + 1];
                FrustumCornersFromMatrix(stable ? inverseProjection : data.clipToWorld, corners);
                FrustumSlice(corners, slice, f * h.m_SplitFractions[k], f * h.m_SplitFractions[k + 1]);
                if (!stable)
                {
                    ClipFrustumToBoxAndExtrude(slice, forward, h.m_ReceiverBounds, points);
                    if (points.empty())
                    {
                        InvalidCascade(rec);
                        valid = false;
                    }
                }
            }
            if (valid)
            {
                Vector3f eye = c - forward * (r * 1.2f);
                float minX, maxX, minY, maxY, minZ, maxZ;
                if (stable)
                {
                    Vector3f s;
                    float rho;
                    FrustumBoundingSphere(slice, s, rho);
                    rec.splitFar = std::min(data.shadowDistance, rho + std::fabs(s.z));
                    const Vector3f sw = h.cameraToWorld.MultiplyPoint3(s);
                    rec.sphereCenter = sw;
                    rec.sphereRadius = rho;
                    const Vector3f d = sw - eye;
                    minX = Dot(d, right) - rho;
                    maxX = Dot(d, right) + rho;
                    minY = Dot(d, up) - rho;
                    maxY = Dot(d, up) + rho;
                    minZ = Dot(d, forward) - rho;
                    maxZ = Dot(d, forward) + rho;
                }
                else
                {
                    const float inf = std::numeric_limits<float>::infinity();
                    minX = minY = minZ = inf;
                    maxX = maxY = maxZ = -inf;
                    for (const Vector3f& point : points)
                    {
                        const Vector3f d = point - eye;
                        minX = std::min(minX, Dot(d, right));
                        maxX = std::max(maxX, Dot(d, right));
                        minY = std::min(minY, Dot(d, up));
                        maxY = std::max(maxY, Dot(d, up));
                        minZ = std::min(minZ, Dot(d, forward));
                        maxZ = std::max(maxZ, Dot(d, forward));
                    }
                }
                float X = maxX - minX, Y = maxY - minY;
                const float Z = maxZ - minZ;
                if (wanted > 1)
                {
                    X += X / static_cast<float>(h.m_TileWidth) * 10.0f;
                    Y += Y / static_cast<float>(h.m_TileHeight) * 10.0f;
                }
                rec.texelSize[0] = X / static_cast<float>(h.m_TileWidth);
                rec.texelSize[1] = Y / static_cast<float>(h.m_TileHeight);
                const Vector3f W = eye + right * ((minX + maxX) * 0.5f) + up * ((minY + maxY) * 0.5f) + forward * ((minZ + maxZ) * 0.5f);
                // Snapping to whole texels keeps the map still while the camera moves.
                const double a = std::fmod(static_cast<double>(Dot(W, right)), static_cast<double>(rec.texelSize[0]));
                const double b = std::fmod(static_cast<double>(Dot(W, up)), static_cast<double>(rec.texelSize[1]));
                const float half = Z * 0.5f;
                rec.nearPlane = half * 0.1f - 10.0f * std::max(h.nearPlaneOffset, 0.0f);
                rec.farPlane = half * 2.3f;
                eye = W - right * static_cast<float>(a) - up * static_cast<float>(b) - forward * (half * 1.2f);
                rec.lightView.SetPositionAndOrthoNormalBasis(eye, right, up, forward);
                rec.projection.SetOrtho(-X * 0.5f, X * 0.5f, -Y * 0.5f, Y * 0.5f, rec.nearPlane, rec.farPlane);
                Matrix4x4f flipped = rec.lightView;
                for (int i = 0; i < 3; ++i)
                    flipped.Get(i, 2) = -flipped.Get(i, 2);
                InvertMatrix4x4Full(flipped, rec.worldToView);
                rec.viewProjection = DeviceProjection(rec.projection, h.m_ReversedZ) * rec.worldToView;
                rec.worldToShadow = texture * rec.viewProjection;
                rec.valid = true;
            }
            h.m_SplitSpheres[k] = Vector4f(rec.sphereCenter.x, rec.sphereCenter.y, rec.sphereCenter.z, rec.sphereRadius * rec.sphereRadius);
            ++h.m_CascadeCount;
        }
    // 4. Which cascades each caster reaches.
    ShadowCascadeSplit splits[4];
    for (int k = 0; k < h.m_CascadeCount; ++k)
    {
        splits[k].center = h.m_Cascades[k].sphereCenter;
        splits[k].radius = h.m_Cascades[k].sphereRadius;
        splits[k].nearDistance = h.m_Cascades[k].splitNear;
        splits[k].farDistance = h.m_Cascades[k].splitFar;
    }
    std::vector<AABB> rangeBoxes;
    rangeBoxes.reserve(h.m_CasterRanges.size());
    for (const ShadowCasterRange& range : h.m_CasterRanges)
        rangeBoxes.push_back(h.m_Queue.GetNode(range.nodeIndex).worldBounds);
    if (h.m_CascadeCount > 1)
        ComputeCascadeCasterMasks(h.m_CasterRangeMasks.data(), rangeBoxes.data(), rangeBoxes.size(), splits, h.m_CascadeCount, l2w, data, true);
    // 5. Atlas placement.
    int k = 0;
    for (int row = 0; row < h.m_CascadeRows; ++row)
        for (int column = 0; column < h.m_CascadeColumns; ++column, ++k)
        {
            if (!h.m_Cascades[k].valid)
                continue;
            Matrix4x4f atlas;
            atlas.SetIdentity();
            atlas.Get(0, 0) = 1.0f / static_cast<float>(h.m_CascadeColumns);
            atlas.Get(1, 1) = 1.0f / static_cast<float>(h.m_CascadeRows);
            atlas.Get(0, 3) = static_cast<float>(column) / static_cast<float>(h.m_CascadeColumns);
            atlas.Get(1, 3) = static_cast<float>(row) / static_cast<float>(h.m_CascadeRows);
            h.m_WorldToShadow[k] = atlas * h.m_Cascades[k].worldToShadow;
        }
}
} // namespace

void ComputeShadowProjection(ShadowMapJobHeader& h, const std::vector<AABB>& casterBoxes, const MinMaxAABB& casterBox)
{
    (void)casterBoxes;
    // 3. Defaults that shade as unshadowed.
    for (Matrix4x4f& m : h.m_WorldToShadow)
    {
        m.SetZero();
        m.Get(3, 3) = 1.0f;
        if (h.m_ReversedZ)
            m.Get(2, 3) = 1.0f;
    }
    if (h.m_CasterRanges.empty())
        return;
    h.m_CasterRangeMasks.assign(h.m_CasterRanges.size(), 1);
    const ShadowLightParams& p = h.m_LightParams;
    if (p.type == kLightDirectional)
    {
        ComputeDirectionalCascades(h, casterBox);
    }
    else if (p.type == kLightPoint)
    {
        const float nearPlane = std::max(p.nearPlane, std::min(p.range * 0.01f, 0.1f));
        const float farPlane = p.range * 1.01f;
        Matrix4x4f translate;
        translate.SetTranslate(-p.position);
        for (int f = 0; f < 6; ++f)
        {
            const Vector3f r0(kCubeFaceRows[f][0]), r1(kCubeFaceRows[f][1]), r2(kCubeFaceRows[f][2]);
            h.m_FaceDirections[f] = -r2;
            Matrix4x4f rotation;
            rotation.SetBasisTransposed(r0, r1, r2);
            h.m_FaceViews[f] = rotation * translate;
            h.m_FaceProjections[f].SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
        }
        std::vector<AABB> rangeBoxes;
        for (const ShadowCasterRange& range : h.m_CasterRanges)
            rangeBoxes.push_back(h.m_Queue.GetNode(range.nodeIndex).worldBounds);
        ComputeCubeFaceCasterMasks(h.m_CasterRangeMasks.data(), rangeBoxes.data(), rangeBoxes.size(), h.m_FaceViews, h.m_FaceProjections);
        h.m_CascadeCount = 1;
    }
    else if (p.type == kLightSpot)
    {
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        h.m_SpotView = flip * h.m_Light->m_WorldToLocal;
        const float nearPlane = std::max(p.nearPlane, std::min(h.m_Light->m_Range * 0.01f, 0.1f));
        h.m_SpotProjection.SetPerspectiveCotan(h.m_Light->m_CotanHalfSpotAngle, nearPlane, p.range);
        h.m_WorldToShadow[0] = TextureSpaceMatrix() * DeviceProjection(h.m_SpotProjection, h.m_ReversedZ) * h.m_SpotView;
        h.m_CascadeCount = 1;
    }
}

// ---- events ----

namespace
{
LightShadowEventCallback g_LightShadowEvent = nullptr;
}

void SetLightShadowEventCallback(LightShadowEventCallback callback)
{
    g_LightShadowEvent = callback;
}

void InvokeLightShadowEvent(const LightSettingsBlock& light, int event, uint32_t passMask)
{
    if (g_LightShadowEvent == nullptr)
        return;
    PassStateContext* state = GetPassStateContextPtr();
    // The command buffers see the state as being copied.
    const bool previous = state != nullptr ? state->flag : false;
    if (state != nullptr)
        state->flag = true;
    g_LightShadowEvent(light, event, passMask);
    if (state != nullptr)
        state->flag = previous;
}

// ---- rendering ----

uint64_t ComputeShadowCasterSortKey(const RenderNode& node, const ShadowCasterDraw& draw, const Matrix4x4f& viewProjection,
                                    uint32_t materialBatchID)
{
    uint64_t key = 0;
    if (node.staticBatchSubMeshCount == 0)
    {
        const Vector4f clip = viewProjection.MultiplyVector4(
            Vector4f(node.worldBounds.m_Center.x, node.worldBounds.m_Center.y, node.worldBounds.m_Center.z, 1.0f));
        const float d = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
        const uint64_t depth = d < 0.0f ? 0u : static_cast<uint64_t>(std::min(d, 1.0f) * 16383.0f);
        key |= depth & 0x3FFFu;
        key |= static_cast<uint64_t>(draw.subMesh & 0xFFu) << 16;
    }
    else
    {
        key |= static_cast<uint64_t>(node.staticBatchFirstSubMesh) & 0x3FFFu;
    }
    key |= static_cast<uint64_t>(node.batchWord & 0x7FFFu) << 24;
    if ((node.transformType & 4) != 0)
        key |= 1ull << 39;
    key |= static_cast<uint64_t>(materialBatchID & 0x3FFFFFu) << 40;
    if (((node.rendererFlags >> 6) & 3u) == 2u)
        key |= 1ull << 63;
    return key;
}

namespace
{
struct ShadowSortItem
{
    uint64_t key;
    uint32_t node;
    uint32_t draw;
};

class ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    ShadowMapJobHeaderScratch(const PassStateContext& state) : ArgScratch(kMemTempJobAlloc, state) {}
    int32_t m_SplitIndex = 0;
    bool m_DynamicBatching = true;
};

uint32_t MaterialBatchID(const SharedMaterialData* material)
{
    return material != nullptr ? static_cast<uint32_t>(material->ownerInstanceID) : 0u;
}

void ShadowCasterDrawJob(GfxDeviceAsyncCommand::ArgScratch& base, const GfxDeviceAsyncCommand::Arg& loopBase)
{
    ShadowMapJobHeaderScratch& scratch = static_cast<ShadowMapJobHeaderScratch&>(base);
    const ShadowMapJobHeader& h = static_cast<const ShadowMapJobHeader&>(loopBase);
    GfxDevice& device = *scratch.device;
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const Matrix4x4f savedView = device.GetViewMatrix(), savedWorld = device.GetWorldMatrix();
    // Items of this job's share of the ranges that reach its split.
    std::vector<ShadowSortItem> items;
    for (int32_t r = scratch.begin; r < scratch.end; ++r)
    {
        if ((h.m_CasterRangeMasks[static_cast<size_t>(r)] & (1u << scratch.m_SplitIndex)) == 0)
            continue;
        const ShadowCasterRange& range = h.m_CasterRanges[static_cast<size_t>(r)];
        const RenderNode& node = h.m_Queue.GetNode(range.nodeIndex);
        for (uint32_t d = range.firstDraw; d < range.endDraw; ++d)
            items.push_back(ShadowSortItem{ComputeShadowCasterSortKey(node, h.m_CasterDraws[d], h.m_CullData.worldToClip,
                                                                      MaterialBatchID(h.m_CasterDraws[d].material)),
                                           range.nodeIndex, d});
    }
    // Equal keys keep the range order so that frames repeat.
    std::stable_sort(items.begin(), items.end(), [](const ShadowSortItem& a, const ShadowSortItem& b) { return a.key < b.key; });
    if (!items.empty())
    {
        PassStateContext& state = scratch.shaderState;
        device.SetUserDepthBias(1.0f, 1.0f);
        BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
        values.SetVector(kShaderVecLODFade, BuiltinVectorValue{0, 0, 0, 0});
        state.keywords.Disable(kKeywordLODFadeCrossfade);
        DrawBatcher batcher(state, h.m_Queue, device, scratch.m_DynamicBatching, true, false);
        const BuiltinVectorValue fullBias = values.vectors[kShaderVecLightShadowBias];
        BuiltinVectorValue zeroNormalBias = fullBias;
        zeroNormalBias.z = 0.0f;
        uint64_t previousState = ~0ull;
        int previousBias = -1;
        int forcedCull = -1;
        for (const ShadowSortItem& item : items)
        {
            const RenderNode& node = h.m_Queue.GetNode(item.node);
            const ShadowCasterDraw& draw = h.m_CasterDraws[item.draw];
            const uint64_t stateBits = item.key >> 39;
            const int bias = node.rendererType >= 5 && node.rendererType <= 7 ? 1 : 0;
            const bool changed = stateBits != previousState || bias != previousBias;
            if (changed || batcher.CanJoinBatch(node, 0) != kBatchJoins)
                batcher.Flush();
            if (bias != previousBias)
                values.SetVector(kShaderVecLightShadowBias, bias != 0 ? zeroNormalBias : fullBias);
            if (changed)
            {
                values.SetVector(kShaderVecWorldTransformParams, BuiltinVectorValue{0, 0, 0, (item.key >> 39 & 1u) != 0 ? -1.0f : 1.0f});
                const int cull = (item.key >> 63) != 0 ? 1 : 0;
                if (cull != forcedCull)
                {
                    device.SetForceCullMode(cull != 0 ? 0 : -1);
                    forcedCull = cull;
                }
                device.SetOddNegativeScale((node.transformType & 4) != 0);
                int passIndex = 0;
                Pass* pass = draw.shader->GetShadowCasterPass(static_cast<int>(draw.subShader), passIndex);
                if (pass == nullptr)
                    continue;
                batcher.ApplyPass(*draw.material, draw.shader, *pass, passIndex, 0, false);
                previousState = stateBits;
                previousBias = bias;
            }
            batcher.AddDraw(item.node, draw.subMesh);
        }
        batcher.Flush();
        batcher.FinishPass();
        device.SetUserDepthBias(0.0f, 0.0f);
        device.SetForceCullMode(-1);
        device.SetOddNegativeScale(false);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetWireframe(wireframe);
}

void RunSplitJobs(ShadowMapJobHeader& h, PassStateContext& state, int split)
{
    const int items = static_cast<int>(h.m_CasterRanges.size());
    if (items == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const int jobs = std::max(1, std::min(device.GetParallelRenderJobCount(items), (items + 127) / 128));
    std::vector<GfxDeviceAsyncCommand::ArgScratch*> scratches;
    const int share = items / jobs;
    for (int j = 0; j < jobs; ++j)
    {
        ShadowMapJobHeaderScratch* scratch = VIVOV_NEW(ShadowMapJobHeaderScratch, kMemTempJobAlloc, state);
        scratch->begin = j * share;
        scratch->end = j + 1 == jobs ? items : (j + 1) * share;
        scratch->m_SplitIndex = split;
        scratch->m_DynamicBatching = IsDynamicBatchingEnabled();
        // Stereo instancing never draws into shadow maps.
        scratch->shaderState.keywords.Disable(29);
        scratch->shaderState.keywords.Disable(30);
        scratch->shaderState.flag = false;
        scratches.push_back(scratch);
    }
    ExecuteRenderJobs(device, static_cast<int>(scratches.size()), &ShadowCasterDrawJob, scratches.data(), h, h.m_JobFence);
    for (GfxDeviceAsyncCommand::ArgScratch* scratch : scratches)
        scratch->Release();
}

void ClearShadowTarget(GfxDevice& device)
{
    const float white[4] = {1, 1, 1, 1};
    device.Clear(kGfxClearAll, white, 1.0f, 0);
}

void SetPassMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}
} // namespace

int32_t RenderShadowMap(ShadowMapJobHeader& h, PassStateContext& state, uint32_t activationFlags)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    GfxDevice& device = GetGfxDevice();
    if (hooks.getTemporaryTexture == nullptr)
        return 0;
    // 1.
    TemporaryTextureRequest request;
    request.width = h.width;
    request.height = h.height;
    const uint32_t renderer = device.GetRenderer();
    const bool honoursDepthFormat = renderer == 2 || renderer == 13 || renderer == 18 || renderer == 22 || renderer == 23;
    request.depthFormat = honoursDepthFormat ? h.depthFormat : 1;
    request.colorFormat = h.format;
    request.flags = h.isCube ? 1u : 0u;
    request.samples = 1;
    const int32_t texture = hooks.getTemporaryTexture(request);
    if (texture == 0)
        return 0;
    // 2.
    const bool bilinear = h.format == 3 && (h.m_UseCascades || h.m_LightParams.shadowType == 2);
    if (hooks.prepareRenderTexture != nullptr && !hooks.prepareRenderTexture(texture, "Shadowmap", bilinear ? 1 : 0))
    {
        if (hooks.releaseTemporaryTexture != nullptr)
            hooks.releaseTemporaryTexture(texture);
        return 0;
    }
    // 3.
    if (!h.m_JobFence.IsEmpty())
        h.m_JobFence.Complete();
    // 4.
    const GraphicsCaps& caps = GetGraphicsCaps();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    const ShadowLightParams& p = h.m_LightParams;
    const LightSettingsBlock& light = *h.m_Light;
    if (p.type == kLightDirectional)
    {
        values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{-p.direction.x, -p.direction.y, -p.direction.z, 0.0f});
    }
    else if (p.type == kLightPoint)
    {
        values.SetVector(kShaderVecLightPositionRange, BuiltinVectorValue{p.position.x, p.position.y, p.position.z, 1.0f / p.range});
        const float nearPlane = std::max(p.nearPlane, std::min(p.range * 0.01f, 0.1f)), farPlane = p.range * 1.01f;
        values.SetVector(kShaderVecLightProjectionParams, BuiltinVectorValue{farPlane / (nearPlane - farPlane),
                                                                             nearPlane * farPlane / (nearPlane - farPlane), p.bias, 0.97f});
        values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{p.position.x, p.position.y, p.position.z, 1.0f});
        values.SetVector(kShaderVecLightShadowBias, BuiltinVectorValue{caps.usesOpenGLDepthRange ? p.bias * 2.0f : p.bias, 0, 0, 0});
    }
    else
    {
        values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{p.position.x, p.position.y, p.position.z, 1.0f});
    }
    // 8. Point faces mirror the image.
    const bool invertedWinding = device.GetUserBackfaceMode();
    if (p.type == kLightPoint)
        device.SetUserBackfaceMode(true);
    const Matrix4x4f savedView = device.GetViewMatrix(), savedProjection = device.GetProjectionMatrix();
    // 9.
    uint32_t wholeMask;
    if (p.type == kLightDirectional)
    {
        wholeMask = 960;
        if (hooks.activateRenderTextureFace != nullptr)
            hooks.activateRenderTextureFace(texture, 0, -1, activationFlags | 4 | 8);
        ClearShadowTarget(device);
        InvokeLightShadowEvent(light, kLightEventBeforeShadowMap, wholeMask);
        int k = 0;
        for (int row = 0; row < h.m_CascadeRows; ++row)
            for (int column = 0; column < h.m_CascadeColumns; ++column, ++k)
            {
                if (k >= h.m_CascadeCount)
                    continue;
                const ShadowCascadeRecord& rec = h.m_Cascades[k];
                if (!rec.valid)
                    continue;
                SetPassMatrices(device, rec.projection, rec.worldToView);
                float normalBias = p.normalBias;
                if (p.shadowType == 2 && h.m_UseCascades && h.m_HasShadows && h.m_HasSoftShadows && h.m_QualityShadows >= 2 &&
                    h.m_QualityShadowDistance > 0.0f)
                    normalBias *= 3.65f;
                values.SetVector(kShaderVecLightShadowBias, BuiltinVectorValue{-(p.bias * rec.projection.Get(2, 2)), 1.0f,
                                                                               normalBias * std::max(rec.texelSize[0], rec.texelSize[1]), 0.0f});
                device.SetViewport({column * h.m_TileWidth, row * h.m_TileHeight, h.m_TileWidth, h.m_TileHeight});
                const bool scissor = h.m_CascadeCountWanted == 1;
                if (scissor)
                    device.SetScissorRect({column * h.m_TileWidth + 1, row * h.m_TileHeight + 1, h.m_TileWidth - 2, h.m_TileHeight - 2});
                InvokeLightShadowEvent(light, kLightEventBeforeShadowMapPass, 64u << k);
                RunSplitJobs(h, state, k);
                InvokeLightShadowEvent(light, kLightEventAfterShadowMapPass, 64u << k);
                if (scissor)
                    device.DisableScissor();
            }
    }
    else if (p.type == kLightPoint)
    {
        wholeMask = 63;
        for (int f = 0; f < 6; ++f)
        {
            if (hooks.activateRenderTextureFace != nullptr)
                hooks.activateRenderTextureFace(texture, 0, f, activationFlags);
            ClearShadowTarget(device);
            if (f == 0)
                InvokeLightShadowEvent(light, kLightEventBeforeShadowMap, wholeMask);
            SetPassMatrices(device, h.m_FaceProjections[f], h.m_FaceViews[f]);
            InvokeLightShadowEvent(light, kLightEventBeforeShadowMapPass, 1u << f);
            RunSplitJobs(h, state, f);
            InvokeLightShadowEvent(light, kLightEventAfterShadowMapPass, 1u << f);
        }
    }
    else
    {
        wholeMask = 1024;
        if (hooks.activateRenderTextureFace != nullptr)
            hooks.activateRenderTextureFace(texture, 0, -1, activationFlags);
        ClearShadowTarget(device);
        InvokeLightShadowEvent(light, kLightEventBeforeShadowMap, wholeMask);
        SetPassMatrices(device, h.m_SpotProjection, h.m_SpotView);
        float bias = caps.usesOpenGLDepthRange ? p.bias * 2.0f : p.bias;
        if (h.m_ReversedZ)
            bias = -bias;
        values.SetVector(kShaderVecLightShadowBias, BuiltinVectorValue{bias, 0, 0, 0});
        InvokeLightShadowEvent(light, kLightEventBeforeShadowMapPass, 1024);
        RunSplitJobs(h, state, 0);
        InvokeLightShadowEvent(light, kLightEventAfterShadowMapPass, 1024);
    }
    // 10.
    device.SetUserBackfaceMode(invertedWinding);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    InvokeLightShadowEvent(light, kLightEventAfterShadowMap, wholeMask);
    return texture;
}

void CopyShadowMapResult(const ShadowMapJobHeader& h, int32_t texture, ShadowMapResult& out)
{
    out.shadowMap = texture;
    for (int i = 0; i < 4; ++i)
    {
        out.worldToShadow[i] = h.m_WorldToShadow[i];
        out.splitSpheres[i] = h.m_SplitSpheres[i];
    }
    std::copy(h.m_SplitDistances, h.m_SplitDistances + 5, out.splitDistances);
    out.cascadeCount = h.m_CascadeCountWanted;
}
