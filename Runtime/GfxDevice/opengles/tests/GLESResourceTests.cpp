#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/StateGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/UniformBufferSetGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"

namespace
{
// An ES 3.0 context with the GL layer started on it.
struct GLESFixture : ::testing::Test
{
    EGLTestContext egl{EGLTestContext::kGLES3};
    GLWrapperGLES wrapper;
    void SetUp() override
    {
        if (!egl.IsValid())
            return;
        int level = kGLESLevelES30;
        InitGLWrapper(wrapper, level);
    }
    std::vector<uint8_t> Pattern(int width, int height, uint8_t seed)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i / 4) * 13);
        return bytes;
    }
};
} // namespace

TEST_F(GLESFixture, DataBuffersAreReusedPooledAndTrimmed)
{
    VIVOV_REQUIRE_EGL(egl);
    // The fake frame counter: the fence path is exercised below.
    GetGraphicsCaps().gles.hasFenceSync = false;
    DataBufferManagerGLES manager(wrapper);
    DataBufferGLES* a = manager.Acquire(1500, kDataBufferVertexStatic, false);
    ASSERT_NE(nullptr, a);
    a->Upload(0, 1500, std::vector<uint8_t>(1500, 1).data());
    EXPECT_NE(0u, a->GetName());
    manager.Release(a);
    EXPECT_EQ(1u, manager.GetPooledCount(kDataBufferVertexStatic));
    // Up to 1.5 times the request is taken from the pool.
    DataBufferGLES* b = manager.Acquire(1000, kDataBufferVertexStatic, false);
    EXPECT_EQ(a, b);
    manager.Release(b);
    DataBufferGLES* c = manager.Acquire(999, kDataBufferVertexStatic, false);
    EXPECT_NE(a, c);
    manager.Release(c);
    // Dynamic usages take only an exact capacity.
    DataBufferGLES* d = manager.Acquire(1000, kDataBufferVertexDynamic, false);
    manager.Release(d);
    EXPECT_EQ(d, manager.Acquire(1000, kDataBufferVertexDynamic, false));
    DataBufferGLES* e = manager.Acquire(999, kDataBufferVertexDynamic, false);
    EXPECT_NE(d, e);
    manager.Release(d);
    manager.Release(e);
    EXPECT_EQ(nullptr, manager.Acquire(16, 11, false));

    // A buffer used this frame waits until a later frame has completed.
    DataBufferGLES* used = manager.Acquire(4096, kDataBufferIndexStatic, true);
    used->MarkUsed();
    manager.Release(used);
    EXPECT_EQ(1u, manager.GetPendingCount());
    DataBufferGLES* fresh = manager.Acquire(4096, kDataBufferIndexStatic, false);
    EXPECT_NE(used, fresh);
    manager.SetLastCompletedFrame(manager.GetCurrentFrame() - 1);
    manager.AdvanceFrame();
    EXPECT_EQ(0u, manager.GetPendingCount());
    DataBufferGLES* again = manager.Acquire(4096, kDataBufferIndexStatic, false);
    EXPECT_EQ(used, again);
    manager.Release(again);
    manager.Release(fresh);

    // Idle small buffers are trimmed after about 59 frames.
    for (int i = 0; i < 70; ++i)
        manager.AdvanceFrame();
    EXPECT_EQ(0u, manager.GetPooledCount(kDataBufferVertexStatic));
    EXPECT_EQ(0u, manager.GetPooledCount(kDataBufferIndexStatic));
    EXPECT_TRUE(CheckGLErrors(wrapper, "buffers", __FILE__, __LINE__));
}

TEST_F(GLESFixture, FencesCompleteFrames)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_TRUE(GetGraphicsCaps().gles.hasFenceSync);
    DataBufferManagerGLES manager(wrapper);
    const uint32_t first = manager.GetCurrentFrame();
    manager.AdvanceFrame();
    wrapper.gl.glFinish();
    manager.AdvanceFrame();
    // The first frame's fence has signalled after the finish.
    EXPECT_EQ(first, manager.GetLastCompletedFrame());
    EXPECT_EQ(first + 2, manager.GetCurrentFrame());
}

