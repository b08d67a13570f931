// vivov: own unit
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"

#include <cstring>

EGLTestContext::EGLTestContext(Api api)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (clientExtensions == nullptr || std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr || getPlatformDisplay == nullptr)
    {
        m_Error = "EGL_MESA_platform_surfaceless is not offered";
        return;
    }
    m_Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &major, &minor))
    {
        m_Error = "eglInitialize failed";
        m_Display = EGL_NO_DISPLAY;
        return;
    }
    const bool desktop = api == kDesktopGL45;
    if (!eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API))
    {
        m_Error = "eglBindAPI failed";
        return;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, desktop ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(m_Display, configAttributes, &config, 1, &count) || count == 0)
    {
        m_Error = "no pbuffer config";
        return;
    }
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    m_Surface = eglCreatePbufferSurface(m_Display, config, pbufferAttributes);
    const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    const EGLint glAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, desktop ? glAttributes : esAttributes);
    if (m_Context == EGL_NO_CONTEXT)
    {
        m_Error = "eglCreateContext failed";
        return;
    }
    if (!MakeCurrent())
    {
        eglDestroyContext(m_Display, m_Context);
        m_Context = EGL_NO_CONTEXT;
        m_Error = "eglMakeCurrent failed";
    }
}

bool EGLTestContext::MakeCurrent()
{
    return eglMakeCurrent(m_Display, m_Surface, m_Surface, m_Context) == EGL_TRUE;
}

EGLTestContext::~EGLTestContext()
{
    if (m_Display == EGL_NO_DISPLAY)
        return;
    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Context != EGL_NO_CONTEXT)
        eglDestroyContext(m_Display, m_Context);
    if (m_Surface != EGL_NO_SURFACE)
        eglDestroySurface(m_Display, m_Surface);
    eglTerminate(m_Display);
}
