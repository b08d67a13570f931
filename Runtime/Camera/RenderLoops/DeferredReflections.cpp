// vivov: own unit
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
int ApplyReflectionPass(Material& material, int pass, PassStateContext& state)
{
    Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? material.SetPass(pass, state, runtime->activeSubShader) : -1;
}

void SetVector(BuiltinShaderParamValues& values, int index, const float v[4])
{
    values.SetVector(index, BuiltinVectorValue{v[0], v[1], v[2], v[3]});
}

void SetProbeCube(BuiltinShaderParamValues& values, int32_t textureID)
{
    values.textures[kShaderTexSpecCube0].words[0] = textureID;
    values.textures[kShaderTexSpecCube0].words[1] = kTexDimCube;
    values.changed = 1;
}

// Pixels covered by deferred objects only (the G-buffer's bit 7); after the volume's stencil
// marking, only those inside it (bit 4), clearing the mark again.
void SetProbeStencil(GfxDevice& device, bool afterMarking)
{
    GfxStencilState s;
    s.stencilEnable = 1;
    s.readMask = afterMarking ? 0x90 : 0x80;
    s.writeMask = afterMarking ? 0x10 : 0xFF;
    s.stencilFuncFront = s.stencilFuncBack = 3;
    if (afterMarking)
        s.stencilPassOpFront = s.stencilPassOpBack = s.stencilFailOpFront = s.stencilFailOpBack = s.stencilZFailOpFront = s.stencilZFailOpBack = 1;
    device.SetStencilState(device.CreateStencilState(s), afterMarking ? 144 : 128);
}

void SetDepthAndCull(GfxDevice& device, int depthFunc, int cullMode)
{
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = static_cast<uint8_t>(depthFunc);
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = static_cast<uint8_t>(cullMode);
    device.SetRasterState(device.CreateRasterState(raster));
}

// The volume's faces flip stencil bit 4 where they fail the depth test: odd counts lie inside.
void MarkVolume(GfxDevice& device, PassStateContext& state, Mesh& cube, const Matrix4x4f& volume)
{
    if (GetStencilWriteMaterial() == nullptr)
        return;
    const int channels = LightStencilStates(device, state, 0, 128);
    DrawMeshAllSubMeshes(device, cube, volume, static_cast<uint32_t>(channels));
    RestoreColorWrites(device);
}

float SquaredExtents(const ReflectionProbe* probe)
{
    if (probe == nullptr)
        return 0.0f;
    const Vector3f e = probe->BoxExtents();
    return e.x * e.x + e.y * e.y + e.z * e.z;
}
} // namespace

bool CompareReflectionProbesForDeferred(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int16_t ia = a != nullptr ? a->m_Importance : 1;
    const int16_t ib = b != nullptr ? b->m_Importance : 1;
    if (ia != ib)
        return ia < ib;
    return SquaredExtents(a) > SquaredExtents(b);
}

DeferredProbeBox ComputeDeferredProbeBox(const float centre[3], const float extents[3], float blendDistance, const float probePosition[3],
                                         bool boxProjection, const float cameraPosition[3], const float viewDirection[3], float nearPlane,
                                         float farPlane)
{
    DeferredProbeBox box;
    float reach[3];
    float z = 0.0f, s2 = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        box.boxMin[i] = centre[i] - extents[i];
        box.boxMax[i] = centre[i] + extents[i];
        box.probePosition[i] = probePosition[i];
        box.blend[i] = 0.0f;
        reach[i] = extents[i] + blendDistance;
        box.volumeScale[i] = 2.0f * reach[i];
        z += (centre[i] - cameraPosition[i]) * viewDirection[i];
        s2 += reach[i] * reach[i];
    }
    box.boxMin[3] = box.boxMax[3] = 1.0f;
    box.probePosition[3] = boxProjection ? 1.0f : 0.0f;
    box.blend[3] = std::max(blendDistance, 0.001f);
    const float s = std::sqrt(s2);
    box.farCrossing = 0.999f * farPlane <= z + s;
    box.nearCrossing = 1.001f * nearPlane >= z - s;
    return box;
}