TEST_F(GLESFixture, TexturesReadBackTheirBytes)
{
    VIVOV_REQUIRE_EGL(egl);
    const TextureID id = CreateTextureID();
    std::vector<uint8_t> pixels = Pattern(8, 4, 3);
    // Two levels: 8x4 and 4x2.
    std::vector<uint8_t> levels = pixels;
    const std::vector<uint8_t> small = Pattern(4, 2, 90);
    levels.insert(levels.end(), small.begin(), small.end());
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, id, kFormatR8G8B8A8_UNorm, 8, 4, 2, levels.data()));
    std::vector<uint8_t> read(pixels.size());
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, id, 0, 0, 0, 8, 4, read.data()));
    EXPECT_EQ(pixels, read);
    std::vector<uint8_t> readSmall(small.size());
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, id, 1, 0, 0, 4, 2, readSmall.data()));
    EXPECT_EQ(small, readSmall);
    // A rectangle past the level is refused rather than read past the caller's rows.
    EXPECT_FALSE(ReadTexturePixelsRGBA8(wrapper, id, 0, 4, 0, 8, 4, read.data()));
    DeleteTextureGLES(wrapper, id);
    EXPECT_EQ(nullptr, GetTextureGLES(id));
    FreeTextureID(id);
    EXPECT_TRUE(CheckGLErrors(wrapper, "textures", __FILE__, __LINE__));
}

TEST_F(GLESFixture, BlitterCopiesATexturePixelExact)
{
    VIVOV_REQUIRE_EGL(egl);
    const TextureID source = CreateTextureID();
    const TextureID target = CreateTextureID();
    const std::vector<uint8_t> pixels = Pattern(16, 8, 11);
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, source, kFormatR8G8B8A8_UNorm, 16, 8, 1, pixels.data()));
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, target, kFormatR8G8B8A8_UNorm, 16, 8, 1, nullptr));
    // Nearest sampling, so that texel centres map one to one.
    wrapper.BindTexture(0, GL_TEXTURE_2D, GetTextureGLES(source)->name);
    wrapper.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    wrapper.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    GLuint framebuffer = 0;
    wrapper.gl.glGenFramebuffers(1, &framebuffer);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    wrapper.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetTextureGLES(target)->name, 0);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), wrapper.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    wrapper.gl.glViewport(0, 0, 16, 8);
    TextureBlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(wrapper, 1, 0));
    blitter.BlitFull(wrapper, source);
    std::vector<uint8_t> read(pixels.size());
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 0, 0, 16, 8, read.data()));
    EXPECT_EQ(pixels, read);

    // A sub-rectangle into the lower-left quarter.
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GfxRectInt from = {8, 4, 8, 4};
    const GfxRectInt to = {0, 0, 8, 4};
    blitter.BlitRect(wrapper, 16, 8, source, from, to);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 0, 0, 16, 8, read.data()));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(&read[static_cast<size_t>(y) * 64], &pixels[static_cast<size_t>(y + 4) * 64 + 32], 32)) << "row " << y;
    blitter.Destroy(wrapper);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, 0);
    wrapper.gl.glDeleteFramebuffers(1, &framebuffer);
    DeleteTextureGLES(wrapper, source);
    DeleteTextureGLES(wrapper, target);
    FreeTextureID(source);
    FreeTextureID(target);
    EXPECT_TRUE(CheckGLErrors(wrapper, "blit", __FILE__, __LINE__));
}

