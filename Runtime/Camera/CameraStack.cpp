#include "Runtime/Camera/CameraStack.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
Camera* ResolveStackCamera(int32_t id)
{
    return PPtr<Camera>(id).Dereference();
}

bool CurrentTierAllowsHDR()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useHDR;
}

CameraStackTargetFormat TargetFormatOf(int32_t texture)
{
    CameraStackTargetFormat format;
    RenderTextureTargetInfo info;
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (texture != 0 && hooks.renderTextureInfo != nullptr && hooks.renderTextureInfo(texture, info))
    {
        format.exists = true;
        format.colorFormat = info.colorFormat;
        format.floatingPoint = info.floatingPoint;
        format.samples = info.samples;
    }
    else if (texture != 0)
    {
        format.exists = true;
    }
    return format;
}

void AddCameraToStack(CameraStack& stack, const Camera& camera)
{
    stack.forceIntoRenderTexture = stack.forceIntoRenderTexture || CameraHasImageEffects(camera) || camera.GetForceIntoRT();
    stack.hdr = stack.hdr || camera.GetAllowHDR();
    const int path = camera.EffectiveRenderingPath();
    stack.deferred = stack.deferred || path == 2 || path == 3;
    stack.msaa = stack.msaa || camera.GetAllowMSAA();
    stack.dynamicResolution = stack.dynamicResolution || (camera.GetAllowDynamicResolution() && GetGraphicsCaps().hasDynamicResolution != 0);
}
} // namespace

bool CameraTargetDescription::operator==(const CameraTargetDescription& o) const
{
    if (reserved != o.reserved || stereo != o.stereo || targetTexture != o.targetTexture || depthBuffer != o.depthBuffer)
        return false;
    for (int i = 0; i < 4; ++i)
        if (viewport[i] != o.viewport[i])
            return false;
    for (int i = 0; i < 8; ++i)
        if (colorBuffers[i] != o.colorBuffers[i])
            return false;
    return true;
}

CameraStackTargetType ComputeCameraStackTargetType(const CameraTargetDescription& description, const CameraStackTargetFormat& target,
                                                   bool forceIntoRenderTexture, bool hdr, bool deferred, bool dynamicResolution)
{
    if (description.targetTexture == 0)
    {
        if (!deferred && description.colorBufferCount > 0)
            return kCameraStackCameraTarget;
        if (!forceIntoRenderTexture && !hdr && !deferred && !dynamicResolution)
            return kCameraStackBackBuffer;
        return kCameraStackIntermediate;
    }
    const bool depthFormat = target.colorFormat == 1 || target.colorFormat == 3;
    if (!target.floatingPoint && target.colorFormat != 9 && !depthFormat && hdr)
        return kCameraStackIntermediate;
    if (deferred && target.samples > 1)
        return kCameraStackIntermediate;
    return kCameraStackCameraTarget;
}

CameraTargetDescription GetCameraTargetDescription(const Camera& camera)
{
    CameraTargetDescription d;
    const Rectf& r = camera.GetNormalizedViewportRect();
    d.viewport[0] = r.x;
    d.viewport[1] = r.y;
    d.viewport[2] = r.width;
    d.viewport[3] = r.height;
    d.targetTexture = camera.GetTargetTexture().GetInstanceID();
    return d;
}

int GetQualityMSAASamples()
{
    if (GetGraphicsCaps().hasMultiSample == 0)
        return 1;
    return std::clamp(GetCurrentQualitySetting().antiAliasing, 1, 8);
}

