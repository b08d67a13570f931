// Video pictures on the OpenGL ES device over a headless EGL context: a VP8 clip's frames decoded
// into planes, uploaded into the memory output's plane textures and converted into a render
// texture by the decode shader, then drawn through the composite pass; colours are probed by
// reading the pixels back and compared with the CPU conversion.
// vivov: own unit

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Modules/Video/VideoRendering.h"
#include "Modules/Video/YUVConversion.h"
#include "Modules/Video/tests/WebmWriter.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Shaders/BuiltinShaderLookup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/TextureReference.h"
#include "platform/egl/EGLHost.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace
{
constexpr int kBackBufferSize = 32;

class VideoGLESEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.jobWorkers = 1; // playbacks open and seek in jobs
        startup.bindClasses = [] {
            RegisterShaderClass();
            BindTextureClasses();
            BindRenderTextureClasses();
        };
        StartTestEngine(startup);
        // Clips are opened through the file system.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new VideoGLESEnvironment());

struct VideoGLESFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    GfxDevice* previous = nullptr;
    GraphicsCaps savedCaps = GetGraphicsCaps();
    std::vector<Object*> objects;
    ScriptMapper* mapper = nullptr;
    std::string clipPath;
    static VideoGLESFixture* s_Fixture;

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
        return shader;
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
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        video::ReleaseVideoDecodeMaterials();
        if (mapper != nullptr)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            DeleteObject(mapper);
        }
        for (Object* o : objects)
            DeleteObject(o);
        Shader::UnloadBuiltinShaders();
        if (device != nullptr)
            DestroyGfxDevice();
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
        if (!clipPath.empty())
            std::remove(clipPath.c_str());
        s_Fixture = nullptr;
    }

    // The decode shader, found by name as the engine finds it.
    void RegisterDecodeShader()
    {
        mapper = static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(mapper);
        mapper->AddShader(LoadShader("Hidden-VideoDecode.json"), video::kVideoDecodeShaderName);
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    }

    RenderTexture* MakeTarget(int width, int height)
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        RenderTextureDesc d;
        d.width = width;
        d.height = height;
        d.depthFormat = 0;
        t->SetRenderTextureDesc(d);
        t->GetSettingsForWriting().m_FilterMode = 0;
        t->AwakeAfterLoad(4);
        objects.push_back(t);
        return t;
    }

    std::vector<uint8_t> Read(RenderTexture* target)
    {
        const int w = target->GetDataWidth(), h = target->GetDataHeight();
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
        RenderTexture::SetActive(target);
        ImageView image(w, h, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, w, h, 0, 0));
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
};
VideoGLESFixture* VideoGLESFixture::s_Fixture = nullptr;

#define VIVOV_REQUIRE_GLES_DEVICE()                                                                     \
    if (device == nullptr)                                                                              \
    GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError

const uint8_t* At(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
}

::testing::AssertionResult Near(const uint8_t* px, const uint8_t expected[4], int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(px[c]) - int(expected[c])) > tolerance)
            return ::testing::AssertionFailure() << "channel " << c << " is " << int(px[c]) << " not " << int(expected[c]);
    return ::testing::AssertionSuccess();
}