TEST(TextureBlitterSources, VersionLinesAndExpressions)
{
    const std::string es2 = TextureBlitterGLES::MakeFragmentSource(kGLESLevelES20, 0, false);
    EXPECT_EQ(0u, es2.find("\n#define ATTRIBUTE_IN attribute"));
    EXPECT_NE(std::string::npos, es2.find("FRAG_COLOR = vec4(c.rgb, 1.0);"));
    const std::string es3 = TextureBlitterGLES::MakeFragmentSource(kGLESLevelES30, 1, true);
    EXPECT_EQ(0u, es3.find("#version 300 es\n"));
    EXPECT_NE(std::string::npos, es3.find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"));
    EXPECT_NE(std::string::npos, es3.find("vec3 LinearToSRGB(vec3 c)"));
    EXPECT_EQ(0u, TextureBlitterGLES::MakeVertexSource(kGLESLevelGL45).find("#version 150\n"));
}

TEST_F(GLESFixture, UniformBufferSetUploadsOnlyChanges)
{
    VIVOV_REQUIRE_EGL(egl);
    GetGraphicsCaps().gles.hasFenceSync = false;
    DataBufferManagerGLES buffers(wrapper);
    UniformBufferSetGLES set(buffers);
    const uint64_t key = UniformBufferSetGLES::MakeKey(32, 7);
    const int index = set.FindOrCreate(key, nullptr);
    EXPECT_EQ(index, set.FindOrCreate(key, nullptr));
    EXPECT_EQ(-1, set.Find(UniformBufferSetGLES::MakeKey(16, 7)));
    set.SetBinding(index, 3);
    set.UploadAndBind(2, false);
    EXPECT_FALSE(set.IsDirty(index));
    const uint32_t same = 0;
    set.Update(index, 4, &same, 4);
    EXPECT_FALSE(set.IsDirty(index));
    const float value[2] = {1.5f, 2.5f};
    set.Update(index, 8, value, sizeof(value));
    EXPECT_TRUE(set.IsDirty(index));
    // Out of range: ignored.
    set.Update(index, 28, value, sizeof(value));
    set.Update(5, 0, value, sizeof(value));
    // A buffer the GPU may still read is replaced before the upload.
    DataBufferGLES* before = set.GetBuffer(index);
    set.MarkUsed();
    set.UploadAndBind(2, false);
    EXPECT_NE(before, set.GetBuffer(index));
    GLint bound = 0;
    wrapper.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(static_cast<GLint>(set.GetBuffer(index)->GetName()), bound);
    std::vector<uint8_t> contents(32);
    void* mapped = set.GetBuffer(index)->Map(0, 32, GL_MAP_READ_BIT);
    ASSERT_NE(nullptr, mapped);
    std::memcpy(contents.data(), mapped, 32);
    set.GetBuffer(index)->Unmap();
    EXPECT_EQ(0, std::memcmp(contents.data() + 8, value, sizeof(value)));

    // Stereo: the combined entry draws each eye from its variant.
    set.FindOrCreate(UniformBufferSetGLES::MakeKey(16, 100), nullptr);
    const int right = set.FindOrCreate(UniformBufferSetGLES::MakeKey(16, 101), nullptr);
    const int combined = set.FindOrCreate(UniformBufferSetGLES::MakeKey(16, 102), nullptr);
    set.LinkStereoVariants(100, 101, 102, 16);
    set.SetBinding(combined, 4);
    set.UploadAndBind(1, true);
    wrapper.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 4, &bound);
    EXPECT_EQ(static_cast<GLint>(set.GetBuffer(right)->GetName()), bound);
    set.ClearSet();
    EXPECT_EQ(0u, set.GetCount());
    EXPECT_TRUE(CheckGLErrors(wrapper, "uniform buffers", __FILE__, __LINE__));
}

