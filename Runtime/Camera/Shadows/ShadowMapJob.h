#pragma once
// The shadow map of one light for one culling: PrepareShadowMapJob decides the map's size, formats
// and cascade splits and gathers the light's casters into a render-node queue; the projection job
// computes every matrix (cascades with close or stable fit, cube faces, the spot view) on a job
// worker; RenderShadowMap draws the casters' shadow-caster passes into a temporary depth texture.
// Receivers read the result as a ShadowMapResult.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Geometry/AABB.h"

class CullResults;
class LightSettingsBlock;
class Shader;
class SharedMaterialData;
struct PerCameraLight;

struct ShadowCasterRange
{
    uint32_t nodeIndex = 0;
    uint32_t firstDraw = 0;
    uint32_t endDraw = 0;
};

struct ShadowCasterDraw
{
    uint32_t subMesh = 0;
    uint32_t subShader = 0;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
};

struct ShadowCascadeRecord
{
    bool valid = false;
    Matrix4x4f lightView;      // light to world at the cascade's eye
    Matrix4x4f worldToView;    // what renders (its forward axis flipped)
    Matrix4x4f projection;
    Matrix4x4f viewProjection; // device form
    Matrix4x4f worldToShadow;  // before the atlas placement
    Vector3f sphereCenter{0, 0, 0};
    float sphereRadius = -1e9f;
    float texelSize[2] = {0, 0};
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

struct ShadowLightParams
{
    int32_t type = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float nearPlane = 0.0f;
    Vector3f position{0, 0, 0};
    Vector3f direction{0, 0, 1};
};

class ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
public:
    // Takes a reference on the light's settings.
    ShadowMapJobHeader(LightSettingsBlock& light, const ShadowCullData& cullData, const CullResults* results);
    ~ShadowMapJobHeader() override;

    LightSettingsBlock* m_Light;
    MinMaxAABB m_ReceiverBounds;
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t format = 3;
    int32_t depthFormat = 1;
    Matrix4x4f cameraProjection;
    Matrix4x4f cameraToWorld;
    ShadowCullData m_CullData;
    const CullResults* m_Results;
    Shader* m_ReplacementShader = nullptr;
    int32_t m_ReplacementTag = 0;
    std::vector<ShadowCasterRange> m_CasterRanges;
    std::vector<uint8_t> m_CasterRangeMasks;
    std::vector<ShadowCasterDraw> m_CasterDraws;
    ShadowLightParams m_LightParams;
    RenderNodeQueue m_Queue;
    Matrix4x4f m_WorldToShadow[4];
    JobFence m_JobFence;
    ShadowCascadeRecord m_Cascades[4];
    Vector4f m_SplitSpheres[4];
    float m_SplitDistances[5] = {};
    float m_SplitFractions[5] = {};
    int32_t m_CascadeColumns = 1;
    int32_t m_CascadeRows = 1;
    int32_t m_TileWidth = 0;
    int32_t m_TileHeight = 0;
    int32_t m_CascadeCount = 0;       // produced
    int32_t m_CascadeCountWanted = 1;
    Matrix4x4f m_FaceViews[6];
    Matrix4x4f m_FaceProjections[6];
    Vector3f m_FaceDirections[6];
    Matrix4x4f m_SpotView;
    Matrix4x4f m_SpotProjection;
    bool m_UseCascades = false;
    bool m_HasShadows = true;
    bool m_HasSoftShadows = true;
    bool m_ReversedZ = false;
    int32_t m_QualityShadows = 0;
    float m_QualityShadowDistance = 0.0f;
};

// Light kinds of DefaultShadowMapSizeLimit.
enum ShadowMapSizeKind
{
    kShadowMapSizeSpot = 0,
    kShadowMapSizeDirectional = 1,
    kShadowMapSizePoint = 2,
};
struct ShadowDeviceLimits
{
    int32_t maxRenderTextureSize = 16384;
    int32_t maxCubeMapSize = 16384;
    float videoMemoryMB = 1024.0f;
};
ShadowDeviceLimits GetShadowDeviceLimits();
int DefaultShadowMapSizeLimit(int kind, int customResolution, int resolutionShift, const ShadowDeviceLimits& limits);
// The map side for a light: extent is the light's normalized screen size.
int ComputeShadowMapSize(float viewportWidth, float viewportHeight, int lightType, float extentX, float extentY, int resolutionShift,
                         int customResolution, const ShadowDeviceLimits& limits);

// Appends the shadow-caster draws of one render node (and one range when any were added).
bool CollectShadowCasters(std::vector<ShadowCasterRange>& ranges, std::vector<ShadowCasterDraw>& draws, const RenderNode& node,
                          uint32_t nodeIndex, Shader* replacementShader, int32_t replacementTag);

// Null when the light has nothing to draw (empty receivers, no casters, no usable format). The
// caller owns the returned reference and releases it through the device.
ShadowMapJobHeader* PrepareShadowMapJob(const CullResults& results, const PerCameraLight& light, const MinMaxAABB& receiverBounds);
// The projection job's body (also run inline when no job queue exists).
void ShadowProjectionJob(void* header);
// Computes the directional cascades, cube faces or spot view of a header whose light values and
// caster boxes are known.
void ComputeShadowProjection(ShadowMapJobHeader& header, const std::vector<AABB>& casterBoxes, const MinMaxAABB& casterBox);

// The light command events around shadow maps: 0/1 around the map, 2/3 around the screen-space
// mask, 4/5 around each pass, with the pass mask (cube face 1 << f, cascade 64 << c, spot 1024).
enum LightShadowEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};
typedef void (*LightShadowEventCallback)(const LightSettingsBlock& light, int event, uint32_t passMask);
// The light command buffers' runner; absent, the events do nothing.
void SetLightShadowEventCallback(LightShadowEventCallback callback);
void InvokeLightShadowEvent(const LightSettingsBlock& light, int event, uint32_t passMask);

// Draws the map (instance ID of a temporary render texture, 0 when none could be made).
int32_t RenderShadowMap(ShadowMapJobHeader& header, PassStateContext& state, uint32_t activationFlags);
// The result receivers read, copied out of a rendered header.
void CopyShadowMapResult(const ShadowMapJobHeader& header, int32_t texture, ShadowMapResult& out);

// 64-bit caster sort key (depth or first sub-mesh, sub-mesh, renderer word, odd-negative scale,
// material batching id, two-sided).
uint64_t ComputeShadowCasterSortKey(const RenderNode& node, const ShadowCasterDraw& draw, const Matrix4x4f& viewProjection,
                                    uint32_t materialBatchID);