int32_t DeferredReflectionsPass(CameraRenderContext& context, Material& material, RenderSurfaceBase* depth, bool hdr)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (context.camera == nullptr || state == nullptr)
        return 0;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    // 1.
    const int32_t target = GetCameraBuiltinTexture(camera, 14, 0, ChooseIntermediateFormat(hdr, 0, 0), 0);
    if (target == 0)
        return 0;
    NameRenderTarget(target, "Deferred Reflections");
    BindRenderTextures(device, &target, 1, depth, 0);
    const float black[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearColor, black, 1.0f, 0);
    device.SetUserBackfaceMode(false);
    // 2. The ambient probe's SH for the probe passes (and the lighting after them).
    SHShaderConstants ambient;
    ambient.SetDefault();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        GetShaderConstants(settings->GetAmbientProbeInUse(), ambient);
    SetSHDirect(device, *state, ambient, true);
    // 3.
    ExecuteCameraEventPoint(camera, kCameraEventBeforeReflections);
    // 4.
    const float nearPlane = camera.GetNear(), farPlane = camera.GetFar();
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    Vector3f forward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(forward);
    forward = length > 1e-5f ? forward * (-1.0f / length) : Vector3f(0, 0, 0);
    const float cameraPosition[3] = {position.x, position.y, position.z};
    const float viewDirection[3] = {forward.x, forward.y, forward.z};
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    const int material0 = FastPropertyName("_SrcBlend").index, material1 = FastPropertyName("_DstBlend").index;
    const bool inverted = device.GetInvertProjectionMatrix();
    const float fullRect[4] = {0, 0, 1, 1};

    // 6-7. The default reflection over every deferred pixel.
    ReflectionProbes* manager = GetReflectionProbes();
    const int32_t defaultTexture = manager != nullptr ? manager->GetDefaultReflection() : 0;
    if (defaultTexture != 0)
    {
        SetProbeCube(values, ResolveProbeTextureOrDefault(defaultTexture));
        const Vector4f decode = manager->DefaultDecodeValues();
        const float inf = std::numeric_limits<float>::infinity();
        const float hdrValues[4] = {decode.x, decode.y, decode.z, decode.w};
        const float boxMin[4] = {-inf, -inf, -inf, 1}, boxMax[4] = {inf, inf, inf, 1}, origin[4] = {0, 0, 0, 0};
        SetVector(values, kShaderVecSpecCube0HDR, hdrValues);
        SetVector(values, kShaderVecSpecCube0HDR + 1, boxMax);
        SetVector(values, kShaderVecSpecCube0HDR + 2, boxMin);
        SetVector(values, kShaderVecSpecCube0HDR + 3, origin);
        BuiltinVectorValue second = values.vectors[kShaderVecSpecCube0HDR + 7];
        second.x = second.z = 0.0f;
        second.w = 1.0f;
        values.SetVector(kShaderVecSpecCube0HDR + 7, second);
        state->properties.SetFloat(FastPropertyName("_LightAsQuad"), 1.0f);
        material.SetFloat(material0, 1.0f);
        material.SetFloat(material1, 0.0f);
        DeviceMVPMatricesState saved(device);
        LoadOrthoMatrix(device, 0.0f, farPlane);
        const int channels = ApplyReflectionPass(material, 0, *state);
        SetDepthAndCull(device, 8, 0);
        SetProbeStencil(device, false);
        DrawScreenQuads(device, camera, fullRect, nearPlane * 1.001f, static_cast<uint32_t>(channels));
    }

    // 8-10. The active cube probes, larger and less important boxes first.
    std::vector<ReflectionProbe*> probes;
    if (manager != nullptr)
        for (ReflectionProbe* p : manager->GetProbes())
            if (p != nullptr && p->m_Type == ReflectionProbe::kTypeCube)
                probes.push_back(p);
    std::sort(probes.begin(), probes.end(), &CompareReflectionProbesForDeferred);
    material.SetFloat(material0, 5.0f);
    material.SetFloat(material1, 10.0f);
    Mesh* cube = GetBuiltinCubeMesh();
    for (ReflectionProbe* probe : probes)
    {
        const Vector3f c = probe->BoxCenter(), e = probe->BoxExtents(), p = probe->GetPosition();
        const float centre[3] = {c.x, c.y, c.z}, extents[3] = {e.x, e.y, e.z}, at[3] = {p.x, p.y, p.z};
        const DeferredProbeBox box = ComputeDeferredProbeBox(centre, extents, probe->m_BlendDistance, at, probe->m_BoxProjection, cameraPosition,
                                                             viewDirection, nearPlane, farPlane);
        const int32_t texture = probe->CurrentTexture();
        SetProbeCube(values, texture != 0 ? ResolveProbeTextureOrDefault(texture) : 0);
        const Vector4f decode = probe->TextureDecodeValues();
        const float hdrValues[4] = {decode.x, decode.y, decode.z, decode.w};
        SetVector(values, kShaderVecSpecCube0HDR, hdrValues);
        SetVector(values, kShaderVecSpecCube0HDR + 1, box.boxMax);
        SetVector(values, kShaderVecSpecCube0HDR + 2, box.boxMin);
        SetVector(values, kShaderVecSpecCube0HDR + 3, box.probePosition);
        SetVector(values, kShaderVecSpecCube0HDR + 7, box.blend);
        Matrix4x4f volume, scale;
        volume.SetTranslate(c);
        scale.SetScale(Vector3f(box.volumeScale[0], box.volumeScale[1], box.volumeScale[2]));
        volume = volume * scale;

        DeviceMVPMatricesState saved(device);
        const bool quad = (box.nearCrossing && box.farCrossing) || cube == nullptr;
        if (quad)
            LoadOrthoMatrix(device, 0.0f, farPlane);
        state->properties.SetFloat(FastPropertyName("_LightAsQuad"), quad ? 1.0f : 0.0f);
        const bool marked = !box.nearCrossing && !box.farCrossing && cube != nullptr && GetStencilWriteMaterial() != nullptr;
        if (marked)
            MarkVolume(device, *state, *cube, volume);
        const int channels = ApplyReflectionPass(material, 0, *state);
        if (quad)
        {
            if (inverted)
                device.SetForceCullMode(0);
            SetDepthAndCull(device, 8, 0);
            SetProbeStencil(device, false);
            DrawScreenQuads(device, camera, fullRect, nearPlane * 1.001f, static_cast<uint32_t>(channels));
            if (inverted)
                device.SetForceCullMode(-1);
            continue;
        }
        // Through the near plane the far side is drawn where it lies behind the scene; otherwise
        // the marked pixels take the box once.
        if (box.nearCrossing)
            SetDepthAndCull(device, 5, 1);
        else
            SetDepthAndCull(device, 4, 0);
        SetProbeStencil(device, marked);
        DrawMeshAllSubMeshes(device, *cube, volume, static_cast<uint32_t>(channels));
    }
    // 11.
    GfxStencilState off;
    device.SetStencilState(device.CreateStencilState(off), 0);
    ExecuteCameraEventPoint(camera, kCameraEventAfterReflections);
    return target;
}

