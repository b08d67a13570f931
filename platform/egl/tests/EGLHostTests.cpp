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
