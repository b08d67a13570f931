// vivov: own unit
// Compute shader assets and compute buffers: the stored form, the variant choice, the runtime's
// binding state and its messages on a recording device, and packed assets dispatched on a desktop
// OpenGL 4.5 context (a kernel of the tests and the built-in skinning shader).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceSkinning.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ComputeSkinning.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "serialization/CachedWriter.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/StreamedBinaryWrite.h"
#include "tools/shaderpacker/ComputeShaderDescription.h"

namespace
{
std::vector<std::string> g_ComputeLog;

void RegisterComputeTransferOnce()
{
    static bool registered = false;
    if (!registered)
        RegisterObjectTransfer<ComputeShader>();
    registered = true;
}

struct ComputeRecordingDevice : GfxDevice
{
    ComputeRecordingDevice() : GfxDevice(kMemGfxDevice) { SetRenderer(kGfxRendererMetal); }
    ComputeProgram* CreateComputeProgram(const uint8_t*, size_t, ComputeProgramStatus&) override
    {
        return reinterpret_cast<ComputeProgram*>(++programs);
    }
    void DestroyComputeProgram(ComputeProgram*& program) override { program = nullptr; }
    void UpdateComputeConstantBuffers(int, ComputeConstantBuffer**, uint32_t dirtyMask, const uint8_t*, const uint32_t*, const uint32_t*,
                                      const int*) override
    {
        calls.push_back("upload " + std::to_string(dirtyMask));
    }
    void UpdateComputeResources(const ComputeResourceBindings&) override { calls.push_back("resources"); }
    void DispatchComputeProgram(ComputeProgram*, uint32_t x, uint32_t y, uint32_t z) override
    {
        calls.push_back("dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void SetComputeBufferCounterValue(GfxBuffer*, uint32_t value) override { calls.push_back("counter " + std::to_string(value)); }
    void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t offset) override { calls.push_back("copy count " + std::to_string(offset)); }
    std::vector<std::string> calls;
    uintptr_t programs = 0;
};

ComputeShaderResource Resource(const char* name, int bindPoint, int dimension = -1)
{
    ComputeShaderResource r;
    r.name.Init(name);
    r.generatedName = r.name;
    r.bindPoint = bindPoint;
    r.texDimension = dimension;
    return r;
}

struct ComputeTest : ::testing::Test
{
    ComputeRecordingDevice* device = nullptr;
    uint32_t savedCaps = 0;

    void SetUp() override
    {
        if (!PropertyNameRegistryExists())
            InitializePropertyNameRegistry();
        RegisterComputeTransferOnce();
        device = VIVOV_NEW(ComputeRecordingDevice, kMemGfxDevice);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        savedCaps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
        ResetComputeShaderMessages();
        g_ComputeLog.clear();
        SetLogEntryHook([](const LogEntryData& e) { g_ComputeLog.push_back(e.message); });
    }
    void TearDown() override
    {
        SetLogEntryHook(nullptr);
        GetGraphicsCaps().shaderCaps = savedCaps;
        DestroyGfxDevice();
    }
    // Two kernels: "A" reads buffer "_In" and uses constant buffer 0; "B" writes "_Out" and
    // "_counterBuf" and uses constant buffer 1.
    ComputeShader* MakeShader()
    {
        ComputeShader* shader = static_cast<ComputeShader*>(ProduceNativeObject<ComputeShader>(kMemBaseObject, kCreateObjectDefault));
        shader->SetName("Test");
        ComputeShaderVariant v;
        v.targetRenderer = kGfxRendererMetal;
        for (int b = 0; b < 2; ++b)
        {
            ComputeShaderCB cb;
            cb.name.Init(b == 0 ? "CB0" : "CB1");
            cb.byteSize = 32;
            ComputeShaderParam p;
            p.name.Init(b == 0 ? "_Speed" : "_Count");
            p.type = b == 0 ? 0 : 1;
            p.offset = 16;
            cb.params.push_back(p);
            v.constantBuffers.push_back(cb);
        }
        ComputeShaderKernel a, bKernel;
        a.name.Init("A");
        a.code = {1};
        a.cbs.push_back(Resource("CB0", 0));
        a.inBuffers.push_back(Resource("_In", 1));
        bKernel.name.Init("B");
        bKernel.code = {2};
        bKernel.cbs.push_back(Resource("CB1", 0));
        bKernel.outBuffers.push_back(Resource("_Out", 0));
        bKernel.outBuffers.push_back(Resource("_counterBuf", 1));
        v.kernels = {a, bKernel};
        shader->GetVariants().push_back(v);
        shader->AwakeAfterLoad(0);
        return shader;
    }
};

TEST_F(ComputeTest, ComputeBufferTargetFlagsAndOperations)
{
    struct Case
    {
        uint32_t type;
        uint32_t flags;
    };
    const Case cases[] = {{0, 0x10}, {1, 0x20}, {2, 0x50}, {4, 0x90}, {0x100, 0x100}, {0x101, 0x120}};
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, ComputeBufferTargetFlags(c.type)) << c.type;

