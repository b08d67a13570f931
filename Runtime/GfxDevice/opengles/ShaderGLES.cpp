#include "Runtime/GfxDevice/opengles/ShaderGLES.h"

#include <cstdio>
#include <vector>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const GLenum kStageTypes[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,
                               GL_COMPUTE_SHADER};

std::string Format(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    std::vector<char> buffer(4096);
    snprintf(buffer.data(), buffer.size(), format, a, b, c, d);
    return std::string(buffer.data());
}

const char* VersionLine(int level)
{
    if (IsGLESLevelDesktop(level))
        return "#version 150";
    if (IsGLESLevelES3(level))
        return "#version 300 es";
    return "";
}

const char* Defines(int level)
{
    if (level == kGLESLevelES20)
        return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
               "#define SAMPLE_TEXTURE_2D texture2D\n";
    return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n"
           "#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
}
} // namespace

GLuint CompileShaderGLES(GLWrapperGLES& w, GLShaderStage stage, const char* source)
{
    const GLuint shader = w.gl.glCreateShader(kStageTypes[stage]);
    w.gl.glShaderSource(shader, 1, &source, nullptr);
    w.gl.glCompileShader(shader);
    return shader;
}

void DeleteShaderGLES(GLWrapperGLES& w, GLuint& shader)
{
    if (shader != 0 && shader != ~0u)
        w.gl.glDeleteShader(shader);
    shader = ~0u;
}

bool CheckShaderGLES(GLWrapperGLES& w, GLuint& shader, int32_t contextObject)
{
    GLint status = GL_FALSE;
    w.gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    w.gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, 0);
        w.gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
        PrintConsole("%s\n", log.data());
    }
    else
        ErrorStringObject("GLSL compilation failed, no infolog provided", contextObject);
    DeleteShaderGLES(w, shader);
    return false;
}

GLuint CreateGraphicsProgramGLES(GLWrapperGLES& w, GLuint vs, GLuint tcs, GLuint tes, GLuint gs, GLuint fs)
{
    const GLuint program = w.gl.glCreateProgram();
    for (GLuint shader : {vs, tcs, tes, gs, fs})
        if (shader != 0 && shader != ~0u)
            w.gl.glAttachShader(program, shader);
    return program;
}

void DeleteProgramGLES(GLWrapperGLES& w, GLuint& program)
{
    if (program != 0 && program != ~0u)
    {
        if (w.GetBoundProgram() == program)
            w.UseProgram(0);
        w.DeleteProgram(program);
    }
    program = ~0u;
}

bool CheckProgramGLES(GLWrapperGLES& w, GLuint& program)
{
    GLint status = GL_FALSE;
    w.gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    w.gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, 0);
        w.gl.glGetProgramInfoLog(program, length, nullptr, log.data());
        std::string message = "-------- GLSL link error: ";
        message += log.data();
        message += "\n\n";
        ErrorString(message.c_str());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgramGLES(w, program);
    return false;
}

// ---- TextureBlitterGLES ----

