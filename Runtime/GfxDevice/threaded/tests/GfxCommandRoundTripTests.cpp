// The client writes every command and the worker replays it on a recording device; the replayed
// calls must equal, argument for argument, the calls the same client makes directly (not threaded).

#include <gtest/gtest.h>

#include <set>

#include "Runtime/Allocator/tests/MemoryTestSupport.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/tests/RecordingThreadedDevice.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
void Phase(GfxDevice*, int) {}
// Which device each phase of a registered callback ran with.
GfxDevice* g_PhaseDevice[2] = {nullptr, nullptr};
void RecordPhase(GfxDevice* device, int phase)
{
    g_PhaseDevice[phase] = device;
}
void PluginEvent(int) {}
void PluginEventAndData(int, void*) {}

// Every operation the client turns into a command, with fixed arguments.
void ExerciseEveryCommand(GfxDeviceClient& d)
{
    static uint8_t caller[4096];
    for (size_t i = 0; i < sizeof(caller); ++i)
        caller[i] = static_cast<uint8_t>(i * 7 + 3);
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[3] = 5.0f;
    const GfxRectInt rect = {1, 2, 30, 40};
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};

    d.InvalidateState();
    d.SetMaxBufferedFrames(3);
    d.Clear(7, color, 0.5f, 9);
    d.SetUserBackfaceMode(true);
    d.SetForceCullMode(2);
    d.SetInvertProjectionMatrix(true);
    d.BlendBarrier();
    // Records are compared byte for byte: their padding is cleared first.
    GfxBlendState blend;
    std::memset(static_cast<void*>(&blend), 0, sizeof(blend));
    blend.alphaToMask = 1;
    GfxDepthState depth;
    std::memset(static_cast<void*>(&depth), 0, sizeof(depth));
    depth.depthFunc = 4;
    GfxStencilState stencil;
    std::memset(static_cast<void*>(&stencil), 0, sizeof(stencil));
    stencil.readMask = 7;
    GfxRasterState raster;
    std::memset(static_cast<void*>(&raster), 0, sizeof(raster));
    raster.depthBias = 3;
    DeviceBlendState* b = d.CreateBlendState(blend);
    DeviceDepthState* z = d.CreateDepthState(depth);
    DeviceStencilState* st = d.CreateStencilState(stencil);
    DeviceRasterState* r = d.CreateRasterState(raster);
    EXPECT_EQ(d.CreateBlendState(blend), b);
    d.SetBlendState(b);
    d.SetDepthState(z);
    d.SetStencilState(st, 5);
    d.SetRasterState(r);
    d.SetSRGBWrite(true);
    d.SetWorldMatrix(m);
    d.SetViewMatrix(m);
    d.SetProjectionMatrix(m);
    d.UpdateViewProjectionMatrix();
    d.SetStereoMatrix(1, 0, m);
    d.UpdateStereoViewProjection(1);
    d.SetStereoTargetEyeMask(1);
    d.SaveStereoMatrices();
    d.RestoreStereoMatrices();
    d.SetOddNegativeScale(true);
    d.SetViewport(rect);
    d.SetStereoViewport(1, rect);
    const GfxRectInt rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    d.SetStereoScissorRects(rects);
    d.SetScissorRect(rect);
    d.DisableScissor();
    const GfxTextureBinding bindings[2] = {{0, 11, 0, 2}, {1, 12, 1, 4}};
    d.SetTextures(kShaderFragment, 2, bindings);
    const uint64_t extra[3] = {1, 2, 3};
    d.SetExtraResourceBindings(kShaderVertex, 3, extra);
    GfxSamplerSettings sampler;
    sampler.filter = 2;
    d.SetTextureParams(21, sampler);
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(FastPropertyName::FromID(5), 2.5f);
    d.SetShaderProperties(sheet);
    ShaderPropertySheet* shared = VIVOV_NEW(ShaderPropertySheet, kMemTempAlloc, kMemTempAlloc);
    shared->SetFloat(FastPropertyName::FromID(6), 1.5f);
    d.SetShaderPropertiesShared(*shared);
    shared->Release();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    // A real program: the client reads its kind.
    static GpuProgram program;
    programs[kShaderFragment] = &program;
    d.SetShadersMainThread(programs, parameters, nullptr);
    d.DestroySubProgram(reinterpret_cast<ShaderSubProgram*>(caller + 8));
    d.UpdateConstantBuffer(0x4000000007ull, caller, 64);
    d.UpdateConstantBuffer(0x10ull, nullptr, 0);
    const uint64_t oldKeys[2] = {1, 2}, newKeys[2] = {3, 4};
    d.UpdateConstantBufferBindings(oldKeys, newKeys, 2, 16);
    void* blocks[2];
    const uint32_t blockSizes[2] = {16, 32};
    d.AllocateConstantBufferData(blocks, blockSizes, 2);
    std::memcpy(blocks[0], caller, 16);
    std::memcpy(blocks[1], caller + 16, 32);
    const uint64_t blockKeys[2] = {7, 8};
    d.SubmitConstantBufferData(nullptr, blocks, blockKeys, blockSizes, 2);
    d.SetStereoConstantBuffers(1, 2, 3, 64);
    d.WaitOnAllGeometryJobs();
    d.WaitOnGeometryJob(5);
    d.BeginDynamicBatching(1, 2, 3, nullptr, 4, 5, 6);
    d.EndDynamicBatching(2);
    d.AddBatchingStats();
    d.ReleaseSharedMeshData(nullptr);
    d.ReleaseSharedTextureData(nullptr);
    d.ReleaseThreadsafeObject(nullptr);
    SkinPoseBuffer* pose = reinterpret_cast<SkinPoseBuffer*>(caller + 16);
    d.InitSkinPoseBuffer(pose);
    d.UpdateSkinPoseBuffer(pose, reinterpret_cast<SharedPoseData*>(caller + 24));
    d.DeleteSkinPoseBuffer(pose);

    GfxBufferDesc desc;
    desc.size = 256;
    GfxBuffer* buffer = d.CreateBuffer(desc);
    d.UpdateComputeSkinPoseBuffer(buffer, nullptr);

    RenderSurfaceBase* rt = d.AllocRenderSurface(true);
    rt->width = rt->height = 64;
    RenderSurfaceBase* ds = d.AllocRenderSurface(false);
    ds->width = ds->height = 64;
    d.CreateColorRenderSurfacePlatform(rt, 8);
    d.CreateDepthRenderSurfacePlatform(ds, 2);
    d.SetColorSurfaceState(rt, 1);
    d.SetDepthSurfaceState(ds, 1);
    d.SetColorSurfaceSampling(rt, 1, 2, 3, 0.5f);
    d.SetDepthSurfaceSampling(ds, true, 1, 2, 3, 0.25f);
    d.SetRenderSurfaceScale(rt, 0.5f, 0.75f);
    d.AliasRenderSurfacePlatform(rt, 33);
    RenderScaleSettings scale;
    std::memset(static_cast<void*>(&scale), 0, sizeof(scale));
    d.SetRenderScaleSettings(scale);
    d.DiscardContents(rt);
    RenderTargetSetup setup;
    setup.colors[0] = rt;
    setup.depth = ds;
    setup.colorCount = 1;
    d.SetRenderTargets(setup);
    d.ResolveColorSurface(rt, rt);
    d.ResolveDepthSurface(ds, ds);
    d.SetBackBufferSurfaces(rt, ds);
    d.SetRenderSurfaceOption(rt, 4);
    d.GenerateMips(rt);
    d.RegisterNativeTexture(40, 0x1234, 2);
    d.UnregisterNativeTexture(40);
    d.UploadTexture2D(41, 2, caller, 100, 5, 5, 4, 1, 0);
    d.UploadTexture2D(42, 2, caller, 3000, 25, 30, 4, 1, 1);
    d.UploadTextureSubData2D(41, caller + 4, 64, 0, 1, 1, 4, 4, 4);
    d.UploadTextureCube(43, caller, 96, 16, 2, 4, 1, 0);
    d.UploadTexture3D(44, caller, 128, 2, 2, 2, 4, 1, 0);
    d.UploadTexture2DArray(45, caller, 32, 2, 2, 3, 4, 1, 0);
    d.UploadTextureCubeArray(46, caller, 8, 1, 2, 4, 1, 0);
    d.DeleteTexture(44);
    int tileW = 0, tileH = 0;
    d.CreateSparseTexture(47, 256, 256, 4, 1, &tileW, &tileH);
    EXPECT_EQ(tileW, 64);
    EXPECT_EQ(tileH, 32);
    d.UploadSparseTextureTile(47, 1, 2, 0, caller, 48, 16);
    d.CopyTexture(41, 42);
    d.CopyTextureElement(41, 1, 2, 42, 3, 4);
    d.CopyTextureRegion(41, 1, 2, 3, 4, 5, 6, 42, 7, 8, 9, 10);
    d.SetupFrame();
    d.BeginFrame();
    d.ExecuteDeviceCallback(&Phase);
    d.Flush();
    const uint64_t fence = d.InsertCPUFence();
    d.WaitOnCPUFence(fence);
    EXPECT_TRUE(d.IsCPUFencePassed(fence));
    d.AcquireThreadOwnership();
    d.ReleaseThreadOwnership();
    d.ImmediateBegin(1, 3);
    d.ImmediateVertex(1, 2, 3);
    d.ImmediateNormal(0, 1, 0);
    d.ImmediateColor(1, 0, 0, 1);
    d.ImmediateTexCoordAll(0.5f, 0.5f, 0);
    d.ImmediateTexCoord(2, 0.25f, 0.75f, 1);
    d.ImmediateEnd();
    uint8_t shot[16];
    EXPECT_TRUE(d.CaptureScreenshot(0, 0, 2, 2, shot));
    EXPECT_TRUE(d.ReadbackImage(*reinterpret_cast<ImageReference*>(caller + 32), 1, 2, 3, 4, 5, 6));
    d.GrabIntoRenderTexture(rt, nullptr, 0, 0, 8, 8);
    d.ApplyDefaultState(true);
    d.ResetFrameStats();
    d.BeginFrameStats();
    d.EndFrameStats();
    d.SaveFrameStats();
    d.RestoreFrameStats();
    d.SynchronizeStats();
    d.SetUserDepthBias(0.5f, 1.5f);
    d.SetWireframe(true);
    d.UpdateBuffer(buffer, caller, 0);
    d.UpdateBufferData(buffer, caller + 8, 200);
    const GfxBufferRange ranges[2] = {{0, 16, caller}, {64, 8, caller + 100}};
    d.UpdateBufferRanges(buffer, ranges, 2, 0, 72);
    uint8_t* w = static_cast<uint8_t*>(d.BeginBufferWrite(buffer, 16, 32));
    ASSERT_NE(w, nullptr);
    std::memcpy(w, caller + 40, 32);
    d.EndBufferWrite(buffer, 32);
    const VertexStreamSource streams[1] = {{buffer, 16}};
    const DrawBuffersRange draws[2] = {{4, 0, 6, 0, 0, 4, 1}, {4, 12, 6, 0, 0, 4, 2}};
    d.DrawBuffers(buffer, 2, streams, 1, draws, 2, nullptr);
    d.DrawBuffersIndirect(buffer, 2, streams, 1, draws, 1, nullptr, 9, 16);
    // Dynamic geometry: an indexed chunk of 4800 vertex bytes (two streamed pieces), one without
    // indices, then every pool buffer released.
    DynamicVBO& vbo = GetDynamicVBO(d);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.BeginChunk(16, 300, 2, 6, 0, chunk));
    std::memcpy(chunk.vertices, caller, 4096);
    std::memcpy(static_cast<uint8_t*>(chunk.vertices) + 4096, caller + 1000, 704);
    std::memcpy(chunk.indices, caller + 300, 12);
    vbo.EndChunk(300, 6);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.BeginChunk(12, 3, 0, 0, 1, chunk));
    std::memcpy(chunk.vertices, caller + 500, 36);
    vbo.EndChunk(3, 0);
    vbo.DrawChunk(nullptr);
    vbo.ReleaseAllThreadPools();
    d.InvokePluginDeviceCallbacks(3);
    d.IssuePluginCustomEvent(&PluginEventAndData, caller);
    d.IssuePluginEventAndData(&PluginEventAndData, 4, caller);
    d.IssuePluginEvent(&PluginEvent, 5);
    d.SetComputeBufferData(buffer, caller, 96, 8);
    uint8_t readBack[8] = {};
    d.GetComputeBufferData(buffer, readBack, 8, 0);
    EXPECT_EQ(readBack[7], 0x5C);
    d.SetComputeBufferCounterValue(buffer, 3);
    d.CopyComputeBufferCount(buffer, buffer, 4);
    d.CopyBuffer(buffer, buffer);
    AsyncReadbackData* readback = d.CreateAsyncReadbackData();
    AsyncReadbackDesc request;
    request.resourceID = 41;
    request.width = 4;
    d.RequestAsyncReadback(readback, request);
    d.UpdateAsyncReadbackData(readback);
    d.DeleteAsyncReadbackData(readback);
    d.SetRandomWriteTargetTexture(1, 41);
    d.SetRandomWriteTargetBuffer(2, buffer);
    d.ClearRandomWriteTargets();
    alignas(8) uint8_t status[64] = {};
    ComputeProgram* compute = d.CreateComputeProgram(caller, 80, *reinterpret_cast<ComputeProgramStatus*>(status));
    ComputeConstantBuffer* cbs[2];
    const uint32_t cbSizes[2] = {16, 32};
    d.CreateComputeConstantBuffers(2, cbSizes, cbs);
    const uint32_t offsets[2] = {0, 16};
    const int bindPoints[2] = {0, 1};
    d.UpdateComputeConstantBuffers(2, cbs, 3, caller, offsets, cbSizes, bindPoints);
    d.ResolveComputeProgramResources(compute, *reinterpret_cast<ComputeKernelInfo*>(caller + 48), nullptr,
                                     *reinterpret_cast<ComputeResourceBindings*>(caller + 56), 1);
    d.SetActiveComputeProgram(compute);
    d.DispatchComputeProgram(compute, 1, 2, 3);
    d.DispatchComputeProgramIndirect(compute, buffer, 12);
    d.DestroyComputeConstantBuffers(2, cbs);
    d.DestroyComputeProgram(compute);
    d.DrawNullGeometry(0, 3, 1);
    d.DrawNullGeometryIndirect(0, buffer, 4);
    d.DrawIndexedNullGeometry(0, buffer, 6, 2, 1);
    d.DrawIndexedNullGeometryIndirect(0, buffer, buffer, 8);
    d.DestroyGpuProgram(reinterpret_cast<GpuProgram*>(caller + 64));
    d.SelectStereoBackBuffer(true);
    d.DiscardCurrentRenderTarget(3);
    d.SetSinglePassStereo(2);
    d.SetStereoEyeTexture(41, 1);
    GpuProgramStatus* programStatus = reinterpret_cast<GpuProgramStatus*>(status);
    d.CreateGpuProgram(kShaderVertex, *reinterpret_cast<const ShaderProgramSource*>(caller + 72), *programStatus);
    d.SetTextureName(41, "albedo");
    d.SetRenderSurfaceName(rt, "target");
    d.SetBufferName(buffer, "vertices");
    d.SetGpuProgramName(reinterpret_cast<GpuProgram*>(caller + 80), "program");
    d.SetDisplayRenderTarget(1);
    d.SetAsyncComputeQueue(1);
    // A fence of the client around the back end's record; queued commands keep it alive after its
    // release.
    static RenderSurfaceBase fenceSource;
    GPUFence* gpuFence = d.CreateGPUFence();
    ASSERT_NE(nullptr, gpuFence);
    d.InitGPUFence(gpuFence, &fenceSource, 7);
    d.WaitOnGPUFence(gpuFence, 1);
    d.InsertGPUFence(gpuFence, 2);
    d.ReleaseGPUFence(gpuFence);
    EXPECT_EQ(nullptr, gpuFence);
    RenderSurfaceBase* copy = d.AllocRenderSurface(true);
    d.CopyRenderSurfaceDesc(copy, rt);
    d.DeallocRenderSurface(copy);
    d.DestroyRenderSurfacePlatform(ds);
    d.EndFrame();
    d.PresentFrame();
    d.PresentFrameIndexed(1);
    d.FinishRendering();
    d.DeleteBuffer(buffer);
}

