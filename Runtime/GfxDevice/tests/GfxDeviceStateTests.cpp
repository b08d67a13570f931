#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxSharedObjects.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::vector<std::string>* g_Logged = nullptr;

// Collects the messages logged while it lives.
struct LogCapture
{
    std::vector<std::string> messages;
    LogCapture()
    {
        g_Logged = &messages;
        SetLogEntryHook([](const LogEntryData& entry) {
            if (g_Logged != nullptr && entry.message != nullptr)
                g_Logged->push_back(entry.message);
        });
    }
    ~LogCapture()
    {
        SetLogEntryHook(nullptr);
        g_Logged = nullptr;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& m : messages)
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

Matrix4x4f MakeMatrix(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + static_cast<float>(i);
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

void ExpectMatrixEq(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]) << "element " << i;
}

// The device's transforms as an OpenGL ES device sees them: clip-space depth from -1 to 1.
class GfxDeviceState : public ::testing::Test
{
protected:
    GfxDeviceState() : m_SavedCaps(GetGraphicsCaps())
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().usesOpenGLDepthRange = 1;
    }
    ~GfxDeviceState() override { GetGraphicsCaps() = m_SavedCaps; }
    GraphicsCaps m_SavedCaps;
    GfxDevice device{kMemGfxDevice};
};
} // namespace

TEST_F(GfxDeviceState, NewDeviceHasTheDocumentedInitialState)
{
    EXPECT_EQ(-1, device.GetActiveMipLevel());
    EXPECT_EQ(0, device.GetActiveCubeFace());
    EXPECT_EQ(0, device.GetActiveDepthSlice());
    EXPECT_EQ(3u, device.GetStereoTargetEyeMask());
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_TRUE(device.IsStateChanged());
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(0u, device.GetStencilRefBits());
    EXPECT_EQ(0u, device.GetMatricesChanged());
    EXPECT_EQ(-1, device.GetCurrentSubpass());
    EXPECT_EQ(0u, device.GetSinglePassStereo());
    EXPECT_EQ(kGfxJobsSyncEndOfFrame, device.GetJobsSyncPoint());
    EXPECT_FALSE(device.IsThreaded());
    float bias = 1, slope = 1;
    device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
    // Built-in values: flag clear, light positions have x 1, textures 0 0 1 0 0 -1.
    const BuiltinShaderParamValues& b = device.GetBuiltinParamValues();
    EXPECT_EQ(0, b.changed);
    EXPECT_EQ(1.0f, b.vectors[8].x);
    EXPECT_EQ(1.0f, b.vectors[15].x);
    EXPECT_EQ(0.0f, b.vectors[16].x);
    EXPECT_EQ(1, b.textures[24].words[2]);
    EXPECT_EQ(-1, b.textures[24].words[5]);
    // The buffer list is empty: its head links to itself.
    EXPECT_EQ(device.GetBufferListHead(), device.GetBufferListHead()->next);
    // Neutral answers of the base.
    EXPECT_EQ(0, device.GetContextLevel());
    EXPECT_EQ(1, device.GetParallelRenderJobCount(1000));
    EXPECT_EQ(128, device.GetMinItemsPerRenderJob());
    EXPECT_TRUE(device.IsValidState());
    EXPECT_TRUE(device.IsStereoSupported());
    EXPECT_TRUE(device.HasGPUFencePassed(nullptr));
    EXPECT_FALSE(device.HasActiveRandomWriteTarget());
    EXPECT_EQ(0, device.ReservedQueryA());
    EXPECT_EQ(0, device.ReservedQueryB());
}

TEST_F(GfxDeviceState, SettersRaiseTheStateChangedFlagAndInvalidateStateResets)
{
    device.ClearStateChanged();
    device.SetUserBackfaceMode(true);
    EXPECT_TRUE(device.IsStateChanged());
    device.ClearStateChanged();
    device.SetForceCullMode(2);
    EXPECT_TRUE(device.IsStateChanged());
    device.ClearStateChanged();
    device.SetUserDepthBias(1.5f, 2.5f);
    EXPECT_TRUE(device.IsStateChanged());
    float bias, slope;
    device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(2.5f, slope);
    device.ClearStateChanged();
    device.SetStereoTargetEyeMask(1);
    EXPECT_TRUE(device.IsStateChanged());
    EXPECT_EQ(1u, device.GetStereoTargetEyeMask());

    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
    device.ImmediateNormal(1, 2, 3);
    device.ClearStateChanged();
    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_TRUE(device.IsStateChanged());
    EXPECT_EQ(1.0f, device.GetImmediateVertex().color[0]);
    EXPECT_EQ(0.0f, device.GetImmediateVertex().normal[1]);

    // Plug-in brackets invalidate too.
    device.SetForceCullMode(1);
    device.BeforePluginRender();
    EXPECT_EQ(-1, device.GetForceCullMode());

    device.SetStencilRefBits(0x80);
    EXPECT_EQ(0x80u, device.GetStencilRefBits());
    device.SetMaxBufferedFrames(3);
    EXPECT_EQ(3u, device.GetMaxBufferedFrames());
}

TEST_F(GfxDeviceState, WorldViewIsCachedUntilTheWorldChanges)
{
    device.SetViewMatrix(Translation(0, 0, -5));
    device.SetWorldMatrix(Translation(1, 0, 0));
    Matrix4x4f wv = device.GetWorldViewMatrix();
    EXPECT_FLOAT_EQ(1.0f, wv[12]);
    EXPECT_FLOAT_EQ(-5.0f, wv[14]);
    device.SetWorldMatrix(Translation(2, 0, 0));
    EXPECT_FLOAT_EQ(2.0f, device.GetWorldViewMatrix()[12]);
    // A new view resets the world to identity.
    device.SetViewMatrix(Translation(0, 3, 0));
    ExpectMatrixEq(Translation(0, 0, 0), device.GetWorldMatrix());
    EXPECT_FLOAT_EQ(3.0f, device.GetWorldViewMatrix()[13]);
    EXPECT_FLOAT_EQ(-3.0f, device.GetBuiltinParamValues().matrices[kShaderMatInvView][13]);
    EXPECT_EQ(1u, device.GetMatricesChanged() & 1u);
}

