#pragma once
// GLSL stage compilation, program creation and linking with info-log reporting, and the one
// built-in program of the back end: the texture blitter, which copies a texture into the current
// render target with one full-screen triangle, optionally encoding linear values as sRGB.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

enum GLShaderStage : int
{
    kGLShaderVertex = 0,
    kGLShaderTessControl = 1,
    kGLShaderTessEvaluation = 2,
    kGLShaderGeometry = 3,
    kGLShaderFragment = 4,
    kGLShaderCompute = 5,
};

GLuint CompileShaderGLES(GLWrapperGLES& wrapper, GLShaderStage stage, const char* source);
// False on a failed compile: the log is printed, the shader deleted and the name set to ~0.
bool CheckShaderGLES(GLWrapperGLES& wrapper, GLuint& shader, int32_t contextObject);
void DeleteShaderGLES(GLWrapperGLES& wrapper, GLuint& shader);
// Attaches every non-zero stage (vertex, tessellation control, evaluation, geometry, fragment).
GLuint CreateGraphicsProgramGLES(GLWrapperGLES& wrapper, GLuint vs, GLuint tcs, GLuint tes, GLuint gs, GLuint fs);
// False on a failed link: the log is reported, the program deleted and the name set to ~0.
bool CheckProgramGLES(GLWrapperGLES& wrapper, GLuint& program);
void DeleteProgramGLES(GLWrapperGLES& wrapper, GLuint& program);

class TextureBlitterGLES
{
public:
    // alphaMode 0 writes alpha 1, 1 keeps the texture's; colorMode 1 encodes as sRGB. True when the
    // blitter has a program (built once).
    bool Prepare(GLWrapperGLES& wrapper, int alphaMode, int colorMode);
    void Destroy(GLWrapperGLES& wrapper);
    // Draws the texture over the current viewport of the bound framebuffer.
    void Blit(GLWrapperGLES& wrapper, TextureID texture, const float uvOffsetAndScale[4]);
    void BlitFull(GLWrapperGLES& wrapper, TextureID texture);
    // A source rectangle of a (width x height) texture into a destination rectangle of the target.
    void BlitRect(GLWrapperGLES& wrapper, int textureWidth, int textureHeight, TextureID texture, const GfxRectInt& source, const GfxRectInt& destination);
    // The sources a build uses (for a level, alpha and colour mode, and whether the shader converts).
    static std::string MakeVertexSource(int level);
    static std::string MakeFragmentSource(int level, int alphaMode, bool convert);

    GLuint GetProgram() const { return m_Program; }

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLuint m_Sampler = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
};