    ComputeBuffer structured(4, 16, 0), append(4, 16, kComputeBufferAppend);
    ASSERT_NE(nullptr, structured.GetBuffer());
    EXPECT_EQ(64u, structured.GetBuffer()->size);
    EXPECT_NE(0, structured.GetResourceID());
    EXPECT_EQ(&append, ComputeBuffer::GetFirst());
    structured.SetCounterValue(5);
    append.SetCounterValue(6);
    ComputeBuffer::CopyCount(&append, &structured, 6);
    ComputeBuffer::CopyCount(&structured, &append, 4);
    EXPECT_EQ((std::vector<std::string>{"counter 6", "copy count 6"}), device->calls);
    EXPECT_EQ((std::vector<std::string>{"dstOffsetBytes must be a multiple of 4"}), g_ComputeLog);
    append.Release();
    EXPECT_EQ(&structured, ComputeBuffer::GetFirst());

    // Without compute support the record has no device buffer and its operations do nothing.
    GetGraphicsCaps().shaderCaps &= ~kShaderCapsCompute;
    ComputeBuffer none(4, 4, 0);
    EXPECT_EQ(nullptr, none.GetBuffer());
    none.Release();
}

TEST_F(ComputeTest, StoredFormRoundTripsAndPads)
{
    ComputeShader* shader = MakeShader();
    shader->GetVariants()[0].kernels[0].code = {1, 2, 3, 4, 5};
    shader->GetVariants()[0].kernels[0].threadGroupSize[0] = 64;
    shader->GetVariants()[0].resourcesResolved = true;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*shader, image, 0);
    EXPECT_EQ(0u, image.size() % 4);

