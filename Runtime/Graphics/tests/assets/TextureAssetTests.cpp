// Texture assets against a recording device: creation checks, device sizes, uploads and sampler
// state, stored forms (current and old layouts), streamed pixels through the upload manager, and
// the quality levels.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderLoopTextureQueries.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

namespace
{
struct Call
{
    std::string what;
    TextureID id = 0;
    int width = 0, height = 0, depth = 0, format = 0, mips = 0;
    uint32_t flags = 0;
    size_t size = 0;
    std::vector<uint8_t> bytes;
    GfxSamplerSettings sampler;
};

// Logs the texture calls with their arguments.
class RecordingDevice : public GfxDevice
{
public:
    RecordingDevice() : GfxDevice(kMemGfxDevice) {}
    std::vector<Call> calls;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags) override
    {
        Call c{"2D", texture, width, height, dimension, format, mipCount, uploadFlags, size};
        if (data != nullptr)
            c.bytes.assign(data, data + std::min<size_t>(size, 64));
        calls.push_back(c);
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                           uint32_t uploadFlags) override
    {
        Call c{"Cube", texture, width, faceDataSize, 0, format, mipCount, uploadFlags, size};
        if (data != nullptr)
            c.bytes.assign(data, data + size);
        calls.push_back(c);
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override
    {
        (void)data;
        calls.push_back(Call{"3D", texture, width, height, depth, format, mipCount, uploadFlags, size});
    }
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override
    {
        Call c{"Params", texture};
        c.sampler = settings;
        calls.push_back(c);
    }
    void DeleteTexture(TextureID texture) override { calls.push_back(Call{"Delete", texture}); }
    std::vector<Call> Of(const std::string& what) const
    {
        std::vector<Call> r;
        for (const Call& c : calls)
            if (c.what == what)
                r.push_back(c);
        return r;
    }
};

RecordingDevice* g_Device = nullptr;

class TextureEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterTextureStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] { BindTextureClasses(); };
        StartTestEngine(startup);
        CreateFileSystem();
        AsyncReadManager::Create();
        g_Device = new RecordingDevice();
        SetGfxDevice(g_Device);
        SetRealGfxDevice(g_Device);
        PlayerPrefs::OpenStore(("texture-tests-prefs-" + std::to_string(getpid()) + ".prefs").c_str());
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new TextureEnvironment());

// Capabilities as a test wants them; the constructor's record comes back afterwards.
struct CapsScope
{
    GraphicsCaps saved = GetGraphicsCaps();
    CapsScope(int npot)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotSupport = npot;
        caps.maxTextureSize = 16384;
        caps.maxTextureArraySlices = 2048;
        for (uint32_t& bits : caps.formatSupport)
            bits = 0xFFFFFFFFu;
    }
    ~CapsScope() { GetGraphicsCaps() = saved; }
};

template<class T>
T* Make()
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    return t;
}

struct LogScope
{
    LogScope() { TestLog::Open(); }
    ~LogScope() { TestLog::Close(); }
};
} // namespace

TEST(Texture2DTests, InitTextureChecksAndDeviceSizes)
{
    CapsScope caps(1);
    LogScope log;
    Texture2D* t = Make<Texture2D>();
    EXPECT_TRUE(t->InitTexture(16384, 4, kTexFormatAlpha8));
    EXPECT_FALSE(t->InitTexture(16385, 4, kTexFormatAlpha8));
    EXPECT_EQ(TestLog::Count("Texture has out of range width / height"), 1u);
    EXPECT_FALSE(t->InitTexture(4, 4, 37));
    EXPECT_EQ(TestLog::Count("Invalid texture format (37) for Texture2D"), 1u);
    // Restricted non-power-of-two support: mip mapped textures round up, others keep their size.
    struct Case
    {
        int size;
        uint32_t flags;
        TextureFormat format;
        int device;
    } cases[] = {{100, Texture2D::kMipmapsFlag, kTexFormatRGBA32, 128}, {100, 0, kTexFormatRGBA32, 100}, {30, 0, kTexFormatDXT1, 32}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(t->InitTexture(c.size, c.size, c.format, c.flags));
        EXPECT_EQ(t->GetGPUWidth(), c.device) << c.size;
    }
    // 20 levels asked of a 256 x 256 texture: the chain has 9, so the request is not honoured.
    ASSERT_TRUE(t->InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kMipmapsFlag, 1, 20));
    EXPECT_EQ(t->CountMipmaps(), 1);
    // New pixels carry the 0xCD fill.
    ASSERT_TRUE(t->InitTexture(2, 2, kTexFormatRGBA32));
    EXPECT_EQ(t->GetImageData()->GetData()[0], 0xCD);
    DeleteObject(t);
}