void FindCameraStacks(const std::vector<int32_t>& cameraIDs, std::vector<CameraStack>& out)
{
    std::vector<Camera*> cameras;
    for (int32_t id : cameraIDs)
        if (Camera* c = ResolveStackCamera(id))
            if (c->GetEnabled())
                cameras.push_back(c);
    std::vector<CameraTargetDescription> descriptions;
    std::vector<size_t> stackOf;
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        descriptions.push_back(GetCameraTargetDescription(*cameras[i]));
        stackOf.push_back(i == 0 ? 0 : stackOf[i - 1] + (descriptions[i] != descriptions[i - 1] ? 1 : 0));
    }
    out.clear();
    out.resize(cameras.empty() ? 0 : stackOf.back() + 1);
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        CameraStack& stack = out[stackOf[i]];
        stack.cameras.push_back(cameras[i]->GetInstanceID());
        AddCameraToStack(stack, *cameras[i]);
        stack.description = descriptions[i];
    }
    const bool tierHDR = CurrentTierAllowsHDR();
    for (CameraStack& stack : out)
    {
        if (stack.deferred || GetQualityMSAASamples() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

// ---- the state of one stack render ----

CameraStackState::~CameraStackState()
{
    ReleaseTemporaryTextures();
}

void CameraStackState::Clear()
{
    std::fill(std::begin(m_BuiltinTextures), std::end(m_BuiltinTextures), 0);
    m_Intermediate = 0;
    m_IntermediateHolder = nullptr;
    m_TargetType = kCameraStackBackBuffer;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = nullptr;
    m_Description = CameraTargetDescription();
    m_ForceIntoRenderTexture = m_HDR = m_Deferred = m_MSAA = m_DynamicResolution = m_SingleCamera = m_HasCommandBuffers = false;
}

void CameraStackState::BeginStack(const CameraStack& stack, bool singleCamera)
{
    m_ForceIntoRenderTexture = stack.forceIntoRenderTexture;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa && GetQualityMSAASamples() > 1;
    m_DynamicResolution = stack.dynamicResolution;
    m_HasCommandBuffers = stack.hasCommandBuffers;
    m_SingleCamera = singleCamera;
    m_Description = stack.description;
    m_FirstCamera = stack.cameras.empty() ? nullptr : ResolveStackCamera(stack.cameras.front());
    m_LastCamera = stack.cameras.empty() ? nullptr : ResolveStackCamera(stack.cameras.back());
    m_TargetType = ComputeCameraStackTargetType(m_Description, TargetFormatOf(m_Description.targetTexture), m_ForceIntoRenderTexture, m_HDR,
                                                m_Deferred, m_DynamicResolution);
}

void CameraStackState::BeginSingleCamera(Camera& camera)
{
    CameraStack stack;
    stack.cameras.push_back(camera.GetInstanceID());
    AddCameraToStack(stack, camera);
    stack.description = GetCameraTargetDescription(camera);
    if (stack.deferred || GetQualityMSAASamples() <= 1)
        stack.msaa = false;
    stack.hdr = stack.hdr && CurrentTierAllowsHDR();
    BeginStack(stack, true);
    m_CurrentCamera = m_FirstCamera = m_LastCamera = &camera;
    camera.SetCurrentTargetTexture(GetIntermediateTarget());
}

bool CameraStackState::FirstCameraLoadsTarget() const
{
    if (m_TargetType == kCameraStackCameraTarget || m_TargetType == kCameraStackBackBuffer || m_CurrentCamera != m_FirstCamera ||
        m_CurrentCamera == nullptr)
        return false;
    const uint32_t flags = m_CurrentCamera->GetClearFlags();
    return flags == kClearDepth || flags == kClearNothing;
}

int32_t CameraStackState::GetCurrentTarget(bool reading) const
{
    switch (m_TargetType)
    {
    case kCameraStackBackBuffer: return 0;
    case kCameraStackCameraTarget: return m_Description.targetTexture;
    default:
        if (!reading && IsLastCamera() && m_CurrentCamera != nullptr)
            return m_CurrentCamera->GetTargetTexture().GetInstanceID();
        return m_Intermediate;
    }
}

int32_t CameraStackState::GetRenderTarget()
{
    // Drawing the last camera straight into the final target would leave the intermediate unwritten
    // while the image-effect step reads it and copies it over the final target.
    if (m_TargetType == kCameraStackIntermediate)
        return GetIntermediateTarget();
    return GetCurrentTarget(false);
}

bool CameraStackState::IsDynamicallyScaled() const
{
    if (m_Description.targetTexture != 0)
    {
        RenderTextureTargetInfo info;
        CameraServiceHooks& hooks = GetCameraServiceHooks();
        return hooks.renderTextureInfo != nullptr && hooks.renderTextureInfo(m_Description.targetTexture, info) && info.dynamicallyScalable;
    }
    return m_DynamicResolution;
}

int32_t CameraStackState::GetIntermediateTarget()
{
    if (m_TargetType == kCameraStackCameraTarget)
        return m_Description.targetTexture;
    if (m_TargetType == kCameraStackBackBuffer)
        return 0;
    if (m_IntermediateHolder == nullptr)
    {
        CameraServiceHooks& hooks = GetCameraServiceHooks();
        if (hooks.allocateIntermediate == nullptr || hooks.intermediateTexture == nullptr)
            return 0;
        TemporaryTextureRequest request;
        request.samples = m_MSAA ? GetQualityMSAASamples() : 1;
        request.colorFormat = ChooseIntermediateFormat(m_HDR, m_Deferred ? 1 : 0, 0);
        request.depthFormat = 2;
        request.flags = 0x86u | (IsDynamicallyScaled() ? 0x400u : 0u);
        m_IntermediateHolder = hooks.allocateIntermediate(request);
        m_Intermediate = m_IntermediateHolder != nullptr ? hooks.intermediateTexture(m_IntermediateHolder, 0) : 0;
    }
    return m_Intermediate;
}

int32_t CameraStackState::GetFinalTarget() const
{
    if (m_TargetType == kCameraStackBackBuffer || m_CurrentCamera == nullptr)
        return 0;
    return m_CurrentCamera->GetTargetTexture().GetInstanceID();
}

int32_t CameraStackState::GetBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags,
                                            int samples)
{
    if (type == 1)
        return GetActiveRenderTextureID();
    if (type < 0 || type >= kCameraStackBuiltinTextureCount)
        return 0;
    if (m_BuiltinTextures[type] != 0)
        return m_BuiltinTextures[type];
    if (IsDynamicallyScaled())
        flags |= 0x40u;
    TemporaryTextureRequest request;
    request.width = width;
    request.height = height;
    request.depthFormat = depthFormat;
    request.colorFormat = colorFormat;
    request.readWrite = readWrite;
    request.flags = flags;
    request.samples = samples;
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    const int32_t texture = hooks.getTemporaryTexture != nullptr ? hooks.getTemporaryTexture(request) : 0;
    if (texture == 0)
        WarningString(FormatString("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type,
                                   width, height, colorFormat, depthFormat)
                          .c_str());
    m_BuiltinTextures[type] = texture;
    return texture;
}

int32_t CameraStackState::PeekBuiltinTexture(int type) const
{
    if (type == 1)
        return GetActiveRenderTextureID();
    if (type < 0 || type >= kCameraStackBuiltinTextureCount)
        return 0;
    return m_BuiltinTextures[type];
}

void CameraStackState::ReleaseTemporaryTextures()
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    for (int32_t& texture : m_BuiltinTextures)
    {
        if (texture != 0 && hooks.releaseTemporaryTexture != nullptr)
            hooks.releaseTemporaryTexture(texture);
        texture = 0;
    }
    if (m_IntermediateHolder != nullptr && hooks.releaseIntermediate != nullptr)
        hooks.releaseIntermediate(m_IntermediateHolder);
    m_IntermediateHolder = nullptr;
    m_Intermediate = 0;
}

