// vivov: own unit
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureReference.h"

namespace
{
BuiltinMeshLookup g_MeshLookup = nullptr;
int32_t g_LightMeshes[4] = {0, 0, 0, 0};
const char* const kLightMeshNames[4] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"};
int32_t g_DepthNormalsMaterial = 0;
int32_t g_StencilWriteMaterial = 0;
constexpr int kImmediateQuads = 2;
constexpr uint32_t kHiddenDontSave = 61;

Mesh* LightMesh(LightMeshKind kind)
{
    LoadLightMeshes();
    Object* o = g_LightMeshes[kind] != 0 ? PPtr<Object>(g_LightMeshes[kind]).Dereference() : nullptr;
    return o != nullptr && o->Is<Mesh>() ? static_cast<Mesh*>(o) : nullptr;
}

} // namespace

void DrawMeshAllSubMeshes(GfxDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t channels)
{
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrix(matrix);
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        DrawMeshSubMesh(device, mesh, s, channels);
    device.SetWorldMatrix(saved);
}

Mesh* GetBuiltinCubeMesh()
{
    if (g_LightMeshes[3] == 0 && g_MeshLookup != nullptr)
        if (Mesh* mesh = g_MeshLookup(kLightMeshNames[3]))
            g_LightMeshes[3] = mesh->GetInstanceID();
    Object* o = g_LightMeshes[3] != 0 ? PPtr<Object>(g_LightMeshes[3]).Dereference() : nullptr;
    return o != nullptr && o->Is<Mesh>() ? static_cast<Mesh*>(o) : nullptr;
}

void BuildStencilLayerTable(StencilLayerTable& table, uint32_t mask)
{
    table.values[0] = static_cast<int32_t>(mask);
    for (int i = 1; i <= 32; ++i)
        table.values[i] = -1;
    int count = 0;
    int next = 3;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((mask & (1u << layer)) == 0)
            continue;
        if (count < 4)
            table.values[1 + layer] = next;
        ++count;
        --next;
    }
    table.values[33] = count;
}

uint32_t ExcludedLayerBits(uint32_t cullingMask, const StencilLayerTable& table)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((cullingMask & (1u << layer)) != 0)
            continue;
        const int32_t bit = table.BitOfLayer(layer);
        if (bit != -1)
            bits |= 1u << (static_cast<uint32_t>(bit) & 31u);
    }
    return bits;
}

uint32_t LayersExcludedByAnyLight(const CulledLight* lights, size_t count)
{
    uint32_t all = 0xFFFFFFFFu;
    bool any = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (lights[i].cullingMask == 0)
            continue;
        all &= lights[i].cullingMask;
        any = true;
    }
    return any ? ~all : 0u;
}

namespace
{
void PrepareDeferredLightShadow(DeferredLightEntry& entry, const CullResults& results, Camera& camera, const float* bounds)
{
    const CulledLight& light = *entry.light;
    if (light.light == nullptr || light.light->m_Shadows.m_Type == 0)
        return;
    if (ShadowMapCache* cache = camera.GetShadowMapCache())
        entry.cachedShadow = cache->Find(light.light->m_OwnerInstanceID);
    if (entry.cachedShadow != nullptr || light.m_ShadowRecord == -1 || GetCurrentQualitySetting().shadows == 0)
        return;
    MinMaxAABB receivers;
    if (bounds != nullptr)
    {
        receivers.m_Min = Vector3f(bounds[0], bounds[1], bounds[2]);
        receivers.m_Max = Vector3f(bounds[3], bounds[4], bounds[5]);
    }
    entry.shadowJob = PrepareShadowMapJob(results, light, receivers);
}
} // namespace

void BuildDeferredLightList(DeferredLightList& out, const CullResults& results, Camera* camera, const float* receiverBounds)
{
    out.entries.clear();
    out.mainLight = DeferredLightEntry();
    const size_t candidates = static_cast<size_t>(results.m_LightGroupCounts[kLightGroupDirectional] + results.m_LightGroupCounts[kLightGroupOnscreenSpot] +
                                                  results.m_LightGroupCounts[kLightGroupOnscreenPoint]);
    const size_t count = std::min(candidates, results.m_Lights.size());
    size_t first = 0;
    if (results.m_HasMainLight && count > 0)
    {
        // The main light is lit whether or not it is on screen.
        out.mainLight.light = &results.m_Lights[0];
        first = 1;
    }
    out.entries.reserve(count);
    for (size_t i = first; i < count; ++i)
        if (results.m_Lights[i].m_OnScreen && results.m_Lights[i].light != nullptr)
            out.entries.push_back(DeferredLightEntry{&results.m_Lights[i]});
    if (camera == nullptr)
        return;
    for (DeferredLightEntry& entry : out.entries)
        PrepareDeferredLightShadow(entry, results, *camera, receiverBounds);
    if (out.mainLight.light != nullptr)
        PrepareDeferredLightShadow(out.mainLight, results, *camera, receiverBounds);
}