TEST(Texture2DTests, UploadSendsPixelsAndSamplerAndDropsPixelsOfNonReadable)
{
    CapsScope caps(2);
    GetGraphicsCaps().hasMirrorOnceWrap = 0;
    LogScope log;
    g_Device->calls.clear();
    Texture2D* t = Make<Texture2D>();
    ASSERT_TRUE(t->InitTexture(2, 2, kTexFormatRGBA32));
    for (int i = 0; i < 16; ++i)
        t->GetImageData()->GetData()[i] = static_cast<uint8_t>(i);
    t->GetSettingsForWriting().m_FilterMode = 2; // trilinear without mips samples bilinear
    t->GetSettingsForWriting().m_WrapU = 3;      // mirror once is not supported here
    t->GetSettingsForWriting().m_Aniso = 0;
    t->SetIsReadable(false);
    t->UploadTexture();
    std::vector<Call> uploads = g_Device->Of("2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].id, t->GetTextureID());
    EXPECT_EQ(uploads[0].width, 2);
    EXPECT_EQ(uploads[0].format, (int)kFormatR8G8B8A8_UNorm);
    EXPECT_EQ(uploads[0].size, 16u);
    EXPECT_EQ(uploads[0].bytes[5], 5);
    EXPECT_EQ(uploads[0].flags, 1u); // not readable: no bit 1
    std::vector<Call> params = g_Device->Of("Params");
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().sampler.filter, 1);
    EXPECT_EQ(params.back().sampler.wrapU, 2);
    EXPECT_EQ(params.back().sampler.anisotropy, 1);
    EXPECT_EQ(TestLog::Count("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check "
                             "SystemInfo.supportsTextureWrapMirrorOnce before using.\n"),
              1u);
    EXPECT_EQ(t->GetImageData(), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(t->GetTextureID()), t);
    t->UploadTexture();
    EXPECT_EQ(TestLog::Count("No texture data available to upload"), 1u);
    // Setting a value equal to the stored one does not touch the device.
    const size_t before = g_Device->calls.size();
    t->SetFilterMode(2);
    t->SetWrapModeU(t->GetSettings().m_WrapU);
    EXPECT_EQ(g_Device->calls.size(), before);
    DeleteObject(t);
}