TEST_F(GfxDeviceState, ProjectionUpdatesTheViewProjectionOnlyWhenAsked)
{
    // A minus-one-to-one clip space without reversed depth keeps the projection as it is.
    Matrix4x4f projection = MakeMatrix(1);
    device.SetViewMatrix(Translation(0, 0, -1));
    Matrix4x4f vpBefore = device.GetBuiltinParamValues().matrices[kShaderMatViewProj];
    device.SetProjectionMatrix(projection);
    EXPECT_EQ(2u, device.GetMatricesChanged() & 2u);
    ExpectMatrixEq(projection, device.GetProjectionMatrix());
    ExpectMatrixEq(projection, device.GetDeviceProjectionMatrix());
    ExpectMatrixEq(vpBefore, device.GetBuiltinParamValues().matrices[kShaderMatViewProj]);
    device.UpdateViewProjectionMatrix();
    ExpectMatrixEq(projection * Translation(0, 0, -1), device.GetBuiltinParamValues().matrices[kShaderMatViewProj]);
}

TEST_F(GfxDeviceState, InvertProjectionFlipsOnceAndRestoresExactly)
{
    Matrix4x4f projection = MakeMatrix(0.25f);
    device.SetProjectionMatrix(projection);
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& p = device.GetDeviceProjectionMatrix();
    EXPECT_FLOAT_EQ(-projection[1], p[1]);
    EXPECT_FLOAT_EQ(-projection[13], p[13]);
    EXPECT_FLOAT_EQ(projection[0], p[0]);
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
    device.SetInvertProjectionMatrix(false);
    ExpectMatrixEq(projection, device.GetDeviceProjectionMatrix());
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
}

TEST_F(GfxDeviceState, DeviceProjectionForTheThreeClipSpaces)
{
    // Column-major: element 4c + r is row r of column c. Rows y (1, 5, 9, 13), z (2, 6, 10, 14), w (3, 7, 11, 15).
    const Matrix4x4f source = MakeMatrix(1);
    struct Case
    {
        bool minusOneToOne;
        bool reversed;
        bool invertY;
        float z[4];
        float y[4];
    };
    const Case cases[] = {
        // -1..1: untouched, whatever invertY asks.
        {true, false, true, {3, 7, 11, 15}, {2, 6, 10, 14}},
        // 0..1: z' = 0.5 z + 0.5 w; y negated when asked.
        {false, false, true, {3.5f, 7.5f, 11.5f, 15.5f}, {-2, -6, -10, -14}},
        // 0..1 reversed: z' = -0.5 z + 0.5 w.
        {false, true, false, {0.5f, 0.5f, 0.5f, 0.5f}, {2, 6, 10, 14}},
        // -1..1 reversed: z negated.
        {true, true, false, {-3, -7, -11, -15}, {2, 6, 10, 14}},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().usesReversedZBuffer = c.reversed ? 1 : 0;
        Matrix4x4f m = source;
        device.CalculateDeviceProjectionMatrix(m, c.minusOneToOne, c.invertY);
        for (int col = 0; col < 4; ++col)
        {
            EXPECT_FLOAT_EQ(c.z[col], m[4 * col + 2]) << c.minusOneToOne << c.reversed << " column " << col;
            EXPECT_FLOAT_EQ(c.y[col], m[4 * col + 1]) << c.minusOneToOne << c.reversed << " column " << col;
        }
    }
    GetGraphicsCaps().usesReversedZBuffer = 0;
}

TEST_F(GfxDeviceState, DeviceProjectionForAZeroToOneClipSpace)
{
    Matrix4x4f m;
    m.SetIdentity(); // z row (0, 0, 1, 0), w row (0, 0, 0, 1)
    device.CalculateDeviceProjectionMatrix(m, false, false);
    EXPECT_FLOAT_EQ(0.0f, m[2]);
    EXPECT_FLOAT_EQ(0.0f, m[6]);
    EXPECT_FLOAT_EQ(0.5f, m[10]);
    EXPECT_FLOAT_EQ(0.5f, m[14]);
    Matrix4x4f same = MakeMatrix(2);
    Matrix4x4f copy = same;
    device.CalculateDeviceProjectionMatrix(copy, true, true);
    ExpectMatrixEq(same, copy);
}

TEST_F(GfxDeviceState, OddNegativeScaleFollowsBitTwoOfTheTransformType)
{
    device.SetWorldMatrixAndType(Translation(1, 2, 3), 4);
    EXPECT_TRUE(device.GetOddNegativeScale());
    device.SetWorldMatrixAndType(Translation(1, 2, 3), 0);
    EXPECT_FALSE(device.GetOddNegativeScale());
}

TEST_F(GfxDeviceState, StereoMatricesAcceptOnlyKnownKinds)
{
    LogCapture log;
    Matrix4x4f view = Translation(0.1f, 0, 0);
    device.SetStereoMatrix(1, kStereoMatrixView, view);
    Matrix4x4f out;
    device.GetStereoMatrix(1, kStereoMatrixView, out);
    ExpectMatrixEq(view, out);
    Matrix4x4f untouched = MakeMatrix(7);
    device.GetStereoMatrix(0, 2, untouched);
    ExpectMatrixEq(MakeMatrix(7), untouched);
    EXPECT_EQ(1, log.Count("Trying to get an unsupported stereo matrix."));
    device.SetStereoMatrix(0, 3, view);
    EXPECT_EQ(1, log.Count("Trying to set an unsupported stereo matrix."));
    EXPECT_EQ(1, log.Count("Invalid param to SetStereoMatrix()"));

    device.SaveStereoMatrices();
    device.SetStereoMatrix(1, kStereoMatrixView, Translation(9, 9, 9));
    device.RestoreStereoMatrices();
    device.GetStereoMatrix(1, kStereoMatrixView, out);
    ExpectMatrixEq(view, out);
}

