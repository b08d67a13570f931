// vivov: own unit
#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
constexpr int kMotionVectorsFormat = 46; // two 16-bit float channels
constexpr int kRenderUsage = 3;
Material* g_MotionMaterial = nullptr;

class MotionVectorRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    MotionVectorRenderLoop() : Arg(kMemTempJobAlloc) {}
    CameraRenderContext* m_Context = nullptr; // not counted; each scratch counts its own
    std::vector<ObjectDrawRecord> m_Objects;
    std::vector<MotionVectorDraw> m_Draws;
};

class MotionVectorRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    MotionVectorRenderLoopScratch(const PassStateContext& state, CameraRenderContext* context) : ArgScratch(kMemTempJobAlloc, state), m_Context(context)
    {
        m_Context->AddRef();
    }
    void ReleaseAfterRun() override
    {
        ReleaseCameraRenderContextReference(m_Context);
        m_Context = nullptr;
    }
    CameraRenderContext* m_Context;
};

uint32_t TopByte(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >> 24;
}

// The first "MOTIONVECTORS" pass of the shader's active sub-shader (-1 none).
int MotionPassOf(const Shader* shader, Pass*& pass)
{
    pass = nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return -1;
    const SubShader& sub = runtime->GetActiveSubShader();
    for (size_t i = 0; i < sub.passes.size(); ++i)
        if (sub.passes[i]->lightMode == kLightModeMotionVectors)
        {
            pass = sub.passes[i];
            return static_cast<int>(i);
        }
    return -1;
}

Material* MotionMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    BuiltinShaderSettings& record = settings->SettingsForBuiltinKind(kBuiltinShaderMotionVectors);
    if (record.m_Mode == 0)
        return nullptr;
    PrepareBuiltinShaderMaterial(record, g_MotionMaterial, 3);
    return g_MotionMaterial;
}

void MotionVectorScratchJob(GfxDeviceAsyncCommand::ArgScratch& base, const GfxDeviceAsyncCommand::Arg& loopBase)
{
    MotionVectorRenderLoopScratch& scratch = static_cast<MotionVectorRenderLoopScratch&>(base);
    const MotionVectorRenderLoop& loop = static_cast<const MotionVectorRenderLoop&>(loopBase);
    GfxDevice& device = *scratch.device;
    PassStateContext& state = scratch.shaderState;
    const RenderNodeQueue& queue = loop.m_Context->Queue();
    DrawBatcher batcher(state, queue, device, false, false, true);
    const float bias = IsDynamicBatchingEnabled() ? -0.001f : 0.0f;
    for (int32_t i = scratch.begin; i < scratch.end; ++i)
    {
        const MotionVectorDraw& draw = loop.m_Draws[static_cast<size_t>(i)];
        const ObjectDrawRecord& object = loop.m_Objects[draw.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        SetLODFadeDirect(device, state, node.lodFade);
        SetMirrorSign(device, (node.transformType & 4) != 0);
        // Per-draw values: the batcher hands its sheet to the device with the pass.
        ShaderPropertySheet& sheet = batcher.GetPropertySheet();
        sheet.SetFloat(FastPropertyName("_HasLastPositionData"), NodeHasLastPositions(node) ? 1.0f : 0.0f);
        sheet.SetFloat(FastPropertyName("_ForceNoMotion"), NodeMotionMode(node) == 2 ? 1.0f : 0.0f);
        sheet.SetFloat(FastPropertyName("_MotionVectorDepthBias"), bias);
        if (draw.stereo)
        {
            sheet.SetArray(FastPropertyName("_StereoNonJitteredVP"), 2, draw.stereoNonJitteredVP[0].GetPtr(), 2);
            sheet.SetArray(FastPropertyName("_StereoPreviousVP"), 2, draw.stereoPreviousVP[0].GetPtr(), 2);
        }
        else
        {
            sheet.SetMatrix(FastPropertyName("_NonJitteredVP"), draw.nonJitteredVP.GetPtr());
            sheet.SetMatrix(FastPropertyName("_PreviousVP"), draw.previousVP.GetPtr());
        }
        sheet.SetMatrix(FastPropertyName("_PreviousM"), draw.previousM.GetPtr());
        batcher.ApplyPassAndDraw(*draw.material, draw.shader, *draw.pass, static_cast<int>(draw.passIndex), object.nodeIndex, object.subMesh, 0);
    }
    batcher.FinishPass();
}

bool MotionDrawBefore(const MotionVectorRenderLoop& loop, const MotionVectorDraw& a, const MotionVectorDraw& b)
{
    const ObjectDrawRecord& A = loop.m_Objects[a.objectIndex];
    const ObjectDrawRecord& B = loop.m_Objects[b.objectIndex];
    if (A.sortingKey != B.sortingKey)
        return A.sortingKey < B.sortingKey;
    if (A.queue != B.queue)
        return A.queue < B.queue;
    if (TopByte(A.distanceKey) != TopByte(B.distanceKey))
        return TopByte(A.distanceKey) < TopByte(B.distanceKey);
    if (A.instancingBatchKey != B.instancingBatchKey)
        return A.instancingBatchKey > B.instancingBatchKey;
    if (A.distanceKey != B.distanceKey)
        return A.distanceKey > B.distanceKey;
    const RenderNodeQueue& queue = loop.m_Context->Queue();
    const uint16_t ta = queue.GetNode(A.nodeIndex).tieBreak, tb = queue.GetNode(B.nodeIndex).tieBreak;
    if (ta != tb)
        return ta > tb;
    return a.objectIndex < b.objectIndex;
}
} // namespace

