#pragma once
// The forward loop's shadows: while it visits its opaque objects it gathers, per shadowed light,
// the box of the receivers; it then prepares a shadow-map job per light (or takes the light's map
// from the camera's cache), renders the maps and, for a directional light with cascades, the
// screen-space mask before its draws; it binds a light's map and values before each receiving
// draw; and at the end it gives back what it owns.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Geometry/AABB.h"

class Camera;
class CullResults;
class GfxDevice;
class ShadowMapJobHeader;
struct PassStateContext;
struct PerCameraLight;
struct RenderNode;
typedef PerCameraLight CulledLight;

struct ForwardShadowedLight
{
    const CulledLight* light = nullptr;
    int32_t shadowMap = 0;     // the map, or the screen-space mask that replaced it
    bool screenSpace = false;
    bool ownsScreenTexture = false;
    ShadowMapResult result;
    MinMaxAABB receivers;
    const ShadowMapResult* cached = nullptr;
    ShadowMapJobHeader* job = nullptr;
};

struct ForwardShadows
{
    ForwardShadowedLight* mainLightShadow = nullptr; // &main when the main light keeps its shadows
    ForwardShadowedLight main;
    std::vector<ForwardShadowedLight> others;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    float cameraFar = 0.0f;
    int32_t shadowProjection = 0;
    bool renderMaps = false;
    bool hardShadows = false;
    bool enabled = false;
    // The loop's fallback light textures (device IDs): the render settings' default spot cookie and
    // the point-light attenuation texture, for a light drawn into the screen-space mask.
    int32_t defaultSpotCookie = 0;
    int32_t attenuationTexture = 0;

    // The record of a light (main first), or null.
    const ForwardShadowedLight* Find(const CulledLight* light) const;
};

// Whether shadows are drawn for this loop (opaque list, shadows enabled, culling with shadow data).
void InitForwardShadows(ForwardShadows& shadows, const CullResults& results, const Camera& camera, bool opaque);
// A receiving node with its main light and additional lights (those with shadows here).
void CollectShadowReceiver(ForwardShadows& shadows, const RenderNode& node, const CulledLight* mainLight, const CulledLight* const* additional,
                           int additionalCount, bool additionalShadows, const float viewRow2[4]);
// Merges a box into a light's record, making the record unless a local light lies beyond the
// shadow distance.
void ExtendShadowReceiverBounds(ForwardShadows& shadows, const MinMaxAABB& box, const CulledLight& light, const float viewRow2[4]);
// Looks lights up in the camera's cache or prepares their jobs; answers the main light that keeps
// its shadows, or null.
const CulledLight* PrepareForwardShadows(ForwardShadows& shadows, Camera& camera, const CullResults& results);
// Renders the maps (and masks) before the draws; the camera state is set again afterwards.
void RenderForwardShadowMaps(ForwardShadows& shadows, Camera& camera, const CullResults& results, PassStateContext& state);
// Binds a light's shadow texture and values; false without a texture.
bool SetShadowMapGlobals(const ForwardShadows& shadows, GfxDevice& device, PassStateContext& state, const CulledLight& light, int32_t texture,
                         const Matrix4x4f& worldToShadow);
// Before a receiving draw of the light: the globals and the shadow keywords, or keywords off.
void SetupLightShadowForDraw(const ForwardShadows& shadows, GfxDevice& device, PassStateContext& state, const CulledLight& light);
// After the draws: owned textures back to the pool, jobs released.
void ReleaseForwardShadows(ForwardShadows& shadows);