void ReleaseDeferredLightList(DeferredLightList& list)
{
    auto release = [](DeferredLightEntry& entry) {
        if (entry.shadowJob != nullptr)
            GetGfxDevice().ReleaseThreadsafeObject(entry.shadowJob);
        entry.shadowJob = nullptr;
    };
    for (DeferredLightEntry& entry : list.entries)
        release(entry);
    release(list.mainLight);
    list.entries.clear();
    list.mainLight = DeferredLightEntry();
}

Material* GetStencilWriteMaterial()
{
    // The shader is looked up each time: a material kept from a shader since unloaded would draw
    // nothing.
    Shader* shader = ScriptMapper::FindShader("Hidden/Internal-StencilWrite");
    Material* m = g_StencilWriteMaterial != 0 ? PPtr<Material>(g_StencilWriteMaterial).Dereference() : nullptr;
    if (m != nullptr && shader != nullptr)
    {
        if (m->GetShader() != shader)
            m->SetShader(shader);
        return m;
    }
    m = shader != nullptr ? Material::CreateMaterial(shader, kHiddenDontSave) : nullptr;
    g_StencilWriteMaterial = m != nullptr ? m->GetInstanceID() : 0;
    return m;
}

int32_t SetLightCookie(const LightSettingsBlock& light, Material& material)
{
    (void)material;
    int32_t cookie = light.m_HasCookie ? light.m_Cookie : 0;
    if (cookie == 0)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            cookie = settings->GetSpotCookie();
    // Bound with the texture's own kind (a point light's cookie is a cube) on the global state: the
    // light materials declare no cookie of their own that would stand in front of it.
    PassStateContext* state = GetPassStateContextPtr();
    TextureBindingInfo info;
    if (state != nullptr)
    {
        if (cookie != 0 && GetTextureBindingInfo(cookie, info))
            state->properties.SetTextureByID(FastPropertyName("_LightTexture0"), info.textureID, info.dimension, 0);
        else
            state->properties.SetTextureByID(FastPropertyName("_LightTexture0"), 0, kTexDim2D, 0);
    }
    return cookie;
}

void SetLightAttenuationTexture(Material& material)
{
    const Texture2D* ramp = builtintex::GetAttenuationTexture();
    material.SetTexture(FastPropertyName("_LightTextureB0").index, ramp != nullptr ? ramp->GetInstanceID() : 0);
}

void SetBuiltinMeshLookup(BuiltinMeshLookup lookup)
{
    g_MeshLookup = lookup;
}

void LoadLightMeshes()
{
    for (int i = 0; i < 3; ++i)
    {
        if (g_LightMeshes[i] != 0 || g_MeshLookup == nullptr)
            continue;
        if (Mesh* mesh = g_MeshLookup(kLightMeshNames[i]))
            g_LightMeshes[i] = mesh->GetInstanceID();
    }
}

int32_t GetLightMeshID(int which)
{
    return which >= 0 && which < 3 ? g_LightMeshes[which] : 0;
}

void ResetLightMeshes()
{
    for (int32_t& id : g_LightMeshes)
        id = 0;
    g_DepthNormalsMaterial = 0;
}

LightMeshKind ChoosePointLightMesh(float screenRectHeight)
{
    return screenRectHeight > 0.25f ? kLightMeshFineSphere : kLightMeshCoarseSphere;
}

Matrix4x4f SpotLightVolumeMatrix(const Matrix4x4f& lightMatrix, float range, float cotanHalfSpotAngle)
{
    const float side = cotanHalfSpotAngle != 0.0f ? range / cotanHalfSpotAngle : range;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(side, side, range));
    return lightMatrix * scale;
}