TEST(Texture2DTests, AnisotropyModesAndRestrictedNPOTClamp)
{
    CapsScope caps(1);
    GLTextureSettings s;
    s.m_Aniso = 2;
    Texture::SetAnisoLimit(2);
    EXPECT_EQ(s.Apply(1, 2, false, 0, 2, false).anisotropy, 9);
    Texture::SetAnisoLimit(0);
    EXPECT_EQ(s.Apply(1, 2, false, 0, 2, false).anisotropy, 1);
    Texture::SetAnisoLimit(1);
    s.m_FilterMode = 0;
    EXPECT_EQ(s.Apply(1, 2, false, 0, 2, false).anisotropy, 1);
    const GfxSamplerSettings clamped = s.Apply(1, 2, false, 0, 2, true);
    EXPECT_EQ(clamped.wrapU + clamped.wrapV + clamped.wrapW, 3);
    // The first texture entered under an identifier stays.
    Texture2D* a = Make<Texture2D>();
    Texture2D* b = Make<Texture2D>();
    TextureIdMap::Insert(4242, a);
    TextureIdMap::Insert(4242, b);
    EXPECT_EQ(Texture::FindTextureByID(4242), a);
    TextureIdMap::Remove(4242);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(Texture2DTests, StoredFormRoundTripsAndRefusesInconsistentHeaders)
{
    CapsScope caps(2);
    Texture2D* t = Make<Texture2D>();
    ASSERT_TRUE(t->InitTexture(2, 1, kTexFormatRGBA32));
    std::memcpy(t->GetImageData()->GetData(), "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    t->SetStoredColorSpaceNoApply(5);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*t, data, 0);
    Texture2D* u = Make<Texture2D>();
    ASSERT_TRUE(ReadObjectFromMemory(*u, data, 0));
    ASSERT_NE(u->GetImageData(), nullptr);
    EXPECT_EQ(u->GetDataWidth(), 2);
    EXPECT_EQ(u->GetImageData()->GetData()[7], 8);
    EXPECT_EQ(u->GetStoredColorSpace(), 1);
    // A header whose image size does not match the stored byte count keeps the texture empty.
    LogScope log;
    dynamic_array<uint8_t> bad = data;
    // m_Width follows the name (4 + 0 bytes), the fallback format, the bool and its padding.
    const size_t widthOffset = 4 + 4 + 4;
    int32_t huge = 300;
    std::memcpy(bad.data() + widthOffset, &huge, 4);
    ReadObjectFromMemory(*u, bad, 0);
    EXPECT_EQ(u->GetImageData(), nullptr);
    DeleteObject(t);
    DeleteObject(u);
}

namespace
{
// The first layouts: one mip switch in Texture2D, one wrap mode in the settings.
struct OldTextureSettings
{
    int32_t m_FilterMode = 1, m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 1;
    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_FilterMode, "m_FilterMode");
        t.Transfer(m_Aniso, "m_Aniso");
        t.Transfer(m_MipBias, "m_MipBias");
        t.Transfer(m_WrapMode, "m_WrapMode");
    }
};

struct OldTexture2D
{
    core::string m_Name;
    int32_t m_Width = 64, m_Height = 32, m_CompleteImageSize = 0, m_TextureFormat = 4;
    bool m_MipMap = true;
    OldTextureSettings m_TextureSettings;
    static const char* GetTypeString() { return "Texture2D"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_Name, "m_Name");
        t.Transfer(m_Width, "m_Width");
        t.Transfer(m_Height, "m_Height");
        t.Transfer(m_CompleteImageSize, "m_CompleteImageSize");
        t.Transfer(m_TextureFormat, "m_TextureFormat");
        t.Transfer(m_MipMap, "m_MipMap");
        t.Align();
        t.Transfer(m_TextureSettings, "m_TextureSettings");
    }
};

struct OldTexture3D
{
    int32_t m_Width = 16, m_Height = 8, m_Depth = 4, m_Format = 4;
    bool m_MipMap = true;
    static const char* GetTypeString() { return "Texture3D"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_Width, "m_Width");
        t.Transfer(m_Height, "m_Height");
        t.Transfer(m_Depth, "m_Depth");
        t.Transfer(m_Format, "m_Format");
        t.Transfer(m_MipMap, "m_MipMap");
        t.Align();
    }
};
} // namespace

TEST(Texture2DTests, ConvertingReadOfFirstLayouts)
{
    CapsScope caps(2);
    LogScope log;
    Texture2D* t = Make<Texture2D>();
    OldTexture2D old;
    old.m_CompleteImageSize = (int32_t)ComputeMipChainSize(64, 32, 4, 7);
    ConvertInto(*t, old);
    EXPECT_EQ(t->CountMipmaps(), 7);
    EXPECT_EQ(t->GetSettings().m_WrapU, 1);
    EXPECT_EQ(t->GetSettings().m_WrapV, 1);
    EXPECT_EQ(t->GetSettings().m_WrapW, 1);
    Texture3D* v = Make<Texture3D>();
    OldTexture3D old3;
    ConvertInto(*v, old3);
    EXPECT_EQ(v->CountMipmaps(), 5);
    DeleteObject(t);
    DeleteObject(v);
}

