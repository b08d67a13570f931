// vivov: own unit
// Compute on the device over a desktop OpenGL 4.5 core context (Mesa's software rasteriser offers
// it; OpenGL ES 3.0, the player's level, has no compute).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKitModule.h"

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
        // Parameter names resolve to identifiers through the registry.
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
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
        if (egl.IsValid())
        {
            CleanupShaderKitModule();
            CleanupPropertyNameRegistry();
        }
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

namespace
{
// Every kind of compute resource: loose values, a sampler, a storage image and a buffer image, a
// structured buffer with its counter, and a counter without a buffer.
const char kResources[] = R"(#version 430
layout(local_size_x = 4) in;
uniform float Scale;
uniform uvec2 Offset;
uniform mat4 Transform;
uniform sampler2D Tex;
layout(rgba8, binding = 2) uniform writeonly image2D Result;
layout(r32ui, binding = 3) uniform readonly uimageBuffer Table;
layout(binding = 0, offset = 4) uniform atomic_uint Values_counter;
layout(binding = 0, offset = 8) uniform atomic_uint Spare_counter;
layout(std430, binding = 5) buffer Values { float values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    uint n = atomicCounterIncrement(Values_counter) + atomicCounterIncrement(Spare_counter);
    values[i] = Scale * float(Offset.x + Offset.y) + Transform[1][0] + textureLod(Tex, vec2(0.5), 0.0).r + float(imageLoad(Table, 0).x) + float(n);
    imageStore(Result, ivec2(i, 0), vec4(1.0));
}
)";

int32_t PropertyID(const char* name)
{
    return FastPropertyName(name).index;
}
} // namespace

// The reflection of a compute program: values with their shapes, the sampler's unit, image units
// (buffer images marked), storage blocks paired with their counters by name, a lone counter as a
// buffer of its own.
TEST_F(ComputeFixture, ReflectionFindsImagesBuffersAndCounters)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, device);
    GLWrapperGLES& w = static_cast<GfxDeviceGLES*>(device)->GetWrapper();
    GLuint shader = CompileShaderGLES(w, kGLShaderCompute, kResources);
    ASSERT_TRUE(CheckShaderGLES(w, shader, 0));
    GLuint program = w.gl.glCreateProgram();
    w.gl.glAttachShader(program, shader);
    w.gl.glLinkProgram(program);
    DeleteShaderGLES(w, shader);
    ASSERT_TRUE(CheckProgramGLES(w, program));
    w.gl.glUseProgram(program);
    GpuProgramParameters p;
    ReflectGLSLUniforms(w, program, p, nullptr, nullptr, 0);

    struct Value
    {
        const char* name;
        int32_t type;
        int rows, columns;
    };
    for (const Value& v : {Value{"Scale", kShaderParamFloat, 1, 1}, Value{"Offset", kShaderParamUInt, 1, 2}, Value{"Transform", kShaderParamFloat, 4, 4}})
    {
        auto it = std::find_if(p.values.begin(), p.values.end(), [&](const GpuProgramParameters::ValueParameter& x) { return x.nameID == PropertyID(v.name); });
        ASSERT_NE(p.values.end(), it) << v.name;
        EXPECT_EQ(v.type, it->type) << v.name;
        EXPECT_EQ(v.rows, it->rows) << v.name;
        EXPECT_EQ(v.columns, it->columns) << v.name;
    }
    ASSERT_EQ(1u, p.textures.size());
    EXPECT_EQ(PropertyID("Tex"), p.textures[0].nameID);
    EXPECT_EQ(0, p.textures[0].index);
    ASSERT_EQ(2u, p.images.size());
    EXPECT_EQ(PropertyID("Result"), p.images[0].nameID);
    EXPECT_EQ(2, p.images[0].unit);
    EXPECT_EQ(PropertyID("Table"), p.images[1].nameID);
    EXPECT_EQ(static_cast<int32_t>(0x40000003), p.images[1].unit);
    struct Buffer
    {
        const char* name;
        int32_t index, counterBinding, counterOffset;
    };
    const Buffer expected[] = {{"Values", 5, 0, 4}, {"Spare", -1, 0, 8}};
    ASSERT_EQ(2u, p.buffers.size());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(PropertyID(expected[i].name), p.buffers[i].nameID) << expected[i].name;
        EXPECT_EQ(expected[i].index, p.buffers[i].index) << expected[i].name;
        EXPECT_EQ(expected[i].counterBinding, p.buffers[i].counterBinding) << expected[i].name;
        EXPECT_EQ(expected[i].counterOffset, p.buffers[i].counterOffset) << expected[i].name;
    }
    w.gl.glUseProgram(0);
    w.gl.glDeleteProgram(program);
    EXPECT_TRUE(CheckGLErrors(w, "reflection", __FILE__, __LINE__));
}