struct ClientWithRecorder
{
    RecordingThreadedDevice* recorder = VIVOV_NEW(RecordingThreadedDevice, kMemGfxDevice);
    GfxDeviceClient client;
    explicit ClientWithRecorder(bool threaded, uint32_t queueSize = GfxDeviceClient::kMainQueueSize) : client(kMemGfxDevice, threaded, queueSize)
    {
        client.SetRealDevice(recorder);
    }
};
} // namespace

TEST(GfxCommandStream, EveryCommandReplaysWithTheArgumentsOfTheDirectCall)
{
    ClientWithRecorder direct(false);
    ExerciseEveryCommand(direct.client);

    // A small ring, so that items wrap and blocks above half of it are streamed.
    ClientWithRecorder threaded(true, 8192);
    ExerciseEveryCommand(threaded.client);
    threaded.client.FinishRendering();

    // CreateBuffer runs at once on the calling thread in both modes: it is not part of the stream.
    auto streamed = [](const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind("CreateBuffer", 0) != 0)
                out.push_back(line);
        return out;
    };
    const std::vector<std::string> expected = streamed(direct.recorder->log);
    const std::vector<std::string> replayed = streamed(threaded.recorder->log);
    ASSERT_GT(expected.size(), 150u);
    const size_t n = std::min(expected.size(), replayed.size());
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(replayed[i], expected[i]) << "call " << i;
    EXPECT_EQ(replayed.size(), expected.size() + 1);  // the extra FinishRendering

    // Registered callbacks run with the client; their device calls travel as commands.
    threaded.client.RegisterCallback(&RecordPhase);
    threaded.client.ExecuteRegisteredDeviceCallbacks();
    threaded.client.FinishRendering();
    EXPECT_EQ(g_PhaseDevice[0], &threaded.client);
    EXPECT_EQ(g_PhaseDevice[1], &threaded.client);

    // Every code the client writes ran on the worker; what it never writes is exactly the codes of
    // no command and the worker's own ones.
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    std::set<int32_t> notRun;
    for (int32_t code = kGfxCommandFirst; code <= kGfxCommandLast; ++code)
        if (worker.GetExecutedCount(code) == 0)
            notRun.insert(code);
    std::set<int32_t> expectedNotRun = {10044, 10100, 10202, 10203, 10204, 10136, 10137, 10123,
                                        // records the stream cannot copy go to the device with the main thread holding it
                                        10046, 10047, 10048, 10049, 10052, 10061, 10129, 10163, 10186, 10211, 10212,
                                        // render passes are emulated without native support
                                        10199, 10200, 10201};
    for (int32_t code = kGfxCommandFirst; code <= kGfxCommandLast; ++code)
        if (GetGfxCommandEnd(code) == GfxCommandEnd::NotCommand)
            expectedNotRun.insert(code);
    EXPECT_EQ(notRun, expectedNotRun);
}