TEST(CubemapTests, ChecksUploadFacesAndClamp)
{
    CapsScope caps(1);
    LogScope log;
    Cubemap* c = Make<Cubemap>();
    EXPECT_EQ(c->GetSourceTextures().size(), 6u);
    EXPECT_FALSE(c->InitTexture(4, 8, kTexFormatRGBA32));
    EXPECT_EQ(TestLog::Count("Cubemap faces must be square"), 1u);
    EXPECT_TRUE(c->InitTexture(100, 100, kTexFormatRGBA32));
    EXPECT_FALSE(c->InitTexture(100, 100, kTexFormatRGBA32, 1, 6, 2));
    EXPECT_EQ(TestLog::Count("NPOT Cubemaps are not supported"), 1u);
    ASSERT_TRUE(c->InitTexture(1, 1, kTexFormatRGBA32));
    for (int f = 0; f < 6; ++f)
        std::memset(c->GetImageData()->GetImageData(f), 10 * f, 4);
    c->GetSettingsForWriting().m_WrapU = 0;
    g_Device->calls.clear();
    c->UploadTexture();
    std::vector<Call> cubes = g_Device->Of("Cube");
    ASSERT_EQ(cubes.size(), 1u);
    EXPECT_EQ(cubes[0].size, 24u);
    EXPECT_EQ(cubes[0].height, 4); // face size
    EXPECT_EQ(cubes[0].bytes[20], 50);
    EXPECT_EQ(c->GetSettings().m_WrapU, 1);
    EXPECT_NE(c->GetImageData(), nullptr); // readable keeps its pixels
    DeleteObject(c);
}

TEST(VolumeTextureTests, CreationLimitsFillAndUpload)
{
    CapsScope caps(2);
    GetGraphicsCaps().has3DTextures = 1;
    GetGraphicsCaps().shaderCaps |= kShaderCaps2DArray | kShaderCapsCubeArray;
    LogScope log;
    Texture3D* v = Make<Texture3D>();
    EXPECT_FALSE(v->InitTexture(2049, 1, 1, kTexFormatRGBA32, false));
    EXPECT_EQ(TestLog::Count("Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"), 1u);
    EXPECT_FALSE(v->InitTexture(4, 4, 4, kTexFormatDXT1, false));
    EXPECT_EQ(TestLog::Count("Texture3D does not support compressed formats (format 10)"), 1u);
    ASSERT_TRUE(v->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    EXPECT_EQ(v->GetData()[0], 0xCD);
    g_Device->calls.clear();
    v->UploadTexture();
    std::vector<Call> up = g_Device->Of("3D");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].depth, 2);
    EXPECT_EQ(up[0].size, 32u);
    EXPECT_EQ(up[0].flags, 0u);
    CubemapArray* a = Make<CubemapArray>();
    EXPECT_TRUE(a->InitTexture(4, 4, kTexFormatRGBA32, false));
    EXPECT_FALSE(a->InitTexture(4, 342, kTexFormatRGBA32, false));
    EXPECT_EQ(TestLog::Count("TextureCubeArray has out of range cubemap count (got 342 max supported 341)"), 1u);
    Texture2DArray* s = Make<Texture2DArray>();
    ASSERT_TRUE(s->InitTexture(4, 4, 2, kTexFormatDXT1, true));
    EXPECT_EQ(s->GetData()[0], 0xFF);
    s->RebuildMipMap();
    EXPECT_EQ(TestLog::Count("Rebuilding mipmaps of compressed 2DArray textures is not supported"), 1u);
    // Stored form with its pixels.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*v, data, 0);
    Texture3D* w = Make<Texture3D>();
    ASSERT_TRUE(ReadObjectFromMemory(*w, data, 0));
    EXPECT_EQ(w->GetDataSize(), 32u);
    EXPECT_EQ(w->GetDepth(), 2);
    DeleteObject(v);
    DeleteObject(w);
    DeleteObject(a);
    DeleteObject(s);
}

