// Render textures against a recording device: the description setters, validation, the surfaces'
// identifiers and flag words, memory accounting, render-target activation and the temporary pool.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GrabPasses.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/TestStartup.h"

namespace
{
struct SurfaceCall
{
    bool color;
    TextureID id;
    int width, height, samples, format;
    uint32_t flags;
};

class RecordingDevice : public GfxDevice
{
public:
    RecordingDevice() : GfxDevice(kMemGfxDevice) {}
    std::vector<SurfaceCall> surfaces;
    int resolves = 0;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, uint32_t dimension,
                                                GraphicsFormat format, uint32_t flags) override
    {
        surfaces.push_back({true, texture, width, height, samples, static_cast<int>(format), flags});
        return GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
    }
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, uint32_t dimension,
                                                int depthFormat, uint32_t flags) override
    {
        surfaces.push_back({false, texture, width, height, samples, depthFormat, flags});
        return GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, depth, dimension, depthFormat, flags);
    }
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override
    {
        (void)source;
        (void)destination;
        ++resolves;
    }
};

RecordingDevice* g_Device = nullptr;

std::string FormatName(int number)
{
    return "TempBuffer " + std::to_string(number) + " 256x256";
}

class RenderTextureEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.bindClasses = [] {
            RegisterShaderClass();
            BindTextureClasses();
            BindRenderTextureClasses();
        };
        StartTestEngine(startup);
        g_Device = new RecordingDevice();
        SetGfxDevice(g_Device);
        SetRealGfxDevice(g_Device);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new RenderTextureEnvironment());

// A capable device; the constructed record comes back afterwards.
struct RTFixture : ::testing::Test
{
    GraphicsCaps saved = GetGraphicsCaps();
    void SetUp() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 2048;
        caps.npotRenderTextureSupport = 2;
        caps.hasRenderTextureMipmaps = 1;
        caps.hasRenderToCubemap = 1;
        caps.hasMultiSample = 1;
        caps.has3DTextures = 1;
        for (uint32_t& bits : caps.formatSupport)
            bits = 0xFFFFFFFFu;
        g_Device->surfaces.clear();
        g_Device->resolves = 0;
        g_Device->SetBackBufferActive();
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        GetGraphicsCaps() = saved;
        for (RenderTexture* t : made)
            DeleteObject(t);
    }
    std::vector<RenderTexture*> made;
    RenderTexture* Make(const RenderTextureDesc& desc = RenderTextureDesc())
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->SetRenderTextureDesc(desc);
        t->AwakeAfterLoad(4);
        made.push_back(t);
        return t;
    }
};