int NodeMotionMode(const RenderNode& node)
{
    return static_cast<int>((node.rendererFlags >> 10) & 3u);
}

bool NodeHasLastPositions(const RenderNode& node)
{
    return (node.rendererFlags & (1u << 9)) != 0;
}

bool ObjectNeedsMotionDraw(const RenderNode& node, uint32_t frame, bool shaderHasMotionPass)
{
    const int mode = NodeMotionMode(node);
    if (mode == 0)
        return false;
    if (NodeHasLastPositions(node))
        return true;
    if (node.transformChangeFrame == frame)
    {
        const float* now = node.localToWorld.GetPtr();
        const float* before = node.previousWorldMatrix.GetPtr();
        for (int i = 0; i < 16; ++i)
            if (std::fabs(now[i] - before[i]) > 1e-5f)
                return true;
    }
    return shaderHasMotionPass || mode == 2;
}

bool AreMotionVectorsSupported()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return false;
    BuiltinShaderSettings& record = settings->SettingsForBuiltinKind(kBuiltinShaderMotionVectors);
    Shader* shader = record.m_Shader.Dereference();
    if (record.m_Mode == 0 || shader == nullptr || !shader->IsSupported())
        return false;
    return GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(kMotionVectorsFormat), kRenderUsage);
}

void ComputeMotionMatrices(const Camera& camera, MotionVectorDraw& draw)
{
    draw.stereo = IsGfxDevice() && GetGfxDevice().GetSinglePassStereo() != kSinglePassStereoNone;
    if (draw.stereo)
    {
        // The eyes' own projections are stored in the device's convention already.
        const GfxDevice& device = GetGfxDevice();
        for (int eye = 0; eye < 2; ++eye)
        {
            draw.stereoPreviousVP[eye] = camera.GetStereoPreviousViewProjectionMatrix(eye);
            Matrix4x4f projection, view;
            device.GetStereoMatrix(eye, kStereoMatrixProjection, projection);
            device.GetStereoMatrix(eye, kStereoMatrixView, view);
            MultiplyMatrices4x4(projection, view, draw.stereoNonJitteredVP[eye]);
        }
    }
    // The single view's matrices (a camera here never renders its eyes one at a time).
    draw.previousVP = camera.GetPreviousViewProjectionMatrix();
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    if (IsGfxDevice())
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLDepthRange, false);
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), draw.nonJitteredVP);
}

void StorePreviousMatrices(Camera& camera, const MotionVectorDraw& draw)
{
    // The frame roll makes them the previous ones for the next frame.
    camera.SetCurrentViewProjectionMatrix(draw.nonJitteredVP);
    if (draw.stereo)
        for (int eye = 0; eye < 2; ++eye)
            camera.SetStereoCurrentViewProjectionMatrix(eye, draw.stereoNonJitteredVP[eye]);
}

