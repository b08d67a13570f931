// vivov: own unit
// Skinning with transform feedback: the pose buffer's capacity and method, the generated shader,
// and two bones moving a quad on an OpenGL ES 3 context, captured and compared with the same blend
// computed here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceSkinning.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
TEST(TransformFeedbackSkinning, MethodFollowsTheLimits)
{
    GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    const GraphicsCapsGLES saved = g;
    const int savedTexture = GetGraphicsCaps().maxTextureSize;
    g.maxVertexUniforms = 1024;
    g.hasUniformBuffer = true;
    GetGraphicsCaps().maxTextureSize = 4096;
    struct Case
    {
        uint32_t capacity;
        int blockSize;
        int method;
    };
    const Case cases[] = {{16, 16384, kTFMethodUniform}, {80, 16384, kTFMethodUniform}, {88, 16384, kTFMethodUniformBuffer},
                          {88, 4096, kTFMethodTexture}};
    for (const Case& c : cases)
    {
        g.maxUniformBlockSize = c.blockSize;
        EXPECT_EQ(c.method, ChooseTFSkinMethod(c.capacity)) << c.capacity << " " << c.blockSize;
    }
    g = saved;
    GetGraphicsCaps().maxTextureSize = savedTexture;
}

TEST(TransformFeedbackSkinning, GeneratedShaderDeclaresWhatTheFlagsAsk)
{
    const std::string plain = MakeTFSkinVertexShader(true, 16, 2, kTFMethodUniform, kSkinPosition);
    EXPECT_NE(std::string::npos, plain.find("#version 300 es\n"));
    EXPECT_NE(std::string::npos, plain.find("const int max_bone_count = 16;"));
    EXPECT_NE(std::string::npos, plain.find("layout(location=1) in vec2 in_boneIndices;\nlayout(location=2) in vec2 in_boneWeights;\n"));
    EXPECT_NE(std::string::npos, plain.find("uniform vec4 bones[max_bone_count*3];"));
    EXPECT_EQ(std::string::npos, plain.find("out_normal"));
    const std::string full = MakeTFSkinVertexShader(false, 88, 4, kTFMethodUniformBuffer, kSkinPosition | kSkinNormal | kSkinTangent);
    EXPECT_NE(std::string::npos, full.find("#extension GL_ARB_explicit_attrib_location : enable\n"));
    EXPECT_NE(std::string::npos, full.find("layout(location=1) in vec3 in_normal;\n"));
    EXPECT_NE(std::string::npos, full.find("layout(location=4) in vec4 in_tangent;\n"));
    EXPECT_NE(std::string::npos, full.find("uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;"));
    EXPECT_NE(std::string::npos, full.find("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights.w;\n"));
    const std::string texture = MakeTFSkinVertexShader(true, 8, 1, kTFMethodTexture, kSkinPosition);
    EXPECT_NE(std::string::npos, texture.find("layout(location=1) in highp float in_boneIndices;\n"));
    EXPECT_NE(std::string::npos, texture.find("uniform sampler2D bones;"));
}

struct TFSkinFixture : ::testing::Test
{
    EGLTestContext egl{EGLTestContext::kGLES3};
    GfxDeviceGLES* device = nullptr;
    static TFSkinFixture* s_Fixture;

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
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    }
    void TearDown() override
    {
        if (device != nullptr)
            VIVOV_DELETE(device, kMemGfxDevice);
        SetHostGLESHooks(HostGLESHooks());
        s_Fixture = nullptr;
    }
    GfxBuffer* Buffer(const void* data, uint32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        GfxBuffer* b = device->CreateBuffer(desc);
        device->UpdateBuffer(b, data, 0);
        return b;
    }
};
TFSkinFixture* TFSkinFixture::s_Fixture = nullptr;

TEST_F(TFSkinFixture, TwoBonesOnAQuadMatchTheProcessorBlend)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, device);
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint32_t indices[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    const float weights[4][2] = {{1, 0}, {0.25f, 0.75f}, {0, 1}, {0.5f, 0.5f}};
    Matrix4x4f bones[9];
    bones[0].SetTranslate(Vector3f(0, 1, 0));
    bones[1].SetScale(Vector3f(2, 3, 1));
    bones[1].Get(0, 3) = 1.0f;

    SkinPoseBuffer* pose = device->CreateSkinPoseBuffer();
    SharedPoseData* poses = VIVOV_NEW(SharedPoseData, kMemTempAlloc, kMemTempAlloc);
    poses->bones = bones;
    poses->count = 9;
    device->UpdateSkinPoseBuffer(pose, poses);
    EXPECT_EQ(16u, reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(pose)->capacity);

    GfxBuffer* source = Buffer(positions, sizeof(positions));
    GfxBuffer* boneIndices = Buffer(indices, sizeof(indices));
    GfxBuffer* boneWeights = Buffer(weights, sizeof(weights));
    GfxBuffer* destination[2] = {Buffer(nullptr, 48), Buffer(nullptr, 48)};
    SkinMeshInfo jobs[2];
    for (int j = 0; j < 2; ++j)
    {
        SkinMeshInfo& job = jobs[j];
        job.position = {source, 0, 12, 0, 3};
        job.boneIndices = {boneIndices, 0, 8, 1, 2};
        job.boneWeights = {boneWeights, 0, 8, 0, 2};
        job.pose = pose;
        job.destination = destination[j];
        job.vertexCount = 4;
        job.bonesPerVertex = 2;
        job.flags = kSkinPosition;
    }
    device->SkinOnGPU(jobs, 2, true);
    // Both requests share one program.
    EXPECT_EQ(1u, device->GetTransformFeedbackProgramCount());

    for (GfxBuffer* out : destination)
    {
        float captured[4][3] = {};
        device->GetComputeBufferData(out, captured, sizeof(captured), 0);
        for (int v = 0; v < 4; ++v)
        {
            Vector3f expected(0, 0, 0);
            for (int b = 0; b < 2; ++b)
                expected += bones[indices[v][b]].MultiplyPoint3(Vector3f(positions[v][0], positions[v][1], positions[v][2])) * weights[v][b];
            EXPECT_FLOAT_EQ(expected.x, captured[v][0]) << v;
            EXPECT_FLOAT_EQ(expected.y, captured[v][1]) << v;
            EXPECT_FLOAT_EQ(expected.z, captured[v][2]) << v;
        }
    }
    // A later update with fewer bones keeps the capacity and the method.
    TFSkinMethod* method = reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(pose)->method.get();
    poses = VIVOV_NEW(SharedPoseData, kMemTempAlloc, kMemTempAlloc);
    poses->bones = bones;
    poses->count = 2;
    device->UpdateSkinPoseBuffer(pose, poses);
    EXPECT_EQ(8u, reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(pose)->capacity);
    EXPECT_EQ(method, reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(pose)->method.get());

    for (GfxBuffer* b : {source, boneIndices, boneWeights, destination[0], destination[1]})
        device->DeleteBuffer(b);
    device->DeleteSkinPoseBuffer(pose);
}
} // namespace
