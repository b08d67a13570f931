#include "platform/egl/EGLHost.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <png.h>

namespace host
{
namespace
{
EGLDisplay OpenDisplay(bool& surfaceless)
{
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (extensions != nullptr && std::strstr(extensions, "EGL_MESA_platform_surfaceless") != nullptr && getPlatformDisplay != nullptr)
    {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        {
            surfaceless = true;
            return display;
        }
    }
    surfaceless = false;
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}
} // namespace

EGLHost::~EGLHost()
{
    Destroy();
}

bool EGLHost::Create(int api, int width, int height, std::string& error)
{
    if (m_Context != nullptr)
        return MakeCurrent();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    {
        error = "back buffer size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    bool surfaceless = false;
    EGLDisplay display = OpenDisplay(surfaceless);
    if (display == EGL_NO_DISPLAY)
    {
        error = "no EGL display can be opened";
        return false;
    }
    m_Display = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        error = "EGL offers no OpenGL ES";
        Destroy();
        return false;
    }
    const EGLint renderable = api == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES3_BIT;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                       EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
    {
        error = "no EGL config for OpenGL ES " + std::to_string(api);
        Destroy();
        return false;
    }
    // The surfaceless platform needs no surface; another display gets a small pbuffer to be
    // current on (the frame itself is drawn into the framebuffer object below).
    if (!surfaceless)
    {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        m_Surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, api == 2 ? 2 : 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    m_Context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (m_Context == EGL_NO_CONTEXT)
    {
        m_Context = nullptr;
        error = "no OpenGL ES " + std::to_string(api) + " context can be made";
        Destroy();
        return false;
    }
    if (!MakeCurrent())
    {
        error = "the OpenGL ES context cannot be made current";
        Destroy();
        return false;
    }
    if (!m_BackBuffer.Create(api, width, height, error))
    {
        Destroy();
        return false;
    }
    return true;
}

bool EGLHost::MakeCurrent()
{
    if (m_Context == nullptr)
        return false;
    EGLSurface surface = m_Surface != nullptr ? static_cast<EGLSurface>(m_Surface) : EGL_NO_SURFACE;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_Display), surface, surface, static_cast<EGLContext>(m_Context)) == EGL_TRUE;
}

void EGLHost::ClearCurrent()
{
    if (m_Display != nullptr)
        eglMakeCurrent(static_cast<EGLDisplay>(m_Display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

uintptr_t EGLHost::CurrentContext()
{
    return reinterpret_cast<uintptr_t>(eglGetCurrentContext());
}

bool EGLHost::ReadBackBuffer(std::vector<uint8_t>& rgba)
{
    if (m_Context == nullptr || !MakeCurrent())
        return false;
    return m_BackBuffer.Read(rgba);
}

void EGLHost::Destroy()
{
    if (m_Display == nullptr)
        return;
    EGLDisplay display = static_cast<EGLDisplay>(m_Display);
    if (m_Context != nullptr && MakeCurrent())
        m_BackBuffer.Destroy();
    m_BackBuffer.Abandon();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Context != nullptr)
        eglDestroyContext(display, static_cast<EGLContext>(m_Context));
    if (m_Surface != nullptr)
        eglDestroySurface(display, static_cast<EGLSurface>(m_Surface));
    eglTerminate(display);
    m_Context = m_Surface = m_Display = nullptr;
}

namespace
{
struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
} // namespace

bool WritePNGFile(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error)
{
    if (rgba == nullptr || width <= 0 || height <= 0)
    {
        error = "no pixels to write";
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
    {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory encoding " + path;
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        error = "PNG encoding of " + path + " failed";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row)
        png_write_row(png, rgba + static_cast<size_t>(row) * static_cast<size_t>(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadPNGFile(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        error = "cannot read PNG " + path + ": " + image.message;
        return false;
    }
    // Checked before allocating: a corrupt header must not ask for gigabytes.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
    {
        png_image_free(&image);
        error = "PNG " + path + " has an unusable size";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        error = "cannot decode PNG " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
} // namespace host
