#pragma once
// A GL context for the OpenGL ES layer's tests, made directly through EGL on a display without a
// window (Mesa's surfaceless platform): an OpenGL ES 3.x context, or a desktop OpenGL 4.5 core one.
// When no display or context can be made, Skip() names why and the test skips.

#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>

class EGLTestContext
{
public:
    enum Api
    {
        kGLES3,
        kDesktopGL45,
    };
    explicit EGLTestContext(Api api);
    ~EGLTestContext();
    bool IsValid() const { return m_Context != EGL_NO_CONTEXT; }
    const std::string& Error() const { return m_Error; }
    bool MakeCurrent();

private:
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    EGLSurface m_Surface = EGL_NO_SURFACE;
    std::string m_Error;
};

// Skips the running test when the context could not be made.
#define VIVOV_REQUIRE_EGL(context)                                                                  \
    if (!(context).IsValid())                                                                       \
    GTEST_SKIP() << "no EGL context on this machine (Mesa's surfaceless EGL platform is needed): " \
                 << (context).Error()
