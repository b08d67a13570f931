#pragma once
// The inner loops of culling: per-node tests that turn a range of registry nodes into a list of
// visible node indices. They run on job workers over disjoint ranges, allocate nothing, take no
// lock and write only their own output list (appending, or compacting in place in order).

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Math/Matrix4x4.h"

struct IndexList
{
    int32_t* m_Indices = nullptr;
    int m_Size = 0;
    int m_Capacity = 0;
};

// One LOD data set: per LOD group index, the group's levels active for the camera and its fade.
typedef LODCameraData LODDataSet;

inline constexpr int kMaxCullingPlanes = 10;

struct CullingNodeSet
{
    const AABB* m_Bounds = nullptr;
    const RendererRegistryNode* m_Nodes = nullptr;
    uint64_t m_Count = 0;
};

// Node sets, always culled in this order.
enum CullingNodeKind
{
    kCullingNodesStatic = 0,         // covered by baked occlusion data (none here)
    kCullingNodesDynamic = 1,        // the registry's renderers
    kCullingNodesIntermediate = 2,   // immediate draws for every camera
    kCullingNodesCameraIntermediate = 3,
    kCullingNodesOcclusion0 = 4,
    kCullingNodesOcclusion1 = 5,
    kCullingNodeKindCount = 6,
};

// What level-of-detail selection needs of the view.
struct LODParameters
{
    bool orthographic = false;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t viewportPixelHeight = 0;
};

// What light culling needs of the view besides the planes.
struct LightCullingView
{
    Matrix4x4f worldToClip[2]; // per eye
    bool twoEyes = false;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f forward{0.0f, 0.0f, 1.0f};
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    float shadowDistance = 0.0f;
    bool wholeScreenLightRects = false;
};

struct CullingParameters;
// Called by every scene culling job with its node set's entries and bounds and the job's surviving
// indices (which it may shorten).
typedef void (*SceneCullingUserCallback)(const RendererRegistryNode* nodes, const AABB* bounds, IndexList& visible, void* userData);

struct CullingParameters
{
    LODParameters m_LodParameters;
    LightCullingView m_LightView;
    uint32_t m_Flags = 0;
    SceneCullingUserCallback m_UserCallback = nullptr;
    void* m_UserData = nullptr;
    Plane m_CullingPlanes[kMaxCullingPlanes];
    int m_CullingPlaneCount = 0;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint64_t m_SceneCullingMask = 0x8000000000000000ull;
    // Spherical: the layer's cull distance (0 = none). Planar: the d of the layer's plane along
    // the far plane's normal (plane 5).
    float m_LayerCullDistances[32] = {};
    int m_LayerCullMode = 0; // 0 none, 1 planar, 2 spherical
    Vector3f m_LayerCullOrigin;
    const LODDataSet* m_LodData = nullptr;
    CullingNodeSet m_NodeSets[kCullingNodeKindCount];
    bool m_CullLights = true;
    bool m_CullReflectionProbes = false;
    bool m_AssignShadowRecords = true;
    uint32_t m_ResolvedRenderingPath = 1;
};

bool IsNodeVisible(const RendererRegistryNode& node, const CullingParameters& parameters, const LODDataSet* lodData);
// A box is outside a plane when n.c + d + |n|.e < 0; a NaN never rejects.
bool IsBoxInsidePlanes(const AABB& box, const Plane* planes, int count);
bool IsWithinLayerCullDistance(const RendererRegistryNode& node, const AABB& box, const CullingParameters& parameters);

void GatherVisibleNodes(const CullingParameters& parameters, const RendererRegistryNode* nodes, int first, int end, IndexList& out);
// The frustum loop with the layer test; a plane count below 1 or an unknown layer mode leaves the
// list untouched.
void CullNodesAgainstPlanes(IndexList& out, const CullingParameters& parameters, const LODDataSet* lodData,
                            const RendererRegistryNode* nodes, const AABB* bounds, int first, int end);
void CullListAgainstPlanes(const CullingParameters& parameters, const AABB* bounds, IndexList& list);
void CullListByLayerDistance(const CullingParameters& parameters, const RendererRegistryNode* nodes, const AABB* bounds, IndexList& list);
void FilterVisibleNonShadowOnly(const CullingParameters& parameters, const RendererRegistryNode* nodes, const AABB* bounds, IndexList& list);
// (min x, y, z, max x, y, z); an empty list gives min +infinity, max -infinity.
void CalculateListBounds(const AABB* bounds, const IndexList& list, float out[6]);