TEST_F(RTFixture, EverySetterRefusesWhileCreatedAndWorksAfterRelease)
{
    struct Case
    {
        const char* message;
        std::function<void(RenderTexture&)> set;
        std::function<bool(const RenderTextureDesc&)> changed;
    };
    const Case cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(128); },
         [](const RenderTextureDesc& d) { return d.width == 128; }},
        {"Setting height of already created render texture is not supported!", [](RenderTexture& t) { t.SetHeight(128); },
         [](const RenderTextureDesc& d) { return d.height == 128; }},
        {"Setting anti-aliasing of already created render texture is not supported!", [](RenderTexture& t) { t.SetAntiAliasing(2); },
         [](const RenderTextureDesc& d) { return d.antiAliasing == 2; }},
        {"Setting volume depth of already created render texture is not supported!", [](RenderTexture& t) { t.SetVolumeDepth(4); },
         [](const RenderTextureDesc& d) { return d.volumeDepth == 4; }},
        {"Setting color format of already created render texture is not supported!", [](RenderTexture& t) { t.SetColorFormat(2); },
         [](const RenderTextureDesc& d) { return d.colorFormat == 2; }},
        {"Setting depth format of already created render texture is not supported!", [](RenderTexture& t) { t.SetDepthFormat(0); },
         [](const RenderTextureDesc& d) { return d.depthFormat == 0; }},
        {"Setting dimension of already created render texture is not supported!", [](RenderTexture& t) { t.SetDimension(4); },
         [](const RenderTextureDesc& d) { return d.dimension == 4; }},
        {"Setting mipmap mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetMipMap(true); },
         [](const RenderTextureDesc& d) { return (d.flags & kRTFlagMipMap) != 0; }},
        {"Setting mipmap generation of already created render texture is not supported!", [](RenderTexture& t) { t.SetAutoGenerateMips(false); },
         [](const RenderTextureDesc& d) { return (d.flags & kRTFlagAutoGenerateMips) == 0; }},
        {"Setting sRGB mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetSRGBReadWrite(true); },
         [](const RenderTextureDesc& d) { return (d.flags & kRTFlagSRGB) != 0; }},
        {"Setting dynamic scaling of already created render texture is not supported!", [](RenderTexture& t) { t.SetUseDynamicScale(true); },
         [](const RenderTextureDesc& d) { return (d.flags & kRTFlagDynamicallyScalable) != 0; }},
        {"Setting bind as Texture2DMS of already created render texture is not supported!", [](RenderTexture& t) { t.SetBindMS(true); },
         [](const RenderTextureDesc& d) { return (d.flags & kRTFlagBindMS) != 0; }},
        {"Setting render texture desc of already created render texture is not supported!",
         [](RenderTexture& t) {
             RenderTextureDesc d = t.GetDesc();
             d.width = 64;
             t.SetRenderTextureDesc(d);
         },
         [](const RenderTextureDesc& d) { return d.width == 64; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        RenderTexture* t = Make();
        ASSERT_TRUE(t->Create());
        const RenderTextureDesc before = t->GetDesc();
        TestLog::Clear();
        c.set(*t);
        EXPECT_EQ(1u, TestLog::Count(c.message));
        EXPECT_TRUE(t->GetDesc() == before);
        t->Release();
        EXPECT_FALSE(t->IsCreated());
        TestLog::Clear();
        c.set(*t);
        EXPECT_TRUE(TestLog::Messages().empty());
        EXPECT_TRUE(c.changed(t->GetDesc()));
    }
}

TEST_F(RTFixture, InvalidSetterValuesAreRefusedBeforeTheCreatedTest)
{
    RenderTexture* t = Make();
    t->SetColorFormat(29);
    t->SetDepthFormat(3);
    t->SetAntiAliasing(0);
    t->SetDimension(7);
    EXPECT_EQ(1u, TestLog::Count("Invalid RenderTextureFormat!"));
    EXPECT_EQ(1u, TestLog::Count("Invalid DepthBufferFormat!"));
    EXPECT_EQ(1u, TestLog::Count("Invalid antiAliasing value (must be at least 1)"));
    EXPECT_EQ(1u, TestLog::Count("Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"));
    EXPECT_TRUE(t->GetDesc() == RenderTextureDesc());
    // The value in force is no change, even while created.
    ASSERT_TRUE(t->Create());
    TestLog::Clear();
    t->SetAntiAliasing(1);
    t->SetDepthFormat(2);
    EXPECT_TRUE(TestLog::Messages().empty());
}

