// Render textures on the OpenGL ES device over a headless EGL context: rendering into a render
// texture, going back to the back buffer, multisample resolves, clears and copies, all checked by
// reading the pixels back.
// vivov: own unit

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/bindings/GraphicsBindings.h"
#include "Runtime/Shaders/BuiltinShaderLookup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/TextureReference.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "platform/egl/EGLHost.h"
#include "platform/managed/Delegate.h"
#include "platform/managed/Runtime.h"
#include "tests/support/TestStartup.h"

namespace
{
constexpr int kBackBufferSize = 32;

struct GLESRenderTextureFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    GfxDevice* previous = nullptr;
    GraphicsCaps savedCaps = GetGraphicsCaps();
    std::vector<RenderTexture*> made;
    std::vector<Object*> objects;
    Shader* clearShader = nullptr;
    static GLESRenderTextureFixture* s_Fixture;

    // The authored clear shader, packed from its description, as the built-in "Internal-Clear.shader".
    Shader* LoadShader(const char* description)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        std::string name, error;
        EXPECT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_SHADER_SOURCES) + "/" + description, image, name, error)) << error;
        Object* o = ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(o);
        Shader* shader = static_cast<Shader*>(o);
        objects.push_back(shader);
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        EXPECT_NE(nullptr, shader->GetRuntimeShader());
        return shader;
    }
    void LoadClearShader()
    {
        clearShader = LoadShader("Internal-Clear.json");
        ASSERT_NE(nullptr, clearShader->GetRuntimeShader());
        SetBuiltinShaderLookup([](const char* builtin) {
            return std::string(builtin) == "Internal-Clear.shader" ? s_Fixture->clearShader : nullptr;
        });
    }

    void SetUp() override
    {
        s_Fixture = this;
        previous = GetGfxDevicePtr();
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kBackBufferSize, kBackBufferSize, s_Fixture->eglError); };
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
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
        if (GetPassStateContextPtr() == nullptr)
            CreatePassStateContext();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        for (RenderTexture* t : made)
            DeleteObject(t);
        // Shaders and textures free their device programs and textures: before the device goes.
        for (Object* o : objects)
            DeleteObject(o);
        Shader::UnloadBuiltinShaders();
        if (device != nullptr)
            DestroyGfxDevice();
        SetBuiltinShaderLookup(nullptr);
        SetTextureBindingInfoFunc(nullptr);
        CleanupShaderKitModule();
        ShaderTagRegistry::Cleanup();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        GetGraphicsCaps() = savedCaps;
        SetGfxDevice(previous);
        SetRealGfxDevice(previous);
        s_Fixture = nullptr;
    }

    RenderTexture* Make(int size, int antiAliasing = 1, int depthFormat = 2)
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        RenderTextureDesc d;
        d.width = d.height = size;
        d.antiAliasing = antiAliasing;
        d.depthFormat = depthFormat;
        t->SetRenderTextureDesc(d);
        t->AwakeAfterLoad(4);
        made.push_back(t);
        return t;
    }

    // The active target's pixels (rows from the top).
    std::vector<uint8_t> Read(int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        ImageView image(width, height, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        return pixels;
    }
};
GLESRenderTextureFixture* GLESRenderTextureFixture::s_Fixture = nullptr;

#define VIVOV_REQUIRE_GLES_DEVICE()                                                                     \
    if (device == nullptr)                                                                              \
    GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError

::testing::AssertionResult AllPixelsAre(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int tolerance = 2)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        const uint8_t expected[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(pixels[i + c]) - int(expected[c])) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << i / 4 << " channel " << c << " is " << int(pixels[i + c]) << " not "
                                                     << int(expected[c]);
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GLESRenderTextureFixture, RendersIntoARenderTextureAndBackToTheBackBuffer)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    const float blue[4] = {0, 0, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    RenderTexture::SetActive(nullptr);
    device->Clear(kGfxClearAll, blue, 1.0f, 0);

    RenderTexture* rt = Make(64);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    ASSERT_TRUE(rt->IsCreated());
    EXPECT_EQ(rt, RenderTexture::GetActive());
    EXPECT_EQ(64, device->GetViewport().width);
    device->Clear(kGfxClearAll, red, 1.0f, 0);
    EXPECT_TRUE(AllPixelsAre(Read(64, 64), 255, 0, 0, 255));

    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(kBackBufferSize, device->GetViewport().width);
    EXPECT_TRUE(AllPixelsAre(Read(kBackBufferSize, kBackBufferSize), 0, 0, 255, 255));

    // The render texture is an ordinary texture of its identifier: its level reads back red.
    std::vector<uint8_t> texels(64 * 64 * 4);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), rt->GetTextureID(), 0, 0, 0, 64, 64, texels.data()));
    EXPECT_TRUE(AllPixelsAre(texels, 255, 0, 0, 255));
    RenderTexture::SetActive(nullptr);

    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(0u, static_cast<GfxDeviceGLES*>(device)->GetRenderTargetFramebufferCount());
    EXPECT_TRUE(TestLog::Messages().empty());
}

TEST_F(GLESRenderTextureFixture, MultisampledTexturesResolveWhenLeft)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    if (GetGraphicsCaps().gles.maxSamples < 4)
        GTEST_SKIP() << "the context has no 4-sample render targets";
    RenderTexture* rt = Make(16, 4);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    ASSERT_EQ(4, rt->GetColorSurface()->samples);
    ASSERT_NE(nullptr, rt->GetResolvedColorSurface());
    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearAll, green, 1.0f, 0);
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> texels(16 * 16 * 4);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), rt->GetTextureID(), 0, 0, 0, 16, 16, texels.data()));
    EXPECT_TRUE(AllPixelsAre(texels, 0, 255, 0, 255));
}

const uint8_t* At(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
}

// Native clears of the whole target and of a viewport part (scissor state restored), the same
// pixels through the quad fallback when native clears are forbidden, then the render texture copied
// into a 2D texture.
TEST_F(GLESRenderTextureFixture, ClearsNativelyOrWithTheClearShaderAndCopiesIntoATexture)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    LoadClearShader();
    PassStateContext& context = *GetPassStateContextPtr();
    RenderTexture* rt = Make(64);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    for (int forbid = 0; forbid < 2; ++forbid)
    {
        SCOPED_TRACE(forbid ? "quad fallback" : "native");
        GetGraphicsCaps().forbidNativeClear = static_cast<uint8_t>(forbid);
        ASSERT_TRUE(RenderTexture::SetActive(rt));
        ASSERT_TRUE(IsViewportFullTarget(*device));
        ClearRenderTarget(kGfxClearAll, red, 1.0f, 0, context);
        EXPECT_TRUE(AllPixelsAre(Read(64, 64), 255, 0, 0, 255));

        struct ScissorCase
        {
            bool on;
            GfxRectInt rect;
        };
        const ScissorCase scissors[] = {{false, {0, 0, 0, 0}}, {true, {1, 2, 62, 60}}};
        for (const ScissorCase& sc : scissors)
        {
            if (sc.on)
                device->SetScissorRect(sc.rect);
            else
                device->DisableScissor();
            device->SetViewport({16, 16, 32, 32});
            EXPECT_FALSE(IsViewportFullTarget(*device));
            ClearRenderTarget(kGfxClearColor, green, 1.0f, 0, context);
            EXPECT_EQ(sc.on, device->IsScissorEnabled());
            if (sc.on)
            {
                EXPECT_TRUE(device->GetScissorRect() == sc.rect);
            }
            device->DisableScissor();
            device->SetViewport({0, 0, 64, 64});
            const std::vector<uint8_t> frame = Read(64, 64);
            EXPECT_EQ(255, At(frame, 64, 0, 0)[0]);
            EXPECT_EQ(0, At(frame, 64, 0, 0)[1]);
            EXPECT_EQ(0, At(frame, 64, 32, 32)[0]);
            EXPECT_EQ(255, At(frame, 64, 32, 32)[1]);
            EXPECT_EQ(255, At(frame, 64, 15, 15)[0]);
            EXPECT_EQ(255, At(frame, 64, 16, 16)[1]);
            EXPECT_EQ(255, At(frame, 64, 48, 48)[0]);
            ClearRenderTarget(kGfxClearAll, red, 1.0f, 0, context);
        }
    }
    GetGraphicsCaps().forbidNativeClear = 0;

    // Green middle on red, copied into a 2D texture of the same size.
    device->SetViewport({16, 16, 32, 32});
    ClearRenderTarget(kGfxClearColor, green, 1.0f, 0, context);
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(device->IsRenderingToBackBuffer());
    auto* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(texture);
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 1));
    texture->UploadTexture();
    ASSERT_TRUE(CopyTexture(rt, texture));
    std::vector<uint8_t> texels(64 * 64 * 4);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), texture->GetTextureID(), 0, 0, 0, 64, 64, texels.data()));
    EXPECT_EQ(255, At(texels, 64, 0, 0)[0]);
    EXPECT_EQ(255, At(texels, 64, 32, 32)[1]);
    EXPECT_EQ(0, At(texels, 64, 32, 32)[0]);
    // A region of the render texture lands at an offset of the texture.
    ASSERT_TRUE(CopyTexture(rt, 0, 0, 0, 0, 8, 8, texture, 0, 0, 28, 28));
    ASSERT_TRUE(ReadTexturePixelsRGBA8(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), texture->GetTextureID(), 0, 0, 0, 64, 64, texels.data()));
    EXPECT_EQ(255, At(texels, 64, 30, 30)[0]);
    EXPECT_EQ(255, At(texels, 64, 40, 40)[1]);
    // Identical source and destination is refused.
    EXPECT_FALSE(CopyTexture(texture, texture));
    EXPECT_EQ(1u, TestLog::Count("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."));
}