TEST(ThreadedDynamicVBO, OnlyReleasedChunksTravelAndDraw)
{
    struct Case
    {
        const char* name;
        uint32_t stride, vertices, indexSize, indices;
        uint32_t released, releasedIndices;
        bool granted;
        uint32_t chunksSent, drawsSent;
    };
    const Case cases[] = {
        {"indexed chunk", 16, 4, 2, 6, 4, 6, true, 1, 1},
        {"no vertices released", 16, 4, 2, 6, 0, 6, true, 0, 0},
        {"indices asked, none released", 16, 4, 2, 6, 4, 0, true, 0, 0},
        {"no indices asked", 12, 3, 0, 0, 3, 0, true, 1, 1},
        {"more released than staged", 12, 3, 0, 0, 50, 0, true, 1, 1},
        {"staging beyond 4 GiB refused", 0x10000, 0x10000, 0, 0, 1, 0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClientWithRecorder threaded(true);
        DynamicVBO& vbo = GetDynamicVBO(threaded.client);
        DynamicVBOChunk chunk;
        ASSERT_EQ(c.granted, vbo.BeginChunk(c.stride, c.vertices, c.indexSize, c.indices, 0, chunk));
        if (!c.granted)
        {
            EXPECT_EQ(nullptr, chunk.vertices);
            EXPECT_EQ(-1, vbo.GetPrimitiveType());
        }
        else if (chunk.vertices != nullptr)
            std::memset(chunk.vertices, 7, size_t(c.stride) * c.vertices);
        if (chunk.indices != nullptr)
            std::memset(chunk.indices, 0, size_t(c.indexSize) * c.indices);
        vbo.EndChunk(c.released, c.releasedIndices);
        vbo.DrawChunk(nullptr);
        threaded.client.FinishRendering();
        GfxDeviceWorker& worker = *threaded.client.GetWorker();
        EXPECT_EQ(c.chunksSent, worker.GetExecutedCount(static_cast<int32_t>(GfxCommand::DynamicVBOChunk)));
        EXPECT_EQ(c.drawsSent, worker.GetExecutedCount(static_cast<int32_t>(GfxCommand::DynamicVBODrawChunk)));
        size_t draws = 0;
        for (const std::string& line : threaded.recorder->log)
            draws += line.rfind("DrawBuffers ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(c.drawsSent, draws);
        vbo.ReleaseAllThreadPools();
        threaded.client.FinishRendering();
    }
}

TEST(GfxDeviceClient, EmulatedRenderPassesMakeTheCallsOfTheDirectDevice)
{
    // Without native render passes the client runs the pass emulation itself: its target switches
    // and clears travel as ordinary commands.
    ASSERT_EQ(0, GetGraphicsCaps().hasNativeRenderPass);
    auto run = [](GfxDeviceClient& d) {
        RenderSurfaceBase* colors[2];
        for (RenderSurfaceBase*& c : colors)
        {
            c = d.AllocRenderSurface(true);
            c->width = c->height = 32;
            d.CreateColorRenderSurfacePlatform(c, 8);
        }
        RenderSurfaceBase* depth = d.AllocRenderSurface(false);
        depth->width = depth->height = 32;
        d.CreateDepthRenderSurfacePlatform(depth, 2);
        RenderPassSetup pass;
        for (RenderSurfaceBase* s : {colors[0], colors[1], depth})
        {
            RenderPassAttachment a;
            a.surface = s;
            a.loadAction = 1;  // clear
            a.clearColor[0] = 0.5f;
            pass.attachments.push_back(a);
        }
        pass.depthAttachment = 2;
        RenderPassSubPass first, second;
        first.colors.push_back(0);
        second.colors.push_back(1);
        second.inputs.push_back(0);
        pass.subPasses.push_back(first);
        pass.subPasses.push_back(second);
        d.BeginRenderPass(pass);
        d.DrawNullGeometry(0, 3, 1);
        d.NextSubPass();
        d.DrawNullGeometry(0, 3, 1);
        d.EndRenderPass(pass);
        d.FinishRendering();
        for (RenderSurfaceBase* s : {colors[0], colors[1], depth})
        {
            d.DestroyRenderSurfacePlatform(s);
            d.DeallocRenderSurface(s);
        }
        d.FinishRendering();
    };
    ClientWithRecorder direct(false), threaded(true);
    run(direct.client);
    run(threaded.client);
    EXPECT_GT(direct.recorder->log.size(), 10u);
    EXPECT_EQ(direct.recorder->log, threaded.recorder->log);
}
