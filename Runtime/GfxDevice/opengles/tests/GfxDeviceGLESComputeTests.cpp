// vivov: own unit
// Compute on the device over a desktop OpenGL 4.5 core context (Mesa's software rasteriser offers
// it; OpenGL ES 3.0, the player's level, has no compute).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Each invocation writes its index squared, plus the value the buffer held there.
const char kSquares[] = R"(#version 430
layout(local_size_x = 8) in;
layout(std430, binding = 1) buffer Values { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] + i * i;
}
)";

struct ComputeFixture : ::testing::Test
{
    EGLTestContext egl{EGLTestContext::kDesktopGL45};
    GfxDevice* device = nullptr;
    static ComputeFixture* s_Fixture;

    void SetUp() override
    {
        if (!egl.IsValid())
            return;
        s_Fixture = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int) { return s_Fixture->egl.MakeCurrent(); };
        hooks.makeMasterContextCurrent = [] { return s_Fixture->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return reinterpret_cast<uintptr_t>(eglGetCurrentContext()); };
        hooks.clearCurrentContext = [] {};
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = 0;
            width = height = 1;
        };
        SetHostGLESHooks(hooks);
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore);
    }
    void TearDown() override
    {
        if (device != nullptr)
            VIVOV_DELETE(device, kMemGfxDevice);
        SetHostGLESHooks(HostGLESHooks());
        s_Fixture = nullptr;
    }
};
ComputeFixture* ComputeFixture::s_Fixture = nullptr;
} // namespace

TEST_F(ComputeFixture, ADispatchWritesABufferThatReadsBack)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, device);
    ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & kShaderCapsCompute);
    // The status record is opaque to this device (it reports nothing in it).
    alignas(8) unsigned char statusStorage[64] = {};
    ComputeProgramStatus& status = *reinterpret_cast<ComputeProgramStatus*>(statusStorage);
    ComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kSquares), sizeof(kSquares) - 1, status);
    ASSERT_NE(nullptr, program);

    GfxBufferDesc desc;
    desc.size = 16 * sizeof(uint32_t);
    desc.stride = sizeof(uint32_t);
    GfxBuffer* buffer = device->CreateBuffer(desc);
    std::vector<uint32_t> start(16, 1000);
    device->SetComputeBufferData(buffer, start.data(), 0, 0);

    const uint32_t bindPoint = 1;
    GfxBuffer* const writes[] = {buffer};
    ComputeResourceBindings bindings;
    bindings.randomWriteCount = 1;
    bindings.randomWriteBuffers = writes;
    bindings.randomWriteBindPoints = &bindPoint;
    device->UpdateComputeResources(bindings);
    device->DispatchComputeProgram(program, 2, 1, 1);

    std::vector<uint32_t> result(16, 0);
    device->GetComputeBufferData(buffer, result.data(), result.size() * sizeof(uint32_t), 0);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(1000 + i * i, result[i]) << i;
    // A range of it; a range past its end is refused and leaves the destination alone.
    uint32_t two[2] = {0, 0};
    device->GetComputeBufferData(buffer, two, sizeof(two), 4 * sizeof(uint32_t));
    EXPECT_EQ(1016u, two[0]);
    EXPECT_EQ(1025u, two[1]);
    uint32_t untouched = 7;
    device->GetComputeBufferData(buffer, &untouched, sizeof(untouched), 16 * sizeof(uint32_t));
    EXPECT_EQ(7u, untouched);

    // Written again from the CPU after the dispatch, then dispatched again on the new values.
    std::vector<uint32_t> zeros(16, 0);
    device->SetComputeBufferData(buffer, zeros.data(), 0, 0);
    device->DispatchComputeProgram(program, 2, 1, 1);
    device->GetComputeBufferData(buffer, result.data(), result.size() * sizeof(uint32_t), 0);
    EXPECT_EQ(81u, result[9]);

    // A source that does not compile makes no program.
    const char broken[] = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { undefined(); }\n";
    EXPECT_EQ(nullptr, device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken), sizeof(broken) - 1, status));
    device->DestroyComputeProgram(program);
    EXPECT_EQ(nullptr, program);
    device->DeleteBuffer(buffer);
    EXPECT_TRUE(CheckGLErrors(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), "compute", __FILE__, __LINE__));
}
