#include "Runtime/Camera/ImageEffects.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureReference.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int kBlitMaterialCount = 8;
const char* const kBlitShaderNames[kBlitMaterialCount] = {"Hidden/BlitCopy",    "Hidden/VR/BlitTexArraySlice", "Hidden/BlitCopyDepth",
                                                          "Hidden/ConvertTexture", "Hidden/BlitToDepth",      "Hidden/BlitToDepth_MSAA",
                                                          "Hidden/VR/BlitTexArraySliceToDepth", "Hidden/VR/BlitTexArraySliceToDepth_MSAA"};
int32_t g_BlitMaterials[kBlitMaterialCount] = {};
constexpr int kImmediateQuadTopology = 2;
constexpr uint32_t kHiddenNotSavedFlags = 61;

bool SameEffect(const ImageEffectEntry& e, void* behaviour, void (*function)(void*, int32_t, int32_t))
{
    return e.behaviour == behaviour && e.renderFunction == function;
}

RenderTextureTargetInfo InfoOf(int32_t texture, bool& found)
{
    RenderTextureTargetInfo info;
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    found = texture != 0 && hooks.renderTextureInfo != nullptr && hooks.renderTextureInfo(texture, info);
    return info;
}

int32_t TakeChainTemporary(bool hdr)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (hooks.getTemporaryTexture == nullptr)
        return 0;
    TemporaryTextureRequest request;
    request.depthFormat = 0;
    request.colorFormat = ChooseIntermediateFormat(hdr, 0, 0);
    return hooks.getTemporaryTexture(request);
}

void ReleaseChainTemporary(int32_t texture)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (texture != 0 && hooks.releaseTemporaryTexture != nullptr)
        hooks.releaseTemporaryTexture(texture);
}

void BindBlitTarget(int32_t destination)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (destination == 0 || hooks.activateRenderTexture == nullptr || !hooks.activateRenderTexture(destination))
        GetGfxDevice().SetBackBufferActive();
}

const float kUnitScale[2] = {1.0f, 1.0f};
const float kZeroOffset[2] = {0.0f, 0.0f};

// The copy of a source into a destination, with the last camera's viewport kept.
void CopyIntoDestination(PassStateContext& state, int32_t source, int32_t destination)
{
    GfxDevice& device = GetGfxDevice();
    const GfxRectInt viewport = device.GetViewport();
    RenderManager& manager = GetRenderManager();
    CameraStackState* stack = manager.GetCurrentStackState();
    Camera* camera = manager.GetCurrentCamera();
    uint32_t flags = kBlitSetRenderTarget;
    if (destination != 0 && stack != nullptr && stack->IsLastCamera() && camera != nullptr)
    {
        const RectInt r = RoundRectToInt(camera->GetPixelRect());
        device.SetViewport(GfxRectInt{r.x, r.y, r.width, r.height});
        flags = kBlitSetRenderTarget | kBlitKeepViewport;
    }
    BlitToTarget(state, source, destination, 0, kUnitScale, kZeroOffset, flags);
    device.SetViewport(viewport);
}

void RenderEffectList(PassStateContext& state, int32_t source, int32_t destination, const std::vector<ImageEffectEntry>& list)
{
    if (!ScriptingGraphicsCaps::SupportsImageEffects())
        return;
    const size_t n = list.size();
    if (n == 0)
    {
        if (source != destination)
            CopyIntoDestination(state, source, destination);
        return;
    }
    bool found = false;
    const RenderTextureTargetInfo sourceInfo = InfoOf(source, found);
    bool hdr = found && sourceInfo.floatingPoint;
    int32_t current = source;
    if (list.front().kind == 2 && !(source == destination && n < 2))
    {
        const int32_t copy = TakeChainTemporary(hdr);
        BlitToTarget(state, source, copy, 0, kUnitScale, kZeroOffset, kBlitSetRenderTarget);
        current = copy;
    }
    for (size_t i = 0; i + 1 < n; ++i)
    {
        hdr = hdr && !list[i].transformsToLDR;
        const int32_t target = TakeChainTemporary(hdr);
        if (list[i].renderFunction != nullptr)
            list[i].renderFunction(list[i].behaviour, current, target);
        if (current != source)
            ReleaseChainTemporary(current);
        current = target;
    }
    int32_t target = destination;
    if (current == destination)
        target = TakeChainTemporary(hdr && !list.back().transformsToLDR);
    if (list.back().renderFunction != nullptr)
        list.back().renderFunction(list.back().behaviour, current, target);
    if (current != source)
        ReleaseChainTemporary(current);
    if (target != destination)
    {
        BlitToTarget(state, target, destination, 0, kUnitScale, kZeroOffset, kBlitSetRenderTarget);
        ReleaseChainTemporary(target);
    }
}

