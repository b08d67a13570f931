#pragma once
// The one object through which the OpenGL ES back end calls the driver: the entry points resolved
// by name at start-up for the context level, the extension bits of the current context, error
// draining, driver strings, object labels, and the cache of bound objects (programs, buffers,
// textures per unit, framebuffers) that spares redundant binds.
//
// Serves OpenGL ES 2.0 to 3.1 and desktop OpenGL 3.2 to 4.5 with the same table; the context level
// (GLESDeviceLevel) chooses the paths. Runs on the thread that owns the GL context.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include "Runtime/Shaders/GraphicsCaps.h"

// Desktop-only entry points the table carries have no OpenGL ES prototypes: declared here only so
// that the table can name their types; they are always called through the table.
extern "C" {
GL_APICALL void GL_APIENTRY glFramebufferTexture3D(GLenum, GLenum, GLenum, GLuint, GLint, GLint);
GL_APICALL void GL_APIENTRY glTexImage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean);
GL_APICALL void GL_APIENTRY glGetQueryObjectui64v(GLuint, GLenum, GLuint64*);
GL_APICALL void GL_APIENTRY glDrawBuffer(GLenum);
GL_APICALL void GL_APIENTRY glPolygonMode(GLenum, GLenum);
GL_APICALL void GL_APIENTRY glClearDepth(double);
GL_APICALL void GL_APIENTRY glGetTextureParameteriv(GLuint, GLenum, GLint*);
GL_APICALL void GL_APIENTRY glGetTextureLevelParameteriv(GLuint, GLint, GLenum, GLint*);
}

// The entry-point table: one pointer per GL function, null until resolved.
struct GLFunctions
{
#define GL_ENTRY(name) decltype(&::name) name = nullptr;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_ENTRY
    // Entries only fallback names fill.
    PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC glFramebufferTexture2DMultisample = nullptr;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC glResolveMultisampleFramebufferAPPLE = nullptr;
    PFNGLDEBUGMESSAGECONTROLKHRPROC glDebugMessageControl = nullptr;
    PFNGLDEBUGMESSAGECALLBACKKHRPROC glDebugMessageCallback = nullptr;
    PFNGLDEBUGMESSAGEINSERTKHRPROC glDebugMessageInsert = nullptr;
    PFNGLOBJECTLABELKHRPROC glObjectLabel = nullptr;
    PFNGLGETOBJECTLABELKHRPROC glGetObjectLabel = nullptr;
    PFNGLPUSHDEBUGGROUPKHRPROC glPushDebugGroup = nullptr;
    PFNGLPOPDEBUGGROUPKHRPROC glPopDebugGroup = nullptr;
    PFNGLPUSHGROUPMARKEREXTPROC glPushGroupMarkerEXT = nullptr;
    PFNGLPOPGROUPMARKEREXTPROC glPopGroupMarkerEXT = nullptr;
    PFNGLLABELOBJECTEXTPROC glLabelObjectEXT = nullptr;
    PFNGLGETOBJECTLABELEXTPROC glGetObjectLabelEXT = nullptr;
    PFNGLMAPBUFFEROESPROC glMapBufferOES = nullptr;
    PFNGLTEXBUFFEROESPROC glTexBuffer = nullptr;
    PFNGLTEXTUREVIEWOESPROC glTextureView = nullptr;
    PFNGLTEXPAGECOMMITMENTEXTPROC glTexPageCommitment = nullptr;
    PFNGLBLENDBARRIERKHRPROC glBlendBarrier = nullptr;
    PFNGLFRAMEBUFFERTEXTUREMULTIVIEWOVRPROC glFramebufferTextureMultiviewOVR = nullptr;
    PFNGLFRAMEBUFFERTEXTUREMULTISAMPLEMULTIVIEWOVRPROC glFramebufferTextureMultisampleMultiviewOVR = nullptr;
    PFNGLTEXSTORAGE2DMULTISAMPLEPROC glTexStorage2DMultisample = nullptr;
};

enum WebGLExtension : int
{
#define WEB_EXTENSION(name) k##name,
#define GL_EXTENSION(name)
#include "Runtime/GfxDevice/opengles/GLExtensions.def"
#undef WEB_EXTENSION
#undef GL_EXTENSION
    kWebGLExtensionCount
};

enum GLExtension : int
{
#define WEB_EXTENSION(name)
#define GL_EXTENSION(name) k##name,
#include "Runtime/GfxDevice/opengles/GLExtensions.def"
#undef WEB_EXTENSION
#undef GL_EXTENSION
    kGLExtensionCount
};
static_assert(kWebGLExtensionCount == 14 && kGLExtensionCount == 145, "extension name tables");

// Views onto driver-owned extension names.
struct GLExtensionName
{
    const char* text;
    size_t length;
};
typedef std::vector<GLExtensionName> GLExtensionNameList;