namespace
{
void DrawScreenQuadCorners(GfxDevice& device, const float rect[4], float depth, uint32_t channels)
{
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    const float cx[4] = {x, x, x + w, x + w}, cy[4] = {y, y + h, y + h, y};
    device.ImmediateBegin(kImmediateQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoordAll(cx[i], cy[i], 0.0f);
        device.ImmediateVertex(cx[i], cy[i], -depth);
    }
    device.ImmediateEnd();
}
} // namespace

void DrawScreenQuad(GfxDevice& device, const Camera& camera, const float rect[4], int eye, float depth, uint32_t channels)
{
    (void)camera;
    // Drawn under the 0..1 orthographic projection with an identity view (the caller's for the one
    // view; an eye's own for one eye of single-pass stereo, put back afterwards).
    if (eye != 0 && eye != 1)
    {
        DrawScreenQuadCorners(device, rect, depth, channels);
        return;
    }
    const int previousEye = device.GetStereoActiveEye();
    device.SaveStereoMatrices();
    device.SetStereoActiveEye(eye);
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
    device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
    device.UpdateStereoViewProjection(eye);
    DrawScreenQuadCorners(device, rect, depth, channels);
    device.RestoreStereoMatrices();
    device.SetStereoActiveEye(previousEye);
}

void DrawScreenQuads(GfxDevice& device, const Camera& camera, const float rect[4], float depth, uint32_t channels)
{
    // A single-pass stereo device draws the quad once per eye.
    if (device.GetSinglePassStereo() != kSinglePassStereoNone)
    {
        DrawScreenQuad(device, camera, rect, 0, depth, channels);
        DrawScreenQuad(device, camera, rect, 1, depth, channels);
        return;
    }
    DrawScreenQuad(device, camera, rect, 2, depth, channels);
}

void DrawLightShape(GfxDevice& device, const Camera& camera, const CulledLight& light, bool forceQuad, uint32_t channels)
{
    const LightSettingsBlock& block = *light.light;
    const int type = block.m_Type;
    const float range = block.GetEffectiveRange();
    if (forceQuad || type == kLightDirectional || type == kLightRectangle || type == kLightDisc)
    {
        const float rect[4] = {light.screenRects[0].x, light.screenRects[0].y, light.screenRects[0].z, light.screenRects[0].w};
        DrawScreenQuads(device, camera, rect, camera.GetNear() * 1.001f, channels);
        return;
    }
    if (type == kLightSpot)
    {
        if (Mesh* mesh = LightMesh(kLightMeshPyramid))
            DrawMeshAllSubMeshes(device, *mesh, SpotLightVolumeMatrix(block.m_LocalToWorld, range, block.m_CotanHalfSpotAngle), channels);
        return;
    }
    Mesh* mesh = LightMesh(ChoosePointLightMesh(light.screenRects[0].w));
    if (mesh == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTranslate(block.m_LocalToWorld.GetPosition());
    Matrix4x4f scale;
    scale.SetScale(Vector3f(range, range, range));
    DrawMeshAllSubMeshes(device, *mesh, matrix * scale, channels);
}

bool GetRenderTextureSurfaces(int32_t texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    color = depth = nullptr;
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    return texture != 0 && hooks.renderTextureSurfaces != nullptr && hooks.renderTextureSurfaces(texture, color, depth);
}

void BindRenderTextures(GfxDevice& device, const int32_t* colors, int count, RenderSurfaceBase* depth, uint32_t loadFlags)
{
    (void)loadFlags;
    RenderTargetSetup setup;
    for (int i = 0; i < count && setup.colorCount < 8; ++i)
    {
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* ownDepth = nullptr;
        if (!GetRenderTextureSurfaces(colors[i], color, ownDepth) || color == nullptr)
            continue;
        setup.colors[setup.colorCount++] = color;
    }
    setup.depth = depth;
    if (setup.colorCount == 0 && depth == nullptr)
        return;
    // Instanced and multi-view stereo draw both eyes into the slices of one target: all are bound.
    const uint32_t stereo = device.GetSinglePassStereo();
    if (stereo == kSinglePassStereoInstancing || stereo == kSinglePassStereoMultiview)
        setup.depthSlice = -1;
    device.SetRenderTargets(setup);
}

void SetGlobalRenderTexture(const char* name, int32_t texture)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return;
    TextureBindingInfo info;
    if (texture == 0 || !GetTextureBindingInfo(texture, info))
        info = TextureBindingInfo();
    state->properties.SetTextureWithSize(TexturePropertyNames(FastPropertyName(name)), info.textureID, info.width, info.height, info.texelWidth,
                                         info.texelHeight);
}