TEST(QualitySettingsTests, ConsistencyPreferenceAndApply)
{
    QualitySettings* q = Make<QualitySettings>();
    EXPECT_EQ(q->GetCurrentIndex(), 5);
    ASSERT_EQ(q->GetLevels().size(), 6u);
    EXPECT_EQ(q->GetLevels()[3].particleRaycastBudget, 256);
    q->GetLevelsForWriting().clear();
    q->CheckConsistency();
    ASSERT_EQ(q->GetLevels().size(), 1u);
    EXPECT_EQ(q->GetLevels()[0].name, core::string("High"));
    struct
    {
        int in, out;
    } aa[] = {{3, 2}, {5, 4}, {9, 8}, {1, 0}};
    for (auto c : aa)
    {
        q->GetLevelsForWriting()[0].antiAliasing = c.in;
        q->GetLevelsForWriting()[0].shadowCascades = 3;
        q->GetLevelsForWriting()[0].lodBias = 0.01f;
        q->CheckConsistency();
        EXPECT_EQ(q->GetLevels()[0].antiAliasing, c.out);
        EXPECT_EQ(q->GetLevels()[0].shadowCascades, 2);
        EXPECT_FLOAT_EQ(q->GetLevels()[0].lodBias, 0.01f);
    }
    // The player's stored choice, clamped into the list.
    q->Reset();
    q->GetLevelsForWriting().resize(3);
    PlayerPrefs::SetInt("VivovGraphicsQuality", 99);
    q->AwakeAfterLoad(0);
    EXPECT_EQ(q->GetCurrentIndex(), 2);
    PlayerPrefs::SetInt("VivovGraphicsQuality", -5);
    q->AwakeAfterLoad(0);
    EXPECT_EQ(q->GetCurrentIndex(), 0);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), q->GetLevels()[0].textureQuality);
    PlayerPrefs::DeleteKey("VivovGraphicsQuality");
    Texture::SetMasterTextureLimit(0, false);
    // Round trip of the stored form.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    q->GetLevelsForWriting()[1].vSyncCount = 3;
    WriteObjectToMemory(*q, data, 0);
    QualitySettings* r = Make<QualitySettings>();
    ASSERT_TRUE(ReadObjectFromMemory(*r, data, 0));
    ASSERT_EQ(r->GetLevels().size(), 3u);
    EXPECT_EQ(r->GetLevels()[1].vSyncCount, 3);
    DeleteObject(q);
    DeleteObject(r);
}

namespace
{
struct OldLevel
{
    core::string name{"x"};
    bool syncToVBL = true;
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(name, "name");
        t.Transfer(syncToVBL, "syncToVBL");
        t.Align();
    }
};

struct OldQualitySettings
{
    int32_t m_CurrentQuality = 0;
    std::vector<OldLevel> m_QualitySettings = std::vector<OldLevel>(6);
    int32_t m_DefaultMobileQuality = 4;
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(4);
        t.Transfer(m_CurrentQuality, "m_CurrentQuality");
        t.Transfer(m_QualitySettings, "m_QualitySettings");
        t.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality");
    }
};

struct OlderLevel
{
    int32_t pixelLightCount = 7;
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(pixelLightCount, "pixelLightCount");
    }
};

struct OlderQualitySettings
{
    int32_t m_CurrentQuality = 0;
    OlderLevel good;
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(m_CurrentQuality, "m_CurrentQuality");
        t.Transfer(good, "Good");
    }
};
} // namespace

TEST(QualitySettingsTests, ConvertingReadsOfOlderVersions)
{
    QualitySettings* q = Make<QualitySettings>();
    OldQualitySettings v4;
    ConvertInto(*q, v4);
    ASSERT_EQ(q->GetLevels().size(), 6u);
    EXPECT_EQ(q->GetLevels()[0].name, core::string("Very Low"));
    EXPECT_EQ(q->GetLevels()[5].name, core::string("Ultra"));
    EXPECT_EQ(q->GetLevels()[2].vSyncCount, 1);
    EXPECT_EQ(q->GetCurrentIndex(), 4);
    OlderQualitySettings v2;
    ConvertInto(*q, v2);
    ASSERT_EQ(q->GetLevels().size(), 6u);
    EXPECT_EQ(q->GetLevels()[3].pixelLightCount, 7);
    EXPECT_EQ(q->GetLevels()[2].pixelLightCount, 1);
    for (const QualitySetting& level : q->GetLevels())
        EXPECT_EQ(level.shadowProjection, 0);
    EXPECT_EQ(q->GetCurrentIndex(), 2); // no "m_DefaultMobileQuality" stored
    DeleteObject(q);
}

