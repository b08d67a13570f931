#pragma once
// What the deferred paths share: the stencil bits given to light-excluded layers, the list of lights
// a deferred path lights, the full-screen quads and the three built-in light volumes (coarse and
// fine sphere, spot pyramid), the depth copy the OpenGL devices sample, and the combination of
// depth and normals into the camera's depth-normals texture.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class GfxDevice;
class Material;
class Mesh;
class Shader;
struct CameraRenderContext;
struct PerCameraLight;
struct PassStateContext;
struct RenderSurfaceBase;
typedef PerCameraLight CulledLight;
class CullResults;
class LightSettingsBlock;
struct ObjectDrawRecord;
struct Vector3f;

// [0] the layer mask; [1..32] the stencil bit of layer 0..31 or -1; [33] the layers in the mask.
struct StencilLayerTable
{
    int32_t values[34];

    int32_t Mask() const { return values[0]; }
    int32_t BitOfLayer(int layer) const { return values[1 + layer]; }
    int32_t LayerCount() const { return values[33]; }
};

// The four lowest layers of the mask get stencil bits 3, 2, 1 and 0; the others none.
void BuildStencilLayerTable(StencilLayerTable& table, uint32_t mask);
// The stencil bits of the layers a light's culling mask leaves out (0 for a mask of all layers).
uint32_t ExcludedLayerBits(uint32_t cullingMask, const StencilLayerTable& table);
// The layers some light leaves out: the complement of the AND of the non-zero culling masks.
uint32_t LayersExcludedByAnyLight(const CulledLight* lights, size_t count);

// The lights a deferred path draws: the on-screen spot and point lights and the other directional
// lights in order, then the main directional light (null when there is none).
class ShadowMapJobHeader;
struct ShadowMapResult;
struct DeferredLightEntry
{
    const CulledLight* light = nullptr;
    ShadowMapJobHeader* shadowJob = nullptr;       // the light's shadow-map job, released with the list
    const ShadowMapResult* cachedShadow = nullptr; // the map the camera rendered already this frame
};
struct DeferredLightList
{
    std::vector<DeferredLightEntry> entries;
    DeferredLightEntry mainLight;
};
// With a camera, each shadowed light takes its map from the camera's cache or gets a shadow-map job
// over the receivers' box (min x, y, z, max x, y, z).
void BuildDeferredLightList(DeferredLightList& out, const CullResults& results, Camera* camera = nullptr, const float* receiverBounds = nullptr);
void ReleaseDeferredLightList(DeferredLightList& list);

// "Hidden/Internal-StencilWrite", made once: the light and probe volumes mark their pixels with it
// (null when the shader is missing).
Material* GetStencilWriteMaterial();

// "_LightTexture0" for a light pass's material: the light's cookie, else the render settings'
// default (spot) cookie. Answers the texture's instance ID (0: none).
int32_t SetLightCookie(const LightSettingsBlock& light, Material& material);
// "_LightTextureB0" on a light pass's material: the built-in distance attenuation ramp.
void SetLightAttenuationTexture(Material& material);

// The built-in light volumes by name ("icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"), looked up
// once through the built-in resources.
typedef Mesh* (*BuiltinMeshLookup)(const char* name);
void SetBuiltinMeshLookup(BuiltinMeshLookup lookup);
void LoadLightMeshes();
// The instance IDs of the three volumes (0 until loaded).
int32_t GetLightMeshID(int which);
enum LightMeshKind
{
    kLightMeshCoarseSphere = 0,
    kLightMeshFineSphere = 1,
    kLightMeshPyramid = 2,
};
// The unit cube ("Cube.fbx") reflection probe boxes are drawn with, looked up once (null without).
Mesh* GetBuiltinCubeMesh();
// Every sub-mesh of a mesh with a world matrix and the applied pass.
void DrawMeshAllSubMeshes(GfxDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t channels);
// Forgets the loaded volumes (engine shutdown, tests).
void ResetLightMeshes();

// The volume a local light is drawn with: the fine sphere when the light's screen rectangle is
// taller than a quarter of the viewport.
LightMeshKind ChoosePointLightMesh(float screenRectHeight);
// The spot light's pyramid transform: the light matrix scaled by (range/cot, range/cot, range).
Matrix4x4f SpotLightVolumeMatrix(const Matrix4x4f& lightMatrix, float range, float cotanHalfSpotAngle);