// Uniforms set through the kernel's list reach a dispatch; a short value is refused and a long one
// cut to the expected size.
TEST_F(ComputeFixture, UniformsSetByParameterReachTheDispatch)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, device);
    const char source[] = R"(#version 430
layout(local_size_x = 1) in;
uniform float Scale;
uniform ivec2 Pair;
uniform mat2x3 Shape;
layout(std430, binding = 1) buffer Out { float result[]; };
void main()
{
    result[0] = Scale;
    result[1] = float(Pair.x - Pair.y);
    result[2] = Shape[1][2];
}
)";
    alignas(8) unsigned char statusStorage[64] = {};
    ComputeProgramStatus& status = *reinterpret_cast<ComputeProgramStatus*>(statusStorage);
    ComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1, status);
    ASSERT_NE(nullptr, program);
    std::vector<ComputeUniformEntry> uniforms;
    ComputeKernelInfo kernel;
    kernel.uniforms = &uniforms;
    ComputeResourceBindings none;
    device->ResolveComputeProgramResources(program, kernel, nullptr, none, 0);
    auto find = [&](const char* name) {
        for (size_t i = 0; i < uniforms.size(); ++i)
            if (uniforms[i].nameID == PropertyID(name))
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(find("Scale"), 0);
    ASSERT_GE(find("Pair"), 0);
    ASSERT_GE(find("Shape"), 0);
    EXPECT_EQ(static_cast<uint32_t>(GL_FLOAT_MAT2x3), uniforms[static_cast<size_t>(find("Shape"))].type);
    EXPECT_EQ(static_cast<uint32_t>(GL_INT_VEC2), uniforms[static_cast<size_t>(find("Pair"))].type);
    const float scale[2] = {2.5f, 99.0f}; // one too many: cut
    const int32_t pair[2] = {10, 3};
    const float shape[6] = {0, 0, 0, 0, 0, 7.0f};
    const int32_t shortPair[1] = {100}; // one too few: refused
    device->SetComputeUniform(program, find("Scale"), sizeof(scale), scale);
    device->SetComputeUniform(program, find("Pair"), sizeof(pair), pair);
    device->SetComputeUniform(program, find("Pair"), sizeof(shortPair), shortPair);
    device->SetComputeUniform(program, find("Shape"), sizeof(shape), shape);

    GfxBufferDesc desc;
    desc.size = 4 * sizeof(float);
    desc.stride = sizeof(float);
    GfxBuffer* buffer = device->CreateBuffer(desc);
    const uint32_t bindPoint = 1;
    GfxBuffer* const writes[] = {buffer};
    ComputeResourceBindings bindings;
    bindings.randomWriteCount = 1;
    bindings.randomWriteBuffers = writes;
    bindings.randomWriteBindPoints = &bindPoint;
    device->UpdateComputeResources(bindings);
    device->DispatchComputeProgram(program, 1, 1, 1);
    float result[4] = {};
    device->GetComputeBufferData(buffer, result, sizeof(result), 0);
    EXPECT_FLOAT_EQ(2.5f, result[0]);
    EXPECT_FLOAT_EQ(7.0f, result[1]);
    EXPECT_FLOAT_EQ(7.0f, result[2]);
    device->DestroyComputeProgram(program);
    device->DeleteBuffer(buffer);
    EXPECT_TRUE(CheckGLErrors(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), "uniforms", __FILE__, __LINE__));
}