TEST(AsyncUploadTests, StreamedTextureCompletesAndMissingFileDoesNotHang)
{
    CapsScope caps(2);
    AsyncUploadManager* manager = AsyncUploadManager::Get();
    ASSERT_NE(manager, nullptr);
    const std::string file = "texture-stream-" + std::to_string(getpid()) + ".resS";
    {
        FILE* f = fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        uint8_t pixels[16];
        for (int i = 0; i < 16; ++i)
            pixels[i] = static_cast<uint8_t>(100 + i);
        fwrite("PAD!", 1, 4, f);
        fwrite(pixels, 1, 16, f);
        fclose(f);
    }
    // A stored texture whose pixels lie in the resource file.
    Texture2D* source = Make<Texture2D>();
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32));
    source->SetIsReadable(false);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*source, data, 0x1000000);
    Texture2D* t = Make<Texture2D>();
    ASSERT_TRUE(ReadObjectFromMemory(*t, data, 0));
    t->GetStreamDataForWriting().path = file.c_str();
    t->GetStreamDataForWriting().offset = 4;
    t->GetStreamDataForWriting().size = 16;
    g_Device->calls.clear();
    ASSERT_TRUE(t->BeginAsyncStreamedUpload(0, true));
    // The settings are not known before the first time slice: nothing is issued.
    EXPECT_EQ(manager->GetBufferSizeMB(), -1);
    EXPECT_FALSE(t->IsAsyncUploadComplete());
    ASSERT_TRUE(t->AwaitStreamedUpload());
    EXPECT_TRUE(t->IsAsyncUploadComplete());
    std::vector<Call> up = g_Device->Of("2D");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].bytes[0], 100);
    EXPECT_EQ(up[0].bytes[15], 115);
    // Destroying during a pending upload defers the deletion until the fence completed.
    ASSERT_TRUE(t->BeginAsyncStreamedUpload(0, false));
    const TextureID id = t->GetTextureID();
    DeleteObject(t);
    AsyncUploadSettings settings;
    for (int i = 0; i < 200 && g_Device->Of("Delete").empty(); ++i)
        manager->TimeSlicedUpdate(*g_Device, 5, settings);
    bool deleted = false;
    for (const Call& c : g_Device->Of("Delete"))
        deleted = deleted || c.id == id;
    EXPECT_TRUE(deleted);
    // A missing file logs the failure and still completes.
    LogScope log;
    Texture2D* missing = Make<Texture2D>();
    ASSERT_TRUE(ReadObjectFromMemory(*missing, data, 0));
    missing->GetStreamDataForWriting().path = "no-such-texture-file.resS";
    ASSERT_TRUE(missing->BeginAsyncStreamedUpload(0, true));
    EXPECT_TRUE(missing->AwaitStreamedUpload());
    EXPECT_TRUE(missing->IsAsyncUploadComplete());
    bool logged = false;
    for (const std::string& m : TestLog::Messages())
        logged = logged || m.find("async texture load: failed to load") != std::string::npos;
    EXPECT_TRUE(logged);
    // An absolute or climbing path is refused.
    EXPECT_TRUE(ResolveStreamedTexturePath("/etc/passwd").empty());
    EXPECT_TRUE(ResolveStreamedTexturePath("a/../../x").empty());
    DeleteObject(missing);
    DeleteObject(source);
    std::remove(file.c_str());
}

TEST(BuiltinTextureTests, MadeOnceWithTheirPixelsAndBoundAsProperties)
{
    CapsScope caps(2);
    GetGraphicsCaps().has3DTextures = 0;
    GetGraphicsCaps().attenuationTextureFormat = kTexFormatR8;
    for (uint32_t& bits : GetGraphicsCaps().formatSupport)
        bits = 1u; // samplable, never linearly filtered
    builtintex::ClearBuiltinTextures();
    builtintex::InitializeBuiltinTextures();
    Texture2D* white = builtintex::GetWhiteTexture();
    ASSERT_NE(white, nullptr);
    builtintex::InitializeBuiltinTextures();
    EXPECT_EQ(builtintex::GetWhiteTexture(), white);

    Texture2D* red = builtintex::FindBuiltinTexture2D("VivovRed");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->CountMipmaps(), 3);
    const uint8_t* redPixels = red->GetImageData()->GetData();
    EXPECT_EQ(redPixels[0], 255);
    EXPECT_EQ(redPixels[3], 0);
    EXPECT_EQ(builtintex::GetBlackTexture()->GetImageData()->GetData()[3], 0);
    const uint8_t* attenuation = builtintex::GetAttenuationTexture()->GetImageData()->GetData();
    EXPECT_EQ(attenuation[0], 255);
    EXPECT_EQ(attenuation[1023], 0);
    const uint8_t* dither = builtintex::FindBuiltinTexture2D("VivovDitherMask2D")->GetImageData()->GetData();
    int block8 = 0, block0 = 0, block15 = 0;
    for (int j = 0; j < 16; ++j)
    {
        block0 += dither[j] != 0;
        block8 += dither[8 * 16 + j] != 0;
        block15 += dither[15 * 16 + j] != 0;
    }
    EXPECT_EQ(block0, 0);
    EXPECT_EQ(block8, 9);
    EXPECT_EQ(block15, 16);
    const uint8_t* ramp = builtintex::FindBuiltinTexture2D("VivovGrayscaleRamp")->GetImageData()->GetData();
    EXPECT_EQ(ramp[4 * 200], 200);

    // The 23 built-in texture properties; without 3D support the LOD dither mask carries none.
    const BuiltinShaderParamValues& values = g_Device->GetBuiltinParamValues();
    EXPECT_EQ(values.textures[0].words[0], (int32_t)white->GetTextureID());
    EXPECT_EQ(values.textures[10].words[0], (int32_t)builtintex::GetBlackCubeTextureID());
    EXPECT_EQ(values.textures[10].words[1], 4);
    EXPECT_EQ(values.textures[18].words[0], 0);
    EXPECT_EQ(values.textures[22].words[0], (int32_t)builtintex::GetBlackCubeTextureID());
    EXPECT_EQ(builtintex::GetDefaultTexture(3), 0u);
    EXPECT_NE(builtintex::GetDefaultTexture(4), 0u);
    EXPECT_EQ(builtintex::GetDefaultTexture(1), builtintex::GetDefaultTexture(2));
}

