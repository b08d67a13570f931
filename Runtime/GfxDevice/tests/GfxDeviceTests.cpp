#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Utilities/BootConfig.h"

TEST(GfxDeviceHelpers, ShaderModelFromRequirementBits)
{
    struct Case
    {
        uint32_t bits;
        int model;
    } cases[] = {{0, 30}, {1, 20}, {0x21, 25}, {0x8, 30}, {0x1000, 40}, {0x4000, 45},
                 {0x131feb, 46}, {0x24000, 50}, {0x13dfeb, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(c.model, GetShaderModelFromRequirements(c.bits)) << std::hex << c.bits;
}

TEST(GfxDeviceHelpers, FitRectPreservingAspect)
{
    GfxRectInt r = FitRectPreservingAspect(100, 50, 200, 200);
    EXPECT_EQ(0, r.x);
    EXPECT_EQ(50, r.y);
    EXPECT_EQ(200, r.width);
    EXPECT_EQ(100, r.height);
    r = FitRectPreservingAspect(50, 100, 200, 200);
    EXPECT_EQ(50, r.x);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(100, r.width);
    r = FitRectPreservingAspect(0, 100, 200, 200);
    EXPECT_EQ(0, r.width);
    EXPECT_EQ(0, r.height);
}

TEST(GfxDeviceHelpers, TextureIDsAreReusedOnlyAfter1024FurtherReleases)
{
    // The generator is process-wide; this is the only test that draws identifiers.
    FreeTextureID(0);
    uint32_t first = CreateTextureID();
    EXPECT_EQ(11u, first);
    FreeTextureID(first);
    EXPECT_EQ(12u, CreateTextureID());
    std::vector<uint32_t> ids;
    for (int i = 0; i < 1024; ++i)
        ids.push_back(CreateTextureID());
    for (uint32_t id : ids)
        FreeTextureID(id);
    // 1025 released now: the oldest (11) comes back first.
    EXPECT_EQ(11u, CreateTextureID());
    EXPECT_EQ(1u, NextResourceID());
    EXPECT_EQ(2u, NextResourceID());
}

TEST(GfxThreadingMode, RendererAdjustment)
{
    using M = GfxThreadingMode;
    EXPECT_EQ(M::Direct, AdjustGfxThreadingModeForRenderer(M::MultiThreaded, kGfxRendererOpenGLES3x));
    EXPECT_EQ(M::Direct, AdjustGfxThreadingModeForRenderer(M::ClientWorkerJobs, kGfxRendererOpenGLES20));
    EXPECT_EQ(M::MultiThreaded, AdjustGfxThreadingModeForRenderer(M::MultiThreaded, kGfxRendererMetal));
    EXPECT_EQ(M::SingleThreaded, AdjustGfxThreadingModeForRenderer(M::SingleThreaded, kGfxRendererMetal));
    EXPECT_EQ(M::ClientWorkerJobs, AdjustGfxThreadingModeForRenderer(M::ClientWorkerNativeJobs, kGfxRendererMetal));
    EXPECT_EQ(M::ClientWorkerNativeJobs, AdjustGfxThreadingModeForRenderer(M::ClientWorkerNativeJobs, 21));
    // Type 4 is in the mask of threadable types; type 8's OpenGL ES sibling 17 is not.
    EXPECT_EQ(M::MultiThreaded, AdjustGfxThreadingModeForRenderer(M::MultiThreaded, kGfxRendererNull));
    EXPECT_EQ(M::Direct, AdjustGfxThreadingModeForRenderer(M::MultiThreaded, kGfxRendererOpenGLCore));
    EXPECT_EQ(M::Direct, AdjustGfxThreadingModeForRenderer(M::MultiThreaded, 30));
}

TEST(GfxThreadingMode, BootOptionsChooseTheMode)
{
    BootConfigData& boot = GetBootConfig();
    boot.Clear();
    boot.Set("force-gfx-st", nullptr);
    boot.Set("force-gfx-mt", "1");
    EXPECT_EQ(GfxThreadingMode::SingleThreaded, SelectGfxThreadingMode());
    boot.Set("force-gfx-direct", "yes");
    EXPECT_EQ(GfxThreadingMode::Direct, SelectGfxThreadingMode());
    boot.Clear();
}

namespace
{
int g_BackendsMade = 0;
GfxDevice* MakeTestBackend(uint32_t type)
{
    ++g_BackendsMade;
    GfxDevice* device = VIVOV_NEW(GfxDevice, kMemGfxDevice, kMemGfxDevice);
    device->SetRenderer(type);
    return device;
}
} // namespace

TEST(GfxDeviceStartup, UnknownRenderingAPIGivesNoDeviceAndRestoresTheMode)
{
    GetBootConfig().Clear();
    GetBootConfig().Set("force-gfx-st", "1");
    SetGfxThreadingModeValue(GfxThreadingMode::Direct);
    EXPECT_EQ(nullptr, InitializeGfxDevice(5));
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GfxThreadingMode::SingleThreaded, GetGfxThreadingMode());
    GetBootConfig().Clear();
}

TEST(GfxDeviceStartup, OpenGLESTalksToTheRealDeviceDirectly)
{
    GetBootConfig().Clear();
    GetBootConfig().Set("force-gfx-mt", "1");
    GetBootConfig().Set("gfx-jobs-sync", "wait-for-present");
    SetGfxBackendFactory(kGfxRendererOpenGLES3x, &MakeTestBackend);
    GfxDevice* device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(GfxThreadingMode::Direct, GetGfxThreadingMode());
    EXPECT_EQ(device, GetGfxDevicePtr());
    EXPECT_EQ(device, GetRealGfxDevicePtr());
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_EQ(kGfxJobsSyncWaitForPresent, device->GetJobsSyncPoint());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(nullptr, GetRealGfxDevicePtr());

    // A sync-point value in another letter case keeps the device default.
    GetBootConfig().Set("gfx-jobs-sync", "End-of-frame");
    device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxJobsSyncEndOfFrame, device->GetJobsSyncPoint());
    DestroyGfxDevice();
    SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
    GetBootConfig().Clear();
}

TEST(GfxDeviceStartup, NullDeviceTestDoubleFramesAndPresents)
{
    GfxDevice* device = InitializeNullGfxDeviceTestDouble();
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    EXPECT_FALSE(device->ShouldPresentAfterDraw());
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->EndFrame();
    device->PresentFrameIndexed(-1);
    EXPECT_EQ(1u, device->GetPresentCount());
    int calls = 0;
    static int* s_Calls;
    s_Calls = &calls;
    RegisterDeviceCallback(device, [](GfxDevice*, int phase) { *s_Calls = *s_Calls * 10 + phase + 1; });
    device->ExecuteRegisteredDeviceCallbacks();
    EXPECT_EQ(12, calls);
    DestroyGfxDevice();
}