// A rectangle of the viewport (x, y, w, h in 0..1) drawn at view depth z with the applied pass;
// texture coordinates are the rectangle corners. A single-pass stereo device draws it for eye 0,
// then eye 1, else it is drawn once (eye 2).
void DrawScreenQuads(GfxDevice& device, const Camera& camera, const float rect[4], float depth, uint32_t channels);
// One quad: for eye 0 or 1 that eye becomes the active one with the 0..1 orthographic projection
// (near -1, far 100) and an identity view, and its matrices and the active eye are put back after.
void DrawScreenQuad(GfxDevice& device, const Camera& camera, const float rect[4], int eye, float depth, uint32_t channels);
// Directional lights, quads forced by the caller, and area lights cover the light's screen
// rectangle; spot lights the pyramid; point lights a sphere.
void DrawLightShape(GfxDevice& device, const Camera& camera, const CulledLight& light, bool forceQuad, uint32_t channels);

// The "Deferred Depth" texture the OpenGL devices sample: a copy of the given depth surface into the
// camera's built-in texture of type 5. 0 on other devices.
int32_t CreateDeferredDepthTarget(GfxDevice& device, const Camera& camera, RenderSurfaceBase* depth);
// Shadow receivers of the deferred paths: a node that receives shadows and reaches within the
// shadow distance (view distance less its extents along the view direction) grows the receivers'
// box (min x, y, z, max x, y, z; created as +infinity and -infinity); a box still empty is not
// inflated, others are by 0.01 on every side before the lights' shadow maps are prepared.
class AABB;
struct RenderNode;
class CullResults;
bool ShadowReceiverInRange(const RenderNode& node, const ObjectDrawRecord& record, const Vector3f& viewDirection, float shadowDistance);
void GrowShadowReceiverBounds(float bounds[6], const AABB& box);
void InflateShadowReceiverBounds(float bounds[6]);
// The culling's shadow fade: "vivov_ShadowFadeCenterAndType", the four fade values for strength 1
// (zero without shadow culling), and "vivov_LightmapFade" = (fade 0, fade 1, 1, 1).
void SetDeferredShadowFade(const CullResults& results, const Camera& camera, float fade[4]);
// "vivov_Ambient" of the deferred paths: the render settings' ambient colour, its red, green and
// blue taken from sRGB to linear in a linear project.
void SetDeferredAmbient(GfxDevice& device);
// Clears the stencil of the bound target (depth 1, colour 0).
void ClearStencilAfterLighting(GfxDevice& device);

// The depth of forward fall-back objects drawn into the given colour targets and depth surface with
// their shadow-caster passes: all of them, or only those that receive shadows and have a forward
// sub-shader.
void RenderDepthPrepass(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& objects, const int32_t* colors, int colorCount,
                        RenderSurfaceBase* depth, bool allObjects);
// The depth and normals of the G-buffer combined into "Camera DepthNormals" (0 without the shader).
int32_t CombineDepthNormals(CameraRenderContext& context);

// Binds render textures (instance IDs, 0 skipped) as colour targets with a depth surface.
void BindRenderTextures(GfxDevice& device, const int32_t* colors, int count, RenderSurfaceBase* depth, uint32_t loadFlags);
// The colour and depth surfaces of a render texture (created when needed).
bool GetRenderTextureSurfaces(int32_t texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth);
// Names a render path's target and gives it point filtering.
void NameRenderTarget(int32_t texture, const char* name);
// Sets a built-in default texture ("white", "black", ...) as a global shader texture.
void SetGlobalBuiltinTexture(const char* name, const char* defaultTexture);
// Sets a render texture as a global shader texture.
void SetGlobalRenderTexture(const char* name, int32_t texture);
// "_CameraDepthTexture" and "_LastCameraDepthTexture" for the lighting passes: the depth copy when
// one was made, else the target's own depth when the device samples depth textures and that depth
// is a texture. False when neither is there (the names are left as they were).
bool SetCameraDepthTextures(PassStateContext& state, int32_t copy, const RenderSurfaceBase* depth, bool canSampleDepth);
// The camera's temporary texture of a built-in type, of the camera's pixel size.
int32_t GetCameraBuiltinTexture(const Camera& camera, int type, int depthFormat, int colorFormat, int readWrite);