TEST_F(RTFixture, ValidateChecksAndAdjustsDescriptions)
{
    struct Case
    {
        const char* name;
        std::function<void(RenderTextureDesc&, GraphicsCaps&)> setup;
        bool ok;
        const char* message;
        int width, height, depthFormat, samplingMode;
    };
    const Case cases[] = {
        {"zero width", [](RenderTextureDesc& d, GraphicsCaps&) { d.width = 0; }, false, "RenderTexture.Create failed: width & height must be larger than 0",
         0, 256, 2, 2},
        {"non-square cube",
         [](RenderTextureDesc& d, GraphicsCaps&) {
             d.dimension = 4;
             d.height = 128;
         },
         false, "RenderTexture.Create failed: cube maps must be power of two and width must match height", 256, 128, 2, 2},
        {"npot too large",
         [](RenderTextureDesc& d, GraphicsCaps&) {
             d.width = 3000;
             d.height = 2000;
         },
         false, "RenderTexture.Create failed: requested size is too large.", 3000, 2000, 2, 2},
        {"pot too large is halved",
         [](RenderTextureDesc& d, GraphicsCaps&) {
             d.width = 4096;
             d.height = 4096;
         },
         true, nullptr, 2048, 2048, 2, 2},
        {"tiny maximum",
         [](RenderTextureDesc&, GraphicsCaps& c) { c.maxRenderTextureSize = 2; }, false, "RenderTexture.Create failed: maxRenderTextureSize(2) is too small",
         256, 256, 2, 2},
        {"no npot", [](RenderTextureDesc& d, GraphicsCaps& c) {
             d.width = 100;
             c.npotRenderTextureSupport = 0;
         },
         false, "RenderTexture.Create failed: non-power-of-two sizes not supported.", 100, 256, 2, 2},
        {"no cube", [](RenderTextureDesc& d, GraphicsCaps& c) {
             d.dimension = 4;
             c.hasRenderToCubemap = 0;
         },
         false, "RenderTexture.Create failed: cubemap not supported.", 256, 256, 2, 2},
        {"no 2D array", [](RenderTextureDesc& d, GraphicsCaps& c) {
             d.dimension = 5;
             c.shaderCaps &= ~kShaderCaps2DArray;
         },
         false, "RenderTexture.Create failed: 2DArray textures are not supported.", 256, 256, 2, 2},
        {"3D with depth", [](RenderTextureDesc& d, GraphicsCaps&) { d.dimension = 3; }, false,
         "RenderTexture.Create failed: 3D textures with depth are not supported.", 256, 256, 2, 2},
        {"native depth without a depth buffer",
         [](RenderTextureDesc& d, GraphicsCaps& c) {
             d.colorFormat = kRTFormatDepth;
             d.depthFormat = 0;
             c.hasNativeDepthTexture = 1;
         },
         true, "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.", 256, 256, 1, 2},
        {"shadow map sampling", [](RenderTextureDesc& d, GraphicsCaps&) { d.colorFormat = kRTFormatShadowMap; }, true, nullptr, 256, 256, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GraphicsCaps before = GetGraphicsCaps();
        RenderTextureDesc d;
        c.setup(d, GetGraphicsCaps());
        TestLog::Clear();
        EXPECT_EQ(c.ok, ValidateRenderTextureDesc(d, 0));
        if (c.message != nullptr)
            EXPECT_EQ(1u, TestLog::Count(c.message));
        else
            EXPECT_TRUE(TestLog::Messages().empty());
        EXPECT_EQ(c.width, d.width);
        EXPECT_EQ(c.height, d.height);
        EXPECT_EQ(c.depthFormat, d.depthFormat);
        EXPECT_EQ(c.samplingMode, d.samplingMode);
        GetGraphicsCaps() = before;
    }
}

TEST_F(RTFixture, SurfacesGetTheirIdentifiersAndFlagWords)
{
    GetGraphicsCaps().hasNativeDepthTexture = 1;
    struct Case
    {
        const char* name;
        std::function<void(RenderTextureDesc&)> setup;
        // colour (and resolved colour) then depth: uses texture id?, samples, flags
        std::vector<SurfaceCall> expected;
    };
    const TextureID kTex = 1, kSecondary = 2, kNone = 0;
    const Case cases[] = {
        {"default", [](RenderTextureDesc&) {}, {{true, kTex, 256, 256, 1, 8, 0x80}, {false, kSecondary, 256, 256, 1, 2, 0}}},
        {"mipmaps, sRGB off, no flip, no depth",
         [](RenderTextureDesc& d) {
             d.flags = kRTFlagMipMap;
             d.depthFormat = 0;
         },
         {{true, kTex, 256, 256, 1, 8, 0x2 | 0x8000}, {false, kNone, 256, 256, 1, 0, 0x1000 | 0x40 | 0x8000}}},
        {"native depth",
         [](RenderTextureDesc& d) {
             d.colorFormat = kRTFormatDepth;
             d.depthFormat = 0;
         },
         {{true, kNone, 256, 256, 1, 144, 0x80 | 0x40}, {false, kTex, 256, 256, 1, 1, 0}}},
        {"4 samples with a resolved surface",
         [](RenderTextureDesc& d) { d.antiAliasing = 4; },
         {{true, kNone, 256, 256, 4, 8, 0x80}, {true, kTex, 256, 256, 1, 8, 0x80}, {false, kNone, 256, 256, 4, 2, 0}}},
        {"memoryless colour, random write, bind MS",
         [](RenderTextureDesc& d) {
             d.flags |= kRTFlagRandomWrite | kRTFlagBindMS;
             d.memoryless = 2;
         },
         {{true, kTex, 256, 256, 1, 8, 0x80 | 0x10 | 0x4000}, {false, kSecondary, 256, 256, 1, 2, 0x2000 | 0x4000}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTextureDesc d;
        c.setup(d);
        RenderTexture* t = Make(d);
        g_Device->surfaces.clear();
        ASSERT_TRUE(t->Create());
        ASSERT_EQ(c.expected.size(), g_Device->surfaces.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            const SurfaceCall& e = c.expected[i];
            const SurfaceCall& a = g_Device->surfaces[i];
            const TextureID id = e.id == kTex ? t->GetTextureID() : (e.id == kSecondary ? t->GetSecondaryTextureID() : 0);
            EXPECT_EQ(e.color, a.color) << i;
            EXPECT_EQ(id, a.id) << i;
            EXPECT_EQ(e.samples, a.samples) << i;
            EXPECT_EQ(e.format, a.format) << i;
            EXPECT_EQ(e.flags, a.flags) << i;
        }
        EXPECT_EQ(t, RenderSurfaceOwnerMap::Find(t->GetColorSurface()));
        EXPECT_EQ(t, RenderSurfaceOwnerMap::Find(t->GetDepthSurface()));
        t->Release();
        EXPECT_EQ(nullptr, RenderSurfaceOwnerMap::Find(t->GetColorSurface()));
    }
}

TEST_F(RTFixture, SampleCountFallsToWhatBothFormatsSupportAndMemoryIsAccounted)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat depth = GetDepthStencilFormat(2);
    caps.formatSupport[depth] &= ~(1u << kUsageMSAA8x);
    RenderTextureDesc d;
    d.antiAliasing = 8;
    RenderTexture* t = Make(d);
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(4, t->GetColorSurface()->samples);
    d.depthFormat = 0;
    RenderTexture* u = Make(d);
    ASSERT_TRUE(u->Create());
    EXPECT_EQ(8, u->GetColorSurface()->samples);

    RenderTextureDesc m;
    m.flags |= kRTFlagMipMap;
    RenderTexture* v = Make(m);
    const int64_t before = RenderTexture::GetTotalAccountedMemory();
    ASSERT_TRUE(v->Create());
    EXPECT_EQ(611669u, v->GetRuntimeMemorySize());
    EXPECT_EQ(before + 611669, RenderTexture::GetTotalAccountedMemory());
    v->Release();
    EXPECT_EQ(before, RenderTexture::GetTotalAccountedMemory());
    EXPECT_EQ(0u, v->GetRuntimeMemorySize());
}

TEST_F(RTFixture, GenerateMipsRefusals)
{
    RenderTexture* t = Make();
    t->GenerateMips();
    EXPECT_EQ(1u, TestLog::Count("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface."));
    ASSERT_TRUE(t->Create());
    t->GenerateMips();
    EXPECT_EQ(1u, TestLog::Count("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."));
    RenderTextureDesc d;
    d.flags |= kRTFlagMipMap;
    RenderTexture* u = Make(d);
    ASSERT_TRUE(u->Create());
    u->GenerateMips();
    EXPECT_EQ(1u, TestLog::Count("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set "
                                 "autoGenerateMips to false to disable that behavior)."));
}

TEST_F(RTFixture, SetActiveClampsTheMipLevelAndResolvesTexturesBeingLeft)
{
    RenderTexture* plain = Make();
    RenderTexture::SetActive(plain, 5);
    EXPECT_EQ(0, g_Device->GetActiveMipLevel());
    EXPECT_EQ(plain, RenderTexture::GetActive());
    EXPECT_TRUE(g_Device->GetInvertProjectionMatrix() == plain->ShouldInvertProjection());
    RenderTextureDesc d;
    d.width = d.height = 8;
    d.flags = kRTFlagMipMap;
    RenderTexture* mipped = Make(d);
    RenderTexture::SetActive(mipped, 5);
    EXPECT_EQ(3, g_Device->GetActiveMipLevel());
    EXPECT_EQ(1, g_Device->GetViewport().width);

    RenderTextureDesc ms;
    ms.antiAliasing = 4;
    RenderTexture* msaa = Make(ms);
    RenderTexture::SetActive(msaa);
    EXPECT_EQ(0, g_Device->resolves);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(1, g_Device->resolves);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    RenderTexture::SetActive(msaa);
    RenderTexture::SetActive(msaa, 0, -1, 0, 0x2);
    EXPECT_EQ(2, g_Device->resolves);
    RenderTexture::SetActive(msaa, 0, -1, 0, 0);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0x20);
    EXPECT_EQ(2, g_Device->resolves);

    // Releasing the active texture warns and puts the back buffer back.
    RenderTexture::SetActive(plain);
    plain->Release();
    EXPECT_EQ(1u, TestLog::Count("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_TRUE(g_Device->IsRenderingToBackBuffer());
}

// ---- the temporary pool ----

struct PoolFixture : RTFixture
{
    static int s_CameraWidth, s_CameraHeight;
    RenderTextureCameraServices saved = GetRenderTextureCameraServices();
    void SetUp() override
    {
        RTFixture::SetUp();
        GetRenderBufferManager().GarbageCollect(-1);
        GetRenderTextureCameraServices().currentCameraPixelSize = [](int32_t& w, int32_t& h) {
            w = s_CameraWidth;
            h = s_CameraHeight;
            return s_CameraWidth > 0;
        };
    }
    void TearDown() override
    {
        GetRenderTextureCameraServices() = saved;
        RTFixture::TearDown();
    }
};
int PoolFixture::s_CameraWidth = 1024;
int PoolFixture::s_CameraHeight = 768;

TEST_F(PoolFixture, ReusesTheNewestReleasedTextureAndAgesFreeOnes)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    const int createdBefore = pool.GetCreatedCount();
    RenderTexture* a = pool.GetTempBuffer(256, 256, 2, 0, 1, 0, 1);
    RenderTexture* b = pool.GetTempBuffer(256, 256, 2, 0, 1, 0, 1);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(a, b);
    EXPECT_TRUE(a->IsCreated());
    EXPECT_EQ(FormatName(createdBefore + 1), std::string(a->GetName()));
    EXPECT_EQ(61u, a->GetHideFlags());
    pool.ReleaseTempBuffer(a);
    pool.ReleaseTempBuffer(b);
    EXPECT_EQ(2u, pool.GetFreeTextureCount());
    RenderTexture* c = pool.GetTempBuffer(256, 256, 2, 0, 1, 0, 1);
    EXPECT_EQ(b, c);
    RenderTexture* e = pool.GetTempBuffer(256, 256, 2, 0, 1, 0, 1);
    EXPECT_EQ(a, e);
    pool.ReleaseTempBuffer(c);
    pool.ReleaseTempBuffer(e);

    const int32_t id = a->GetInstanceID();
    for (int i = 0; i < 15; ++i)
        pool.GarbageCollect(15);
    EXPECT_NE(nullptr, Object::IDToPointerMaybeThreaded(id, false));
    pool.GarbageCollect(15);
    EXPECT_EQ(nullptr, Object::IDToPointerMaybeThreaded(id, false));
    EXPECT_EQ(0u, pool.GetFreeTextureCount());

    RenderTexture* f = pool.GetTempBuffer(64, 64, 0, 0, 1, 0, 1);
    const int32_t fid = f->GetInstanceID();
    pool.ReleaseTempBuffer(f);
    pool.GarbageCollect(0);
    EXPECT_EQ(nullptr, Object::IDToPointerMaybeThreaded(fid, false));
}

TEST_F(PoolFixture, StereoPairTakesOneOrTwoTexturesAndRefusesMisuse)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTextureDesc desc;
    desc.width = desc.height = 64;
    {
        StereoRenderTexture never; // destroying a holder never allocated does nothing
    }
    StereoRenderTexture pair;
    EXPECT_TRUE(pair.IsEmpty());
    pair.Release();
    EXPECT_EQ(TestLog::Count("Can't release a temp StereoRenderTexture that is not allocated."), 1u);
    EXPECT_EQ(pool.GetUsedTextureCount(), 0u);

    pair.Allocate(desc);
    RenderTexture* single = pair.GetTexture(0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(pair.GetTexture(1), single);
    pair.Allocate(desc);
    EXPECT_EQ(TestLog::Count("StereoRenderTexture already allocated."), 1u);
    EXPECT_EQ(pair.GetTexture(0), single);
    EXPECT_EQ(pool.GetUsedTextureCount(), 1u);
    pair.Release();
    EXPECT_TRUE(pair.IsEmpty());
    EXPECT_EQ(pool.GetUsedTextureCount(), 0u);

    desc.stereoUsage = 1;
    {
        StereoRenderTexture eyes;
        eyes.Allocate(desc);
        ASSERT_NE(eyes.GetTexture(1), nullptr);
        EXPECT_NE(eyes.GetTexture(1), eyes.GetTexture(0));
        EXPECT_EQ(pool.GetUsedTextureCount(), 2u);
    }
    EXPECT_EQ(pool.GetUsedTextureCount(), 0u);
}

TEST_F(PoolFixture, SizesComeFromTheCurrentCameraAndNonTemporariesAreRefused)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {{0, 0, 1024, 768}, {-2, -2, 512, 384}, {300, 0, 1024, 768}};
    for (const Case& c : cases)
    {
        RenderTexture* t = pool.GetTempBuffer(c.width, c.height, 0, 0, 1, 0, 1);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(c.expectedWidth, t->GetDataWidth());
        EXPECT_EQ(c.expectedHeight, t->GetDataHeight());
        pool.ReleaseTempBuffer(t);
    }
    EXPECT_EQ(nullptr, pool.GetTempBuffer(0, 0, 0, 0, 1, 0x1, 1));
    EXPECT_EQ(nullptr, pool.GetTempBuffer(16, 16, 0, 0, 1, 0, 0));
    s_CameraWidth = 0;
    EXPECT_EQ(nullptr, pool.GetTempBuffer(0, 16, 0, 0, 1, 0, 1));
    s_CameraWidth = 1024;

    RenderTexture* own = Make();
    pool.ReleaseTempBuffer(own);
    EXPECT_EQ(1u, TestLog::Count("Attempting to release a non-temporary RenderTexture as a temporary texture."));

    // A description halved by validation is filed under the halved one.
    RenderTexture* big = pool.GetTempBuffer(4096, 4096, 0, 0, 1, 0, 1);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(2048, big->GetDataWidth());
    pool.ReleaseTempBuffer(big);
    RenderTexture* again = pool.GetTempBuffer(4096, 4096, 0, 0, 1, 0, 1);
    EXPECT_NE(big, again);
    pool.ReleaseTempBuffer(again);
    // Script-style requests are created on first use.
    RenderTexture* lazy = pool.GetTempBuffer(32, 32, 0, 0, 1, 0x2, 1);
    EXPECT_FALSE(lazy->IsCreated());
    pool.ReleaseTempBuffer(lazy);
}
} // namespace