TEST_F(GfxDeviceState, SinglePassStereoModeSetsTheCurrentEye)
{
    device.ClearStateChanged();
    device.SetSinglePassStereo(kSinglePassStereoSideBySide);
    EXPECT_EQ(0, device.GetStereoActiveEye());
    EXPECT_TRUE(device.IsStateChanged());
    EXPECT_TRUE(device.IsEyeEnabledForDraw(0, 1, false));
    EXPECT_FALSE(device.IsEyeEnabledForDraw(1, 1, false));
    EXPECT_TRUE(device.IsEyeEnabledForDraw(1, 1, true));
    device.SetSinglePassStereo(kSinglePassStereoNone);
    EXPECT_EQ(2, device.GetStereoActiveEye());
    EXPECT_TRUE(device.IsEyeEnabledForDraw(1, 1, false));
}

TEST_F(GfxDeviceState, SaveAndRestoreBuiltinStateRoundTrips)
{
    device.SetViewMatrix(Translation(1, 2, 3));
    device.SetForceCullMode(1);
    device.SetUserDepthBias(0.5f, 0.25f);
    BuiltinStateRecord* saved = new BuiltinStateRecord();
    device.SaveBuiltinState(*saved);
    device.SetViewMatrix(Translation(7, 7, 7));
    device.SetForceCullMode(-1);
    device.SetUserDepthBias(0, 0);
    device.RestoreBuiltinState(*saved);
    ExpectMatrixEq(Translation(1, 2, 3), device.GetViewMatrix());
    EXPECT_EQ(1, device.GetForceCullMode());
    float bias, slope;
    device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(0.5f, bias);

    // The byte form carries the whole state: saved, written, read into a fresh record and restored
    // on another device, it saves back to the same 4141 bytes.
    std::vector<uint8_t> bytes(BuiltinStateRecord::kByteSize), again(BuiltinStateRecord::kByteSize);
    device.SetRenderTargets(RenderTargetSetup());
    device.SetInvertProjectionMatrix(true);
    device.SaveBuiltinState(*saved);
    saved->WriteBytes(bytes.data());
    BuiltinStateRecord* read = new BuiltinStateRecord();
    read->ReadBytes(bytes.data());
    GfxDevice restored(kMemGfxDevice);
    restored.RestoreBuiltinState(*read);
    restored.SaveBuiltinState(*read);
    read->WriteBytes(again.data());
    EXPECT_EQ(bytes, again);
    EXPECT_TRUE(restored.GetInvertProjectionMatrix());
    delete read;
    device.SetInvertProjectionMatrix(false);

    GfxDevice other(kMemGfxDevice);
    other.CopyBuiltinStateFrom(device);
    ExpectMatrixEq(Translation(1, 2, 3), other.GetViewMatrix());
    EXPECT_EQ(1, other.GetForceCullMode());
    delete saved;
}

TEST_F(GfxDeviceState, FrameStatsResetKeepsTimesAndLimits)
{
    GfxDeviceStats& s = device.GetFrameStatsForWriting();
    EXPECT_EQ(64u, s.limits32[0]);
    EXPECT_EQ(0xC000u, s.limits64[0]);
    s.DrawCalls() = 5;
    device.BeginFrameStats();
    EXPECT_EQ(1, s.timing);
    device.EndFrameStats();
    EXPECT_EQ(0, s.timing);
    s.mainThreadFrameTime = 0.25f;
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(0u, s.DrawCalls());
    EXPECT_EQ(0.25f, s.mainThreadFrameTime);
    EXPECT_EQ(64u, s.limits32[0]);
    device.RestoreFrameStats();
    EXPECT_EQ(5u, s.DrawCalls());
}

TEST_F(GfxDeviceState, BuffersAreLinkedWhileTheyLive)
{
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* a = device.CreateBuffer(desc);
    ScratchMemory* scratch = reinterpret_cast<ScratchMemory*>(1);
    GfxBuffer* b = device.CreateBufferWithScratchMemory(&scratch, 32, 1, 2);
    EXPECT_EQ(nullptr, scratch);
    EXPECT_EQ(32u, b->size);
    int count = 0;
    for (GfxBuffer* it = device.GetBufferListHead()->next; it != device.GetBufferListHead(); it = it->next)
        ++count;
    EXPECT_EQ(2, count);
    device.DeleteBuffer(a);
    EXPECT_EQ(b, device.GetBufferListHead()->next);
    EXPECT_EQ(device.GetBufferListHead(), b->next);
    device.DeleteBuffer(b);
    EXPECT_EQ(device.GetBufferListHead(), device.GetBufferListHead()->next);
}

namespace
{
// A device whose buffers have CPU memory, to show UpdateBufferRanges' copies.
class MappedBufferDevice : public GfxDevice
{
public:
    MappedBufferDevice() : GfxDevice(kMemGfxDevice) {}
    uint8_t storage[64] = {};
    uint32_t mappedOffset = 0, mappedSize = 0, endWritten = 0;
    void* BeginBufferWrite(GfxBuffer*, uint32_t offset, uint32_t size) override
    {
        mappedOffset = offset;
        mappedSize = size;
        return storage + offset;
    }
    void EndBufferWrite(GfxBuffer*, uint32_t written) override { endWritten = written; }
};
} // namespace

