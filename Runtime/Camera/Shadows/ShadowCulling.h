#pragma once
// Shadow caster culling: once per camera the shadow culling context (the camera's matrices and
// planes, the shadow distance and the stable-fit sphere); per shadowed light the planes that bound
// the space from which a caster can throw a shadow into the view, and the casters that pass them;
// for cascades and cube faces, which casters reach which split or face. Also the fade values that
// shadow receivers read.

#include <cstdint>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class CullResults;
class LightSettingsBlock;

inline constexpr int kMaxShadowCasterPlanes = 10;

// The camera's part of shadow culling and of every shadow job of its render.
struct ShadowCullData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    Matrix4x4f projection;
    Matrix4x4f worldToView;
    Matrix4x4f clipToWorld;    // inverse of projection x world-to-view
    Matrix4x4f cullingMatrix;  // clip to world of the projection that ends at the shadow distance
    Vector3f cameraPosition{0, 0, 0};
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float aspect = 1.0f;
    float fieldOfView = 60.0f;
    float nearPlane = 0.3f;  // the projection's planes
    float farPlane = 1000.0f;
    float nearClip = 0.3f;   // the camera's near clip
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    Plane cameraPlanes[6];   // left, right, bottom, top, near, far
    float shadowDistance = 0.0f;
    float cullingFar = 0.0f;
    Vector3f shadowSphereCenter{0, 0, 0};
    float shadowSphereRadius = 1e15f;
    bool useShadowSphere = false;
    bool stableFit = false;
    float layerCullDistances[32] = {};
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = 0x8000000000000000ull;
};

// 0.4 for orthographic cameras, else 0.4 x clamp(1 - fov / 180, 0, 1).
float ShadowSphereFactor(bool orthographic, float fieldOfView);
// Fills the context from the camera with the quality level's projection (1 = stable fit) and the
// smaller of the camera's far plane and the quality level's shadow distance.
void PrepareShadowCullData(const Camera& camera, bool stableFit, float shadowDistance, ShadowCullData& out);

// The planes through which casters can reach the view; answers their count (at most 10). The light
// vector is the forward axis of a directional light and the position of other lights. Bit i of
// skipPlanes leaves camera plane i out.
int BuildShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& cullingMatrix, const Vector3f& eye,
                                   int lightType, const Vector3f& lightVector, Plane out[kMaxShadowCasterPlanes], uint32_t skipPlanes,
                                   float nearFactor, float farFactor);
// The plane through the edge shared by camera planes a and b and the light (c picks the edge's
// ends); false when the edge is degenerate for the light.
bool BuildEdgeCasterPlane(int a, int b, int c, const Plane cameraPlanes[6], const Matrix4x4f& cullingMatrix, bool orthographic,
                          const Vector3f& eye, float nearFactor, float farFactor, int lightType, const Vector3f& lightVector, Plane& out);

// (1 - strength, far / distance, 1 / (0.2 d), -start / (0.2 d)) for a fade distance above 0.
Vector4f CalculateShadowFadeParams(float cameraFar, float shadowStrength, float shadowDistance, float fadeDistance);
// The fade centre (the stable-fit sphere centre) with the type (1 stable fit), the shadow distance
// and the fade distance (the sphere radius with stable fit, else the shadow distance).
void ShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& centerAndType, float& shadowDistance, float& fadeDistance);

// Culls the casters of every shadowed light of the record (after its lights are known).
void CullAllShadowCasters(CullResults& results);
// Whether a caster's box passes a light's caster test (planes, then the spot frustum or the
// point-light range).
bool ShadowCasterPassesLight(const AABB& box, const Plane* planes, int planeCount, const LightSettingsBlock& light);

// Split records the cascade masks read.
struct ShadowCascadeSplit
{
    Vector3f center{0, 0, 0};
    float radius = -1e9f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};
// Per caster box, bit k when the caster can reach cascade k.
void ComputeCascadeCasterMasks(uint8_t* masks, const AABB* boxes, size_t count, const ShadowCascadeSplit* splits, int splitCount,
                               const Matrix4x4f& lightToWorld, const ShadowCullData& data, bool directional);
float CasterExtrusionLength(const Vector3f& lightDirection, const AABB& caster, const Plane cameraPlanes[6], float radius);
// Per caster box, bit f when the box passes the four side planes of cube face f.
void ComputeCubeFaceCasterMasks(uint8_t* masks, const AABB* boxes, size_t count, const Matrix4x4f views[6], const Matrix4x4f projections[6]);
// List i receives, in order, the indices whose mask has bit i.
void SplitCastersByMask(std::vector<std::vector<int32_t>>& lists, int listCount, const uint8_t* masks, const int32_t* indices, size_t count);