namespace
{
TEST(DeviceSyncRecords, RecordsBeyondThePrefilledOnesAreMadeAndAllReturnWhenComplete)
{
    ASSERT_NE(nullptr, GetDeviceSyncRecordPool());
    DeviceSyncRecordPool& pool = *GetDeviceSyncRecordPool();
    static int s_Released = 0;
    s_Released = 0;
    pool.GetPayloadOps().isComplete = [](void* payload) { return *static_cast<int*>(payload) != 0; };
    pool.GetPayloadOps().release = [](void*) { ++s_Released; };
    const size_t before = pool.GetAllocatedCount();
    EXPECT_EQ(32u, pool.GetFreeCount());
    std::vector<DeviceSyncRecord*> records;
    int done[33] = {};
    for (int i = 0; i < 33; ++i)
    {
        records.push_back(pool.Acquire());
        records.back()->payload = &done[i];
    }
    EXPECT_EQ(before + 1, pool.GetAllocatedCount());
    EXPECT_EQ(0u, pool.GetFreeCount());
    // Nothing completed: every record waits for the next poll.
    pool.PollPending();
    EXPECT_EQ(0u, pool.GetFreeCount());
    for (int& d : done)
        d = 1;
    pool.PollPending();
    EXPECT_EQ(33u, pool.GetFreeCount());
    EXPECT_EQ(33, s_Released);
    EXPECT_EQ(2, records[0]->completions.load());
    pool.GetPayloadOps() = DeviceSyncPayloadOps();
}
} // namespace

