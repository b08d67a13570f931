#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::vector<std::string>* s_DefaultsLog = nullptr;

class ScaleRecordingDevice : public GfxDevice
{
public:
    ScaleRecordingDevice() : GfxDevice(kMemGfxDevice) {}
    int scaleCalls = 0;
    void SetRenderSurfaceScale(RenderSurfaceBase*, float, float) override { ++scaleCalls; }
};
} // namespace

TEST(GfxDeviceReadback, BaseRecordsAndTheUnsupportedRequest)
{
    GfxDevice device(kMemGfxDevice);
    EXPECT_EQ(nullptr, device.GetFrameTimingManager());
    std::vector<std::string> log;
    s_DefaultsLog = &log;
    SetLogEntryHook([](const LogEntryData& e) {
        if (s_DefaultsLog != nullptr && e.message != nullptr)
            s_DefaultsLog->push_back(e.message);
    });
    AsyncReadbackData* data = device.CreateAsyncReadbackData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(2147483647, data->status);
    // The base reads nothing of the request.
    alignas(8) unsigned char requestBytes[64] = {};
    const AsyncReadbackDesc& request = *reinterpret_cast<const AsyncReadbackDesc*>(requestBytes);
    device.RequestAsyncReadback(nullptr, request);
    EXPECT_TRUE(log.empty());
    data->status = 1;
    device.RequestAsyncReadback(data, request);
    EXPECT_EQ((std::vector<std::string>{"This GfxDevice does not support asynchronous readback"}), log);
    EXPECT_EQ(2147483647, data->status);
    device.UpdateAsyncReadbackData(data);
    EXPECT_EQ(2147483647, data->status);
    device.DeleteAsyncReadbackData(data);
    EXPECT_EQ(nullptr, data);
    device.DeleteAsyncReadbackData(data);
    SetLogEntryHook(nullptr);
    s_DefaultsLog = nullptr;

    FrameTimingManager timing;
    EXPECT_EQ(0u, timing.GetValidTimingCount());
    EXPECT_EQ(0.0f, timing.GetDisplayRefreshRate());
    timing.CaptureLatestTimings();
    EXPECT_EQ(0u, timing.GetValidTimingCount());
}

TEST(GfxDeviceScaleRegistry, ScalableSurfacesAreRecordedWithoutDeviceCallsAtScaleOne)
{
    ScaleRecordingDevice device;
    RenderSurfaceScaleRegistry& registry = GetRenderSurfaceScaleRegistry();
    RenderSurfaceBase* scalable = device.CreateRenderColorSurface(0, 333, 333, 1, 1, 2, 8, kSurfaceDynamicallyScalable);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 1, kSurfaceDynamicallyScalable | kSurfaceNoDepthScaling);
    RenderSurfaceBase* plain = device.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 8, 0);
    EXPECT_TRUE(registry.IsRegistered(scalable));
    EXPECT_FALSE(registry.IsRegistered(depth));
    EXPECT_FALSE(registry.IsRegistered(plain));
    EXPECT_EQ(333, registry.ScaleWidth(333));
    EXPECT_EQ(333, registry.ScaleHeight(333));
    EXPECT_FALSE(registry.UnregisterSurface(device, plain, true));
    EXPECT_EQ(0, device.scaleCalls);
    RenderSurfaceBase* kept = scalable;
    device.DestroyRenderSurface(scalable);
    EXPECT_FALSE(registry.IsRegistered(kept));
    device.DestroyRenderSurface(depth);
    device.DestroyRenderSurface(plain);
    EXPECT_EQ(0, device.scaleCalls);
}

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Utilities/BootConfig.h"

TEST(GfxThreadingMode, SelectionAndRendererAdjustmentTable)
{
    using M = GfxThreadingMode;
    struct Case
    {
        const char* option; // boot option set to "1", or null
        bool interactive;
        int processors;
        uint32_t renderer;
        M selected;
        M adjusted;
    };
    const Case cases[] = {
        {nullptr, true, 4, kGfxRendererMetal, M::MultiThreaded, M::MultiThreaded},
        {nullptr, true, 1, kGfxRendererMetal, M::Direct, M::Direct},
        {nullptr, false, 4, kGfxRendererMetal, M::SingleThreaded, M::SingleThreaded},
        {nullptr, false, 1, kGfxRendererMetal, M::SingleThreaded, M::SingleThreaded},
        {"gfx-disable-mt-rendering", true, 8, kGfxRendererMetal, M::Direct, M::Direct},
        {"gfx-disable-mt-rendering", false, 8, kGfxRendererMetal, M::SingleThreaded, M::SingleThreaded},
        {"force-gfx-mt", true, 1, kGfxRendererMetal, M::MultiThreaded, M::MultiThreaded},
        {"force-gfx-st", true, 8, kGfxRendererMetal, M::SingleThreaded, M::SingleThreaded},
        {"force-gfx-direct", false, 8, kGfxRendererMetal, M::Direct, M::Direct},
        // OpenGL ES always ends in direct mode, whatever was chosen.
        {nullptr, true, 8, kGfxRendererOpenGLES3x, M::MultiThreaded, M::Direct},
        {"force-gfx-mt", true, 8, kGfxRendererOpenGLES20, M::MultiThreaded, M::Direct},
        {"force-gfx-st", false, 8, kGfxRendererOpenGLES3x, M::SingleThreaded, M::Direct},
        {nullptr, false, 8, kGfxRendererOpenGLCore, M::SingleThreaded, M::Direct},
        {nullptr, true, 8, kGfxRendererNull, M::MultiThreaded, M::MultiThreaded},
    };
    for (const Case& c : cases)
    {
        GetBootConfig().Clear();
        if (c.option != nullptr)
            GetBootConfig().Set(c.option, "1");
        const M selected = SelectGfxThreadingModeFor(c.interactive, c.processors);
        EXPECT_EQ(c.selected, selected) << (c.option ? c.option : "-") << " " << c.interactive << " " << c.processors;
        EXPECT_EQ(c.adjusted, AdjustGfxThreadingModeForRenderer(selected, c.renderer)) << (c.option ? c.option : "-") << " renderer " << c.renderer;
    }
    GetBootConfig().Clear();
}