// Object kinds of debug labels.
enum ObjectLabelType : int
{
    kLabelBuffer = 0,
    kLabelShader,
    kLabelProgram,
    kLabelVertexArray,
    kLabelQuery,
    kLabelTransformFeedback,
    kLabelSampler,
    kLabelTexture,
    kLabelRenderbuffer,
    kLabelFramebuffer,
};

enum { kGLMaxTextureUnits = 32 };

class GLWrapperGLES
{
public:
    GLFunctions gl;
    // The GL context current at start-up (an opaque handle; 0xDEADDEADDEADDEAD when none).
    uintptr_t context = 0;

    // ---- state cache ----
    // Each binds only when the cached value differs; InvalidateState forgets everything.
    void UseProgram(GLuint program);
    void BindBuffer(GLenum target, GLuint buffer);
    void ActiveTexture(int unit);
    void BindTexture(int unit, GLenum target, GLuint texture);
    void BindFramebuffer(GLenum target, GLuint framebuffer);
    void BindVertexArray(GLuint array);
    void DeleteBuffer(GLuint buffer);
    void DeleteTexture(GLuint texture);
    void DeleteProgram(GLuint program);
    void InvalidateState();
    GLenum GetCachedTextureTarget(int unit) const { return m_TextureTargets[unit]; }
    GLuint GetBoundProgram() const { return m_Program; }

    void ResetTextureTargets();

private:
    GLuint m_Program = 0;
    GLuint m_ArrayBuffer = 0;
    GLuint m_ElementBuffer = 0;
    GLuint m_UniformBuffer = 0;
    GLuint m_OtherBuffers[8] = {};
    GLenum m_OtherTargets[8] = {};
    int m_ActiveUnit = -1;
    GLuint m_Textures[kGLMaxTextureUnits] = {};
    GLenum m_TextureTargets[kGLMaxTextureUnits] = {};
    GLuint m_DrawFramebuffer = ~0u;
    GLuint m_ReadFramebuffer = ~0u;
    GLuint m_VertexArray = ~0u;
    bool m_Valid = false;
};

// The wrapper in use (set by InitGLWrapper); null before.
GLWrapperGLES* GetGLWrapper();

// Start-up: loads the entry points for the level, parses the extensions, sets up the capabilities
// (which may lower the level) and the translation tables.
void InitGLWrapper(GLWrapperGLES& wrapper, int& level);
void LoadQueryEntryPoints(GLWrapperGLES& wrapper);
void LoadEntryPoints(GLWrapperGLES& wrapper, int level);
// The program's own GL function of that name (then the EGL lookup); null when absent.
void* LookupGLFunction(const char* name);
void QueryExtensionNames(GLWrapperGLES& wrapper, int level, GLExtensionNameList& list);
void ParseExtensions(const GLExtensionNameList& list);
bool HasExtension(GLExtension extension);
bool HasWebExtension(WebGLExtension extension);
bool QueryExtension(GLWrapperGLES& wrapper, const char* name);
std::string JoinExtensionNames(const GLExtensionNameList& list);
// 0 vendor, 1 renderer, 2 version, 3 extensions; "" when the driver gives none.
const char* GetGLString(GLWrapperGLES& wrapper, int which);
// True when no error was pending; reports at most 11 errors.
bool CheckGLErrors(GLWrapperGLES& wrapper, const char* context, const char* file, int line);
void ReportGLError(const char* context, const char* description, const char* file, int line);
void SetObjectLabel(GLWrapperGLES& wrapper, ObjectLabelType type, GLuint name, const char* label);
// 0 glFlush, 1 glFinish.
void SubmitCommands(GLWrapperGLES& wrapper, int kind);

// The GL-call counter: while on, every resolved entry of the wrapper's table goes through a
// trampoline that counts the call before making it, so tests and benchmarks can see how many GL
// calls a piece of the device makes (redundant state setting must make none). Off restores the
// driver's entry points. One wrapper at a time is counted.
void SetGLCallCounting(GLWrapperGLES& wrapper, bool on);
uint64_t GetGLCallCount();
// The calls of one entry point by its GL name ("glBlendFuncSeparate"); 0 for a name not in the table.
uint64_t GetGLCallCount(const char* entryName);
void ResetGLCallCount();

// Capability set-up of the OpenGL ES device (fills GetGraphicsCaps() and its GLES block).
void InitCapsGLES(GLWrapperGLES& wrapper, GraphicsCaps& caps, int& level, const GLExtensionNameList& extensions);
// The GL version and base shader feature bits of a level (1..12).
struct GLLevelVersion
{
    int major;
    int minor;
    uint32_t shaderCaps;
};
GLLevelVersion GetGLVersionForLevel(int level);
