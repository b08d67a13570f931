#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include <EGL/egl.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
GLWrapperGLES* s_Wrapper = nullptr;
uint32_t s_GLExtensionBits[5] = {};
uint32_t s_WebExtensionBits = 0;

const char* const kWebExtensionNames[kWebGLExtensionCount] = {
#define WEB_EXTENSION(name) #name,
#define GL_EXTENSION(name)
#include "Runtime/GfxDevice/opengles/GLExtensions.def"
#undef WEB_EXTENSION
#undef GL_EXTENSION
};

const char* const kGLExtensionNames[kGLExtensionCount] = {
#define WEB_EXTENSION(name)
#define GL_EXTENSION(name) #name,
#include "Runtime/GfxDevice/opengles/GLExtensions.def"
#undef WEB_EXTENSION
#undef GL_EXTENSION
};

void* s_ProgramHandle = nullptr;
std::once_flag s_ProgramHandleOnce;

bool NoExtensions()
{
    return HasCommandLineSwitch("no-extensions");
}

// Looks a name up only while the entry is still null.
template<class F>
void Fill(F& entry, const char* name)
{
    if (entry == nullptr)
        entry = reinterpret_cast<F>(LookupGLFunction(name));
}

// Stores the name's function whenever it is found.
template<class F>
void Override(F& entry, const char* name)
{
    if (void* f = LookupGLFunction(name))
        entry = reinterpret_cast<F>(f);
}

bool NameEquals(const GLExtensionName& name, const char* text)
{
    return std::strlen(text) == name.length && std::memcmp(name.text, text, name.length) == 0;
}