TEST_F(GLESRenderTextureFixture, ImmediateQuadAfterSetPassDrawsAndModesMapToTopologies)
{
    const int expected[8] = {-1, 3, 4, -1, 0, 1, -1, 2};
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ(expected[mode], GLScripting::TopologyForMode(mode)) << mode;
    VIVOV_REQUIRE_GLES_DEVICE();
    LoadClearShader();
    RenderTexture* rt = Make(32, 1, 0);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor, black, 1.0f, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    Material* material = Material::CreateMaterial(clearShader, 0);
    objects.push_back(material);
    const int channels = material->SetPass(1, *GetPassStateContextPtr(), 0);
    ASSERT_NE(-1, channels);
    SetRememberedPassChannels(channels);
    GLScripting::Begin(7);
    GLScripting::ImmediateColor(0, 0, 1, 1);
    GLScripting::Vertex3(-0.5f, -0.5f, 0);
    GLScripting::Vertex3(-0.5f, 0.5f, 0);
    GLScripting::Vertex3(0.5f, 0.5f, 0);
    GLScripting::Vertex3(0.5f, -0.5f, 0);
    GLScripting::End();
    const std::vector<uint8_t> frame = Read(32, 32);
    EXPECT_EQ(255, At(frame, 32, 16, 16)[2]);
    EXPECT_EQ(0, At(frame, 32, 2, 2)[2]);
    // Without a pass nothing is drawn and the end says why.
    SetRememberedPassChannels(-1);
    GLScripting::Begin(4);
    GLScripting::End();
    EXPECT_EQ(1u, TestLog::Count("GL.End requires material.SetPass before!"));
}