TEST(GfxDeviceBuffers, UpdateBufferRangesCopiesEachRangeRelativeToTheMappedStart)
{
    MappedBufferDevice device;
    const uint8_t one[2] = {1, 2};
    const uint8_t two[3] = {3, 4, 5};
    const uint8_t past[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    GfxBufferRange ranges[] = {{0, 2, one}, {4, 3, two}, {6, 8, past}};
    LogCapture log;
    device.UpdateBufferRanges(nullptr, ranges, 3, 8, 16);
    EXPECT_EQ(8u, device.mappedOffset);
    EXPECT_EQ(8u, device.mappedSize);
    EXPECT_EQ(8u, device.endWritten);
    EXPECT_EQ(1, device.storage[8]);
    EXPECT_EQ(2, device.storage[9]);
    EXPECT_EQ(3, device.storage[12]);
    EXPECT_EQ(5, device.storage[14]);
    // The range that reaches past the updated bytes is refused, not written.
    EXPECT_EQ(0, device.storage[15]);
    EXPECT_EQ(0, device.storage[16]);
    EXPECT_EQ(1, log.Count("outside the updated bytes"));
}

TEST(GfxDeviceShared, LastReleaseFreesTheObject)
{
    static int destroyed = 0;
    struct Counted : SharedMeshData
    {
        Counted() : SharedMeshData(kMemGfxDevice) {}
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    GfxDevice device(kMemGfxDevice);
    Counted* data = VIVOV_NEW(Counted, kMemGfxDevice);
    data->AddRef();
    device.ReleaseSharedMeshData(data);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1, data->GetRefCount());
    device.ReleaseSharedMeshData(data);
    EXPECT_EQ(1, destroyed);
}

TEST(GfxDeviceOptional, UnsupportedFeaturesLogAndContinue)
{
    GfxDevice device(kMemGfxDevice);
    LogCapture log;
    GfxBufferDesc desc;
    GfxBuffer* a = device.CreateBuffer(desc);
    GfxBuffer* b = device.CreateBuffer(desc);
    device.CopyBuffer(a, b);
    device.CopyBuffer(a, b);
    EXPECT_EQ(2, log.Count("CopyBuffer is not supported by this GfxDevice"));
    device.IssuePluginCustomTextureUpdate(nullptr, nullptr);
    EXPECT_EQ(1, log.Count("IssuePluginCustomTextureUpdate is not supported by this GfxDevice"));
    device.DeleteBuffer(a);
    device.DeleteBuffer(b);

    static std::vector<int>* events;
    std::vector<int> seen;
    events = &seen;
    device.IssuePluginEventAndData([](int id, void*) { events->push_back(id); }, 3, nullptr);
    device.IssuePluginCustomEvent([](int id, void*) { events->push_back(id); }, nullptr);
    device.IssuePluginEvent([](int id) { events->push_back(id); }, 9);
    EXPECT_EQ((std::vector<int>{3, 6, 9}), seen);

    GfxThreadableDevice threadable(kMemGfxDevice);
    threadable.SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_EQ(1, log.Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST(GfxDeviceRenderTargets, SetRenderTargetsChecksSurfaceKindsAndStoresTheTarget)
{
    GfxDevice device(kMemGfxDevice);
    LogCapture log;
    RenderSurfaceBase* color = device.CreateRenderColorSurface(20, 256, 128, 1, 1, 2, 0, kSurfaceMipmaps);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(20, 256, 128, 1, 1, 2, 1, 0);
    EXPECT_EQ(9, color->mipCount);
    EXPECT_EQ(2, color->loadAction);
    RenderTargetSetup setup;
    setup.colors[0] = depth;
    setup.colorCount = 1;
    setup.mipLevel = 2;
    device.SetRenderTargets(setup);
    EXPECT_EQ(1, log.Count("SetRenderTargets: Cannot set a depth surface as a color render target"));
    EXPECT_EQ(-1, device.GetActiveMipLevel());
    setup.colors[0] = color;
    setup.depth = color;
    device.SetRenderTargets(setup);
    EXPECT_EQ(1, log.Count("SetRenderTargets: Cannot set a color surface as a depth render target"));
    setup.depth = depth;
    setup.cubeFace = 3;
    setup.depthSlice = 1;
    device.SetRenderTargets(setup);
    EXPECT_EQ(2, device.GetActiveMipLevel());
    EXPECT_EQ(3, device.GetActiveCubeFace());
    EXPECT_EQ(1, device.GetActiveDepthSlice());
    EXPECT_EQ(256, device.GetActiveRenderTargetWidth());
    EXPECT_FALSE(device.IsRenderingToBackBuffer());

    device.DestroyRenderSurface(color);
    EXPECT_EQ(nullptr, color);
    // A destroyed surface is no longer reported as the active target.
    EXPECT_EQ(nullptr, device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(0, device.GetActiveRenderTargetWidth());
    device.DestroyRenderSurface(depth);
    EXPECT_EQ(nullptr, device.GetActiveRenderDepthSurface());
    device.SetBackBufferActive();
    EXPECT_TRUE(device.IsRenderingToBackBuffer());
    EXPECT_EQ(0, device.GetActiveMipLevel());
    EXPECT_EQ(-1, device.GetActiveCubeFace());
    // The back-buffer records are never destroyed.
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    device.DestroyRenderSurface(back);
    EXPECT_EQ(device.GetBackBufferColorSurface(), back);
}

TEST(GfxDeviceRenderTargets, FlipRectVerticallyOnABackBuffer)
{
    RenderSurfaceBase surface;
    RenderSurfaceBaseInit(surface, true);
    surface.height = 100;
    surface.isBackBuffer = 1;
    GfxRectInt r{5, 10, 30, 20};
    GfxDevice::FlipRectVertically(surface, r);
    EXPECT_EQ(70, r.y);
    EXPECT_EQ(20, r.height);
    r = GfxRectInt{5, 90, 30, 20};
    GfxDevice::FlipRectVertically(surface, r);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(10, r.height);
    surface.isBackBuffer = 0;
    r = GfxRectInt{5, 10, 30, 20};
    GfxDevice::FlipRectVertically(surface, r);
    EXPECT_EQ(10, r.y);
}

TEST(GfxDeviceResources, NativeTexturesOutsideTheTableAreRefused)
{
    GfxDevice device(kMemGfxDevice);
    LogCapture log;
    device.RegisterNativeTexture(5000, 77, 2);
    EXPECT_EQ(77, GetRegisteredNativeTexture(5000));
    device.UnregisterNativeTexture(5000);
    EXPECT_EQ(0, GetRegisteredNativeTexture(5000));
    device.RegisterNativeTexture(0x100000, 1, 2);
    EXPECT_EQ(1, log.Count("Resource ID out of range in RegisterNativeTexture: 1048576 (max is 1048575)"));
    device.RegisterNativeTexture(12, 5, 2);
    FreeTextureResourcePages();
    EXPECT_EQ(0, GetRegisteredNativeTexture(12));
}

// Threads storing into pages that do not exist yet: every store is kept (a page is made once) and
// the last ID of the table is storable.
TEST(GfxDeviceHelpers, ResourceTableKeepsConcurrentStoresIntoNewPages)
{
    FreeTextureResourcePages();
    constexpr int kThreads = 4;
    constexpr TextureID kFirst = 200 * 1024;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (TextureID page = 0; page < 16; ++page)
                for (TextureID k = 0; k < 8; ++k)
                {
                    const TextureID id = kFirst + page * 1024 + static_cast<TextureID>(t) * 8 + k;
                    UpdateResource(id, static_cast<intptr_t>(id) + 1);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    int missing = 0;
    for (TextureID page = 0; page < 16; ++page)
        for (TextureID i = 0; i < kThreads * 8; ++i)
        {
            const TextureID id = kFirst + page * 1024 + i;
            missing += GetRegisteredNativeTexture(id) != static_cast<intptr_t>(id) + 1;
        }
    EXPECT_EQ(0, missing);
    UpdateResource(1048575, 9);
    EXPECT_EQ(9, GetRegisteredNativeTexture(1048575));
    FreeTextureResourcePages();
    EXPECT_EQ(0, GetRegisteredNativeTexture(1048575));
}

TEST(GfxDeviceHelpers, DepthStencilFormatFallsBackToTheThirdCandidate)
{
    GraphicsCaps saved = GetGraphicsCaps();
    auto supportOnly = [](GraphicsFormat format) {
        for (uint32_t& bits : GetGraphicsCaps().formatSupport)
            bits &= ~(1u << kUsageRender);
        if (format != 0)
            GetGraphicsCaps().formatSupport[format] |= 1u << kUsageRender;
    };
    supportOnly(90);
    EXPECT_EQ(90, GetDepthStencilFormat(1));
    supportOnly(0);
    EXPECT_EQ(94, GetDepthStencilFormat(1));
    supportOnly(94);
    EXPECT_EQ(94, GetDepthStencilFormat(2));
    EXPECT_EQ(0, GetDepthStencilFormat(0));
    // The depth format follows what the capability record reports for render-target use.
    supportOnly(92);
    EXPECT_EQ(92, GetDepthStencilFormat(1));
    EXPECT_EQ(92, GetDepthStencilFormat(2));
    GetGraphicsCaps() = saved;
}

TEST(GfxDeviceHelpers, MipSkip)
{
    GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps() = GraphicsCaps();
    GetGraphicsCaps().maxTextureSize = 4096;
    // 1024x1024 with a limit of 2: level 2 is 256, at least 8.
    EXPECT_EQ(2, ComputeTextureMipSkip(2, 11, 1024, 1024, false));
    EXPECT_EQ(1, ComputeTextureMipSkip(2, 11, 1024, 1024, true));
    // 16x16 with a limit of 3: level 1 (8x8) is the first large enough.
    EXPECT_EQ(1, ComputeTextureMipSkip(3, 5, 16, 16, false));
    // Too large for the device: levels are skipped until it fits.
    GetGraphicsCaps().maxTextureSize = 256;
    EXPECT_EQ(2, ComputeTextureMipSkip(0, 11, 1024, 1024, false));
    GetGraphicsCaps() = saved;
    EXPECT_EQ(4, GetDecompressionFallbackFormat(24));
    EXPECT_EQ(4, GetDecompressionFallbackFormat(3));
}

TEST(GfxDeviceRegistry, ThreadOwnershipFollowsTheRecordedThread)
{
    struct ThreadTrackingDevice : GfxDevice
    {
        ThreadTrackingDevice() : GfxDevice(kMemGfxDevice) {}
        int notices = 0;
        void SetDeviceThread(ThreadId) override { ++notices; }
    };
    ThreadTrackingDevice* device = VIVOV_NEW(ThreadTrackingDevice, kMemGfxDevice);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    EXPECT_EQ(1, device->notices);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    bool otherOwns = true;
    std::thread([&] { otherOwns = IsRealGfxDeviceThreadOwner(); }).join();
    EXPECT_FALSE(otherOwns);
    std::thread([&] { SetRealGfxDeviceThreadOwnership(CurrentThread::GetID()); }).join();
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    EXPECT_EQ(&GetGfxDevice(), &GetRealGfxDevice());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(nullptr, GetRealGfxDevicePtr());
}

TEST(GfxDeviceFrame, NullDeviceRunsFramesWithoutWork)
{
    GfxDevice* device = InitializeNullGfxDeviceTestDouble();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    for (int frame = 0; frame < 3; ++frame)
    {
        device->SetupFrame();
        device->BeginFrame();
        EXPECT_TRUE(device->IsInsideFrame());
        const float color[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        DrawBuffersSimple(*device, nullptr, nullptr, 0, nullptr, 0, nullptr);
        device->EndFrame();
        EXPECT_FALSE(device->IsInsideFrame());
        device->PresentFrame();
    }
    EXPECT_EQ(3u, device->GetPresentCount());
    EXPECT_TRUE(device->IsRenderingToBackBuffer());
    DestroyGfxDevice();
}

// ---- start-up ----

#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
struct CommandLineScope
{
    explicit CommandLineScope(std::vector<const char*> args) : m_Args(std::move(args)) { InitCommandLine(static_cast<int>(m_Args.size()), m_Args.data()); }
    ~CommandLineScope()
    {
        static const char* const kNone[] = {"player"};
        InitCommandLine(1, kNone);
    }
    std::vector<const char*> m_Args;
};
} // namespace

TEST(GfxThreadingMode, SelectionWithoutForceOptions)
{
    GetBootConfig().Clear();
    const GfxThreadingMode interactive =
        std::thread::hardware_concurrency() > 1 ? GfxThreadingMode::MultiThreaded : GfxThreadingMode::Direct;
    {
        CommandLineScope args({"player"});
        EXPECT_EQ(interactive, SelectGfxThreadingMode());
        GetBootConfig().Set("gfx-disable-mt-rendering", "on");
        EXPECT_EQ(GfxThreadingMode::Direct, SelectGfxThreadingMode());
        GetBootConfig().Set("gfx-disable-mt-rendering", "off");
        EXPECT_EQ(interactive, SelectGfxThreadingMode());
    }
    {
        // A batch run gets the single-threaded client, whatever disables multi-threaded rendering.
        CommandLineScope args({"player", "-batchmode"});
        GetBootConfig().Set("gfx-disable-mt-rendering", "1");
        EXPECT_EQ(GfxThreadingMode::SingleThreaded, SelectGfxThreadingMode());
        GetBootConfig().Set("force-gfx-mt", "");
        EXPECT_EQ(GfxThreadingMode::MultiThreaded, SelectGfxThreadingMode());
    }
    GetBootConfig().Clear();
}

TEST(GfxDeviceStartup, RenderingAPICodes)
{
    EXPECT_EQ(8u, RendererTypeForRenderingAPI(2));
    EXPECT_EQ(11u, RendererTypeForRenderingAPI(3));
    EXPECT_EQ(16u, RendererTypeForRenderingAPI(4));
    EXPECT_EQ(4u, RendererTypeForRenderingAPI(5));
    EXPECT_EQ(4u, RendererTypeForRenderingAPI(0));
}

namespace
{
struct StartupLog
{
    std::vector<std::string> events;
};
StartupLog* g_StartupLog = nullptr;

class RecordingBackend : public GfxThreadableDevice
{
public:
    RecordingBackend() : GfxThreadableDevice(kMemGfxDevice) { SetRenderer(kGfxRendererMetal); }
    void OnDeviceCreated(bool onWorker) override { g_StartupLog->events.push_back(onWorker ? "created:worker" : "created:main"); }
};

// Stands in for the render-thread client: forwards to the real device and records ownership calls.
class ClientDouble : public GfxDevice
{
public:
    ClientDouble(GfxDevice* real, bool threaded) : GfxDevice(kMemGfxDevice)
    {
        m_Threaded = threaded;
        SetRenderer(real->GetRenderer());
    }
    ~ClientDouble() override { DestroyRealGfxDevice(); }
    void AcquireThreadOwnership() override { g_StartupLog->events.push_back("acquire"); }
    void ReleaseThreadOwnership() override { g_StartupLog->events.push_back("release"); }
};
} // namespace

TEST(GfxDeviceStartup, MetalGetsAClientAroundTheBackend)
{
    StartupLog log;
    g_StartupLog = &log;
    GetBootConfig().Clear();
    SetGfxBackendFactory(kGfxRendererMetal, [](uint32_t) -> GfxDevice* { return VIVOV_NEW(RecordingBackend, kMemGfxDevice); });
    SetGfxDeviceClientFactory([](GfxDevice* real, bool threaded) -> GfxDevice* { return VIVOV_NEW(ClientDouble, kMemGfxDevice, real, threaded); });
    static int installs = 0;
    installs = 0;
    SetGfxFrameLoopInstaller([](void (*a)(), void (*b)()) { installs += a != nullptr && b != nullptr ? 1 : 0; });

    GetBootConfig().Set("force-gfx-mt", "1");
    GfxDevice* device = InitializeGfxDevice(kHostRenderingAPIMetal);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(GfxThreadingMode::MultiThreaded, GetGfxThreadingMode());
    EXPECT_TRUE(device->IsThreaded());
    EXPECT_NE(device, GetRealGfxDevicePtr());
    EXPECT_EQ(kGfxRendererMetal, GetRealGfxDevicePtr()->GetRenderer());
    EXPECT_EQ((std::vector<std::string>{"acquire", "created:main", "release"}), log.events);
    EXPECT_EQ(1, installs);
    EndGraphicsJobsAfterScriptUpdate();
    DestroyGfxDevice();
    EXPECT_EQ(nullptr, GetRealGfxDevicePtr());

    GetBootConfig().Clear();
    GetBootConfig().Set("force-gfx-st", "1");
    device = InitializeGfxDevice(kHostRenderingAPIMetal);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(GfxThreadingMode::SingleThreaded, GetGfxThreadingMode());
    EXPECT_FALSE(device->IsThreaded());
    DestroyGfxDevice();

    SetGfxFrameLoopInstaller(nullptr);
    SetGfxDeviceClientFactory(nullptr);
    SetGfxBackendFactory(kGfxRendererMetal, nullptr);
    GetBootConfig().Clear();
    g_StartupLog = nullptr;
}

// ---- render passes ----

namespace
{
class PassRecordingDevice : public GfxDevice
{
public:
    PassRecordingDevice() : GfxDevice(kMemGfxDevice) {}
    std::vector<uint32_t> clears;
    std::vector<RenderTargetSetup> setups;
    std::vector<RenderSurfaceBase*> resolved;
    void Clear(uint32_t flags, const float*, float, uint32_t) override { clears.push_back(flags); }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        setups.push_back(setup);
        GfxDevice::SetRenderTargetsImpl(setup);
    }
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase*) override { resolved.push_back(source); }
};

struct PassFixture : ::testing::Test
{
    PassRecordingDevice device;
    std::vector<RenderSurfaceBase*> surfaces;

    RenderSurfaceBase* Color(int w, int h, int samples = 1)
    {
        RenderSurfaceBase* s = device.CreateRenderColorSurface(0, w, h, samples, 1, 2, 0, 0);
        surfaces.push_back(s);
        return s;
    }
    RenderSurfaceBase* Depth(int w, int h)
    {
        RenderSurfaceBase* s = device.CreateRenderDepthSurface(0, w, h, 1, 1, 2, 1, 0);
        surfaces.push_back(s);
        return s;
    }
    static RenderPassAttachment Attachment(RenderSurfaceBase* s, uint32_t load, uint32_t store)
    {
        RenderPassAttachment a;
        a.surface = s;
        a.loadAction = load;
        a.storeAction = store;
        return a;
    }
    static RenderPassSubPass SubPass(std::initializer_list<int32_t> colors, std::initializer_list<int32_t> inputs = {})
    {
        RenderPassSubPass sub;
        for (int32_t c : colors)
            sub.colors.push_back(c);
        for (int32_t i : inputs)
            sub.inputs.push_back(i);
        return sub;
    }
    ~PassFixture() override
    {
        for (RenderSurfaceBase* s : surfaces)
            device.DestroyRenderSurface(s);
    }
};
} // namespace

TEST_F(PassFixture, AttachmentSizesMustMatchExceptEmptyOnes)
{
    LogCapture log;
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(Color(256, 256), 0, 0));
    pass.attachments.push_back(Attachment(Color(0, 0), 0, 0));
    pass.attachments.push_back(Attachment(Color(128, 128), 0, 0));
    pass.subPasses.push_back(SubPass({0}));
    device.BeginRenderPass(pass);
    EXPECT_EQ(1, log.Count("BeginRenderPass: Attachment resolutions must match: (256x256) vs (128x128) in attachment 2"));
    EXPECT_EQ(-1, device.GetCurrentSubpass());
    EXPECT_TRUE(device.setups.empty());

    RenderPassSetup empty;
    device.BeginRenderPass(empty);
    EXPECT_EQ(1, log.Count("BeginRenderPass: No attachments specified"));
    RenderPassSetup badIndex;
    badIndex.attachments.push_back(Attachment(Color(8, 8), 0, 0));
    badIndex.subPasses.push_back(SubPass({3}));
    device.BeginRenderPass(badIndex);
    EXPECT_EQ(1, log.Count("Attachment index out of range"));
    RenderPassSetup depthAsColor;
    depthAsColor.attachments.push_back(Attachment(Depth(8, 8), 0, 0));
    depthAsColor.subPasses.push_back(SubPass({0}));
    device.BeginRenderPass(depthAsColor);
    EXPECT_EQ(1, log.Count("BeginRenderPass: Cannot use depth surface as color attachment"));
}

TEST_F(PassFixture, ActionsFollowFirstAndLastUse)
{
    // Attachment 0: written in subpass 0 (clear, don't care), read as input in subpass 1.
    // Attachment 1: written in subpasses 0 and 1 (clear, don't care).
    // Attachment 2: written only in subpass 1 (clear).
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(Color(64, 64), 1, 3));
    pass.attachments.push_back(Attachment(Color(64, 64), 1, 3));
    pass.attachments.push_back(Attachment(Color(64, 64), 1, 0));
    pass.subPasses.push_back(SubPass({0, 1}));
    pass.subPasses.push_back(SubPass({1, 2}, {0}));
    device.BeginRenderPass(pass);
    ASSERT_EQ(0, device.GetCurrentSubpass());
    const dynamic_array<SubPassActions>& a = device.GetSubPassActions();
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(1u, a[0].colorLoad[0]);
    EXPECT_EQ(0u, a[0].colorStore[0]); // read later as an input: stored
    EXPECT_EQ(1u, a[0].colorLoad[1]);
    EXPECT_EQ(0u, a[0].colorStore[1]);
    EXPECT_EQ(0u, a[1].colorLoad[0]); // attachment 1 in subpass 1: loaded, not cleared again
    EXPECT_EQ(3u, a[1].colorStore[0]);
    EXPECT_EQ(1u, a[1].colorLoad[1]); // attachment 2 is cleared when subpass 1 begins
    ASSERT_EQ(1u, device.setups.size());
    EXPECT_EQ(2u, device.setups[0].colorCount);
    EXPECT_EQ(0x20u, device.setups[0].flags);
    EXPECT_EQ((std::vector<uint32_t>{kGfxClearColor}), device.clears);

    LogCapture log;
    device.NextSubPass();
    EXPECT_EQ(2u, device.setups.size());
    EXPECT_EQ(2u, device.clears.size());
    device.NextSubPass();
    EXPECT_EQ(1, log.Count("NextSubPass: Already at the last subpass"));
    device.EndRenderPass(pass);
    EXPECT_EQ(-1, device.GetCurrentSubpass());
    device.EndRenderPass(pass);
    EXPECT_EQ(1, log.Count("EndRenderPass: Not inside a renderpass"));
    device.NextSubPass();
    EXPECT_EQ(1, log.Count("NextSubPass: Not inside a renderpass"));
}

TEST_F(PassFixture, EndResolvesAntialiasedAttachmentsAndSkipsOthers)
{
    RenderSurfaceBase* msaa = Color(32, 32, 4);
    RenderSurfaceBase* single = Color(32, 32, 1);
    RenderSurfaceBase* target = Color(32, 32, 1);
    msaa->resolveSurface = target;
    single->resolveSurface = target;
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(single, 0, 1));
    pass.attachments.push_back(Attachment(msaa, 0, 2));
    pass.subPasses.push_back(SubPass({0}));
    LogCapture log;
    device.BeginRenderPass(pass);
    EXPECT_EQ(1, log.Count("BeginRenderPass: Attachment AA sample counts must match"));
    pass.attachments[0] = Attachment(Color(32, 32, 4), 0, 1);
    device.BeginRenderPass(pass);
    ASSERT_EQ(0, device.GetCurrentSubpass());
    device.EndRenderPass(pass);
    EXPECT_EQ(1, log.Count("Error: Attempting to resolve render surface with no resolve target specified."));
    EXPECT_EQ((std::vector<RenderSurfaceBase*>{msaa}), device.resolved);
}

