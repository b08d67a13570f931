#include "platform/egl/GLBackBuffer.h"

#include <cstring>

#include <GLES3/gl3.h>

namespace host
{
bool GLBackBuffer::Create(int api, int width, int height, std::string& error)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    {
        error = "back buffer size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    Destroy();
    m_Width = width;
    m_Height = height;
    glGenRenderbuffers(2, m_Renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, api == 2 ? GL_RGBA4 : GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        error = "the back buffer framebuffer is incomplete";
        Destroy();
        return false;
    }
    // A new frame starts from black rather than from whatever the memory held.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

void GLBackBuffer::Destroy()
{
    if (m_Framebuffer != 0)
        glDeleteFramebuffers(1, &m_Framebuffer);
    if (m_Renderbuffers[0] != 0 || m_Renderbuffers[1] != 0)
        glDeleteRenderbuffers(2, m_Renderbuffers);
    Abandon();
}

void GLBackBuffer::Abandon()
{
    m_Framebuffer = 0;
    m_Renderbuffers[0] = m_Renderbuffers[1] = 0;
    m_Width = m_Height = 0;
}

bool GLBackBuffer::Read(std::vector<uint8_t>& rgba) const
{
    if (m_Framebuffer == 0)
        return false;
    const size_t rowSize = static_cast<size_t>(m_Width) * 4;
    std::vector<uint8_t> rows(rowSize * static_cast<size_t>(m_Height));
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR)
        return false;
    rgba.resize(rows.size());
    for (int row = 0; row < m_Height; ++row)
        std::memcpy(rgba.data() + static_cast<size_t>(row) * rowSize, rows.data() + static_cast<size_t>(m_Height - 1 - row) * rowSize, rowSize);
    return true;
}

bool GLBackBuffer::DrawInto(uint32_t targetFramebuffer, int targetWidth, int targetHeight) const
{
    if (m_Framebuffer == 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    // The blit obeys the scissor box and the colour mask; the engine may have left either set.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    const bool sameSize = targetWidth == m_Width && targetHeight == m_Height;
    glBlitFramebuffer(0, 0, m_Width, m_Height, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    return ok;
}
} // namespace host
