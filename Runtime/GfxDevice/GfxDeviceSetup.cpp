#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstring>
#include <thread>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
GfxBackendFactory g_BackendFactories[32] = {};
GfxDeviceClientFactory g_ClientFactory = nullptr;
GfxInitedNotification g_InitedNotification = nullptr;
GfxFrameLoopInstaller g_FrameLoopInstaller = nullptr;

bool BootFlag(const char* key)
{
    return BootConfigParameter<bool>(key, false).Get();
}

// Back ends are threadable devices; the null test double is not and needs no notice.
void NotifyDeviceCreated(GfxDevice* real)
{
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(real))
        threadable->OnDeviceCreated(false);
}

int PhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<int>((static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20);
}

int ProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}
} // namespace

uint32_t RendererTypeForRenderingAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
        case kHostRenderingAPIOpenGLES2: return kGfxRendererOpenGLES20;
        case kHostRenderingAPIOpenGLES3: return kGfxRendererOpenGLES3x;
        case kHostRenderingAPIMetal: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

GfxThreadingMode SelectGfxThreadingMode()
{
    return SelectGfxThreadingModeFor(IsInteractiveRun(), ProcessorCount());
}

GfxThreadingMode SelectGfxThreadingModeFor(bool interactive, int processorCount)
{
    if (BootFlag("force-gfx-direct"))
        return GfxThreadingMode::Direct;
    if (BootFlag("force-gfx-st"))
        return GfxThreadingMode::SingleThreaded;
    if (BootFlag("force-gfx-mt"))
        return GfxThreadingMode::MultiThreaded;
    if (!interactive)
        return GfxThreadingMode::SingleThreaded;
    if (BootFlag("gfx-disable-mt-rendering"))
        return GfxThreadingMode::Direct;
    return processorCount > 1 ? GfxThreadingMode::MultiThreaded : GfxThreadingMode::Direct;
}

GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, uint32_t type)
{
    GfxThreadingMode interim = mode;
    if ((type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x) &&
        (mode == GfxThreadingMode::ClientWorkerJobs || mode == GfxThreadingMode::ClientWorkerNativeJobs ||
         mode == GfxThreadingMode::DirectNativeJobs))
        interim = GfxThreadingMode::MultiThreaded;
    if (interim == GfxThreadingMode::ClientWorkerNativeJobs &&
        !(type >= 13 && type <= 23 && ((0x721u >> (type - 13)) & 1u) != 0))
        interim = GfxThreadingMode::ClientWorkerJobs;
    if (type < 2 || type > 23 || ((0x395805u >> (type - 2)) & 1u) == 0)
        return GfxThreadingMode::Direct;
    return interim;
}

void SetGfxBackendFactory(uint32_t rendererType, GfxBackendFactory factory)
{
    if (rendererType < 32)
        g_BackendFactories[rendererType] = factory;
}

namespace
{
GfxRenderThreadEnder g_RenderThreadEnder = nullptr;
}

void SetGfxRenderThreadEnder(GfxRenderThreadEnder ender)
{
    g_RenderThreadEnder = ender;
}

void EndGfxDeviceRenderThread()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && device->IsThreaded() && g_RenderThreadEnder != nullptr)
        g_RenderThreadEnder(device);
}

void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory)
{
    g_ClientFactory = factory;
}

void SetGfxInitedNotification(GfxInitedNotification notification)
{
    g_InitedNotification = notification;
}

CallbackArray<>& GetBeforeGfxDeviceCreatedCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

GfxDevice* CreateRealGfxDevice(uint32_t type)
{
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    switch (type)
    {
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
        case kGfxRendererMetal:
            return g_BackendFactories[type] != nullptr ? g_BackendFactories[type](type) : nullptr;
        default:
            return nullptr;
    }
}