CameraStackScope::CameraStackScope(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    m_PreviousCamera = manager.GetCurrentCamera();
    m_PreviousState = manager.GetCurrentStackState();
    manager.SetCurrentCamera(&camera, &m_State);
    m_State.BeginSingleCamera(camera);
}

CameraStackScope::~CameraStackScope()
{
    m_State.ReleaseTemporaryTextures();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(m_PreviousCamera, m_PreviousState);
}

int32_t ChooseIntermediateFormat(bool wantHDR, int mode, uint32_t flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const TierGraphicsSettings* tier = settings != nullptr ? &settings->GetTierSettings(caps.activeTier) : nullptr;
    const bool gles2 = IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20;
    if (tier != nullptr && tier->useHDR && wantHDR && !(gles2 && mode == 1))
    {
        if (tier->hdrMode == 1 && caps.IsFormatSupported(static_cast<GraphicsFormat>(48), kUsageRender))
            return 2;
        if (tier->hdrMode == 2 && caps.IsFormatSupported(static_cast<GraphicsFormat>(74), kUsageRender))
            return 22;
        if (caps.IsFormatSupported(static_cast<GraphicsFormat>(48), kUsageRender))
            return 2;
    }
    if ((flags & 1u) == 0 && caps.IsFormatSupported(static_cast<GraphicsFormat>(75), kUsageRender))
        return 8;
    return 7;
}
