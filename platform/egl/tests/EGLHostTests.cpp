#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <GLES3/gl3.h>

#include "platform/egl/EGLHost.h"

namespace
{
std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("vivov-egl-") + std::to_string(::getpid()) + "-" + name)).string();
}
} // namespace

TEST(EGLHost, BackBufferIsClearedDrawnAndReadBackTopDown)
{
    host::EGLHost egl;
    std::string error;
    if (!egl.Create(3, 8, 4, error))
        GTEST_SKIP() << "no EGL context on this machine: " << error;
    EXPECT_NE(0u, egl.BackBufferFramebuffer());
    EXPECT_EQ(host::EGLHost::CurrentContext() != 0, true);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(egl.ReadBackBuffer(pixels));
    ASSERT_EQ(8u * 4u * 4u, pixels.size());
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[3]);
    // GL's bottom row is the image's last row.
    glBindFramebuffer(GL_FRAMEBUFFER, egl.BackBufferFramebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 1);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(egl.ReadBackBuffer(pixels));
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[3 * 8 * 4]);
    // A second creation keeps the context.
    EXPECT_TRUE(egl.Create(3, 8, 4, error));
    egl.ClearCurrent();
    EXPECT_EQ(0u, host::EGLHost::CurrentContext());
}

TEST(EGLHost, RefusesUnusableBackBufferSizes)
{
    host::EGLHost egl;
    std::string error;
    EXPECT_FALSE(egl.Create(3, 0, 4, error));
    EXPECT_FALSE(egl.Create(3, 100000, 4, error));
    EXPECT_NE(std::string::npos, error.find("out of range"));
}

TEST(PNGFiles, RoundTripAndBadInput)
{
    const uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 10, 20, 30, 0};
    const std::string path = TempPath("round.png");
    std::string error;
    ASSERT_TRUE(host::WritePNGFile(path, pixels, 2, 2, error)) << error;
    std::vector<uint8_t> back;
    int width = 0, height = 0;
    ASSERT_TRUE(host::ReadPNGFile(path, back, width, height, error)) << error;
    EXPECT_EQ(2, width);
    EXPECT_EQ(2, height);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + sizeof(pixels)), back);

    // A truncated file and a missing one are refused with a message.
    std::filesystem::resize_file(path, 40);
    EXPECT_FALSE(host::ReadPNGFile(path, back, width, height, error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(path);
    EXPECT_FALSE(host::ReadPNGFile(path, back, width, height, error));
    EXPECT_FALSE(host::WritePNGFile("/nonexistent-folder/x.png", pixels, 2, 2, error));
    EXPECT_NE(std::string::npos, error.find("cannot write"));
}

// The window's present: the back buffer drawn whole into another framebuffer (same size: exact;
// twice the size: each texel covers 2 x 2), with the engine's scissor and colour mask left alone.
TEST(GLBackBuffer, DrawsIntoATargetFramebufferScaledAndRestoresState)
{
    host::EGLHost egl;
    std::string error;
    if (!egl.Create(3, 4, 2, error))
        GTEST_SKIP() << "no EGL context on this machine: " << error;
    host::GLBackBuffer back;
    ASSERT_TRUE(back.Create(3, 2, 2, error)) << error;
    // Bottom row red, top row blue.
    glBindFramebuffer(GL_FRAMEBUFFER, back.Framebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 2, 1);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 1, 2, 1);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left as the engine might leave them: a one-pixel scissor and no red writes.
    glScissor(0, 0, 1, 1);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    struct Case
    {
        int size;
    };
    for (const Case c : {Case{2}, Case{4}})
    {
        host::GLBackBuffer target;
        ASSERT_TRUE(target.Create(3, c.size, c.size, error)) << error;
        ASSERT_TRUE(back.DrawInto(target.Framebuffer(), c.size, c.size)) << c.size;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(target.Read(rgba));
        // Same size: exact; twice the size: filtered, each half still mostly its own colour.
        for (int y = 0; y < c.size; ++y)
        {
            // Rows from the top: the blue half first.
            const bool blue = y < c.size / 2;
            const uint8_t* p = rgba.data() + static_cast<size_t>(y) * c.size * 4;
            if (c.size == 2)
            {
                EXPECT_EQ(blue ? 0 : 255, p[0]) << " row " << y;
                EXPECT_EQ(blue ? 255 : 0, p[2]) << " row " << y;
            }
            else
                EXPECT_EQ(blue, p[2] > p[0]) << c.size << " row " << y;
        }
        target.Destroy();
    }
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    EXPECT_TRUE(mask[1]);
    EXPECT_FALSE(back.DrawInto(0, 0, 4));
    back.Destroy();
    EXPECT_FALSE(back.IsCreated());
}