void RenderMotionVectors(CameraRenderContext& context)
{
    if (context.camera == nullptr || context.scene == nullptr)
        return;
    Camera& camera = *context.camera;
    if ((camera.GetDepthTextureMode() & 5) != 5 || !AreMotionVectorsSupported())
        return;
    Material* material = MotionMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty() || runtime->GetActiveSubShader().passes.size() < 3)
        return;
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    MotionVectorDraw templateDraw;
    ComputeMotionMatrices(camera, templateDraw);
    Pass* materialPass = nullptr;
    const int materialPassIndex = MotionPassOf(shader, materialPass);
    if (materialPass == nullptr)
    {
        materialData->Release();
        return;
    }
    templateDraw.material = materialData;
    templateDraw.shader = shader;
    templateDraw.pass = materialPass;
    templateDraw.passIndex = static_cast<uint32_t>(materialPassIndex);

    GfxDevice& device = GetGfxDevice();
    // The motion texture shares the camera target's depth when there is a single-sampled target.
    const int32_t target = camera.GetCurrentTargetTexture();
    RenderSurfaceBase* targetColor = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
    RenderTextureTargetInfo info;
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    const bool useTargetDepth = target != 0 && hooks.renderTextureInfo != nullptr && hooks.renderTextureInfo(target, info) && info.samples <= 1 &&
                                GetRenderTextureSurfaces(target, targetColor, targetDepth) && targetDepth != nullptr;
    const int32_t motion = GetCameraBuiltinTexture(camera, 15, useTargetDepth ? 0 : 2, 13, 0);
    RenderSurfaceBase* motionColor = nullptr;
    RenderSurfaceBase* motionDepth = nullptr;
    GetRenderTextureSurfaces(motion, motionColor, motionDepth);
    BindRenderTextures(device, &motion, 1, useTargetDepth ? targetDepth : motionDepth, 0);
    PassStateContext* global = GetPassStateContextPtr();
    if (global != nullptr)
    {
        // The camera's own motion over the whole view.
        DeviceMVPMatricesState saved(device);
        LoadOrthoMatrix(device, 0.0f, camera.GetFar());
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        if (templateDraw.stereo)
        {
            material->SetMatrixArray(FastPropertyName("_StereoPreviousVP").index, templateDraw.stereoPreviousVP[0].GetPtr(), 2);
            material->SetMatrixArray(FastPropertyName("_StereoNonJitteredVP").index, templateDraw.stereoNonJitteredVP[0].GetPtr(), 2);
        }
        else
        {
            material->SetMatrix(FastPropertyName("_PreviousVP").index, templateDraw.previousVP.GetPtr());
            material->SetMatrix(FastPropertyName("_NonJitteredVP").index, templateDraw.nonJitteredVP.GetPtr());
        }
        const int channels = material->SetPass(useTargetDepth ? 1 : 2, *global, runtime->activeSubShader);
        const float rect[4] = {0, 0, 1, 1};
        if (channels >= 0)
            DrawScreenQuads(device, camera, rect, camera.GetNear(), static_cast<uint32_t>(channels));
    }

    // The objects that move by themselves or must show no motion.
    MotionVectorRenderLoop* loop = VIVOV_NEW(MotionVectorRenderLoop, kMemTempJobAlloc);
    loop->m_Context = &context;
    loop->m_Objects = context.opaque;
    loop->m_Draws.reserve(loop->m_Objects.size());
    const RenderNodeQueue& queue = context.Queue();
    for (size_t k = 0; k < loop->m_Objects.size(); ++k)
    {
        const ObjectDrawRecord& object = loop->m_Objects[k];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        Pass* ownPass = nullptr;
        const int ownIndex = MotionPassOf(object.shader, ownPass);
        if (!ObjectNeedsMotionDraw(node, context.frameCounter, ownPass != nullptr))
            continue;
        MotionVectorDraw draw = templateDraw;
        draw.objectIndex = static_cast<uint32_t>(k);
        draw.previousM = node.previousWorldMatrix;
        if (ownPass != nullptr && node.materials[object.MaterialSlot()].shared != nullptr)
        {
            draw.material = node.materials[object.MaterialSlot()].shared;
            draw.shader = object.shader;
            draw.pass = ownPass;
            draw.passIndex = static_cast<uint32_t>(ownIndex);
        }
        loop->m_Draws.push_back(draw);
    }
    std::sort(loop->m_Draws.begin(), loop->m_Draws.end(),
              [loop](const MotionVectorDraw& a, const MotionVectorDraw& b) { return MotionDrawBefore(*loop, a, b); });
    device.SetViewMatrix(context.viewMatrix);
    const std::vector<RenderJobRange> ranges = SplitMotionVectorRenderJobs(static_cast<int>(loop->m_Draws.size()), static_cast<int>(GetJobWorkerCount()));
    PassStateContext fallbackState;
    std::vector<GfxDeviceAsyncCommand::ArgScratch*> scratches;
    for (const RenderJobRange& range : ranges)
    {
        MotionVectorRenderLoopScratch* scratch =
            VIVOV_NEW(MotionVectorRenderLoopScratch, kMemTempJobAlloc, global != nullptr ? *global : fallbackState, &context);
        scratch->begin = range.start;
        scratch->end = range.end;
        scratches.push_back(scratch);
    }
    JobFence none;
    ExecuteRenderJobs(device, static_cast<int>(scratches.size()), &MotionVectorScratchJob, scratches.data(), *loop, none);
    for (GfxDeviceAsyncCommand::ArgScratch* scratch : scratches)
        scratch->Release();
    device.ReleaseThreadsafeObject(loop);
    materialData->Release();

    if (target != 0)
        BindRenderTextures(device, &target, 1, targetDepth, 0);
    else
        device.SetBackBufferActive();
    SetGlobalRenderTexture("_CameraMotionVectorsTexture", motion);
    StorePreviousMatrices(camera, templateDraw);
}