bool SetCameraDepthTextures(PassStateContext& state, int32_t copy, const RenderSurfaceBase* depth, bool canSampleDepth)
{
    const char* const names[2] = {"_CameraDepthTexture", "_LastCameraDepthTexture"};
    TextureBindingInfo info;
    if (copy != 0 && GetTextureBindingInfo(copy, info))
    {
        for (const char* name : names)
            state.properties.SetTextureWithSize(TexturePropertyNames(FastPropertyName(name)), info.textureID, info.width, info.height,
                                                info.texelWidth, info.texelHeight);
        return true;
    }
    // Without a copy the lights read the target's depth itself.
    if (!canSampleDepth || depth == nullptr || depth->textureID == 0 || depth->isBackBuffer || depth->width == 0 || depth->height == 0)
        return false;
    for (const char* name : names)
        state.properties.SetTextureWithSize(TexturePropertyNames(FastPropertyName(name)), static_cast<int32_t>(depth->textureID), depth->width,
                                            depth->height, 1.0f / static_cast<float>(depth->width), 1.0f / static_cast<float>(depth->height));
    return true;
}

void NameRenderTarget(int32_t texture, const char* name)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (texture != 0 && hooks.nameRenderTextureWithPointFilter != nullptr)
        hooks.nameRenderTextureWithPointFilter(texture, name);
}

void SetGlobalBuiltinTexture(const char* name, const char* defaultTexture)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return;
    ShaderTextureSlot slot;
    MakeTextureDefault(defaultTexture, 2, slot);
    state->properties.SetTextureSlot(FastPropertyName(name), slot);
}

int32_t GetCameraBuiltinTexture(const Camera& camera, int type, int depthFormat, int colorFormat, int readWrite)
{
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (stack == nullptr)
        return 0;
    const RectInt rect = camera.GetPixelRectInt();
    return stack->GetBuiltinTexture(type, rect.width, rect.height, depthFormat, colorFormat, readWrite, 0, 1);
}

int32_t CreateDeferredDepthTarget(GfxDevice& device, const Camera& camera, RenderSurfaceBase* depth)
{
    const uint32_t renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return 0;
    if (depth == nullptr)
        return 0;
    // A depth texture of the camera's size takes a copy of the target's depth: the lighting passes
    // sample it while the target's own depth stays bound for their depth and stencil tests.
    const int32_t texture = GetCameraBuiltinTexture(camera, 5, 2, 1, 0);
    NameRenderTarget(texture, "Deferred Depth");
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* copy = nullptr;
    if (!GetRenderTextureSurfaces(texture, color, copy) || copy == nullptr)
        return 0;
    device.ResolveDepthSurface(depth, copy);
    return texture;
}

bool ShadowReceiverInRange(const RenderNode& node, const ObjectDrawRecord& r, const Vector3f& viewDirection, float shadowDistance)
{
    const Vector3f& e = node.worldBounds.m_Extent;
    const float reach = std::fabs(viewDirection.x) * e.x + std::fabs(viewDirection.y) * e.y + std::fabs(viewDirection.z) * e.z;
    return !(shadowDistance < r.viewDistance - reach) && node.receiveShadows;
}

void GrowShadowReceiverBounds(float bounds[6], const AABB& box)
{
    const Vector3f lo = box.m_Center - box.m_Extent, hi = box.m_Center + box.m_Extent;
    bounds[0] = std::min(bounds[0], lo.x);
    bounds[1] = std::min(bounds[1], lo.y);
    bounds[2] = std::min(bounds[2], lo.z);
    bounds[3] = std::max(bounds[3], hi.x);
    bounds[4] = std::max(bounds[4], hi.y);
    bounds[5] = std::max(bounds[5], hi.z);
}

void InflateShadowReceiverBounds(float bounds[6])
{
    const float inf = std::numeric_limits<float>::infinity();
    if (bounds[0] == inf && bounds[1] == inf && bounds[2] == inf && bounds[3] == -inf && bounds[4] == -inf && bounds[5] == -inf)
        return;
    for (int i = 0; i < 6; ++i)
        bounds[i] += i < 3 ? -0.01f : 0.01f;
}