std::string TextureBlitterGLES::MakeVertexSource(int level)
{
    return Format("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n"
                  "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                  VersionLine(level), Defines(level));
}

std::string TextureBlitterGLES::MakeFragmentSource(int level, int alphaMode, bool convert)
{
    static const char* const kExpressions[2][2] = {{"vec4(c.rgb, 1.0)", "c"}, {"vec4(LinearToSRGB(c.rgb), 1.0)", "vec4(LinearToSRGB(c.rgb), c.a)"}};
    const char* function = convert ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
                                     "step(vec3(0.003130), c));\n}\n"
                                   : "";
    return Format("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
                  "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                  VersionLine(level), Defines(level), function, kExpressions[convert ? 1 : 0][alphaMode != 0 ? 1 : 0]);
}

bool TextureBlitterGLES::Prepare(GLWrapperGLES& w, int alphaMode, int colorMode)
{
    if (m_Program != 0)
        return true;
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    const bool convert = colorMode == 1 && !g.hasTextureSRGBDecode;
    const std::string vs = MakeVertexSource(g.level);
    const std::string fs = MakeFragmentSource(g.level, alphaMode, convert);
    GLuint vertex = CompileShaderGLES(w, kGLShaderVertex, vs.c_str());
    GLuint fragment = CompileShaderGLES(w, kGLShaderFragment, fs.c_str());
    m_Program = CreateGraphicsProgramGLES(w, vertex, 0, 0, 0, fragment);
    w.gl.glBindAttribLocation(m_Program, 0, "vertex");
    w.gl.glLinkProgram(m_Program);
    DeleteShaderGLES(w, vertex);
    DeleteShaderGLES(w, fragment);
    m_TexLocation = w.gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = w.gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    if (colorMode == 1 && g.hasTextureSRGBDecode && g.hasSamplerObjects)
    {
        w.gl.glGenSamplers(1, &m_Sampler);
        w.gl.glSamplerParameteri(m_Sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        w.gl.glSamplerParameteri(m_Sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        w.gl.glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        w.gl.glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        w.gl.glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        w.gl.glSamplerParameteri(m_Sampler, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    }
    if (m_Program == 0)
        return false;
    static const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    static const uint16_t kIndices[3] = {0, 1, 2};
    m_VertexBuffer = CreateGLBuffer(w, GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    m_IndexBuffer = CreateGLBuffer(w, GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    return true;
}

void TextureBlitterGLES::Destroy(GLWrapperGLES& w)
{
    if (m_Program != 0)
        DeleteProgramGLES(w, m_Program);
    if (m_VertexBuffer != 0)
        DeleteGLBuffer(w, m_VertexBuffer);
    if (m_IndexBuffer != 0)
        DeleteGLBuffer(w, m_IndexBuffer);
    if (m_Sampler != 0)
        w.gl.glDeleteSamplers(1, &m_Sampler);
    m_Program = m_VertexBuffer = m_IndexBuffer = m_Sampler = 0;
    m_TexLocation = m_UVLocation = -1;
}

void TextureBlitterGLES::Blit(GLWrapperGLES& w, TextureID texture, const float uv[4])
{
    TextureGLES* record = GetTextureGLES(texture);
    if (m_Program == 0 || record == nullptr)
        return;
    w.UseProgram(m_Program);
    // Attribute 0 from the vertex buffer; drawn without a vertex array object of its own.
    w.BindVertexArray(0);
    w.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    w.gl.glEnableVertexAttribArray(0);
    w.gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    w.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    w.BindTexture(0, record->target, record->name);
    if (m_Sampler != 0)
        w.gl.glBindSampler(0, m_Sampler);
    w.gl.glUniform1i(m_TexLocation, 0);
    w.gl.glUniform4fv(m_UVLocation, 1, uv);
    // The blitter's fixed state: no blending, no depth or stencil test, no culling, all channels.
    w.gl.glDisable(GL_BLEND);
    w.gl.glDisable(GL_DEPTH_TEST);
    w.gl.glDepthMask(GL_FALSE);
    w.gl.glDisable(GL_STENCIL_TEST);
    w.gl.glDisable(GL_CULL_FACE);
    w.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    w.gl.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    w.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (m_Sampler != 0)
        w.gl.glBindSampler(0, 0);
}

void TextureBlitterGLES::BlitFull(GLWrapperGLES& w, TextureID texture)
{
    static const float kFull[4] = {0, 0, 1, 1};
    Blit(w, texture, kFull);
}

void TextureBlitterGLES::BlitRect(GLWrapperGLES& w, int textureWidth, int textureHeight, TextureID texture, const GfxRectInt& source,
                                  const GfxRectInt& destination)
{
    const float invW = 1.0f / static_cast<float>(textureWidth);
    const float invH = 1.0f / static_cast<float>(textureHeight);
    const float uv[4] = {invW * static_cast<float>(source.x), invH * static_cast<float>(source.y), invW * static_cast<float>(source.width),
                         invH * static_cast<float>(source.height)};
    GLint viewport[4] = {0, 0, 0, 0};
    w.gl.glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = w.gl.glIsEnabled(GL_SCISSOR_TEST);
    w.gl.glViewport(destination.x, destination.y, destination.width, destination.height);
    w.gl.glDisable(GL_SCISSOR_TEST);
    Blit(w, texture, uv);
    w.gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor)
        w.gl.glEnable(GL_SCISSOR_TEST);
}
