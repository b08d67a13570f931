// vivov: own unit
// Meshes and transient geometry drawn for real on the OpenGL ES device (Mesa's EGL without a
// window) and read back: a mesh whose quads submesh draws through its triangulated copy, and a
// DynamicVBO chunk of emulated quads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "platform/egl/EGLHost.h"
#include "tests/support/TestStartup.h"

namespace
{
class MeshGLESEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit};
        startup.bindClasses = [] { BindMeshClasses(); };
        StartTestEngine(startup);
    }
};
const ::testing::Environment* const g_MeshGLESEnvironment = ::testing::AddGlobalTestEnvironment(new MeshGLESEnvironment);

// Position and vertex colour, nothing else.
const char kColorProgram[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
uniform highp mat4 vivov_ObjectToWorld;
out mediump vec4 tint;
void main()
{
    gl_Position = vivov_ObjectToWorld * in_POSITION0;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = tint;
}
#endif
)";

constexpr int kSize = 64;

struct MeshGLESFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    GpuProgramCreateInfo info;
    std::unique_ptr<GpuProgram> program;
    static MeshGLESFixture* s_Fixture;

    void SetUp() override
    {
        s_Fixture = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kSize, kSize, s_Fixture->eglError); };
        hooks.makeMasterContextCurrent = [] { return s_Fixture->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] { s_Fixture->egl.ClearCurrent(); };
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = s_Fixture->egl.BackBufferFramebuffer();
            width = s_Fixture->egl.Width();
            height = s_Fixture->egl.Height();
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        if (device == nullptr)
            return;
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetWorldMatrix(identity);
        program.reset(CreateGpuProgramForType(4, kColorProgram, info));
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        programs[kShaderFragment] = program.get();
        parameters[kShaderFragment] = info.reflectedParameters;
        ShaderPropertySheet sheet(kMemShader);
        device->BeginFrame();
        device->SetViewport({0, 0, kSize, kSize});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        static_cast<GfxThreadableDevice*>(device)->SetShaders(programs, parameters, &sheet);
        // The meshes here wind counter-clockwise; the device culls back faces of the engine's
        // clockwise winding by default, so culling is turned off as a "Cull Off" pass would.
        GfxRasterState noCull;
        noCull.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(noCull));
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            program.reset();
            DestroyGfxDevice();
        }
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        ResetTransientReservationModeForTests();
        s_Fixture = nullptr;
    }

    std::vector<uint8_t> ReadFrame()
    {
        device->EndFrame();
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageView image(kSize, kSize, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        return pixels;
    }
};
MeshGLESFixture* MeshGLESFixture::s_Fixture = nullptr;

#define VIVOV_REQUIRE_MESH_DEVICE()                                                                     \
    if (device == nullptr)                                                                              \
    GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError

// With VIVOV_WRITE_EXPECTED_FRAMES set the frame is written as the expected image instead.
::testing::AssertionResult MatchesExpected(const std::vector<uint8_t>& frame, const char* name)
{
    const std::string path = std::string(VIVOV_MESH_GLES_TEST_DATA) + "/" + name;
    std::string error;
    if (std::getenv("VIVOV_WRITE_EXPECTED_FRAMES") != nullptr)
        return host::WritePNGFile(path, frame.data(), kSize, kSize, error) ? ::testing::AssertionSuccess()
                                                                             : ::testing::AssertionFailure() << error;
    std::vector<uint8_t> expected;
    int width = 0, height = 0;
    if (!host::ReadPNGFile(path, expected, width, height, error))
        return ::testing::AssertionFailure() << error;
    if (width != kSize || height != kSize || expected.size() != frame.size())
        return ::testing::AssertionFailure() << name << " has another size";
    size_t differing = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        differing += std::abs(int(frame[i]) - int(expected[i])) > 2 ? 1 : 0;
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " channels differ from " << name;
}