TEST(GfxDeviceRenderPassTypes, TargetLocationFieldsAreSigned)
{
    RenderPassAttachment a;
    a.targetLocation = RenderPassAttachment::PackTargetLocation(3, -1, 17);
    EXPECT_EQ(3, a.MipLevel());
    EXPECT_EQ(-1, a.CubeFace());
    EXPECT_EQ(17, a.DepthSlice());
}

// ---- shared buffers ----

namespace
{
// Keeps what UpdateBuffer was given per buffer.
class UploadRecordingDevice : public GfxDevice
{
public:
    UploadRecordingDevice() : GfxDevice(kMemGfxDevice) {}
    std::vector<std::pair<GfxBuffer*, std::vector<uint8_t>>> uploads;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.emplace_back(buffer, std::vector<uint8_t>(bytes, bytes + buffer->size));
    }
};
} // namespace

TEST(GfxDeviceSharedBuffers, DefaultVertexBuffersGrowToPowersOfTwo)
{
    GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().hasZeroStrideVertexStreams = false;
    UploadRecordingDevice device;
    device.CreateDefaultVertexBuffers();
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), device.uploads[0].second);
    uint32_t stride = 0;
    GfxBuffer* b = device.GetDefaultVertexBuffer(0, 100, &stride);
    EXPECT_EQ(16u, stride);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(128u * 16u, b->size);
    EXPECT_EQ(b, device.GetDefaultVertexBuffer(0, 120, &stride));
    GfxBuffer* normals = device.GetDefaultVertexBuffer(1, 3, &stride);
    EXPECT_EQ(28u, stride);
    EXPECT_EQ(4u * 28u, normals->size);
    float tangent[4];
    std::memcpy(tangent, device.uploads.back().second.data() + 28 + 12, sizeof tangent);
    EXPECT_EQ(1.0f, tangent[0]);
    EXPECT_EQ(-1.0f, tangent[3]);

    GetGraphicsCaps().hasZeroStrideVertexStreams = true;
    EXPECT_EQ(b, device.GetDefaultVertexBuffer(0, 100000, &stride));
    EXPECT_EQ(0u, stride);
    GetGraphicsCaps() = saved;
}