    ComputeShader* copy = static_cast<ComputeShader*>(ProduceNativeObject<ComputeShader>(kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, image, 0));
    ASSERT_EQ(1u, copy->GetVariants().size());
    const ComputeShaderVariant& v = copy->GetVariants()[0];
    EXPECT_TRUE(v.resourcesResolved);
    ASSERT_EQ(2u, v.kernels.size());
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5}), v.kernels[0].code);
    EXPECT_EQ(64u, v.kernels[0].threadGroupSize[0]);
    EXPECT_EQ(-1, v.kernels[0].inBuffers[0].texDimension);
    EXPECT_EQ(~0ull, v.kernels[0].inBuffers[0].deviceValue);
    EXPECT_STREQ("_In", v.kernels[0].inBuffers[0].name.GetName());
    EXPECT_EQ(0, v.constantBuffers[0].params[0].arraySize);
    EXPECT_EQ(16, v.constantBuffers[1].params[0].offset);
    DeleteObject(copy);

    // No variants: the name, a zero count and nothing more.
    ComputeShader* empty = static_cast<ComputeShader*>(ProduceNativeObject<ComputeShader>(kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> small(kMemTempAlloc);
    WriteObjectToMemory(*empty, small, 0);
    EXPECT_EQ(8u, small.size()); // empty name (4) and the count (4)
    DeleteObject(empty);
    DeleteObject(shader);
}

TEST_F(ComputeTest, VariantChoiceFallsBackToALowerLevel)
{
    ComputeShader* shader = static_cast<ComputeShader*>(ProduceNativeObject<ComputeShader>(kMemBaseObject, kCreateObjectDefault));
    for (int level : {2, 4, 12})
    {
        ComputeShaderVariant v;
        v.targetRenderer = kGfxRendererOpenGLES3x;
        v.targetLevel = level;
        shader->GetVariants().push_back(v);
    }
    device->SetRenderer(kGfxRendererOpenGLES3x);
    GetGraphicsCaps().gles.level = kGLESLevelES31;
    EXPECT_EQ(2, shader->GetCompatibleVariant(24, 0).targetLevel);
    GetGraphicsCaps().gles.level = kGLESLevelES31AEP;
    EXPECT_EQ(4, shader->GetCompatibleVariant(24, 0).targetLevel);
    // Without a match an empty variant is added (and found again).
    EXPECT_EQ(0u, shader->GetCompatibleVariant(kGfxRendererMetal, 0).kernels.size());
    EXPECT_EQ(4u, shader->GetVariants().size());
    shader->GetCompatibleVariant(kGfxRendererMetal, 0);
    EXPECT_EQ(4u, shader->GetVariants().size());
    GetGraphicsCaps().gles.level = 0;
    DeleteObject(shader);
}

TEST_F(ComputeTest, DispatchValidatesUploadsAndKeepsOtherKernelsDirty)
{
    ComputeShader* shader = MakeShader();
    EXPECT_EQ(1, shader->FindKernel(FastPropertyName("B")));
    EXPECT_EQ(-1, shader->FindKernel(FastPropertyName("C")));
    EXPECT_EQ("Kernel 'C' not found", g_ComputeLog.back());

    // Kernel 0 without its buffer: the message, no dispatch.
    EXPECT_FALSE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_EQ("Compute shader (Test): Property (_In) at kernel index (0) is not set", g_ComputeLog.back());
    ComputeBuffer in(4, 4, 0);
    shader->SetBufferParam(0, FastPropertyName("_In"), in.GetBuffer(), false);
    const float speed = 2.0f;
    shader->SetValueParam(FastPropertyName("_Speed"), 4, &speed, false);
    EXPECT_FALSE(shader->IsTakenFromSheet(FastPropertyName("_Speed")));
    EXPECT_TRUE(shader->IsTakenFromSheet(FastPropertyName("_Count")));
    device->calls.clear();
    EXPECT_TRUE(shader->DispatchComputeShader(0, 2, 1, 1, nullptr));
    // Buffer 1 is only kernel 1's: it stays dirty.
    EXPECT_EQ((std::vector<std::string>{"upload 3", "resources", "dispatch 2 1 1"}), device->calls);
    EXPECT_EQ(2u, shader->GetDirtyMask());
    float stored;
    std::memcpy(&stored, shader->GetConstantBufferData() + 16, 4);
    EXPECT_EQ(2.0f, stored);

    // The same value again leaves the buffer clean.
    shader->SetValueParam(FastPropertyName("_Speed"), 4, &speed, false);
    EXPECT_EQ(2u, shader->GetDirtyMask());

    // Kernel 1: "_counterBuf" may stay unbound; a group count of 0 binds but does not dispatch.
    ComputeBuffer out(4, 4, 0);
    shader->SetBufferParam(1, FastPropertyName("_Out"), out.GetBuffer(), false);
    device->calls.clear();
    EXPECT_FALSE(shader->DispatchComputeShader(1, 1, 0, 1, nullptr));
    EXPECT_EQ((std::vector<std::string>{"upload 2", "resources"}), device->calls);
    EXPECT_EQ("Thread group size must be above zero", g_ComputeLog.back());
    EXPECT_EQ(2u, shader->GetDirtyMask());

    EXPECT_FALSE(shader->SetTextureParam(5, FastPropertyName("_T"), 1, 2, 0, false, false));
    const size_t messages = g_ComputeLog.size();
    EXPECT_FALSE(shader->SetBufferParam(5, FastPropertyName("_In"), nullptr, false));
    EXPECT_EQ(messages + 1, g_ComputeLog.size());
    EXPECT_EQ("Kernel index (5) out of range", g_ComputeLog.back());
    DeleteObject(shader);
}

TEST_F(ComputeTest, SkinningKernelsAndDispatchSizes)
{
    struct Case
    {
        uint32_t mask;
        uint32_t bones;
        int kernel;
    };
    const Case cases[] = {{1, 4, 8}, {7, 2, 7}, {3, 1, 1}, {5, 1, 2}, {4, 1, -1}, {9, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.kernel, ComputeSkinningKernel(c.mask, c.bones)) << c.mask << " " << c.bones;
    EXPECT_EQ(0, BlendShapeKernel(5));
    EXPECT_EQ(1, BlendShapeKernel(3));
    EXPECT_EQ(2, BlendShapeKernel(7));
    EXPECT_EQ(-1, BlendShapeKernel(2));
}

TEST_F(ComputeTest, PoseUploadsFreeTheDataAtTheLastReference)
{
    struct UploadDevice : ComputeRecordingDevice
    {
        void SetComputeBufferData(GfxBuffer*, const void*, size_t size, size_t) override { calls.push_back("upload " + std::to_string(size)); }
    };
    UploadDevice uploads;
    Matrix4x4f bones[2];
    SharedPoseData* pose = VIVOV_NEW(SharedPoseData, kMemTempAlloc, kMemTempAlloc);
    pose->bones = bones;
    pose->count = 2;
    pose->AddRef();
    GfxBuffer buffer;
    uploads.UpdateComputeSkinPoseBuffer(&buffer, pose);
    EXPECT_EQ(1, pose->refCount.load());
    uploads.UpdateComputeSkinPoseBuffer(&buffer, pose);
    EXPECT_EQ((std::vector<std::string>{"upload 128", "upload 128"}), uploads.calls);
}

// ---- on a desktop OpenGL 4.5 context ----

struct GLComputeTest : ::testing::Test
{
    EGLTestContext egl{EGLTestContext::kDesktopGL45};
    GfxDevice* device = nullptr;
    static GLComputeTest* s_Test;

    void SetUp() override
    {
        if (!egl.IsValid())
            return;
        s_Test = this;
        if (!PropertyNameRegistryExists())
            InitializePropertyNameRegistry();
        RegisterComputeTransferOnce();
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int) { return s_Test->egl.MakeCurrent(); };
        hooks.makeMasterContextCurrent = [] { return s_Test->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return reinterpret_cast<uintptr_t>(eglGetCurrentContext()); };
        hooks.clearCurrentContext = [] {};
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = 0;
            width = height = 1;
        };
        SetHostGLESHooks(hooks);
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore);
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        GetGfxShaderPropertyServices().propertyToID = [](const char* name) { return FastPropertyName(name).index; };
    }
    void TearDown() override
    {
        if (device != nullptr)
            DestroyGfxDevice();
        SetHostGLESHooks(HostGLESHooks());
        s_Test = nullptr;
    }
    ComputeShader* Pack(const std::string& description)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        std::string name, error;
        EXPECT_TRUE(shaderpacker::PackComputeShaderFile(description, image, name, error)) << error;
        ComputeShader* shader = static_cast<ComputeShader*>(ProduceNativeObject<ComputeShader>(kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->SetName(name.c_str());
        shader->AwakeAfterLoad(0);
        return shader;
    }
};
GLComputeTest* GLComputeTest::s_Test = nullptr;

