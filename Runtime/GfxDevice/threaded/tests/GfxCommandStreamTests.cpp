// Placing items and data blocks in the command stream, the worker's special commands, and the
// client's waits (fences, presents, device ownership) and display lists.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Runtime/Allocator/tests/MemoryTestSupport.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/tests/RecordingThreadedDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
struct RecordedClient
{
    RecordingThreadedDevice* recorder = VIVOV_NEW(RecordingThreadedDevice, kMemGfxDevice);
    GfxDeviceClient client;
    explicit RecordedClient(bool threaded, uint32_t queueSize = 1u << 16) : client(kMemGfxDevice, threaded, queueSize) { client.SetRealDevice(recorder); }
    GfxDeviceWorker& Worker() { return *client.GetWorker(); }
    uint32_t Ran(GfxCommand code) { return Worker().GetExecutedCount(static_cast<int32_t>(code)); }
};

std::vector<uint8_t> Pattern(uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}
} // namespace

TEST(GfxCommandStream, ItemsThatDoNotFitBeforeTheRingEndStartAtZeroOnBothSides)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 256, kMemGfxThread);
    // 60 four-byte items leave 16 bytes before the end; after releasing them, a 64-byte record
    // goes to offset 0, and an 8-byte item after a 4-byte one skips 4 bytes.
    for (int32_t i = 0; i < 60; ++i)
        WriteItem<int32_t>(ring, i);
    PublishCommands(ring);
    for (int32_t i = 0; i < 60; ++i)
        ASSERT_EQ(ReadItem<int32_t>(ring), i);
    ring.ReadReleaseData();
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[5] = 9.0f;
    WriteItem(ring, m);
    EXPECT_EQ(ring.GetWriterPosition(), 64u);
    WriteItem<int32_t>(ring, 77);
    WriteItem<uint64_t>(ring, 0x1122334455667788ull);
    EXPECT_EQ(ring.GetWriterPosition(), 80u);
    PublishCommands(ring);
    const Matrix4x4f read = ReadItem<Matrix4x4f>(ring);
    EXPECT_EQ(read.m_Data[5], 9.0f);
    EXPECT_EQ(ReadItem<int32_t>(ring), 77);
    EXPECT_EQ(ReadItem<uint64_t>(ring), 0x1122334455667788ull);
    EXPECT_EQ(ring.GetReaderPosition(), 80u);
}

TEST(GfxCommandStream, BoolItemsReadOnlyTheirFirstByte)
{
    ThreadedStreamBuffer list(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    // Leftovers of an earlier recording in the bytes after the flag.
    std::memset(list.GetWritePointer(8, 4), 0xFF, 8);
    list.ResetWriter();
    WriteItem<bool>(list, false);
    WriteItem<bool>(list, true);
    PublishCommands(list);
    EXPECT_FALSE(ReadItem<bool>(list));
    EXPECT_TRUE(ReadItem<bool>(list));
}

// A block of exactly half the ring is read in place; one byte more streams through the scratch copy.
TEST(GfxCommandStream, DataBlocksInlineUpToHalfTheRingStreamedAboveAndByReference)
{
    struct Case
    {
        uint32_t size;
        bool byReference;
        bool inPlace;
    } cases[] = {{4096, false, true}, {4097, false, false}, {20000, false, false}, {20000, true, false}, {0, false, true}};
    for (const Case& c : cases)
    {
        ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 8192, kMemGfxThread);
        GfxDeviceWorker worker(&ring);
        const std::vector<uint8_t> data = Pattern(c.size);
        std::thread writer([&] {
            WriteItem<int32_t>(ring, 1);
            WriteDataBlock(ring, data.data(), c.size, c.byReference);
            WriteItem<int32_t>(ring, 2);
            PublishCommands(ring);
        });
        EXPECT_EQ(ReadItem<int32_t>(ring), 1);
        const uint8_t* block = static_cast<const uint8_t*>(worker.ReadDataBlock(ring, c.size, c.byReference));
        if (c.byReference)
            EXPECT_EQ(block, data.data());
        const bool inRing = block >= reinterpret_cast<const uint8_t*>(ring.GetReadBuffer()) &&
                            block < reinterpret_cast<const uint8_t*>(ring.GetReadBuffer()) + 8192;
        EXPECT_EQ(inRing, c.inPlace) << c.size;
        EXPECT_TRUE(c.size == 0 || std::memcmp(block, data.data(), c.size) == 0) << c.size;
        worker.FinishDataBlock(ring);
        EXPECT_EQ(ReadItem<int32_t>(ring), 2) << c.size;
        writer.join();
    }
}