TEST(GfxDeviceSharedBuffers, QuadIndexBuffers)
{
    GraphicsCaps saved = GetGraphicsCaps();
    UploadRecordingDevice device;
    GfxBuffer* small = device.GetQuadIndexBuffer(10);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(196608u, small->size);
    EXPECT_EQ(small, device.GetQuadIndexBuffer(16384));
    uint16_t first[12];
    std::memcpy(first, device.uploads[0].second.data(), sizeof first);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), std::vector<uint16_t>(first, first + 12));

    GetGraphicsCaps().hasUInt32IndexBuffer = false;
    EXPECT_EQ(nullptr, device.GetQuadIndexBuffer(16385));
    GetGraphicsCaps().hasUInt32IndexBuffer = true;
    GfxBuffer* large = device.GetQuadIndexBuffer(16385);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(16385u * 24u, large->size);
    EXPECT_EQ(large, device.GetQuadIndexBuffer(16385));
    uint32_t last[6];
    std::memcpy(last, device.uploads.back().second.data() + 16384u * 24u, sizeof last);
    EXPECT_EQ(65536u, last[0]);
    EXPECT_EQ(65539u, last[5]);
    GfxBuffer* larger = device.GetQuadIndexBuffer(20000);
    EXPECT_EQ(20000u * 24u, larger->size);
    device.ReleaseDeviceBuffers();
    EXPECT_EQ(device.GetBufferListHead(), device.GetBufferListHead()->next);
    GetGraphicsCaps() = saved;
}