const char* ErrorDescription(GLenum code)
{
    switch (code)
    {
        case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

const GLenum kLabelIdentifiers[10] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                      GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
} // namespace

GLWrapperGLES* GetGLWrapper()
{
    return s_Wrapper;
}

void* LookupGLFunction(const char* name)
{
    std::call_once(s_ProgramHandleOnce, [] { s_ProgramHandle = dlopen(nullptr, RTLD_LOCAL | RTLD_LAZY); });
    void* f = s_ProgramHandle != nullptr ? dlsym(s_ProgramHandle, name) : nullptr;
    // Extension and desktop-only functions are reachable only through EGL on this platform.
    if (f == nullptr)
        f = reinterpret_cast<void*>(eglGetProcAddress(name));
    return f;
}

void LoadQueryEntryPoints(GLWrapperGLES& w)
{
    w.gl.glGetString = reinterpret_cast<decltype(w.gl.glGetString)>(LookupGLFunction("glGetString"));
    w.gl.glGetIntegerv = reinterpret_cast<decltype(w.gl.glGetIntegerv)>(LookupGLFunction("glGetIntegerv"));
    w.gl.glGetStringi = reinterpret_cast<decltype(w.gl.glGetStringi)>(LookupGLFunction("glGetStringi"));
}

void LoadEntryPoints(GLWrapperGLES& w, int level)
{
    GLFunctions& gl = w.gl;
    gl = GLFunctions();
#define GL_ENTRY(name) gl.name = reinterpret_cast<decltype(gl.name)>(LookupGLFunction(#name));
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_ENTRY
    const bool es = IsGLESLevelES(level);
    const bool desktop = IsGLESLevelDesktop(level);
    const bool gl43 = level >= kGLESLevelGL43 && level <= kGLESLevelGL45;

    if (HasExtension(kGL_ARB_draw_buffers_blend))
    {
        Fill(gl.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        Fill(gl.glBlendEquationi, "glBlendEquationiARB");
        Fill(gl.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    Override(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
    Fill(gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    Fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    Fill(gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    Fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    Fill(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    Fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    if (es)
    {
        Fill(gl.glDebugMessageControl, "glDebugMessageControlKHR");
        Fill(gl.glDebugMessageCallback, "glDebugMessageCallbackKHR");
        Fill(gl.glDebugMessageInsert, "glDebugMessageInsertKHR");
        Fill(gl.glObjectLabel, "glObjectLabelKHR");
        Fill(gl.glGetObjectLabel, "glGetObjectLabelKHR");
        Fill(gl.glPushDebugGroup, "glPushDebugGroupKHR");
        Fill(gl.glPopDebugGroup, "glPopDebugGroupKHR");
    }
    else if (desktop)
    {
        Fill(gl.glDebugMessageControl, "glDebugMessageControl");
        Fill(gl.glDebugMessageCallback, "glDebugMessageCallback");
        Fill(gl.glDebugMessageInsert, "glDebugMessageInsert");
        Fill(gl.glObjectLabel, "glObjectLabel");
        Fill(gl.glGetObjectLabel, "glGetObjectLabel");
        Fill(gl.glPushDebugGroup, "glPushDebugGroup");
        Fill(gl.glPopDebugGroup, "glPopDebugGroup");
    }
    Fill(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    Fill(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    Fill(gl.glLabelObjectEXT, "glLabelObjectEXT");
    Fill(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    Fill(gl.glGenQueries, "glGenQueriesEXT");
    Fill(gl.glDeleteQueries, "glDeleteQueriesEXT");
    Fill(gl.glBeginQuery, "glBeginQueryEXT");
    Fill(gl.glEndQuery, "glEndQueryEXT");
    Fill(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    Fill(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
    if (level == kGLESLevelES31 || level == kGLESLevelES31AEP)
        Fill(gl.glTexBuffer, "glTexBufferEXT");
    if (gl43)
        Fill(gl.glTexBuffer, "glTexBuffer");
    if (gl43 || HasExtension(kGL_ARB_texture_view))
        Fill(gl.glTextureView, "glTextureView");
    else if (HasExtension(kGL_OES_texture_view))
        Fill(gl.glTextureView, "glTextureViewOES");
    else if (HasExtension(kGL_EXT_texture_view))
        Fill(gl.glTextureView, "glTextureViewEXT");
    if (HasExtension(kGL_OES_texture_3D))
    {
        Fill(gl.glTexImage3D, "glTexImage3DOES");
        Fill(gl.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (HasExtension(kGL_OES_vertex_array_object))
    {
        Fill(gl.glBindVertexArray, "glBindVertexArrayOES");
        Fill(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        Fill(gl.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (HasExtension(kGL_EXT_draw_buffers))
        Fill(gl.glDrawBuffers, "glDrawBuffersEXT");
    else if (HasExtension(kGL_NV_draw_buffers))
        Fill(gl.glDrawBuffers, "glDrawBuffersNV");
    if (HasExtension(kGL_NV_read_buffer))
        Fill(gl.glReadBuffer, "glReadBufferNV");
    if (HasExtension(kGL_NV_framebuffer_blit))
        Fill(gl.glBlitFramebuffer, "glBlitFramebufferNV");
    if (HasExtension(kGL_EXT_discard_framebuffer))
        Fill(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (HasExtension(kGL_EXT_map_buffer_range))
    {
        Fill(gl.glMapBufferRange, "glMapBufferRangeEXT");
        Fill(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        Fill(gl.glUnmapBuffer, "glUnmapBufferOES");
        Fill(gl.glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (HasExtension(kGL_OES_mapbuffer))
    {
        Fill(gl.glMapBufferOES, "glMapBufferOES");
        Fill(gl.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (HasExtension(kGL_OES_get_program_binary))
    {
        Fill(gl.glGetProgramBinary, "glGetProgramBinaryOES");
        Fill(gl.glProgramBinary, "glProgramBinaryOES");
    }
    if (HasExtension(kGL_OES_copy_image))
        Fill(gl.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (HasExtension(kGL_EXT_copy_image))
        Fill(gl.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (HasExtension(kGL_OES_tessellation_shader))
        Fill(gl.glPatchParameteri, "glPatchParameteriOES");
    else if (HasExtension(kGL_EXT_tessellation_shader))
        Fill(gl.glPatchParameteri, "glPatchParameteriEXT");
    if (HasExtension(kGL_OES_draw_elements_base_vertex))
    {
        Fill(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        Fill(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasExtension(kGL_EXT_draw_elements_base_vertex))
    {
        Fill(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        Fill(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (HasExtension(kGL_ARB_sparse_texture))
        Fill(gl.glTexPageCommitment, "glTexPageCommitmentARB");
    else if (HasExtension(kGL_EXT_sparse_texture))
        Fill(gl.glTexPageCommitment, "glTexPageCommitmentEXT");
    if (HasExtension(kGL_EXT_texture_storage))
    {
        Fill(gl.glTexStorage2D, "glTexStorage2DEXT");
        Fill(gl.glTexStorage3D, "glTexStorage3DEXT");
    }
    if (HasExtension(kGL_KHR_blend_equation_advanced))
        Fill(gl.glBlendBarrier, "glBlendBarrierKHR");
    else if (HasExtension(kGL_NV_blend_equation_advanced))
        Fill(gl.glBlendBarrier, "glBlendBarrierNV");
    if (IsGLESLevelES3(level) && HasExtension(kGL_OVR_multiview))
    {
        Fill(gl.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (HasExtension(kGL_OVR_multiview_multisampled_render_to_texture))
            Fill(gl.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    Fill(gl.glTexImage2DMultisample, "glTexImage2DMultisample");
    Fill(gl.glTexStorage2DMultisample, "glTexStorage2DMultisample");
    if (HasExtension(kGL_ARB_direct_state_access))
        Fill(gl.glGetTextureParameteriv, "glGetTextureParameteriv");
}

void QueryExtensionNames(GLWrapperGLES& w, int level, GLExtensionNameList& list)
{
    list.clear();
    if (NoExtensions())
        return;
    const char* renderer = GetGLString(w, 1);
    const bool singleString =
        level == kGLESLevelES20 || (IsGLESLevelES(level) && std::strncmp(renderer, "Adreno (TM) 3", 13) == 0);
    if (singleString || w.gl.glGetStringi == nullptr)
    {
        const char* all = GetGLString(w, 3);
        for (const char* p = all; *p != 0;)
        {
            while (*p == ' ')
                ++p;
            const char* start = p;
            while (*p != 0 && *p != ' ')
                ++p;
            if (p > start)
                list.push_back({start, static_cast<size_t>(p - start)});
        }
        return;
    }
    GLint count = 0;
    w.gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    list.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (GLint i = 0; i < count; ++i)
    {
        const char* name = reinterpret_cast<const char*>(w.gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr)
            list.push_back({name, std::strlen(name)});
    }
}

void ParseExtensions(const GLExtensionNameList& list)
{
    std::memset(s_GLExtensionBits, 0, sizeof(s_GLExtensionBits));
    s_WebExtensionBits = 0;
    for (const GLExtensionName& name : list)
    {
        const bool glName = (name.length >= 3 && std::memcmp(name.text, "GL_", 3) == 0) || (name.length >= 4 && std::memcmp(name.text, "GLX_", 4) == 0);
        if (glName)
        {
            for (int e = 0; e < kGLExtensionCount; ++e)
                if (NameEquals(name, kGLExtensionNames[e]))
                {
                    s_GLExtensionBits[e / 32] |= 1u << (e % 32);
                    break;
                }
        }
        else
        {
            for (int e = 0; e < kWebGLExtensionCount; ++e)
                if (NameEquals(name, kWebExtensionNames[e]))
                {
                    s_WebExtensionBits |= 1u << e;
                    break;
                }
        }
    }
}

bool HasExtension(GLExtension e)
{
    return e >= 0 && e < kGLExtensionCount && ((s_GLExtensionBits[e / 32] >> (e % 32)) & 1u) != 0;
}

bool HasWebExtension(WebGLExtension e)
{
    return e >= 0 && e < kWebGLExtensionCount && ((s_WebExtensionBits >> e) & 1u) != 0;
}

bool QueryExtension(GLWrapperGLES& w, const char* name)
{
    if (NoExtensions() || name == nullptr)
        return false;
    const int level = GetGraphicsCaps().gles.level;
    if (level == kGLESLevelES20 || w.gl.glGetStringi == nullptr)
    {
        const char* all = GetGLString(w, 3);
        const char* at = std::strstr(all, name);
        if (at == nullptr)
            return false;
        const char next = at[std::strlen(name)];
        return next == 0 || next == ' ';
    }
    GLint count = 0;
    w.gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* e = reinterpret_cast<const char*>(w.gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e != nullptr && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

std::string JoinExtensionNames(const GLExtensionNameList& list)
{
    std::string joined;
    joined.reserve(list.size() * 32);
    for (const GLExtensionName& name : list)
    {
        joined += ' ';
        joined.append(name.text, name.length);
    }
    return joined;
}

const char* GetGLString(GLWrapperGLES& w, int which)
{
    if (w.gl.glGetString == nullptr || which < 0 || which > 3)
        return "";
    const GLubyte* s = w.gl.glGetString(static_cast<GLenum>(GL_VENDOR + which));
    return s != nullptr ? reinterpret_cast<const char*>(s) : "";
}

void ReportGLError(const char* context, const char* description, const char* file, int line)
{
    std::string message;
    if (context != nullptr && context[0] != 0)
    {
        message = context;
        message += ": ";
    }
    message += description;
    DebugStringToFile(message.c_str(), file != nullptr ? file : "", line, kAssert);
}

bool CheckGLErrors(GLWrapperGLES& w, const char* context, const char* file, int line)
{
    if (w.gl.glGetError == nullptr)
        return true;
    int reported = 0;
    for (;;)
    {
        const GLenum code = w.gl.glGetError();
        if (code == GL_NO_ERROR)
            return reported == 0;
        ReportGLError(context, ErrorDescription(code), file, line);
        if (++reported == 11)
        {
            PrintConsole("GLES: error count exceeds %i, stop reporting errors\n", 10);
            return false;
        }
    }
}

void SetObjectLabel(GLWrapperGLES& w, ObjectLabelType type, GLuint name, const char* label)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel || w.gl.glLabelObjectEXT == nullptr || type < 0 || type > kLabelFramebuffer)
        return;
    w.gl.glLabelObjectEXT(kLabelIdentifiers[type], name, 0, label);
}

void SubmitCommands(GLWrapperGLES& w, int kind)
{
    if (kind == 0)
        w.gl.glFlush();
    else if (kind == 1)
        w.gl.glFinish();
}

void InitGLWrapper(GLWrapperGLES& w, int& level)
{
    EGLContext current = eglGetCurrentContext();
    w.context = current != EGL_NO_CONTEXT ? reinterpret_cast<uintptr_t>(current) : static_cast<uintptr_t>(0xDEADDEADDEADDEADull);
    s_Wrapper = &w;
    GetGraphicsCaps().gles.level = level;
    LoadQueryEntryPoints(w);
    GLExtensionNameList names;
    QueryExtensionNames(w, level, names);
    ParseExtensions(names);
    LoadEntryPoints(w, level);
    InitCapsGLES(w, GetGraphicsCaps(), level, names);
    w.ResetTextureTargets();
    w.InvalidateState();
}

// ---- state cache ----

void GLWrapperGLES::ResetTextureTargets()
{
    for (GLenum& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
}

void GLWrapperGLES::InvalidateState()
{
    m_Program = ~0u;
    m_ArrayBuffer = m_ElementBuffer = m_UniformBuffer = ~0u;
    for (int i = 0; i < 8; ++i)
    {
        m_OtherBuffers[i] = ~0u;
        m_OtherTargets[i] = 0;
    }
    m_ActiveUnit = -1;
    for (GLuint& t : m_Textures)
        t = ~0u;
    m_DrawFramebuffer = m_ReadFramebuffer = ~0u;
    m_VertexArray = ~0u;
    m_Valid = true;
}

void GLWrapperGLES::UseProgram(GLuint program)
{
    if (m_Program == program)
        return;
    m_Program = program;
    gl.glUseProgram(program);
}

void GLWrapperGLES::BindBuffer(GLenum target, GLuint buffer)
{
    GLuint* cached = nullptr;
    if (target == GL_ARRAY_BUFFER)
        cached = &m_ArrayBuffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        cached = &m_ElementBuffer;
    else if (target == GL_UNIFORM_BUFFER)
        cached = &m_UniformBuffer;
    else
    {
        for (int i = 0; i < 8 && cached == nullptr; ++i)
            if (m_OtherTargets[i] == target || m_OtherTargets[i] == 0)
            {
                m_OtherTargets[i] = target;
                cached = &m_OtherBuffers[i];
            }
    }
    if (cached != nullptr && *cached == buffer)
        return;
    if (cached != nullptr)
        *cached = buffer;
    gl.glBindBuffer(target, buffer);
}

void GLWrapperGLES::ActiveTexture(int unit)
{
    if (m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
}

void GLWrapperGLES::BindTexture(int unit, GLenum target, GLuint texture)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_Textures[unit] == texture && m_TextureTargets[unit] == target)
        return;
    ActiveTexture(unit);
    gl.glBindTexture(target, texture);
    m_Textures[unit] = texture;
    m_TextureTargets[unit] = target;
}

void GLWrapperGLES::BindFramebuffer(GLenum target, GLuint framebuffer)
{
    const bool draw = target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER;
    const bool read = target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER;
    if ((!draw || m_DrawFramebuffer == framebuffer) && (!read || m_ReadFramebuffer == framebuffer))
        return;
    gl.glBindFramebuffer(target, framebuffer);
    if (draw)
        m_DrawFramebuffer = framebuffer;
    if (read)
        m_ReadFramebuffer = framebuffer;
}

void GLWrapperGLES::BindVertexArray(GLuint array)
{
    if (m_VertexArray == array || gl.glBindVertexArray == nullptr)
        return;
    m_VertexArray = array;
    gl.glBindVertexArray(array);
}

void GLWrapperGLES::DeleteBuffer(GLuint buffer)
{
    if (buffer == 0)
        return;
    if (m_ArrayBuffer == buffer)
        m_ArrayBuffer = ~0u;
    if (m_ElementBuffer == buffer)
        m_ElementBuffer = ~0u;
    if (m_UniformBuffer == buffer)
        m_UniformBuffer = ~0u;
    for (GLuint& b : m_OtherBuffers)
        if (b == buffer)
            b = ~0u;
    gl.glDeleteBuffers(1, &buffer);
}

void GLWrapperGLES::DeleteTexture(GLuint texture)
{
    if (texture == 0)
        return;
    for (GLuint& t : m_Textures)
        if (t == texture)
            t = ~0u;
    gl.glDeleteTextures(1, &texture);
}

void GLWrapperGLES::DeleteProgram(GLuint program)
{
    if (program == 0)
        return;
    if (m_Program == program)
        m_Program = ~0u;
    gl.glDeleteProgram(program);
}