TEST(RenderLoopTextureQueryTests, BindingDescriptionAndHalfFloatFormats)
{
    CapsScope caps(0);
    TextureBindingDesc desc;
    desc.textureID = 77;
    FillTextureBindingDesc(desc, nullptr, true);
    EXPECT_EQ(desc.textureID, 0u);
    // No non-power-of-two support: a 3 x 3 texture is uploaded scaled to 4 x 4 beside its own copy.
    Texture2D* t = Make<Texture2D>();
    ASSERT_TRUE(t->InitTexture(3, 3, kTexFormatRGBA32));
    t->UploadTexture();
    ASSERT_TRUE(t->ScaledCopiesInUse());
    FillTextureBindingDesc(desc, t, false);
    EXPECT_EQ(desc.textureID, t->GetUnscaledTextureID());
    EXPECT_NE(desc.textureID, t->GetTextureID());
    EXPECT_EQ(desc.width, 3);
    EXPECT_EQ(desc.dimension, 2);
    FillTextureBindingDesc(desc, t, true);
    EXPECT_EQ(desc.textureID, t->GetTextureID());
    EXPECT_EQ(desc.width, 4);
    for (int f = 0; f < 29; ++f)
        EXPECT_EQ(IsHalfOrFloatRenderTextureFormat(f), f == 2 || (f >= 11 && f <= 15) || f == 22) << f;
    DeleteObject(t);
}

namespace
{
struct OldGISettings
{
    float m_BounceScale = 2.0f;
    bool m_DynamicEnv = false;
    bool withFlag = true;
    static const char* GetTypeString() { return "GISettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(m_BounceScale, "m_BounceScale");
        if (withFlag)
            t.Transfer(m_DynamicEnv, "m_DynamicEnv");
        t.Align();
    }
};

GISettings ReadOldGISettings(OldGISettings& stored)
{
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree, 0, &stored, sizeof(stored));
        build.Transfer(stored, "Base");
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        write.Transfer(stored, "Base");
        write.FinishWriting();
    }
    MemoryCacheReader reader(data.data(), data.size());
    ConvertingReadTransfer read;
    read.Setup(tree.Root(), 0, data.size(), 0, kMemTempAlloc);
    read.BeginReading(&reader);
    GISettings settings;
    settings.m_RealtimeUpdateBudget = 99; // never stored: a read leaves it
    read.Transfer(settings, "Base");
    read.FinishReading();
    return settings;
}

int g_BakeQueries = 0;
bool g_RealtimeSupported = false;
} // namespace