// Frames of a clip (left half one colour, right half another; with alpha the alpha stream) go
// through the plane textures and the decode pass into a render texture of the picture's size.
TEST_F(VideoGLESFixture, ClipFramesConvertThroughTheDecodeShaderIntoARenderTexture)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    RegisterDecodeShader();
    ASSERT_TRUE(video::IsVideoDecodeShaderAvailable());
    for (int withAlpha = 0; withAlpha < 2; ++withAlpha)
    {
        SCOPED_TRACE(withAlpha ? "alpha stream" : "opaque");
        // Red frames then blue frames; the decoded planes, converted on the CPU, are the reference.
        webm_test::Clip clip;
        clip.width = 32;
        clip.height = 16;
        clip.seconds = 0.08;
        clip.audio.clear();
        clip.pictures = {webm_test::Picture{81, 90, 240}, webm_test::Picture{41, 240, 110}};
        if (withAlpha)
            clip.alpha = {128};
        clipPath = testing::TempDir() + "vidpic-gles-" + std::to_string(::getpid()) + ".webm";
        ASSERT_TRUE(webm_test::Write(clipPath, webm_test::Build(clip)));
        std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
        ASSERT_TRUE(media->Open(clipPath, 0, 0));
        video::VideoMediaMemoryOutput output(media.get(), true, 2);
        output.InitTextures();
        EXPECT_EQ(output.GetStatus(), 0);
        ASSERT_NE(output.GetPlaneTexture(0), 0);
        EXPECT_EQ(output.GetDecodePassEntry(), withAlpha ? video::kDecodeYCbCrAToRGBAFull : video::kDecodeYCbCrToRGB1);
        output.DecodeOne({}, false, nullptr, 0);
        output.DecodeOne({}, false, nullptr, 0);

        RenderTexture* target = MakeTarget(32, 16);
        const uint8_t red[4] = {253, 0, 0, uint8_t(withAlpha ? 128 : 255)};
        const uint8_t blue[4] = {0, 0, 251, uint8_t(withAlpha ? 128 : 255)};
        struct Step
        {
            double t;
            int64_t index;
            const uint8_t* colour;
        };
        for (const Step& s : {Step{0.0, 0, red}, Step{0.04, 1, blue}})
        {
            video::FrameSelectionContext context;
            video::VideoClipImage* frame = nullptr;
            double catchUp;
            ASSERT_TRUE(output.SelectFrame(context, frame, s.t, catchUp));
            int64_t index = -1;
            ASSERT_TRUE(output.PresentFrame(target, frame, false, false, index));
            EXPECT_EQ(index, s.index);
            const std::vector<uint8_t> pixels = Read(target);
            for (int y : {1, 8, 14})
                for (int x : {1, 16, 30})
                    EXPECT_TRUE(Near(At(pixels, 32, x, y), s.colour, 8)) << x << "," << y;
        }
        // Playing, the shown frame waits on the release list for the device's marker (which this
        // device runs at once); the next selection returns it to the pool.
        video::FrameSelectionContext context;
        video::VideoClipImage* frame = nullptr;
        double catchUp;
        ASSERT_TRUE(output.SelectFrame(context, frame, 0.04, catchUp));
        int64_t index = -1;
        ASSERT_TRUE(output.PresentFrame(target, frame, true, false, index));
        EXPECT_EQ(output.GetPool().GetReleaseListLength(), 1u);
        EXPECT_EQ(output.GetReadyFrameCount(), 0);
        EXPECT_FALSE(output.SelectFrame(context, frame, 0.04, catchUp));
        EXPECT_EQ(output.GetPool().GetReleaseListLength(), 0u);
        EXPECT_EQ(output.GetPool().GetTimelineIndices().size(), 2u);
    }
    EXPECT_EQ(0u, TestLog::Count("Could not find video decode shader pass"));
}

// Without the decode shader the output reports status 8, and blits with any entry draw nothing;
// entries 7-12 stay empty even with the shader.
TEST_F(VideoGLESFixture, MissingShaderOrEmptyEntriesDrawNothing)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    EXPECT_FALSE(video::IsVideoDecodeShaderAvailable());
    EXPECT_EQ(1u, TestLog::Count("Could not find material Hidden/VideoDecode"));
    EXPECT_FALSE(video::VideoDecodeBlit(0, 0, 0));
    video::ReleaseVideoDecodeMaterials();
    RegisterDecodeShader();
    video::ResetVideoDecodeAuxPasses();
    for (int entry = 0; entry < video::kVideoDecodePassCount; ++entry)
        EXPECT_EQ(video::GetVideoDecodePass(entry).pass >= 0, entry < 7) << entry;
    EXPECT_GE(video::GetVideoCompositePass().pass, 0);
    RenderTexture* target = MakeTarget(8, 8);
    EXPECT_FALSE(video::VideoDecodeBlit(11, 0, target->GetInstanceID()));
}

// The composite pass draws an RGBA picture into a target with the quad's coordinates; the left
// half of a side-by-side picture fills the whole quad.
TEST_F(VideoGLESFixture, TheCompositePassDrawsTheLeftEyeOfASideBySidePicture)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    RegisterDecodeShader();
    // A 2 x 1 picture: red on the left, green on the right.
    auto* picture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(picture);
    picture->Reset();
    ASSERT_TRUE(picture->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1));
    picture->SetFilterMode(0);
    const ColorRGBA32 texels[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255)};
    picture->SetPixels32(0, texels, 2);
    picture->Apply(false, false);
    RenderTexture* target = MakeTarget(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    Matrix4x4f projection, identity;
    projection.SetOrtho(0, 1, 0, 1, -1, 100);
    identity.SetIdentity();
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    EXPECT_TRUE(video::DrawVideoQuad(picture->GetInstanceID(), video::kVideo3DSideBySide, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1.0f));
    const std::vector<uint8_t> pixels = Read(target);
    const uint8_t red[4] = {255, 0, 0, 255};
    for (int x : {1, 8, 14})
        EXPECT_TRUE(Near(At(pixels, 16, x, 8), red, 2)) << x;
}