// ---- grab rectangles ----

TEST(GrabRectangles, RoundingAndClampingToTheTexture)
{
    struct Case
    {
        Rectf camera;
        int textureWidth, textureHeight;
        RectInt expected;
    };
    const Case cases[] = {
        {Rectf(0.4f, 0.6f, 10.2f, 10.2f), 64, 64, RectInt{0, 1, 11, 10}},
        {Rectf(-10.0f, 0.0f, 100.0f, 50.0f), 64, 64, RectInt{0, 0, 64, 50}},
        {Rectf(0.0f, -20.0f, 32.0f, 100.0f), 64, 64, RectInt{0, 0, 32, 64}},
        {Rectf(-3.0f, -3.0f, 2.0f, 2.0f), 64, 64, RectInt{0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const RectInt r = ClampGrabRectangle(RoundGrabRectangle(c.camera), c.textureWidth, c.textureHeight);
        EXPECT_EQ((std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}), (std::vector<int>{r.x, r.y, r.width, r.height}))
            << c.camera.x << "," << c.camera.y;
    }
}

// Only load 0 and store 0 of memoryless surfaces are replaced (a clear stays); each of the four
// warnings is said once however often such surfaces are bound.
TEST(RenderTargetSetupTest, MemorylessSurfacesDropLoadAndStoreWithOneWarningEach)
{
    RenderSurfaceBase memoryless{}, plain{};
    memoryless.flags = kSurfaceMemoryless;
    struct Case
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        uint8_t load, store, depthLoad, depthStore;
        uint8_t wantLoad, wantStore, wantDepthLoad, wantDepthStore;
    };
    const Case cases[] = {
        {&memoryless, &memoryless, 0, 0, 0, 0, 2, 3, 2, 3},
        {&memoryless, &memoryless, 1, 3, 1, 3, 1, 3, 1, 3},
        {&plain, &plain, 0, 0, 0, 0, 0, 0, 0, 0},
        {&plain, &memoryless, 0, 0, 0, 0, 0, 0, 2, 3},
        {&memoryless, nullptr, 2, 0, 0, 0, 2, 3, 0, 0},
    };
    ClearLogMessagesOnce();
    // The test log, not a hook of our own: replacing the process's log hook would blind the capture
    // of every later test in this program.
    TestLog::Open();
    for (int frame = 0; frame < 3; ++frame)
        for (const Case& c : cases)
        {
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.colors[0] = c.color;
            setup.depth = c.depth;
            setup.colorLoad[0] = c.load;
            setup.colorStore[0] = c.store;
            setup.depthLoad = c.depthLoad;
            setup.depthStore = c.depthStore;
            DiscardMemorylessActions(setup);
            EXPECT_EQ(c.wantLoad, setup.colorLoad[0]);
            EXPECT_EQ(c.wantStore, setup.colorStore[0]);
            EXPECT_EQ(c.wantDepthLoad, setup.depthLoad);
            EXPECT_EQ(c.wantDepthStore, setup.depthStore);
        }
    std::vector<std::string> warnings;
    for (const std::string& m : TestLog::Messages())
        if (m.find("memoryless") != std::string::npos)
            warnings.push_back(m);
    TestLog::Close();
    const std::vector<std::string> expected = {"Ignoring color surface load action as it is memoryless",
                                               "Ignoring color surface store action as it is memoryless",
                                               "Ignoring depth surface load action as it is memoryless",
                                               "Ignoring depth surface store action as it is memoryless"};
    EXPECT_EQ(expected, warnings);
}
