#pragma once
// The forward light set of a renderer: one main directional light, up to the pass's pixel-light
// limit of additional per-pixel lights, up to four per-vertex lights (eight in a vertex-lit pass),
// and the rest folded into its spherical-harmonics lighting, with fades at both cut-offs.

#include <cstdint>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/SphericalHarmonics.h"

struct PerCameraLight;
typedef PerCameraLight CulledLight;
struct PassStateContext;
struct LightPassTextures;
struct LightShaderData;
class GfxDevice;

// One light of a renderer's list, most important first.
struct RendererLightEntry
{
    uint32_t lightIndex = 0;
    float importance = 0.0f;
};

// Forward settings flag byte.
enum ForwardLightFlags : uint32_t
{
    kForwardLightmapped = 1,
    kForwardVertexLit = 2,
    kForwardSHSourceShift = 2, // bits 2-4
    kForwardNoPixelAdditional = 1u << 5,
    kForwardNoAdditional = 1u << 6,
};

struct ForwardLightSettings
{
    uint32_t flags = 0;
    int32_t pixelLightLimit = 4;
    const SphericalHarmonicsL2* ambient = nullptr;
    uint32_t probeFlags = 0;
};

struct ForwardLightSet
{
    SHShaderConstants sh;
    int32_t shSource = 0;
    const CulledLight* mainLight = nullptr;
    float mainOcclusion = 1.0f;
    int32_t pixelCount = 0;
    int32_t vertexCount = 0;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;
    // The pixel lights, then the vertex lights, and one occlusion per light in the same order.
    std::vector<const CulledLight*> lights;
    std::vector<float> occlusion;

    // Same lights, counts and flags, fades within 1e-6.
    bool SameAs(const ForwardLightSet& other) const;
};

// The renderer's bounds, layer and the culled-light table the candidates index.
struct ForwardLightInputs
{
    const CulledLight* lights = nullptr;
    size_t lightCount = 0;
    bool hasMainLight = false;
    uint32_t layer = 0;
    AABB bounds;
};

void BuildForwardLightSet(ForwardLightSet& out, const RendererLightEntry* candidates, int count, const ForwardLightInputs& inputs,
                          const ForwardLightSettings& settings, bool filterBakedOnly, float occlusionOffset);
// Folds one light into the SH accumulator as a directional contribution.
void AddLightToSH(const AABB& bounds, const CulledLight& light, SphericalHarmonicsL2& sh, float weight);
// The forward-base parameters (vertex lights, main light) into the device, the keywords and the
// pass's property sheet (the main light's cookie).
void SetupForwardBaseLights(const ForwardLightSet& set, GfxDevice& device, PassStateContext& state, const LightPassTextures& textures);
// Vertex-lit passes: the set's first eight lights as light records (colour scaled by the light's
// fade-in factor and occlusion), handed to SetupFixedFunctionLights.
void GatherFixedFunctionLights(const ForwardLightSet& set, GfxDevice& device, PassStateContext& state);
// The eight fixed-function light slots in view space (the device's view matrix): colour, position
// (direction for directional lights), spot direction and attenuation; the light count in
// "vivov_VertexLightParams"; "SPOT" when any light is a spot, else "POINT" when any is local.
void SetupFixedFunctionLights(int count, const LightShaderData* records, GfxDevice& device, PassStateContext& state);