void SetDeferredAmbient(GfxDevice& device)
{
    RenderSettings* render = GetRenderSettingsPtr();
    if (render == nullptr)
        return;
    ColorRGBAf a = render->GetAmbientSkyColor();
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        a.r = GammaToLinearSpace(a.r);
        a.g = GammaToLinearSpace(a.g);
        a.b = GammaToLinearSpace(a.b);
    }
    device.GetBuiltinParamValuesForWriting().SetVector(kShaderVecAmbient, BuiltinVectorValue{a.r, a.g, a.b, a.a});
}

void ClearStencilAfterLighting(GfxDevice& device)
{
    const float black[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearStencil, black, 1.0f, 0);
}

void SetDeferredShadowFade(const CullResults& results, const Camera& camera, float fade[4])
{
    fade[0] = fade[1] = fade[2] = fade[3] = 0.0f;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValuesForWriting();
    if (results.m_ShadowCullData != nullptr)
    {
        Vector4f centreAndType;
        float shadowDistance = 0.0f, fadeDistance = 0.0f;
        ShadowFadeCenterAndType(*results.m_ShadowCullData, centreAndType, shadowDistance, fadeDistance);
        values.SetVector(kShaderVecShadowFadeCenterAndType, BuiltinVectorValue{centreAndType.x, centreAndType.y, centreAndType.z, centreAndType.w});
        const Vector4f f = CalculateShadowFadeParams(camera.GetFar(), 1.0f, shadowDistance, fadeDistance);
        fade[0] = f.x;
        fade[1] = f.y;
        fade[2] = f.z;
        fade[3] = f.w;
    }
    values.SetVector(kShaderVecLightmapFade, BuiltinVectorValue{fade[0], fade[1], 1, 1});
}

void RenderDepthPrepass(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& objects, const int32_t* colors, int colorCount,
                        RenderSurfaceBase* depth, bool allObjects)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (objects.empty() || context.scene == nullptr || state == nullptr)
        return;
    std::vector<ObjectDrawRecord> drawn;
    if (allObjects)
    {
        drawn = objects;
    }
    else
    {
        const RenderNodeQueue& queue = context.Queue();
        constexpr int kForwardPathBit = 2;
        for (const ObjectDrawRecord& r : objects)
        {
            const RuntimeShader* runtime = r.shader != nullptr ? r.shader->GetRuntimeShader() : nullptr;
            if (queue.GetNode(r.nodeIndex).receiveShadows && runtime != nullptr && runtime->bestSubShaderPerPath[kForwardPathBit] != -1)
                drawn.push_back(r);
        }
        if (drawn.empty())
            return;
    }
    // No device here asks for a depth bias in depth pre-passes.
    BindRenderTextures(GetGfxDevice(), colors, colorCount, depth, 0);
    RenderDepthPassForList(drawn, *context.scene, nullptr, 0, true, *state);
}

int32_t CombineDepthNormals(CameraRenderContext& context)
{
    if (context.camera == nullptr)
        return 0;
    Material* material = g_DepthNormalsMaterial != 0 ? PPtr<Material>(g_DepthNormalsMaterial).Dereference() : nullptr;
    if (material == nullptr)
    {
        Shader* shader = ScriptMapper::FindShader("Hidden/Internal-CombineDepthNormals");
        if (shader == nullptr)
            return 0;
        material = Material::CreateMaterial(shader, kHiddenDontSave);
        if (material == nullptr)
            return 0;
        g_DepthNormalsMaterial = material->GetInstanceID();
    }
    const int32_t texture = GetCameraBuiltinTexture(*context.camera, 4, 0, 0, 0);
    if (texture == 0)
        return 0;
    NameRenderTarget(texture, "Camera DepthNormals");
    GfxDevice& device = GetGfxDevice();
    BindRenderTextures(device, &texture, 1, nullptr, 0);
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device.Clear(kGfxClearColor, clear, 1.0f, 0);
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return 0;
    const float scale[2] = {1, 1}, offset[2] = {0, 0};
    BlitWithMaterial(*state, 0, texture, 0, *material, 0, 0, -1, scale, offset);
    SetGlobalRenderTexture("_CameraDepthNormalsTexture", texture);
    SetGlobalRenderTexture("_LastCameraDepthNormalsTexture", texture);
    return texture;
}