TEST(GfxDeviceRenderTargets, AliasSharesTheDescriptionUnderAnotherIdentifier)
{
    GfxDevice device(kMemGfxDevice);
    RenderSurfaceBase* source = device.CreateRenderColorSurface(30, 64, 32, 2, 1, 2, 0, 0);
    RenderSurfaceBase* alias = device.CreateRenderSurfaceAlias(31, *source);
    EXPECT_EQ(31u, alias->textureID);
    EXPECT_EQ(64, alias->width);
    EXPECT_EQ(2, alias->samples);
    EXPECT_EQ(1, alias->isColor);
    device.DestroyRenderSurface(alias);
    device.DestroyRenderSurface(source);
}

TEST(GfxDeviceHelpers, ReloadAfterResetRunsTheStepsInOrder)
{
    static std::string order;
    order.clear();
    GfxResourceReloaders saved = GetGfxResourceReloaders();
    GetGfxResourceReloaders().reloadTextures = [] { order += "T"; };
    GetGfxResourceReloaders().recreateRenderTextures = [] { order += "R"; };
    LogCapture log;
    ReloadResourcesAfterReset(7);
    EXPECT_EQ("TR", order);
    EXPECT_EQ(1, log.Count("Cannot reload shaders on this platform"));
    ReloadResourcesAfterReset(1);
    EXPECT_EQ("TRR", order);
    GetGfxResourceReloaders() = saved;
}

TEST(GfxDeviceHelpers, MipSkipAndSizeAddsTheSkippedLevels)
{
    GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().maxTextureSize = 4096;
    uint32_t bytes = 0;
    int width = 64, height = 32, skip = -1;
    bool fits = ComputeTextureMipSkipAndSize(2, 4, 7, bytes, width, height, skip, false,
                                             [](int w, int h, int) { return static_cast<uint32_t>(w * h * 4); });
    EXPECT_TRUE(fits);
    EXPECT_EQ(2, skip);
    EXPECT_EQ(64u * 32u * 4u + 32u * 16u * 4u, bytes);
    EXPECT_EQ(16, width);
    EXPECT_EQ(8, height);
    GetGraphicsCaps().maxTextureSize = 8;
    width = 64;
    height = 64;
    EXPECT_FALSE(ComputeTextureMipSkipAndSize(0, 4, 2, bytes, width, height, skip, false, nullptr));
    EXPECT_EQ(1, skip);
    GetGraphicsCaps() = saved;
}