void BlitMaterialPasses(PassStateContext& state, int32_t source, int32_t destination, Material& material, int pass, uint32_t flags,
                        const float scale[2], const float offset[2])
{
    const int passes = material.GetPassCount();
    int first = 0, end = passes;
    if (pass >= 0 && pass < passes)
    {
        first = pass;
        end = pass + 1;
    }
    else if (pass != -1)
    {
        ErrorString(FormatString("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(), passes)
                        .c_str());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    if ((flags & kBlitSetRenderTarget) != 0)
        BindBlitTarget(destination);

    ShaderPropertySheet sheet(kMemTempAlloc);
    if ((flags & kBlitSetMainTexture) != 0)
    {
        const TexturePropertyNames names(FastPropertyName("_MainTex"));
        TextureBindingInfo info;
        if (GetTextureBindingInfo(source, info))
            sheet.SetTextureWithSize(names, info.textureID, info.width, info.height, info.texelWidth, info.texelHeight);
        const float st[4] = {scale[0], scale[1], offset[0], offset[1]};
        sheet.SetVector(FastPropertyName("_MainTex_ST"), st);
    }
    const float unit[4] = {1, 1, 0, 0};
    for (const char* name : {"_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST"})
        sheet.SetVector(FastPropertyName(name), unit);

    Shader* shader = material.GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int subShader = runtime != nullptr ? runtime->activeSubShader : 0;
    for (int p = first; p < end; ++p)
    {
        const int channels = material.SetPass(p, state, subShader);
        if (channels == -1)
            continue;
        device.SetShaderProperties(sheet);
        device.ImmediateBegin(kImmediateQuadTopology, static_cast<uint32_t>(channels));
        const float u[4] = {0, 0, 1, 1}, v[4] = {0, 1, 1, 0};
        const float x[4] = {0, 0, 1, 1}, y[4] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoordAll(u[i], v[i], 0.0f);
            device.ImmediateVertex(x[i], y[i], 0.1f);
        }
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}
} // namespace

void AddImageEffect(CameraRenderLoopHolder& holder, const ImageEffectEntry& entry)
{
    RemoveImageEffect(holder, entry.behaviour, entry.renderFunction);
    std::vector<ImageEffectEntry>& list = entry.kind == 0 ? holder.opaqueEffects : holder.effects;
    size_t at = 0;
    for (size_t i = list.size(); i > 0; --i)
    {
        const ImageEffectEntry& e = list[i - 1];
        if (e.kind < entry.kind || (e.kind == entry.kind && e.componentOrder <= entry.componentOrder))
        {
            at = i;
            break;
        }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

void RemoveImageEffect(CameraRenderLoopHolder& holder, void* behaviour, void (*renderFunction)(void*, int32_t, int32_t))
{
    for (std::vector<ImageEffectEntry>* list : {&holder.opaqueEffects, &holder.effects})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const ImageEffectEntry& e) { return SameEffect(e, behaviour, renderFunction); }),
                    list->end());
}

bool HasImageEffects(const CameraRenderLoopHolder& holder)
{
    return !holder.opaqueEffects.empty() || !holder.effects.empty();
}

void AddCameraImageEffect(Camera& camera, const ImageEffectEntry& entry)
{
    if (camera.GetRenderLoopHolder() == nullptr)
        camera.SetRenderLoopHolder(NewCameraRenderLoopHolder());
    AddImageEffect(*camera.GetRenderLoopHolder(), entry);
}

void RemoveCameraImageEffect(Camera& camera, void* behaviour, void (*renderFunction)(void*, int32_t, int32_t))
{
    if (CameraRenderLoopHolder* holder = camera.GetRenderLoopHolder())
        RemoveImageEffect(*holder, behaviour, renderFunction);
}

int32_t RenderOpaqueImageEffects(CameraRenderLoopHolder& holder, Camera& camera, PassStateContext& state)
{
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack == nullptr)
        return camera.GetCurrentTargetTexture();
    const int32_t target = stack->GetCurrentTarget(true);
    RenderEffectList(state, target, target, holder.opaqueEffects);
    return stack->GetIntermediateTarget();
}

int32_t RenderImageEffects(CameraRenderLoopHolder& holder, Camera& camera, PassStateContext& state)
{
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack == nullptr)
        return camera.GetCurrentTargetTexture();
    RenderEffectList(state, stack->GetCurrentTarget(true), stack->GetCurrentTarget(false), holder.effects);
    return stack->IsLastCamera() ? stack->GetFinalTarget() : stack->GetIntermediateTarget();
}

Material* GetBlitMaterial(int index)
{
    if (index < 0 || index >= kBlitMaterialCount)
        return nullptr;
    if (Material* cached = PPtr<Material>(g_BlitMaterials[index]).Dereference())
        return cached;
    Shader* shader = ScriptMapper::FindShader(kBlitShaderNames[index]);
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kHiddenNotSavedFlags);
    g_BlitMaterials[index] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void CleanupBlitMaterials()
{
    std::fill(std::begin(g_BlitMaterials), std::end(g_BlitMaterials), 0);
}

void BlitToTarget(PassStateContext& state, int32_t source, int32_t destination, int depthSlice, const float scale[2], const float offset[2],
                  uint32_t flags)
{
    if (source == destination)
        return;
    if (source == 0)
        return; // grabbing the bound target's pixels needs the render textures' grab, done by them
    bool found = false;
    const RenderTextureTargetInfo info = InfoOf(source, found);
    const bool depth = found && (info.colorFormat == 1 || info.colorFormat == 3);
    if (Material* material = GetBlitMaterial(depth ? 2 : 0))
        BlitWithMaterial(state, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitWithMaterial(PassStateContext& state, int32_t source, int32_t destination, int depthSlice, Material& material, int pass, uint32_t flags,
                      int face, const float scale[2], const float offset[2])
{
    (void)depthSlice;
    (void)face;
    material.EnsureBuilt();
    if ((flags & kBlitSetMainTexture) == 0 && material.HasProperty(FastPropertyName("_MainTex").index))
        flags |= kBlitSetMainTexture;
    BlitMaterialPasses(state, source, destination, material, pass, flags, scale, offset);
}