// The render-texture pass: a 4 x 2 red picture drawn into a cleared 16 x 16 target by each aspect
// ratio; outside the picture the target keeps its clear colour (0, 0, 0, 0).
TEST_F(VideoGLESFixture, RenderTextureTargetsPlaceThePictureByAspectRatio)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    RegisterDecodeShader();
    auto* picture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(picture);
    picture->Reset();
    ASSERT_TRUE(picture->InitTexture(4, 2, kTexFormatRGBA32, 0, 1, 1));
    picture->SetFilterMode(0);
    std::vector<ColorRGBA32> red(8, ColorRGBA32(255, 0, 0, 255));
    picture->SetPixels32(0, red.data(), 8);
    picture->Apply(false, false);
    RenderTexture* target = MakeTarget(16, 16);
    struct Case
    {
        const char* name;
        int32_t aspect;
        int x0, x1, y0, y1; // the picture's pixels: [x0, x1) x [y0, y1)
    };
    const Case cases[] = {
        {"fit horizontally", video::kAspectFitHorizontally, 0, 16, 4, 12},
        {"fit inside", video::kAspectFitInside, 0, 16, 4, 12},
        {"stretch", video::kAspectStretch, 0, 16, 0, 16},
        {"no scaling", video::kAspectNoScaling, 6, 10, 7, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        video::VideoDrawSettings settings;
        settings.aspectRatio = c.aspect;
        settings.videoWidth = 4;
        settings.videoHeight = 2;
        video::RenderVideoToTarget(picture->GetInstanceID(), settings, target, 0, 0, 0.0f);
        EXPECT_EQ(RenderTexture::GetActive(), nullptr); // the active target comes back
        const std::vector<uint8_t> pixels = Read(target);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const uint8_t* px = At(pixels, 16, x, y);
                ASSERT_EQ(int(px[0]), inside ? 255 : 0) << x << "," << y;
                ASSERT_EQ(int(px[3]), inside ? 255 : 0) << x << "," << y;
            }
    }
}

// A clip played through a clip playback: its frames are decoded into the playback's frame pool and
// the frame due at the clock's time is converted into the target; frames passed over are skipped.
TEST_F(VideoGLESFixture, AClipPlaybackPresentsTheDueFrameIntoItsTarget)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    RegisterDecodeShader();
    webm_test::Clip clip;
    clip.width = 32;
    clip.height = 16;
    clip.seconds = 0.2; // five frames at 25 fps: red, blue, red, blue, red
    clip.audio.clear();
    clip.pictures = {webm_test::Picture{81, 90, 240}, webm_test::Picture{41, 240, 110}};
    clipPath = testing::TempDir() + "vidwire-gles-" + std::to_string(::getpid()) + ".webm";
    ASSERT_TRUE(webm_test::Write(clipPath, webm_test::Build(clip)));

    video::VideoClipPlayback::SetWaitForJobs(true);
    auto* playback = static_cast<video::VideoClipPlayback*>(video::CreatePlayback(clipPath, true, nullptr, nullptr, nullptr, false));
    ASSERT_NE(playback, nullptr);
    playback->Update(); // the open completes
    ASSERT_TRUE(playback->IsOpened());
    ASSERT_NE(playback->GetOutput(), nullptr);
    EXPECT_TRUE(playback->GetOutput()->IsYUV());
    EXPECT_EQ(playback->GetOutput()->GetStatus(), 0);
    // Started and paused: the clock holds the time each step sets.
    playback->StartPlayback();
    playback->PausePlayback();
    video::UpdatePlaybacks(); // decodes ahead into the pool
    EXPECT_GT(playback->GetOutput()->GetReadyFrameCount(), 0);

    RenderTexture* target = MakeTarget(32, 16);
    const uint8_t red[4] = {253, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 251, 255};
    struct Step
    {
        double t;
        int64_t index;
        const uint8_t* colour;
    };
    for (const Step& s : {Step{0.0, 0, red}, Step{0.13, 3, blue}})
    {
        SCOPED_TRACE(s.t);
        playback->GetPresentationClock().SetPresentationTime(s.t);
        int64_t index = -1;
        ASSERT_TRUE(playback->UpdateTexture(target, index));
        EXPECT_EQ(index, s.index);
        const std::vector<uint8_t> pixels = Read(target);
        for (int y : {1, 8, 14})
            for (int x : {1, 16, 30})
                EXPECT_TRUE(Near(At(pixels, 32, x, y), s.colour, 8)) << x << "," << y;
    }
    // A seek empties the pool before the media moves; the frames decoded after it are of the new
    // place.
    playback->RequestSeekToTime(nullptr, nullptr, 0.04);
    video::UpdatePlaybacks();
    playback->Update();
    video::UpdatePlaybacks();
    int64_t index = -1;
    ASSERT_TRUE(playback->UpdateTexture(target, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(Near(At(Read(target), 32, 16, 8), blue, 8));

    video::ReleasePlayback(playback);
    video::UpdatePlaybacks();
    video::VideoClipPlayback::SetWaitForJobs(false);
}
} // namespace
