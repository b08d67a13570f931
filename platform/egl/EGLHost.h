#pragma once
// The host's OpenGL ES context on Linux: one master context made through EGL on a display without a
// window (Mesa's surfaceless platform, else the default display with a pbuffer), and a framebuffer
// object that stands for the screen's back buffer. Frames are drawn there and read back for
// snapshots; nothing is shown.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/egl/GLBackBuffer.h"

namespace host
{
class EGLHost
{
public:
    EGLHost() = default;
    ~EGLHost();
    EGLHost(const EGLHost&) = delete;
    EGLHost& operator=(const EGLHost&) = delete;

    // Makes the display, an OpenGL ES 2 or 3 context (api 2 or 3; 8 stencil bits) and the back
    // buffer of the given size, and makes the context current. Again with a context in place it
    // only makes it current. False with error set when no display or context can be made.
    bool Create(int api, int width, int height, std::string& error);
    bool IsCreated() const { return m_Context != nullptr; }
    bool MakeCurrent();
    void ClearCurrent();
    // The calling thread's current EGL context as a handle (0 when none).
    static uintptr_t CurrentContext();
    uint32_t BackBufferFramebuffer() const { return m_BackBuffer.Framebuffer(); }
    // The colour storage of the back buffer (what a display's system surface presents).
    uint32_t BackBufferColorRenderbuffer() const { return m_BackBuffer.ColorRenderbuffer(); }
    const GLBackBuffer& BackBuffer() const { return m_BackBuffer; }
    int Width() const { return m_BackBuffer.Width(); }
    int Height() const { return m_BackBuffer.Height(); }
    // The back buffer's pixels, RGBA, rows from the top.
    bool ReadBackBuffer(std::vector<uint8_t>& rgba);
    void Destroy();

private:
    void* m_Display = nullptr;
    void* m_Context = nullptr;
    void* m_Surface = nullptr;
    GLBackBuffer m_BackBuffer;
};

// Writes 8-bit RGBA pixels (rows from the top) as a PNG file; false with error set on failure.
bool WritePNGFile(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);
// Reads a PNG file as 8-bit RGBA (rows from the top); false with error set on failure.
bool ReadPNGFile(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error);
} // namespace host