const uint8_t* PixelAt(const std::vector<uint8_t>& frame, int x, int y)
{
    return &frame[(static_cast<size_t>(y) * kSize + x) * 4];
}
} // namespace

TEST_F(MeshGLESFixture, AMeshQuadsSubMeshDrawsThroughItsTriangulatedCopy)
{
    VIVOV_REQUIRE_MESH_DEVICE();
    ASSERT_TRUE(program && program->IsSupported());
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Left: a red triangle; right: a green quad.
    const Vector3f p[7] = {{-0.9f, -0.5f, 0}, {-0.1f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.1f, -0.5f, 0}, {0.9f, -0.5f, 0}, {0.9f, 0.5f, 0}, {0.1f, 0.5f, 0}};
    const ColorRGBA32 c[7] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
    mesh->ResizeVertices(7, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    mesh->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, p, 7);
    mesh->SetChannelData(kShaderChannelColor, kVertexFormatColor, 4, c, 7);
    const uint32_t tri[3] = {0, 1, 2};
    const uint32_t quad[4] = {3, 4, 5, 6};
    mesh->SetSubMeshCount(2, false);
    mesh->SetIndices(0, tri, 3, kPrimitiveTriangles);
    mesh->SetIndices(1, quad, 4, kPrimitiveQuads);
    mesh->RecalculateBounds();
    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    ASSERT_TRUE(DrawMeshSubMesh(*device, *mesh, 0, wanted));
    ASSERT_TRUE(DrawMeshSubMesh(*device, *mesh, 1, wanted));
    EXPECT_EQ(14u, mesh->GetSubMesh(1).triangulatedFirstByte);
    const std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(255, PixelAt(frame, 16, 30)[0]);
    EXPECT_EQ(255, PixelAt(frame, 48, 32)[1]);
    EXPECT_EQ(0, PixelAt(frame, 48, 4)[1]);
    EXPECT_TRUE(MatchesExpected(frame, "mesh-quads.png"));
    DeleteObject(mesh);
}

TEST_F(MeshGLESFixture, ADynamicVBOChunkOfEmulatedQuadsDraws)
{
    VIVOV_REQUIRE_MESH_DEVICE();
    ASSERT_TRUE(program && program->IsSupported());
    struct Vertex
    {
        float x, y, z;
        ColorRGBA32 color;
    };
    // Two quads: blue top, white bottom.
    const Vertex v[8] = {{-0.8f, 0.1f, 0, {0, 0, 255, 255}},  {0.8f, 0.1f, 0, {0, 0, 255, 255}},   {0.8f, 0.8f, 0, {0, 0, 255, 255}},
                         {-0.8f, 0.8f, 0, {0, 0, 255, 255}},  {-0.8f, -0.8f, 0, {255, 255, 255, 255}}, {0.8f, -0.8f, 0, {255, 255, 255, 255}},
                         {0.8f, -0.1f, 0, {255, 255, 255, 255}}, {-0.8f, -0.1f, 0, {255, 255, 255, 255}}};
    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.BeginChunk(sizeof(Vertex), 8, 2, 0, kPrimitiveQuads, chunk));
    std::memcpy(chunk.vertices, v, sizeof v);
    vbo.EndChunk(8, 0);
    VertexChannelsInfo channels;
    channels.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    vbo.DrawChunk(device->GetCachedVertexDeclaration(channels, 2));
    const std::vector<uint8_t> frame = ReadFrame();
    // Row 0 is the top of the view: the blue quad is in the low rows.
    EXPECT_EQ(255, PixelAt(frame, 32, 16)[2]);
    EXPECT_EQ(0, PixelAt(frame, 32, 16)[0]);
    EXPECT_EQ(255, PixelAt(frame, 32, 48)[0]);
    EXPECT_EQ(0, PixelAt(frame, 32, 32)[2]);
    EXPECT_TRUE(MatchesExpected(frame, "dynamic-quads.png"));
}
