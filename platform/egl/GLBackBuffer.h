#pragma once
// The framebuffer object that stands for the screen's back buffer in whichever OpenGL ES context the
// host made (its own EGL context without a window, or the desktop window's): colour and packed
// depth-stencil renderbuffers of the screen's pixel size. Frames are drawn there, read back for
// snapshots and, with a window, drawn into the window's own framebuffer at present.

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
class GLBackBuffer
{
public:
    GLBackBuffer() = default;
    GLBackBuffer(const GLBackBuffer&) = delete;
    GLBackBuffer& operator=(const GLBackBuffer&) = delete;

    // On the current context (api 2 or 3 picks the colour storage); cleared to opaque black. False
    // with error set when the size is out of range or the framebuffer is incomplete.
    bool Create(int api, int width, int height, std::string& error);
    // Deletes the GL objects; the context they were made in must be current.
    void Destroy();
    // Forgets the GL objects without a GL call (their context is gone).
    void Abandon();
    bool IsCreated() const { return m_Framebuffer != 0; }
    uint32_t Framebuffer() const { return m_Framebuffer; }
    uint32_t ColorRenderbuffer() const { return m_Renderbuffers[0]; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // The pixels, RGBA, rows from the top.
    bool Read(std::vector<uint8_t>& rgba) const;
    // Draws the whole back buffer, scaled, into the target framebuffer of the given size (0: the
    // window's own), leaving the framebuffer and scissor bindings as they were.
    bool DrawInto(uint32_t targetFramebuffer, int targetWidth, int targetHeight) const;

private:
    uint32_t m_Framebuffer = 0;
    uint32_t m_Renderbuffers[2] = {};
    int m_Width = 0;
    int m_Height = 0;
};
} // namespace host
