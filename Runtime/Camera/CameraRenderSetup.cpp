#include "Runtime/Camera/CameraRenderSetup.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
BuiltinVectorValue ToBuiltin(const Vector4f& v)
{
    return BuiltinVectorValue{v.x, v.y, v.z, v.w};
}

bool IsOrthographicProjection(const Matrix4x4f& m)
{
    return m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
}

float SRGBChannelToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}
} // namespace

Vector4f CalculateZBufferParams(float nearPlane, float farPlane, bool reversedDepth)
{
    const float r = farPlane / nearPlane;
    if (reversedDepth)
        return Vector4f(r - 1.0f, 1.0f, (r - 1.0f) / farPlane, 1.0f / farPlane);
    return Vector4f(1.0f - r, r, (1.0f - r) / farPlane, 1.0f / nearPlane);
}

Vector4f CalculateOrthoParams(const Matrix4x4f& projection, float orthographicSize, float aspect)
{
    return Vector4f(orthographicSize * aspect, orthographicSize, 0.0f, IsOrthographicProjection(projection) ? 1.0f : 0.0f);
}

uint32_t CalculateCameraClearBits(uint32_t clearType, bool hasSky, bool fullClears, bool colorOnly)
{
    uint32_t bits;
    switch (clearType)
    {
    case kClearSkybox: bits = hasSky && !fullClears ? 6u : 7u; break;
    case kClearSolidColor: bits = 7u; break;
    case kClearDepth: bits = 6u; break;
    case kClearNothing: return 0u;
    default: bits = 7u; break;
    }
    if (colorOnly)
        bits &= ~6u;
    return bits;
}

bool CameraClearColorIsLinearized(uint32_t renderer, bool linearColorSpace, bool deviceSRGBWrite)
{
    if (renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLES3x)
        return linearColorSpace;
    return deviceSRGBWrite;
}

ColorRGBAf CalculateCameraClearColor(const ColorRGBAf& background, bool linearize)
{
    if (!linearize)
        return background;
    return ColorRGBAf(SRGBChannelToLinear(background.r), SRGBChannelToLinear(background.g), SRGBChannelToLinear(background.b), background.a);
}

void ComputeCameraRenderState(const Camera& camera, CameraRenderState& out)
{
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.projection = camera.GetProjectionMatrix();
    Matrix4x4f cameraToWorld;
    InvertMatrix3DAffine(out.worldToCamera, cameraToWorld);
    out.position = cameraToWorld.GetPosition();
    out.stereoSeparation = camera.GetStereoSeparation();
}

