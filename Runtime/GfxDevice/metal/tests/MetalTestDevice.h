#pragma once
// The Metal device over the stand-in, for tests: a device configuration, a display of a given size
// and a GPU timeline that completes command buffers only when the test says so. Log messages and
// console lines are captured while the fixture lives.

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "platform/metal/Metal.h"

struct MetalTestDevice
{
    explicit MetalTestDevice(mtl::DeviceConfiguration config = mtl::DeviceConfiguration(), uint32_t width = 64, uint32_t height = 32);
    ~MetalTestDevice();
    MetalTestDevice(const MetalTestDevice&) = delete;
    MetalTestDevice& operator=(const MetalTestDevice&) = delete;

    mtl::Timeline& GPU() { return mtlDevice->GetTimeline(); }
    // Messages logged and console lines printed containing text.
    size_t Logged(const std::string& text) const;
    size_t Printed(const std::string& text) const;
    // The recorded calls of every command buffer committed so far and the open ones.
    std::vector<const mtl::Command*> Commands(const std::string& op);

    mtl::Ref<mtl::Device> mtlDevice;
    std::unique_ptr<mtl::DisplaySurface> display;
    GfxDeviceMetal* device = nullptr;
    // Held, so a test can read a drawable after the display has let it go.
    std::vector<mtl::Ref<mtl::Drawable>> presented;
};