TEST_F(GLESFixture, SubImagesMipmapsAndSamplers)
{
    VIVOV_REQUIRE_EGL(egl);
    const TextureID id = CreateTextureID();
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, id, kFormatR8G8B8A8_UNorm, 4, 4, 3, nullptr));
    ASSERT_TRUE(UploadTextureSubImageGLES(wrapper, id, 0, 0, 0, 4, 4, pixels.data()));
    const std::vector<uint8_t> patch = Pattern(2, 2, 40);
    ASSERT_TRUE(UploadTextureSubImageGLES(wrapper, id, 0, 1, 2, 2, 2, patch.data()));
    EXPECT_FALSE(UploadTextureSubImageGLES(wrapper, id, 0, 3, 3, 2, 2, patch.data()));
    EXPECT_FALSE(UploadTextureSubImageGLES(wrapper, id, 3, 0, 0, 1, 1, patch.data()));
    std::vector<uint8_t> read(2 * 2 * 4);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, id, 0, 1, 2, 2, 2, read.data()));
    EXPECT_EQ(patch, read);

    // A uniform level 0 gives uniform smaller levels.
    ASSERT_TRUE(UploadTextureSubImageGLES(wrapper, id, 0, 0, 0, 4, 4, pixels.data()));
    GenerateMipmapsGLES(wrapper, id);
    uint8_t texel[4] = {};
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, id, 2, 0, 0, 1, 1, texel));
    EXPECT_EQ(200, texel[0]);
    EXPECT_EQ(200, texel[3]);

    GLSamplerDesc desc;
    desc.filter = 0;
    desc.wrapU = 1;
    desc.wrapV = 2;
    ApplySamplerStateGLES(wrapper, id, desc);
    GLint value = 0;
    wrapper.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(GL_NEAREST_MIPMAP_NEAREST, value);
    wrapper.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(GL_MIRRORED_REPEAT, value);
    desc.filter = 2;
    desc.anisotropy = 64;
    GLuint sampler = CreateSamplerGLES(wrapper, desc);
    // Queries the layer itself never makes.
    auto getSamplerInt = reinterpret_cast<PFNGLGETSAMPLERPARAMETERIVPROC>(LookupGLFunction("glGetSamplerParameteriv"));
    ASSERT_NE(nullptr, getSamplerInt);
    getSamplerInt(sampler, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(GL_LINEAR, value);
    getSamplerInt(sampler, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, value);
    getSamplerInt(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    EXPECT_EQ(GetGraphicsCaps().maxAnisotropy, value);
    DeleteSamplerGLES(wrapper, sampler);
    EXPECT_EQ(~0u, sampler);
    DeleteTextureGLES(wrapper, id);
    FreeTextureID(id);
    EXPECT_TRUE(CheckGLErrors(wrapper, "samplers", __FILE__, __LINE__));
}

TEST_F(GLESFixture, CachedStateAndIndexedDraws)
{
    VIVOV_REQUIRE_EGL(egl);
    GLStateGLES state(wrapper);
    const TextureID target = CreateTextureID();
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, target, kFormatR8G8B8A8_UNorm, 8, 8, 1, nullptr));
    GLuint framebuffer = 0;
    wrapper.gl.glGenFramebuffers(1, &framebuffer);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    wrapper.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetTextureGLES(target)->name, 0);
    wrapper.gl.glViewport(0, 0, 8, 8);
    const float blue[4] = {0, 0, 1, 1};
    state.ClearGL(GL_COLOR_BUFFER_BIT, blue, false, 1.0f, 0);

    // A program that colours with its vertex colour (bytes, normalised), drawn from indices.
    const char* vs = "#version 300 es\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 c;\nvoid main(){ gl_Position = in_POSITION0; c = in_COLOR0; }\n";
    const char* fs = "#version 300 es\nprecision mediump float;\nin vec4 c;\nout vec4 o;\nvoid main(){ o = c; }\n";
    GLuint v = CompileShaderGLES(wrapper, kGLShaderVertex, vs);
    GLuint f = CompileShaderGLES(wrapper, kGLShaderFragment, fs);
    ASSERT_TRUE(CheckShaderGLES(wrapper, v, 0));
    ASSERT_TRUE(CheckShaderGLES(wrapper, f, 0));
    GLuint program = CreateGraphicsProgramGLES(wrapper, v, 0, 0, 0, f);
    wrapper.gl.glBindAttribLocation(program, 0, "in_POSITION0");
    wrapper.gl.glBindAttribLocation(program, 1, "in_COLOR0");
    wrapper.gl.glLinkProgram(program);
    ASSERT_TRUE(CheckProgramGLES(wrapper, program));
    DeleteShaderGLES(wrapper, v);
    DeleteShaderGLES(wrapper, f);
    state.UseProgram(program, false);

    struct Vertex
    {
        float x, y;
        uint8_t rgba[4];
    };
    // Four corners of the left half; indices drawn with a base vertex of 4 pick the right half.
    const Vertex vertices[8] = {{-1, -1, {255, 0, 0, 255}}, {0, -1, {255, 0, 0, 255}}, {0, 1, {255, 0, 0, 255}}, {-1, 1, {255, 0, 0, 255}},
                                {0, -1, {0, 255, 0, 255}},  {1, -1, {0, 255, 0, 255}}, {1, 1, {0, 255, 0, 255}}, {0, 1, {0, 255, 0, 255}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const GLuint vb = CreateGLBuffer(wrapper, GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    GLuint ib = 0;
    wrapper.gl.glGenBuffers(1, &ib);
    wrapper.BindVertexArray(0);
    wrapper.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    wrapper.gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    state.SetVertexAttrib(0, vb, 0, 2, sizeof(Vertex), 0);
    state.SetVertexAttrib(1, vb, 2, 4, sizeof(Vertex), 8);
    state.SetCullMode(2);
    EXPECT_TRUE(state.IsEnabled(kGLCapCullFace));
    state.DrawElements(kPrimitiveTriangles, 0, 6, 0, 1, 2);
    state.DrawElements(kPrimitiveTriangles, 0, 6, 4, 1, 2);
    uint8_t left[4] = {}, right[4] = {};
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 1, 4, 1, 1, left));
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 6, 4, 1, 1, right));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(left, left + 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(right, right + 4));

    // Front-face culling drops the counter-clockwise quad; the blue clear stays.
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    state.ClearGL(GL_COLOR_BUFFER_BIT, blue, false, 1.0f, 0);
    state.SetCullMode(1);
    state.DrawElements(kPrimitiveTriangles, 0, 6, 0, 1, 2);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 1, 4, 1, 1, left));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(left, left + 4));
    state.SetCullMode(0);
    EXPECT_FALSE(state.IsEnabled(kGLCapCullFace));
    // Clip distances follow the mask where the context has them.
    state.SetClipDistances(0x5);
    EXPECT_EQ(GetGraphicsCaps().gles.hasClipDistance ? 0x5u : 0u, state.GetClipDistances());
    state.SetClipDistances(0);

    GLuint vbName = vb;
    DeleteGLBuffer(wrapper, vbName);
    DeleteGLBuffer(wrapper, ib);
    DeleteProgramGLES(wrapper, program);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, 0);
    wrapper.gl.glDeleteFramebuffers(1, &framebuffer);
    DeleteTextureGLES(wrapper, target);
    FreeTextureID(target);
    EXPECT_TRUE(CheckGLErrors(wrapper, "state", __FILE__, __LINE__));
}