void SetCameraClipPlaneConstants(GfxDevice& device)
{
    Plane planes[6];
    ExtractFrustumPlanes(device.GetBuiltinParamValues().matrices[kShaderMatViewProj], planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    for (int i = 0; i < 6; ++i)
        values.SetVector(kShaderVecCameraWorldClipPlanes0 + i,
                         BuiltinVectorValue{planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance});
}

void PrepareCameraRenderState(Camera& camera, PassStateContext& state, const CameraRenderState& renderState, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    // HDR follows the current target; the back buffer is never HDR.
    const bool hdr = camera.GetCurrentTargetTexture() != 0 && IsCameraTargetHDR(camera.GetCurrentTargetTexture());
    camera.SetTargetIsHDR(hdr);
    if (hdr)
        state.keywords.Enable(kKeywordHDROn);
    else
        state.keywords.Disable(kKeywordHDROn);
    if (GetActiveColorSpace() == kLinearColorSpace)
        device.SetSRGBWrite(true);
    if ((flags & kCameraRenderActivateTarget) != 0)
        ActivateCameraTargetAndViewport(camera);
    device.SetProjectionMatrix(renderState.projection);
    device.SetViewMatrix(renderState.worldToCamera);

    if (TimeManager* time = GetTimeManagerPtr())
        SetBuiltinTimeParameters(time->GetCurTime(), time->GetDeltaTime(), time->GetSmoothDeltaTime());
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.SetVector(kShaderVecWorldSpaceCameraPos, BuiltinVectorValue{renderState.position.x, renderState.position.y, renderState.position.z, 0.0f});
    Matrix4x4f worldToCamera;
    worldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    worldToCamera *= renderState.worldToCamera;
    Matrix4x4f cameraToWorld;
    InvertMatrix3DAffine(worldToCamera, cameraToWorld);
    values.SetMatrix(kShaderMatWorldToCamera, worldToCamera);
    values.SetMatrix(kShaderMatCameraToWorld, cameraToWorld);
    if (ShaderPropertySheet* global = GetGlobalShaderProperties())
    {
        Matrix4x4f reflection = worldToCamera;
        reflection.Get(0, 3) = reflection.Get(1, 3) = reflection.Get(2, 3) = 0.0f;
        reflection.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        global->SetMatrix(FastPropertyName("_Reflection"), reflection.GetPtr());
    }
    float nearPlane = 0.0f, farPlane = 0.0f;
    camera.GetProjectionNearFar(nearPlane, farPlane);
    values.SetVector(kShaderVecProjectionParams,
                     BuiltinVectorValue{device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, farPlane != 0.0f ? 1.0f / farPlane : 1.0f});
    const Rectf viewport = camera.GetPixelRect();
    values.SetVector(kShaderVecScreenParams,
                     BuiltinVectorValue{viewport.width, viewport.height, 1.0f + 1.0f / viewport.width, 1.0f + 1.0f / viewport.height});
    values.SetVector(kShaderVecZBufferParams, ToBuiltin(CalculateZBufferParams(nearPlane, farPlane, GetGraphicsCaps().usesReversedZBuffer != 0)));
    values.SetVector(kShaderVecOrthoParams, ToBuiltin(CalculateOrthoParams(renderState.projection, camera.GetOrthographicSize(), camera.GetAspect())));
    values.SetMatrix(kShaderMatCameraProjection, renderState.projection);
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(renderState.projection, inverseProjection);
    values.SetMatrix(kShaderMatCameraInvProjection, inverseProjection);
    // The mono eye's slots.
    device.SetStereoMatrix(2, 17, inverseProjection);
    device.SetStereoMatrix(2, 4, worldToCamera);
    device.SetStereoMatrix(2, 5, cameraToWorld);
    if (state.keywords.IsEnabled(kKeywordStereoCubemapRenderOn))
    {
        const float half = renderState.stereoSeparation * 0.5f;
        const float eye = values.vectors[kShaderVecStereoEyeIndex].x;
        values.SetVector(kShaderVecHalfStereoSeparation, BuiltinVectorValue{eye == 0.0f ? -half : half, 0.0f, 0.0f, 0.0f});
    }
    SetCameraClipPlaneConstants(device);
}

void PrepareCameraRenderState(Camera& camera, PassStateContext& state, uint32_t flags)
{
    CameraRenderState renderState;
    ComputeCameraRenderState(camera, renderState);
    PrepareCameraRenderState(camera, state, renderState, flags);
}

void ActivateCameraTargetAndViewport(Camera& camera)
{
    GfxDevice& device = GetGfxDevice();
    const int32_t target = camera.GetCurrentTargetTexture();
    bool toBackBuffer = true;
    if (target != 0)
    {
        CameraServiceHooks& hooks = GetCameraServiceHooks();
        if (hooks.activateRenderTexture != nullptr && hooks.activateRenderTexture(target))
            toBackBuffer = false;
        else
            camera.SetCurrentTargetTexture(0); // a texture without surfaces is dropped
    }
    // Explicit target buffers other than the back buffer's (a screen's surfaces) are bound as given.
    RenderSurfaceBase* explicitColor = camera.HasExplicitTargetBuffers() ? camera.GetTargetColorBuffer(0) : nullptr;
    if (toBackBuffer && explicitColor != nullptr && explicitColor != device.GetBackBufferColorSurface())
    {
        RenderTargetSetup setup;
        setup.colorCount = static_cast<uint32_t>(camera.GetTargetColorBufferCount());
        for (uint32_t i = 0; i < setup.colorCount; ++i)
            setup.colors[i] = camera.GetTargetColorBuffer(static_cast<int>(i));
        setup.depth = camera.GetTargetDepthBuffer() != nullptr ? camera.GetTargetDepthBuffer() : device.GetBackBufferDepthSurface();
        setup.cubeFace = -1;
        device.SetRenderTargets(setup);
    }
    else if (toBackBuffer)
        device.SetBackBufferActive();
    const RectInt r = RoundRectToInt(toBackBuffer ? camera.GetPixelRect() : camera.GetRenderRectangle());
    device.SetViewport(GfxRectInt{r.x, r.y, r.width, r.height});
}

Material* GetCameraSkyMaterial(const Camera& camera)
{
    if (Skybox* skybox = camera.IsAttached() ? camera.QueryComponent<Skybox>() : nullptr)
        if (skybox->GetEnabled())
            if (Material* custom = skybox->GetMaterial())
                return custom;
    RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr || settings->GetSkyboxMaterial() == 0)
        return nullptr;
    return PPtr<Material>(settings->GetSkyboxMaterial()).Dereference();
}

namespace
{
// Without a sky material, clear flag 1 clears with the background colour.
bool CameraHasDrawableSky(const Camera& camera)
{
    return GetCameraSkyMaterial(camera) != nullptr;
}
} // namespace

void ClearCamera(Camera& camera, bool colorOnly)
{
    GfxDevice& device = GetGfxDevice();
    const bool sky = camera.GetClearFlags() == kClearSkybox && CameraHasDrawableSky(camera);
    ColorRGBAf color(0, 0, 0, 0);
    if (!sky)
    {
        const bool linear = CameraClearColorIsLinearized(device.GetRenderer(), GetActiveColorSpace() == kLinearColorSpace, device.GetSRGBWrite());
        color = CalculateCameraClearColor(camera.GetBackgroundColor(), linear);
    }
    const uint32_t bits = CalculateCameraClearBits(camera.GetClearFlags(), sky, GetGraphicsCaps().needsFullClears != 0, colorOnly);
    if (bits == 0)
        return;
    const RectInt r = RoundRectToInt(camera.GetRenderRectangle());
    device.SetScissorRect(GfxRectInt{r.x, r.y, r.width, r.height});
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    const double started = GfxStatsNow();
    device.Clear(bits, rgba, 1.0f, 0);
    device.GetFrameStatsForWriting().AddClearTime(GfxStatsNow() - started);
    device.DisableScissor();
}

void RenderCameraSky(Camera& camera)
{
    if (camera.GetClearFlags() != kClearSkybox || !CameraHasDrawableSky(camera))
        return;
    ExecuteCameraEventPoint(camera, kCameraEventBeforeSkybox);
    RenderSkybox(GetCameraSkyMaterial(camera), camera);
    ExecuteCameraEventPoint(camera, kCameraEventAfterSkybox);
}
