// Sparse texture creation against a recording GL table: the driver here may lack sparse textures,
// so the calls are checked without a context.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct SparseGLRecord
{
    GLint pageWidth = 0, pageHeight = 0, sparseLevels = 0;
    bool sparseSet = false;
    int storageLevels = -1;
    std::vector<std::vector<GLint>> commits;
    std::vector<std::string> errors;
};
SparseGLRecord g_Sparse;

void GL_APIENTRY FakeInternalformativ(GLenum, GLenum, GLenum pname, GLsizei, GLint* out)
{
    *out = pname == 0x9195 ? g_Sparse.pageWidth : g_Sparse.pageHeight;
}
void GL_APIENTRY FakeTexParameteri(GLenum, GLenum pname, GLint value)
{
    if (pname == 0x91A6)
        g_Sparse.sparseSet = value == GL_TRUE;
}
void GL_APIENTRY FakeTexStorage2D(GLenum, GLsizei levels, GLenum, GLsizei, GLsizei)
{
    g_Sparse.storageLevels = levels;
}
void GL_APIENTRY FakeGetTexParameteriv(GLenum, GLenum pname, GLint* out)
{
    if (pname == 0x91AA)
        *out = g_Sparse.sparseLevels;
}
void GL_APIENTRY FakeTexPageCommitment(GLenum, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLboolean commit)
{
    g_Sparse.commits.push_back({level, x, y, z, w, h, d, commit});
}
void RecordError(const LogEntryData& e)
{
    g_Sparse.errors.push_back(e.message);
}
} // namespace

TEST(SparseTexturesGLES, CreationChecksTilesAndCommitsTheMipTail)
{
    struct Case
    {
        int width, height, mips;
        GLint pageW, pageH, sparseLevels;
        bool made;
        std::vector<GLint> tailCommit; // empty: none
    };
    const Case cases[] = {
        {256, 256, 3, 128, 128, 1, true, {1, 0, 0, 0, 128, 128, 1, GL_TRUE}},
        {256, 128, 9, 64, 32, 2, true, {2, 0, 0, 0, 64, 32, 1, GL_TRUE}},
        // Every level larger than a page: no tail to commit.
        {256, 256, 2, 128, 128, 2, true, {}},
        // A tail level past the size clamps to one texel.
        {128, 128, 9, 128, 128, 8, true, {8, 0, 0, 0, 1, 1, 1, GL_TRUE}},
        {200, 256, 1, 128, 128, 1, false, {}},
        {256, 100, 1, 128, 128, 1, false, {}},
        // A format without pages.
        {256, 256, 1, 0, 0, 1, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " page " << c.pageW << "x" << c.pageH);
        g_Sparse = SparseGLRecord();
        g_Sparse.pageWidth = c.pageW;
        g_Sparse.pageHeight = c.pageH;
        g_Sparse.sparseLevels = c.sparseLevels;
        GLWrapperGLES w;
        w.gl.glGetInternalformativ = &FakeInternalformativ;
        w.gl.glTexParameteri = &FakeTexParameteri;
        w.gl.glTexStorage2D = &FakeTexStorage2D;
        w.gl.glGetTexParameteriv = &FakeGetTexParameteriv;
        w.gl.glTexPageCommitment = &FakeTexPageCommitment;
        SetLogEntryHook(&RecordError);
        int tileW = -1, tileH = -1, tail = -1;
        const bool made = CreateSparseGLTexture(w, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, c.mips, c.width, c.height, tileW, tileH, tail);
        SetLogEntryHook(nullptr);
        EXPECT_EQ(c.made, made);
        EXPECT_EQ(c.pageW, tileW);
        EXPECT_EQ(c.pageH, tileH);
        EXPECT_EQ(c.made, g_Sparse.sparseSet);
        EXPECT_EQ(c.made ? c.mips : -1, g_Sparse.storageLevels);
        if (c.tailCommit.empty())
            EXPECT_TRUE(g_Sparse.commits.empty());
        else
            EXPECT_EQ(std::vector<std::vector<GLint>>{c.tailCommit}, g_Sparse.commits);
        if (c.made)
            EXPECT_TRUE(g_Sparse.errors.empty());
        else
        {
            ASSERT_EQ(1u, g_Sparse.errors.size());
            char expected[256];
            std::snprintf(expected, sizeof(expected),
                          "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                          c.pageW, c.pageH, c.width, c.height);
            EXPECT_EQ(expected, g_Sparse.errors[0]);
        }
    }
}

TEST(SparseTexturesGLES, NoEntryPointsMeansNoSparseTexture)
{
    GLWrapperGLES w;
    int tileW = -1, tileH = -1, tail = -1;
    EXPECT_FALSE(CreateSparseGLTexture(w, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 256, 256, tileW, tileH, tail));
    EXPECT_EQ(1, tileW);
    EXPECT_EQ(1, tileH);
    CommitSparsePages(w, GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1, true); // no entry point: nothing
}
