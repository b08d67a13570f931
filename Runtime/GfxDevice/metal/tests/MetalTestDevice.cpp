#include "Runtime/GfxDevice/metal/tests/MetalTestDevice.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/GfxDevice/metal/MetalScratch.h"
#include "Runtime/GfxDevice/metal/RegisterMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
std::vector<std::string> g_Messages;
std::vector<std::string> g_Console;

void CaptureEntry(const LogEntryData& entry)
{
    g_Messages.emplace_back(entry.message);
}

bool CaptureConsole(int32_t, const char* format, va_list args)
{
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    g_Console.push_back(buffer);
    return false;
}
} // namespace

MetalTestDevice::MetalTestDevice(mtl::DeviceConfiguration config, uint32_t width, uint32_t height)
{
    g_Messages.clear();
    g_Console.clear();
    SetLogEntryHook(&CaptureEntry);
    SetConsoleHook(&CaptureConsole);
    ResetGraphicsCaps();
    ResetMetalFrameNumbers();
    mtlDevice = mtl::Ref<mtl::Device>::Adopt(new mtl::Device(std::move(config)));
    mtlDevice->GetTimeline().SetKeepHistory(true);
    display = std::make_unique<mtl::DisplaySurface>(mtlDevice.Get(), width, height, mtl::PixelFormatBGRA8Unorm);
    MetalHost host;
    host.device = mtlDevice;
    host.display = display.get();
    host.present = [this](mtl::Drawable* drawable, const GfxDeviceStats&) { presented.push_back(mtl::Ref<mtl::Drawable>::Share(drawable)); };
    RegisterGfxDeviceMetal(host);
    SetGfxThreadingModeValue(GfxThreadingMode::Direct);
    device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
}

MetalTestDevice::~MetalTestDevice()
{
    // Frames still in flight complete before the device goes, as the GPU would finish them.
    device->FinishRendering();
    GPU().CompleteAll();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    GPU().CompleteAll();
    UnregisterGfxDeviceMetal();
    SetMetalDevice(nullptr);
    FreeTextureResourcePages();
    SetLogEntryHook(nullptr);
    SetConsoleHook(nullptr);
    ResetGraphicsCaps();
}

size_t MetalTestDevice::Logged(const std::string& text) const
{
    size_t n = 0;
    for (const std::string& m : g_Messages)
        n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}

size_t MetalTestDevice::Printed(const std::string& text) const
{
    size_t n = 0;
    for (const std::string& m : g_Console)
        n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}

std::vector<const mtl::Command*> MetalTestDevice::Commands(const std::string& op)
{
    std::vector<const mtl::Command*> out;
    auto scan = [&](mtl::CommandBuffer* cb) {
        if (cb == nullptr)
            return;
        for (const mtl::Command& c : cb->commands)
            if (op.empty() || c.op == op)
                out.push_back(&c);
    };
    for (const mtl::Ref<mtl::CommandBuffer>& cb : GPU().History())
        scan(cb.Get());
    scan(device->Cmd().earlyCommandBuffer.Get());
    scan(device->Cmd().commandBuffer.Get());
    return out;
}