TEST(GISettingsTests, DefaultsOldLayoutAndQueries)
{
    OldGISettings off;
    GISettings s = ReadOldGISettings(off);
    EXPECT_EQ(s.m_EnvironmentLightingMode, 1u);
    EXPECT_FLOAT_EQ(s.m_BounceScale, 2.0f);
    EXPECT_EQ(s.m_RealtimeUpdateBudget, 99);
    OldGISettings absent;
    absent.withFlag = false;
    EXPECT_EQ(ReadOldGISettings(absent).m_EnvironmentLightingMode, 0u);

    SetLightmapBakeTypeSupportQuery([](int32_t type, bool* supported) {
        ++g_BakeQueries;
        if (type == 4)
            *supported = g_RealtimeSupported;
    });
    GISettings d;
    EXPECT_EQ(d.m_RealtimeUpdateBudget, 8);
    EXPECT_FALSE(GISettings::IsEnvironmentLightingRealtime(d));
    g_RealtimeSupported = true;
    EXPECT_TRUE(GISettings::IsRealtimeGIEnabled(d));
    EXPECT_TRUE(GISettings::IsEnvironmentLightingRealtime(d));
    d.m_EnvironmentLightingMode = 1;
    EXPECT_FALSE(GISettings::IsEnvironmentLightingRealtime(d));
    d.m_EnableBakedLightmaps = false;
    EXPECT_TRUE(GISettings::IsEnvironmentLightingRealtime(d));
    d.m_EnableRealtimeLightmaps = false;
    g_BakeQueries = 0;
    EXPECT_FALSE(GISettings::IsRealtimeGIEnabled(d));
    EXPECT_FALSE(GISettings::IsEnvironmentLightingRealtime(d));
    EXPECT_EQ(g_BakeQueries, 2); // asked on every call
    SetLightmapBakeTypeSupportQuery(nullptr);
}

// The lookup tables are pinned texel for texel: a fingerprint of each table's bytes, for each format
// the device may choose, so that a faster way of filling them cannot change a single bit.
TEST(BuiltinTextureTests, LookupTablesKeepTheirExactTexels)
{
    struct Case
    {
        int32_t attenuationFormat;
        bool sixteenBitSupported;
        uint64_t attenuation, highlight, halo, rotation;
    };
    const Case cases[] = {
        {kTexFormatR8, false, 0x3acf3fc9446d57a9ull, 0x86cfd7578dcb88e6ull, 0x6f9371865f1f28e3ull, 0x3491ac4c855f3d8full},
        {kTexFormatR16, true, 0x59054d05601ceee0ull, 0xddaf95f2ae61a302ull, 0x6f9371865f1f28e3ull, 0x3491ac4c855f3d8full},
        {kTexFormatRHalf, true, 0x4255d234da969bd6ull, 0xddaf95f2ae61a302ull, 0x6f9371865f1f28e3ull, 0x3491ac4c855f3d8full},
        {kTexFormatRGBAHalf, false, 0xf6e18facfb999a3bull, 0x86cfd7578dcb88e6ull, 0x6f9371865f1f28e3ull, 0x3491ac4c855f3d8full},
        {kTexFormatAlpha8, true, 0x3acf3fc9446d57a9ull, 0xddaf95f2ae61a302ull, 0x6f9371865f1f28e3ull, 0x3491ac4c855f3d8full},
    };
    auto fingerprint = [](const Texture2D* t) {
        EXPECT_NE(t, nullptr);
        if (t == nullptr)
            return uint64_t{0};
        const uint8_t* p = t->GetImageData()->GetData();
        const size_t size = static_cast<size_t>(t->GetDataWidth()) * t->GetDataHeight() * GetBytesFromTextureFormat(t->GetTextureFormat());
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return h;
    };
    for (const Case& c : cases)
    {
        CapsScope caps(2);
        GetGraphicsCaps().has3DTextures = 0;
        GetGraphicsCaps().attenuationTextureFormat = c.attenuationFormat;
        GetGraphicsCaps().formatSupport[21] = c.sixteenBitSupported ? 0xFFFFFFFFu : 0u;
        builtintex::ClearBuiltinTextures();
        builtintex::InitializeBuiltinTextures();
        SCOPED_TRACE(c.attenuationFormat);
        EXPECT_EQ(fingerprint(builtintex::GetAttenuationTexture()), c.attenuation);
        EXPECT_EQ(fingerprint(builtintex::FindBuiltinTexture2D("VivovNHxRoughness")), c.highlight);
        EXPECT_EQ(fingerprint(builtintex::GetHaloTexture()), c.halo);
        EXPECT_EQ(fingerprint(builtintex::FindBuiltinTexture2D("VivovRandomRotation")), c.rotation);
        EXPECT_EQ(fingerprint(builtintex::FindBuiltinTexture2D("VivovDitherMask2D")), 0x44c1737e2ae27f9bull);
    }
}
