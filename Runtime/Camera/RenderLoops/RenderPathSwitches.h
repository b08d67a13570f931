#pragma once
// Small switches the forward, deferred, shadow and replacement passes share per draw or per light:
// the lightmap textures and keywords of an object, the shadow-mask texture and mixed-lighting
// keywords of a light, the shadow keywords, the global shadow checks, the replacement sub-shader
// of an object's shader, and an object's world matrix with its transform type.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class LightSettingsBlock;
class RuntimeShader;
class Shader;
struct PassStateContext;

// The lightmap settings' textures: per lightmap its colour, direction and shadow-mask texture IDs.
struct LightmapTableEntry
{
    int32_t color = 0;
    int32_t direction = 0;
    int32_t shadowMask = 0;
};
struct LightmapTable
{
    std::vector<LightmapTableEntry> staticLightmaps;
    std::vector<LightmapTableEntry> dynamicLightmaps;
    int32_t directionalMode = 0;
    int32_t secondMode = 0;
    // How the shaders decode the baked and the realtime lightmaps ("vivov_Lightmap_HDR",
    // "vivov_DynamicLightmap_HDR").
    float lightmapDecode[4] = {0, 0, 0, 0};
    float dynamicLightmapDecode[4] = {0, 0, 0, 0};
};

void SetLightmapTextures(const LightmapTable& table, const uint16_t indices[2], PassStateContext& state, GfxDevice& device, bool keywordsOnly);

// Fills a render loop's table from the scene's lightmap settings; installed by the lightmap
// settings class (absent: the table stays empty).
typedef void (*LightmapTableProvider)(LightmapTable& table);
void SetLightmapTableProvider(LightmapTableProvider provider);
// The table through the provider; false (table untouched) without one.
bool FillLightmapTableFromSettings(LightmapTable& table);

struct LightBakingOutputWords
{
    int32_t bakeType = 4;
    int32_t mixedLightingMode = 0;
};
LightBakingOutputWords GetLightBakingOutput(const LightSettingsBlock& light);
bool IsShadowMaskMixedLight(const LightSettingsBlock& light);
void SetMixedLightingState(bool keepMixing, const LightSettingsBlock& light, PassStateContext& state, GfxDevice& device);
void SetShadowMaskTexture(bool on, const LightmapTable& table, const uint16_t indices[2], PassStateContext& state, GfxDevice& device,
                          bool setKeyword);
void SetupMixedLighting(bool keepMixing, const LightSettingsBlock& light, const LightmapTable& table, const uint16_t indices[2],
                        PassStateContext& state, GfxDevice& device);
// Shadow type 0 none, 1 hard, 2 soft; projection 1 is stable fit (split spheres).
void SetShadowKeywords(PassStateContext& state, int lightType, int shadowType, int projection, bool screenSpace, bool softAllowed);

bool DeviceSupportsShadows();
// The build's "hasShadows", the device and the quality level's shadows (and its distance).
bool ShadowsEnabled(bool requireDistance);
bool SoftShadowsEnabled(bool buildHasShadows, bool buildHasSoftShadows, int qualityShadows, float qualityShadowDistance);
bool GetQualitySoftVegetation();

// The sub-shader of the replacement shader that draws an object of `shader` (-1: not drawn);
// without a replacement shader, the object shader's active sub-shader.
int FindReplacementSubShader(const Shader& shader, const Shader* replacement, int32_t tagNameID, int32_t cachedValue);

void SetObjectWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType);

// The build settings' shadow switches, installed by the player (absent: shadows allowed).
struct RenderPathBuildSwitches
{
    bool (*hasShadows)() = nullptr;
    bool (*hasSoftShadows)() = nullptr;
    bool (*hasLocalLightShadows)() = nullptr;
};
RenderPathBuildSwitches& GetRenderPathBuildSwitches();