TEST(GfxCommandStream, WorkerReportsCodesThatAreNoCommandsAndRunsNestedStreams)
{
    RecordedClient c(false);
    ThreadedStreamBuffer nested(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    WriteCommandCode(nested, GfxCommand::Flush);
    WriteCommandCode(nested, GfxCommand::EndNestedStream);
    PublishCommands(nested);
    ThreadedStreamBuffer list(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    WriteCommandCode(list, GfxCommand::BlendBarrier);
    WriteItem<int32_t>(list, 10050);
    WriteItem<int32_t>(list, 10193);
    WriteCommandCode(list, GfxCommand::RunNestedStream);
    WriteItem<ThreadedStreamBuffer*>(list, &nested);
    uint8_t valid = 7;
    WriteCommandCode(list, GfxCommand::HandleInvalidState);
    WriteItem<uint8_t*>(list, &valid);
    WriteCommandCode(list, GfxCommand::EndRecording);
    LogCapture log;
    c.Worker().RunDisplayListCommands(list.GetReadBuffer(), list.GetDataSize());
    EXPECT_EQ(log.Count("Gfx command not handled: 10050 (Last command: 10007)"), 1);
    EXPECT_EQ(log.Count("Gfx command not handled: 10193 (Last command: 10050)"), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(c.recorder->log, (std::vector<std::string>{"BlendBarrier", "Flush"}));
    c.Worker().WaitForSignal();  // HandleInvalidState signals its waiter
}

TEST(GfxCommandStream, CPUFencesPassAcrossTheCounterWrapAndNeverLandOnZero)
{
    RecordedClient c(true);
    GfxDeviceWorker& w = c.Worker();
    w.SetCPUFenceCounter(-2);
    w.PassCPUFence();
    EXPECT_EQ(w.GetCPUFenceCounter(), -1);
    w.PassCPUFence();
    EXPECT_EQ(w.GetCPUFenceCounter(), 1);
    EXPECT_TRUE(w.HasCPUFencePassed(-1));
    EXPECT_TRUE(w.HasCPUFencePassed(1));
    EXPECT_FALSE(w.HasCPUFencePassed(2));
    w.SetCPUFenceCounter(INT32_MAX);
    w.PassCPUFence();
    EXPECT_EQ(w.GetCPUFenceCounter(), INT32_MIN);
    EXPECT_TRUE(w.HasCPUFencePassed(INT32_MAX));
    EXPECT_FALSE(w.HasCPUFencePassed(INT32_MIN + 1));

    // The client numbers its fences itself; a fence after the last one is refused without waiting.
    w.SetCPUFenceCounter(0);
    const uint64_t first = c.client.InsertCPUFence();
    EXPECT_EQ(first, 1u);
    c.client.WaitOnCPUFence(first);
    EXPECT_TRUE(c.client.IsCPUFencePassed(first));
    LogCapture log;
    c.client.WaitOnCPUFence(first + 1);
    EXPECT_EQ(log.Count("CPU fence is invalid or very old!"), 1);

    RecordedClient direct(false);
    EXPECT_EQ(direct.client.InsertCPUFence(), 0u);
}

TEST(GfxCommandStream, TwoPresentsWithoutAFrameAskForOneSignal)
{
    RecordedClient c(true);
    c.client.PresentFrame();
    c.client.PresentFrameIndexed(1);
    EXPECT_TRUE(c.client.IsPresentPending());
    c.client.BeginFrame();  // waits for the first present's signal
    EXPECT_FALSE(c.client.IsPresentPending());
    c.client.EndFrame();
    c.client.FinishRendering();
    EXPECT_EQ(c.Worker().GetEventSignalCount(GfxDeviceWorker::kEventPresent), 1u);
    EXPECT_EQ(c.Worker().GetPresentedFrame(), 2);
    c.client.PresentFrame();
    c.client.FinishRendering();
    EXPECT_EQ(c.Worker().GetEventSignalCount(GfxDeviceWorker::kEventPresent), 2u);
    EXPECT_EQ((std::vector<std::string>{"PresentFrame", "PresentFrameIndexed 1", "BeginFrame", "EndFrame", "FinishRendering", "PresentFrame",
                                        "FinishRendering"}),
              c.recorder->log);
}

TEST(GfxCommandStream, NestedOwnershipTalksToTheRenderThreadOnce)
{
    RecordedClient c(true);
    for (int i = 0; i < 3; ++i)
        c.client.AcquireThreadOwnership();
    EXPECT_FALSE(c.client.IsRecordingCommands());
    // The main thread holds the device: calls go straight to it.
    c.client.BlendBarrier();
    EXPECT_EQ(c.recorder->log.back(), "BlendBarrier");
    for (int i = 0; i < 3; ++i)
        c.client.ReleaseThreadOwnership();
    EXPECT_TRUE(c.client.IsRecordingCommands());
    EXPECT_EQ(c.Ran(GfxCommand::AcquireThreadOwnership), 1u);
    EXPECT_EQ(c.Ran(GfxCommand::ReleaseThreadOwnership), 1u);
    EXPECT_EQ(c.Ran(GfxCommand::BlendBarrier), 0u);
}

TEST(GfxCommandStream, BufferWritesOutsideTheBufferAreRefusedAndTheStreamStaysInStep)
{
    RecordedClient c(true);
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = c.client.CreateBuffer(desc);
    const std::vector<uint8_t> data = Pattern(64);
    struct Case
    {
        uint32_t offset, size;
        bool written;
    } cases[] = {{0, 64, true}, {1, 64, false}, {60, 4, true}};
    LogCapture log;
    int refused = 0;
    for (const Case& k : cases)
    {
        void* staging = c.client.BeginBufferWrite(buffer, k.offset, k.size);
        ASSERT_NE(staging, nullptr);
        std::memcpy(staging, data.data(), k.size);
        c.client.EndBufferWrite(buffer, k.size);
        c.client.FinishRendering();
        const bool written = c.recorder->log.size() >= 2 && c.recorder->log[c.recorder->log.size() - 2].rfind("EndBufferWrite", 0) == 0;
        EXPECT_EQ(written, k.written) << k.offset << "+" << k.size;
        refused += k.written ? 0 : 1;
    }
    EXPECT_EQ(log.Count("Illegal offset/size in BeginBufferWrite()"), refused);
    // Nothing written at all sends nothing.
    c.client.BeginBufferWrite(buffer, 0, 0);
    c.client.EndBufferWrite(buffer, 0);
    c.client.FinishRendering();
    EXPECT_EQ(c.recorder->log.back(), "FinishRendering");
    c.client.DeleteBuffer(buffer);
    c.client.FinishRendering();
}

namespace
{
const int32_t kMatrixName = 9001, kVectorName = 9002, kFloatName = 9003;

// A list whose view matrix, colour and depth bias come from the sheet of each call.
ThreadedDisplayList* RecordPatchedList(GfxDeviceClient& client, const ShaderPropertySheet& first)
{
    EXPECT_TRUE(client.BeginRecording());
    ThreadedStreamBuffer& q = *client.GetCurrentQueue();
    DisplayListRecordingState& state = client.GetRecordingState();
    Matrix4x4f zero;
    std::memset(&zero, 0, sizeof(zero));
    client.SetViewMatrix(zero);
    DisplayListPatch matrix;
    matrix.offset = q.GetWriterPosition() - 64;
    matrix.reference = DisplayListPatch::ForName(kMatrixName);
    state.AddPatch(kPatchMatrix, matrix);
    client.ImmediateColor(0, 0, 0, 0);
    DisplayListPatch vector;
    vector.offset = q.GetWriterPosition() - 16;
    vector.reference = DisplayListPatch::ForName(kVectorName);
    state.AddPatch(kPatchVector, vector);
    client.SetUserDepthBias(0, 3);
    DisplayListPatch bias;
    bias.offset = q.GetWriterPosition() - 8;
    bias.reference = DisplayListPatch::ForName(kFloatName);
    state.AddPatch(kPatchFloat, bias);
    ThreadedDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndRecording(&list, &first));
    return list;
}
} // namespace

TEST(GfxDisplayList, EachCallReplaysWithItsOwnSheetAndMissingValuesAreIdentityOrZero)
{
    for (bool threaded : {false, true})
    {
        RecordedClient c(threaded);
        Matrix4x4f a, b, identity;
        identity.SetIdentity();
        a.SetIdentity();
        a.m_Data[12] = 5.0f;
        b.SetIdentity();
        b.m_Data[13] = -2.0f;
        ShaderPropertySheet first(kMemTempAlloc), second(kMemTempAlloc), empty(kMemTempAlloc);
        first.SetMatrix(FastPropertyName::FromID(kMatrixName), a.m_Data);
        const float red[4] = {1, 0, 0, 1};
        first.SetVector(FastPropertyName::FromID(kVectorName), red);
        first.SetFloat(FastPropertyName::FromID(kFloatName), 0.5f);
        second.SetMatrix(FastPropertyName::FromID(kMatrixName), b.m_Data);
        const float blue[4] = {0, 0, 1, 0.5f};
        second.SetVector(FastPropertyName::FromID(kVectorName), blue);
        second.SetFloat(FastPropertyName::FromID(kFloatName), 0.25f);

        ThreadedDisplayList* list = RecordPatchedList(c.client, first);
        ASSERT_NE(list, nullptr);
        list->Call(&second);
        list->Call(&empty);
        list->Release();
        c.client.FinishRendering();

        const std::string m = "SetViewMatrix ";
        std::vector<std::string> expected = {
            m + RecordingThreadedDevice::Hash(&a, 64), "ImmediateColor 1.000000 0.000000 0.000000 1.000000", "SetUserDepthBias 0.500000 3.000000",
            m + RecordingThreadedDevice::Hash(&b, 64), "ImmediateColor 0.000000 0.000000 1.000000 0.500000", "SetUserDepthBias 0.250000 3.000000",
            m + RecordingThreadedDevice::Hash(&identity, 64), "ImmediateColor 0.000000 0.000000 0.000000 0.000000", "SetUserDepthBias 0.000000 3.000000",
        };
        expected.push_back("FinishRendering");
        EXPECT_EQ(c.recorder->log, expected) << (threaded ? "threaded" : "direct");
    }
}

TEST(GfxDisplayList, AListThatCannotRepeatRunsOnceAndIsNotKept)
{
    static RenderSurfaceBase fenceSource;
    struct Case
    {
        const char* name;
        void (*record)(GfxDeviceClient& client, GPUFence* fence);
        const char* firstCall;
    };
    const Case cases[] = {
        {"texture upload",
         [](GfxDeviceClient& client, GPUFence*) {
             const uint8_t texels[4] = {1, 2, 3, 4};
             client.UploadTexture2D(50, 2, texels, 4, 1, 1, 4, 1, 0);
         },
         "UploadTexture2D 50"},
        // The render thread drops the fence's reference once per replay.
        {"GPU fence wait", [](GfxDeviceClient& client, GPUFence* fence) { client.WaitOnGPUFence(fence, 1); }, "WaitOnGPUFence"},
    };
    for (const Case& k : cases)
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(std::string(k.name) + (threaded ? " threaded" : " direct"));
            RecordedClient c(threaded);
            GPUFence* fence = c.client.CreateGPUFence();
            c.client.InitGPUFence(fence, &fenceSource, 1);
            ASSERT_TRUE(c.client.BeginRecording());
            k.record(c.client, fence);
            ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
            EXPECT_FALSE(c.client.EndRecording(&list, nullptr));
            EXPECT_EQ(list, nullptr);
            c.client.ReleaseGPUFence(fence);
            c.client.FinishRendering();
            ASSERT_FALSE(c.recorder->log.empty());
            EXPECT_EQ(c.recorder->log[0].rfind(k.firstCall, 0), 0u) << c.recorder->log[0];
            EXPECT_EQ(c.client.GetRecordDepth(), 0);
        }
}

TEST(GfxDeviceClient, StatesAreCreatedOnceAndQueriesAnswerFromTheClient)
{
    RecordedClient c(true);
    EXPECT_FALSE(c.client.IsScissorEnabled());
    GfxBlendState blend;
    DeviceBlendState* first = c.client.CreateBlendState(blend);
    EXPECT_EQ(c.client.CreateBlendState(blend), first);
    c.client.FinishRendering();
    EXPECT_EQ(c.Ran(GfxCommand::CreateBlendState), 1u);

    // A dynamically scaled colour target of width 101 at half scale is 51 wide.
    EXPECT_EQ(c.client.GetActiveRenderTargetWidth(), 0);
    RenderSurfaceBase* color = c.client.AllocRenderSurface(true);
    color->width = 101;
    color->height = 20;
    color->flags |= kSurfaceDynamicallyScalable;
    RenderSurfaceBase* depth = c.client.AllocRenderSurface(false);
    depth->width = 256;
    depth->height = 256;
    RenderTargetSetup setup;
    setup.colors[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    LogCapture log;
    c.client.SetRenderTargets(setup);
    EXPECT_EQ(log.Count("Dimensions of color surface does not match dimensions of depth surface"), 1);
    EXPECT_EQ(c.client.GetActiveRenderColorSurface(0), color);
    (void)GetRenderSurfaceScaleRegistry();
    const float scale = GetRenderSurfaceScaleRegistry().GetWidthScale();
    EXPECT_EQ(c.client.GetActiveRenderTargetWidth(), static_cast<int>(std::ceil(101 * scale)));
    c.client.DiscardContents(nullptr);
    c.client.FinishRendering();
    EXPECT_EQ(c.Ran(GfxCommand::DiscardContents), 0u);
    c.client.SetBackBufferSurfaces(c.client.GetBackBufferColorSurface(), c.client.GetBackBufferDepthSurface());
    c.client.SetRenderTargets(setup);
    c.client.DeallocRenderSurface(color);
    c.client.DeallocRenderSurface(depth);
    c.client.FinishRendering();
}

TEST(GfxDisplayList, ShaderValuesNotFromTheMaterialArePatchedAtEachCall)
{
    const bool madeContext = GetGlobalShaderProperties() == nullptr;
    if (madeContext)
        CreatePassStateContext();
    ShaderPropertySheet& global = *GetGlobalShaderProperties();
    const int32_t kMaterialColor = 9101, kGlobalColor = 9102;
    const float tint[4] = {0.5f, 0.25f, 0.125f, 1.0f}, sun[4] = {1.0f, 0.9f, 0.8f, 1.0f}, moon[4] = {0.1f, 0.1f, 0.3f, 1.0f};
    ShaderPropertySheet material(kMemTempAlloc);
    material.SetVector(FastPropertyName::FromID(kMaterialColor), tint);
    static GpuProgram program;
    auto shaderLines = [](const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind("SetShaders ", 0) == 0)
                out.push_back(line);
        return out;
    };

    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        global.SetVector(FastPropertyName::FromID(kGlobalColor), sun);
        // A float no sheet holds yet (the global sheet outlives each pass).
        const int32_t kMissing = threaded ? 9104 : 9103;
        GpuProgramParameters params;
        for (int32_t name : {kMaterialColor, kGlobalColor, kMissing})
        {
            GpuProgramParameters::ValueParameter v;
            v.nameID = name;
            v.index = static_cast<int32_t>(params.values.size());
            v.columns = name == kMissing ? 1 : 4;
            params.values.push_back(v);
        }
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        programs[kShaderFragment] = &program;
        parameters[kShaderFragment] = &params;
        RecordedClient c(threaded), direct(false);
        ASSERT_TRUE(c.client.BeginRecording());
        c.client.SetShadersMainThread(programs, parameters, &material);
        // The material's colour is kept as recorded; the global colour and the missing float are patched.
        EXPECT_EQ(1u, c.client.GetRecordingState().patches[kPatchVector].size());
        EXPECT_EQ(1u, c.client.GetRecordingState().patches[kPatchFloat].size());
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(c.client.EndRecording(&list, &global));
        direct.client.SetShadersMainThread(programs, parameters, &material);
        global.SetVector(FastPropertyName::FromID(kGlobalColor), moon);
        list->Call(&global);
        direct.client.SetShadersMainThread(programs, parameters, &material);
        global.SetFloat(FastPropertyName::FromID(kMissing), 0.75f);
        list->Call(&global);
        direct.client.SetShadersMainThread(programs, parameters, &material);
        list->Release();
        c.client.FinishRendering();
        const std::vector<std::string> replayed = shaderLines(c.recorder->log), expected = shaderLines(direct.recorder->log);
        ASSERT_EQ(3u, expected.size());
        EXPECT_NE(expected[0], expected[1]);
        EXPECT_NE(expected[1], expected[2]);
        EXPECT_EQ(expected, replayed);
    }
    if (madeContext)
        DestroyPassStateContext();
}