GfxDevice* CreateGfxDevice(uint32_t type, uint32_t flags)
{
    (void)flags;
    GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == GfxThreadingMode::Direct || mode == GfxThreadingMode::DirectNativeJobs)
    {
        GfxDevice* device = CreateRealGfxDevice(type);
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
        return device;
    }

    bool threaded = mode != GfxThreadingMode::SingleThreaded;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDevice* real = CreateRealGfxDevice(type);
    if (real == nullptr)
        return nullptr;
    SetRealGfxDevice(real);
    if (g_ClientFactory == nullptr)
    {
        // No client in this build: talk to the real device directly.
        SetGfxThreadingModeValue(GfxThreadingMode::Direct);
        SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
        NotifyDeviceCreated(real);
        return real;
    }
    GfxDevice* client = g_ClientFactory(real, threaded);
    if (client == nullptr)
    {
        SetRealGfxDevice(nullptr);
        VIVOV_DELETE(real, kMemGfxDevice);
        return nullptr;
    }
    // In the threaded case this exchange has the render thread hand the device to the main thread
    // and take it back.
    client->AcquireThreadOwnership();
    NotifyDeviceCreated(real);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* TryCreateGfxDevice(uint32_t type, uint32_t flags)
{
    GfxThreadingMode previous = GetGfxThreadingMode();
    SetGfxThreadingModeValue(AdjustGfxThreadingModeForRenderer(previous, type));
    GfxDevice* device = CreateGfxDevice(type, flags);
    if (device == nullptr)
        SetGfxThreadingModeValue(previous);
    return device;
}

void ApplyGfxJobsSyncPoint(GfxDevice& device)
{
    device.SetJobsSyncPoint(device.GetGraphicsJobsSyncPoint());
    const char* value = BootConfigParameter<const char*>("gfx-jobs-sync", nullptr).Get();
    if (value == nullptr)
        return;
    static const char* const kNames[] = {"end-of-frame", "after-script-update", "after-script-late-update", "wait-for-present"};
    for (int i = 0; i < 4; ++i)
    {
        if (std::strcmp(value, kNames[i]) == 0)
            device.SetJobsSyncPoint(i);
    }
}

GfxDevice* InitializeGfxDevice(int renderingAPI)
{
    SetGfxThreadingModeValue(SelectGfxThreadingMode());
    GetBeforeGfxDeviceCreatedCallbacks().Invoke();
    uint32_t type = RendererTypeForRenderingAPI(renderingAPI);
    GfxDevice* device = TryCreateGfxDevice(type, 0);
    if (device == nullptr)
        return nullptr;
    ApplyGfxJobsSyncPoint(*device);
    SetGfxDevice(device);
    // The scale registry hands the device its first render-scale snapshot.
    GetRenderSurfaceScaleRegistry();
    if (GetGfxThreadingMode() == GfxThreadingMode::Direct)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    }
    GetGraphicsCaps().InitializeDerivedCaps(PhysicalMemoryMB(), device->GetRenderer());
    device->SetBackBufferActive();
    if (g_FrameLoopInstaller != nullptr)
        g_FrameLoopInstaller(&EndGraphicsJobsAfterScriptUpdate, &EndGraphicsJobsAfterScriptLateUpdate);
    if (g_InitedNotification != nullptr)
        g_InitedNotification();
    return device;
}

void EndGraphicsJobsAfterScriptUpdate()
{
    if (IsGfxDevice())
        GetGfxDevice().SyncGraphicsJobs(kGfxJobsSyncAfterScriptUpdate);
}

void EndGraphicsJobsAfterScriptLateUpdate()
{
    if (IsGfxDevice())
        GetGfxDevice().SyncGraphicsJobs(kGfxJobsSyncAfterScriptLateUpdate);
}

void SetGfxFrameLoopInstaller(GfxFrameLoopInstaller installer)
{
    g_FrameLoopInstaller = installer;
}

void FillNullDeviceCaps()
{
    // The null device accepts every format and size a texture asks for: nothing is drawn, so
    // nothing is decompressed or reduced on its behalf.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps = GraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Vivov";
    caps.versionString = "NULL 1.0 [1.0]";
    caps.apiVersionString = caps.versionString;
    caps.driverVersionString = "n/a";
    caps.hasGraphicsDevice = 1;
    caps.shaderCaps = 0xFEB;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 4096;
    caps.maxRenderTargets = 8;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;
    caps.usesOpenGLDepthRange = 1;
    caps.hasUInt32IndexBuffer = 1;
    caps.hasSRGBReadWrite = 1;
    for (uint32_t& bits : caps.formatSupport)
        bits = 0xFFFFFFFFu;
}

GfxDevice* CreateNullGfxDeviceTestDouble()
{
    FillNullDeviceCaps();
    GfxDevice* device = VIVOV_NEW(GfxDevice, kMemGfxDevice, kMemGfxDevice);
    device->SetRenderer(kGfxRendererNull);
    return device;
}

GfxDevice* InitializeNullGfxDeviceTestDouble()
{
    SetGfxThreadingModeValue(GfxThreadingMode::Direct);
    GfxDevice* device = CreateNullGfxDeviceTestDouble();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    device->SetBackBufferActive();
    return device;
}