void AddReflectionsToLightBuffer(CameraRenderContext& context, Material& material, int32_t reflections, int32_t lightBuffer, bool hdr)
{
    PassStateContext* state = GetPassStateContextPtr();
    Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (context.camera == nullptr || state == nullptr || runtime == nullptr || runtime->subShaders.empty() ||
        runtime->GetActiveSubShader().passes.size() < 2 || reflections == 0 || lightBuffer == 0)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    material.SetFloat(FastPropertyName("_SrcBlend").index, hdr ? 1.0f : 2.0f);
    material.SetFloat(FastPropertyName("_DstBlend").index, hdr ? 1.0f : 0.0f);
    SetGlobalRenderTexture("_CameraReflectionsTexture", reflections);
    state->properties.SetFloat(FastPropertyName("_LightAsQuad"), 1.0f);
    BindRenderTextures(device, &lightBuffer, 1, nullptr, 0);
    DeviceMVPMatricesState saved(device);
    LoadOrthoMatrix(device, 0.0f, camera.GetFar());
    const int channels = ApplyReflectionPass(material, 1, *state);
    SetDepthAndCull(device, 8, 0);
    GfxStencilState off;
    device.SetStencilState(device.CreateStencilState(off), 0);
    const float fullRect[4] = {0, 0, 1, 1};
    DrawScreenQuads(device, camera, fullRect, camera.GetNear() * 1.001f, static_cast<uint32_t>(channels));
}