TEST_F(GLESFixture, CompressedTexturesUploadAndSample)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_TRUE(GetGraphicsCaps().IsFormatSupported(kFormatRGBA_DXT1_UNorm, kUsageSample));
    EXPECT_EQ(static_cast<GLenum>(GL_DEPTH24_STENCIL8), GetGLFormat(kFormatD24_UNorm_S8_UInt).internalFormat);
    EXPECT_EQ(0u, GetGLFormat(kFormatNone).internalFormat);
    // One DXT1 block: colour 0 pure red, every texel index 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    const TextureID source = CreateTextureID();
    const TextureID target = CreateTextureID();
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, source, kFormatRGBA_DXT1_UNorm, 4, 4, 1, block));
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, target, kFormatR8G8B8A8_UNorm, 4, 4, 1, nullptr));
    GLuint framebuffer = 0;
    wrapper.gl.glGenFramebuffers(1, &framebuffer);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    wrapper.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetTextureGLES(target)->name, 0);
    wrapper.gl.glViewport(0, 0, 4, 4);
    TextureBlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(wrapper, 1, 0));
    blitter.BlitFull(wrapper, source);
    uint8_t texel[4] = {};
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 2, 2, 1, 1, texel));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(texel, texel + 4));
    // A format the context cannot sample is refused.
    GetGraphicsCaps().formatSupport[kFormatRGBA_ASTC4X4_UNorm] = 0;
    EXPECT_EQ(nullptr, UploadTexture2DGLES(wrapper, CreateTextureID(), kFormatRGBA_ASTC4X4_UNorm, 4, 4, 1, block));
    blitter.Destroy(wrapper);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, 0);
    wrapper.gl.glDeleteFramebuffers(1, &framebuffer);
    DeleteTextureGLES(wrapper, source);
    DeleteTextureGLES(wrapper, target);
    FreeTextureID(source);
    FreeTextureID(target);
    EXPECT_TRUE(CheckGLErrors(wrapper, "compressed", __FILE__, __LINE__));
}

TEST(GLTranslation, SamplerTypesAndVertexFormats)
{
    EXPECT_EQ(2, GetDimensionOfSamplerType(GL_SAMPLER_2D_SHADOW));
    EXPECT_EQ(5, GetDimensionOfSamplerType(GL_SAMPLER_2D_ARRAY));
    EXPECT_EQ(-1, GetDimensionOfSamplerType(GL_SAMPLER_2D_ARRAY_SHADOW));
    EXPECT_EQ(7, GetDimensionOfSamplerType(GL_UNSIGNED_INT_SAMPLER_BUFFER));
    EXPECT_EQ(-1, GetDimensionOfSamplerType(GL_FLOAT_VEC4));
    EXPECT_TRUE(IsMultisampleSamplerType(GL_SAMPLER_2D_MULTISAMPLE));
    EXPECT_FALSE(IsMultisampleSamplerType(GL_INT_SAMPLER_2D_MULTISAMPLE));
    EXPECT_EQ(static_cast<GLenum>(GL_HALF_FLOAT_OES), GetGLVertexFormat(1, kGLESLevelES20).type);
    EXPECT_EQ(static_cast<GLenum>(GL_HALF_FLOAT), GetGLVertexFormat(1, kGLESLevelES30).type);
    EXPECT_EQ(2, GetGLVertexFormat(3, kGLESLevelES30).mode);
    EXPECT_EQ(1, GetGLVertexFormat(12, kGLESLevelES30).mode);
}
