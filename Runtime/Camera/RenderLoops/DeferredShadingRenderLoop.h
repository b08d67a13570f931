#pragma once
// Deferred shading: the opaque objects draw their "DEFERRED" passes into a G-buffer (albedo,
// specular, normals, light buffer) with stencil bits telling which pixels they cover and on which
// light-excluded layer they lie; every visible light is then added into the light buffer as a
// full-screen quad or a light volume limited by those bits, and a final pass brings the light buffer
// into the camera target. Objects the G-buffer cannot draw go to a forward fall-back list.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"

class CullResults;
struct RenderNode;
class SharedMaterialData;
struct DeviceStencilState;
class Shader;
class Material;
class Pass;
class GfxDevice;
struct RenderSurfaceBase;
struct BuiltinShaderSettings;
class DrawBatcher;
struct PassStateContext;
struct LightmapTable;
struct ReflectionProbeBlend;

// The per-draw state key of the G-buffer and legacy object loops.
struct DeferredDrawKey
{
    const void* material = nullptr;
    const void* shader = nullptr;
    const void* pass = nullptr;
    uint32_t flags = 0; // bits 0-14 sub-shader (0x7FFF none), 15 mirrored, 16 LOD fade, 17 unused
    int32_t lightmapIndex = -1;
    int32_t stencilRef = -1;
};
// Why a batch breaks: 3 material, 4 pass, 5 mirror, 6 bit 17, 1 other flags, 14 lightmap, 8 layer
// stencil bits, 1 other stencil bits; 0 the same state.
int ClassifyDrawKeyChange(const DeferredDrawKey& next, const DeferredDrawKey& previous, bool withStencil);
// The key of one node's draw with a material and a sub-shader (-1: none); the pass and stencil
// reference are the caller's.
DeferredDrawKey MakeDeferredDrawKey(const RenderNode& node, const SharedMaterialData* material, const Shader* shader, int subShader);
// Starts a new batch of the G-buffer and legacy object loops at a key change: flushes the batcher,
// sets the LOD cross-fade keyword and mirror sign of the key's node and applies the pass. With a
// lightmap table (the G-buffer) the node's lightmaps and its shadow mask are bound first: the mask
// (white without one) with its keyword when the G-buffer has a mask target (mode 1), else white
// with the keyword off.
void BeginDeferredBatch(DrawBatcher& batcher, GfxDevice& device, PassStateContext& state, const DeferredDrawKey& key,
                        const RenderNode& node, SharedMaterialData& material, Shader* shader, Pass& pass, int passIndex,
                        const LightmapTable* lightmaps = nullptr, int shadowmaskMode = 0);
// Each object's own two-probe blend from the camera's visible reflection probes (indexed like the
// object list), and the scene's default blend.
void ChooseObjectReflectionProbes(const std::vector<ObjectDrawRecord>& objects, const RenderNodeQueue& queue, const CullResults& results,
                                  std::vector<ReflectionProbeBlend>& probes, ReflectionProbeBlend& defaults);
// The stencil state the G-buffer and normals passes write their object bits with (always pass,
// replace, write mask 0xCF).
DeviceStencilState* CreateGBufferStencilState(GfxDevice& device);

struct DeferredSortParameters
{
    const RenderNodeQueue* queue = nullptr;
    bool distanceSort = true;
    bool legacyTieBreak = false; // the legacy path also orders by the node's tie-break value
};
// Strict weak order of the deferred paths' opaque objects (true when a draws first).
bool CompareDeferredObjects(const DeferredSortParameters& parameters, const ObjectDrawRecord& a, const ObjectDrawRecord& b);
// Whether the opaque objects sort by distance: camera mode 1 yes, 2 no, 0 unless the GPU removes
// hidden surfaces itself.
bool DeferredDistanceSort(int opaqueSortMode);

// The G-buffer stencil reference of an object: its layer's bit, and 192 for objects that take their
// lighting from probes (not lightmapped, probe mode below 2), else 128.
int32_t GBufferStencilReference(const StencilLayerTable& table, uint32_t layer, uint16_t lightmapIndex, int probeMode);

// The deferred shading path over the opaque list. Objects it cannot draw are appended to the
// fall-back list; the depth texture the remaining objects' depth goes into is returned (0 none).
void RunDeferredShading(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& opaque, std::vector<ObjectDrawRecord>& fallback,
                        const CullResults& results, int32_t& depthTexture, int32_t& depthNormalsTexture, bool& depthCopied);

// The light-volume stencil and raster choices of one light (pure, for the lighting pass and tests).
struct DeferredLightStates
{
    bool stencilPrepass = false; // the volume marks its pixels first (bit 4)
    uint32_t excludedBits = 0;
    int32_t readMask = 0;
    int32_t writeMask = 0xFF;
    int32_t reference = 0;
    bool zeroOnPass = false; // the lighting draw clears bit 4 again
    int32_t cullMode = 2;   // 2 back, 1 front
    int32_t depthFunc = 4;  // 4 LessEqual, 5 Greater
    bool drawAsQuad = false;
};
DeferredLightStates ComputeDeferredLightStates(const CulledLight& light, const StencilLayerTable& table);

// One light into a light buffer (both deferred paths): keywords, light values, the stencil marking
// of the volume, then the lighting pass limited by the stencil bits.
struct DeferredLightDraw
{
    CameraRenderContext* context = nullptr;
    const StencilLayerTable* stencilLayers = nullptr;
    Material* material = nullptr;
    int legacyPass = -1; // the light pre-pass material's pass; -1: pass 0 with _SrcBlend/_DstBlend
    int32_t lightBuffer = 0;
    RenderSurfaceBase* depth = nullptr;
    bool hdr = false;
    const float* fade = nullptr; // the four shadow-fade values (null: none)
    bool someFallbackReceivesShadows = false; // forward objects drawn later sample the lights' maps
};
void DrawDeferredLight(const DeferredLightDraw& draw, const DeferredLightEntry& entry);
// The states of a light volume's stencil marking: the stencil-write material's pass 0 applied
// (its channels answered, -1 without the material), colour writes off, no culling, depth test
// LessEqual without writes, and bit 4 inverted where a face fails the depth test (only where none
// of the excluded-layer bits is set), reference excludedBits | referenceBase.
int LightStencilStates(GfxDevice& device, PassStateContext& state, uint32_t excludedBits, uint32_t referenceBase);
// Colour writes on again after the marking.
void RestoreColorWrites(GfxDevice& device);

// The OpenGL devices cannot bind texture colour targets with the screen's depth: a camera drawing
// to the screen gets a depth texture of its size (0 on other devices), copied to the screen's depth
// before the passes that draw there.
int32_t TakeScreenDepthStandIn(GfxDevice& device);