// A render texture drawn onto the back buffer through the blit-copy shader reproduces its pixels.
TEST_F(GLESRenderTextureFixture, RenderTextureBlitsOntoTheBackBuffer)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    SetTextureBindingInfoFunc([](int32_t instanceID, TextureBindingInfo& info) {
        Texture* texture = PPtr<Texture>(instanceID).Dereference();
        if (texture == nullptr)
            return false;
        info.textureID = static_cast<int32_t>(texture->GetUnscaledTextureID());
        info.dimension = texture->GetDimension();
        info.width = texture->GetGPUWidth();
        info.height = texture->GetGPUHeight();
        texture->GetTexelSize(info.texelWidth, info.texelHeight);
        return true;
    });
    RenderTexture* rt = Make(kBackBufferSize, 1, 0);
    rt->GetSettingsForWriting().m_FilterMode = 0;
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    device->SetViewport({0, 0, kBackBufferSize / 2, kBackBufferSize / 4});
    ClearRenderTarget(kGfxClearColor, green, 1.0f, 0, *GetPassStateContextPtr());
    device->SetViewport({0, 0, kBackBufferSize, kBackBufferSize});
    const std::vector<uint8_t> source = Read(kBackBufferSize, kBackBufferSize);

    RenderTexture::SetActive(nullptr);
    device->Clear(kGfxClearColor, blue, 1.0f, 0);
    Shader* blit = LoadShader("BlitCopy.json");
    Material* material = Material::CreateMaterial(blit, 0);
    objects.push_back(material);
    material->SetTexture(FastPropertyName("_MainTex").index, rt->GetInstanceID());
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);
    ASSERT_NE(-1, material->SetPass(0, *GetPassStateContextPtr(), 0));
    device->ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
    device->ImmediateColor(1, 1, 1, 1);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& c : corners)
    {
        device->ImmediateTexCoordAll(c[0], c[1], 0);
        device->ImmediateVertex(c[0] * 2 - 1, c[1] * 2 - 1, 0);
    }
    device->ImmediateEnd();
    const std::vector<uint8_t> frame = Read(kBackBufferSize, kBackBufferSize);
    int differing = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        differing += std::abs(int(frame[i]) - int(source[i])) > 2 ? 1 : 0;
    EXPECT_EQ(0, differing);
    // The green corner is where it was drawn: the bottom-left quarter-strip.
    EXPECT_EQ(255, At(frame, kBackBufferSize, 2, kBackBufferSize - 2)[1]);
    EXPECT_EQ(255, At(frame, kBackBufferSize, kBackBufferSize - 2, 2)[0]);
}
// Read-backs asked in one frame: finished at the next update, callbacks in request order, each
// seeing its own texture's pixels; a throwing callback is logged and the next one still runs.
std::vector<std::pair<int, uint8_t>> g_ReadbackCalls;
void RecordReadback(AsyncGPUReadbackRequest request, int index)
{
    ASSERT_TRUE(request.IsValid());
    g_ReadbackCalls.push_back({index, static_cast<uint8_t*>(request.entry->request.destination)[index]});
}
void FirstReadback(AsyncGPUReadbackRequest r) { RecordReadback(r, 0); }
void SecondReadback(AsyncGPUReadbackRequest r)
{
    RecordReadback(r, 1);
    Managed::RaiseInvalidOperation("callback failed");
}
void ThirdReadback(AsyncGPUReadbackRequest r) { RecordReadback(r, 2); }