TEST_F(GLComputeTest, APackedKernelDispatches)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, device);
    ComputeShader* shader = Pack(std::string(VIVOV_COMPUTE_TEST_DATA) + "/Offsets.json");
    ASSERT_EQ(1, shader->GetKernelCount());
    const int kernel = shader->FindKernel(FastPropertyName("AddOffset"));
    ASSERT_EQ(0, kernel);
    ComputeBuffer values(16, 4, 0);
    std::vector<uint32_t> start(16);
    for (uint32_t i = 0; i < 16; ++i)
        start[i] = i;
    values.SetData(*device, start.data(), 64, 0);
    const uint32_t offset = 100;
    shader->SetValueParam(FastPropertyName("_Offset"), 4, &offset, false);
    shader->SetBufferParam(kernel, FastPropertyName("_Values"), values.GetBuffer(), false);
    ASSERT_TRUE(shader->DispatchComputeShader(kernel, 2, 1, 1, nullptr));
    std::vector<uint32_t> result(16, 0);
    device->GetComputeBufferData(values.GetBuffer(), result.data(), 64, 0);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(i + 100, result[i]) << i;
    values.Release();
    DeleteObject(shader);
}

TEST_F(GLComputeTest, BuiltinSkinningMovesAQuadByTwoBones)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, device);
    ComputeShader* skinning = Pack(std::string(VIVOV_SHADER_SOURCES) + "/compute/Internal-Skinning.json");
    ASSERT_EQ(12, skinning->GetKernelCount());
    static ComputeShader* s_Skinning = nullptr;
    s_Skinning = skinning;
    InstallComputeSkinning([](const char* name) { return std::string(name) == "Internal-Skinning.compute" ? s_Skinning : nullptr; });

    // A quad whose left vertices follow bone 0 (moved up by 1) and right vertices bone 1 (moved
    // right by 2); the middle weights blend both.
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    struct Skin
    {
        float weights[2];
        uint32_t indices[2];
    };
    const Skin skin[4] = {{{1, 0}, {0, 1}}, {{0.25f, 0.75f}, {0, 1}}, {{0, 1}, {0, 1}}, {{1, 0}, {0, 1}}};
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(0, 1, 0));
    bones[1].SetTranslate(Vector3f(2, 0, 0));
    ComputeBuffer vertices(12, 4, kComputeBufferRaw), skinData(16, 4, kComputeBufferRaw), boneData(2, 64, 0), output(12, 4, kComputeBufferRaw);
    vertices.SetData(*device, positions, sizeof(positions), 0);
    skinData.SetData(*device, skin, sizeof(skin), 0);
    SharedPoseData* pose = VIVOV_NEW(SharedPoseData, kMemTempAlloc, kMemTempAlloc);
    pose->bones = bones;
    pose->count = 2;
    device->UpdateComputeSkinPoseBuffer(boneData.GetBuffer(), pose);
    ComputeSkinSource source;
    source.vertices = vertices.GetBuffer();
    source.skin = skinData.GetBuffer();
    ComputeSkinJob job;
    job.source = &source;
    job.bones = boneData.GetBuffer();
    job.output = output.GetBuffer();
    job.vertexCount = 4;
    job.bonesPerVertex = 2;
    job.channelMask = kSkinPosition;
    device->SkinOnGPUWithCompute(&job, 1);
    float result[4][3] = {};
    device->GetComputeBufferData(output.GetBuffer(), result, sizeof(result), 0);
    // The same blend computed here.
    for (int v = 0; v < 4; ++v)
    {
        const float w0 = skin[v].weights[0], w1 = skin[v].weights[1];
        const float expected[3] = {positions[v][0] + 2 * w1, positions[v][1] + 1 * w0, 0};
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(expected[c], result[v][c]) << v << " " << c;
    }
    UninstallComputeSkinning();
    vertices.Release();
    skinData.Release();
    boneData.Release();
    output.Release();
    DeleteObject(skinning);
}
} // namespace