TEST_F(GLESRenderTextureFixture, ReadbacksFinishWithCallbacksInRequestOrder)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    using Callback = Managed::DelegateOf<void(AsyncGPUReadbackRequest)>;
    if (!Managed::IsRuntimeInitialized())
        Managed::InitializeRuntime();
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    void (*functions[3])(AsyncGPUReadbackRequest) = {&FirstReadback, &SecondReadback, &ThirdReadback};
    AsyncGPUReadbackManager manager;
    AsyncGPUReadbackRequest requests[3];
    for (int i = 0; i < 3; ++i)
    {
        RenderTexture* rt = Make(8);
        ASSERT_TRUE(RenderTexture::SetActive(rt));
        device->Clear(kGfxClearAll, colors[i], 1.0f, 0);
        requests[i] = manager.Request(rt, 0, 2, 4, 2, 4, 0, 1, kTexFormatRGBA32);
        ASSERT_TRUE(requests[i].IsValid());
        EXPECT_EQ(requests[i].entry->request.destination, requests[i].entry->request.inlineBuffer); // 64 bytes fit inline
        manager.SetCallback(*requests[i].entry, reinterpret_cast<Scripting::ObjectPtr>(Callback::Create(functions[i])));
    }
    RenderTexture::SetActive(nullptr);
    g_ReadbackCalls.clear();
    TestLog::Clear();
    manager.Update();
    const std::vector<std::pair<int, uint8_t>> expected = {{0, 255}, {1, 255}, {2, 255}};
    EXPECT_EQ(g_ReadbackCalls, expected);
    // One exception entry, logged as a script exception.
    size_t exceptions = 0;
    for (const TestLogEntry& e : TestLog::Entries())
        exceptions += (e.mode & kScriptingException) != 0 ? 1 : 0;
    EXPECT_EQ(exceptions, 1u);
    EXPECT_EQ(manager.Finished().Count(), 3);

    // The next update releases them: their values no longer refer to live entries.
    manager.Update();
    EXPECT_FALSE(requests[0].IsValid());
    EXPECT_EQ(manager.Free().Count(), 3);
    EXPECT_EQ(AsyncReadback::LiveRequestCount(), 0);
}
TEST_F(GLESRenderTextureFixture, ReadbackArgumentsAreCheckedBeforeAnythingIsIssued)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    auto* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(texture);
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kMipmapsFlag));
    texture->UpdateImageData();
    struct Case
    {
        int mip, x, width;
        uint64_t size;
        const char* message;
    } cases[] = {
        {0, 0, 4, 64, nullptr},
        {2, 60, 8, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(60,0,0) dst dim:(8,4,1) src dim:(64,64,1)"},
        {9, 0, 1, 0, "AsyncGPUReadback - Invalid mipIndex: 9"},
        {0, 0, 0, 0, "AsyncGPUReadback - width, height and depth cannot be 0"},
    };
    for (const Case& c : cases)
    {
        TestLog::Clear();
        EXPECT_EQ(AsyncReadback::ValidateTexture(texture, c.mip, c.x, c.width, 0, 4, 0, 1, kTexFormatRGBA32), c.size);
        if (c.message != nullptr)
        {
            EXPECT_EQ(TestLog::Count(c.message), 1u) << c.message;
        }
    }
    EXPECT_EQ(AsyncReadback::ValidateTexture(nullptr, 0, 0, 1, 0, 1, 0, 1, kTexFormatRGBA32), 0u);
    EXPECT_EQ(TestLog::Count("AsyncGPUReadback - Texture is NULL"), 1u);
    const ReadbackComputeBuffer buffer{7, 16, 4};
    EXPECT_EQ(AsyncReadback::ValidateBuffer(&buffer, 0, 16), 0u);
    EXPECT_EQ(TestLog::Count("AsyncGPUReadback - Out of bounds arguments - src offset:16 dst size:0 src size:64"), 1u);

    // 5 x 4 RGBA32 pixels do not fit inline; a compressed destination is refused without a message.
    AsyncReadbackRequest request;
    AsyncReadback::Create(request, 80);
    EXPECT_NE(request.destination, request.inlineBuffer);
    TestLog::Clear();
    EXPECT_EQ(AsyncReadback::RequestTexture(request, texture, 0, 0, 4, 0, 4, 0, 1, kTexFormatETC_RGB4), kAsyncReadbackNoResult);
    EXPECT_TRUE(TestLog::Messages().empty());
    EXPECT_EQ(AsyncReadback::RequestTexture(request, texture, 0, 0, 5, 0, 4, 0, 1, kTexFormatRGBA32), 1);
    EXPECT_EQ(AsyncReadback::Update(request, true), 0);
    AsyncReadback::Dispose(request);
    EXPECT_EQ(AsyncReadback::GetStatus(request), kAsyncReadbackNoResult);
    EXPECT_EQ(request.destination, nullptr);
}

} // namespace
