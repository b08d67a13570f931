// Render surfaces, render targets, multisample resolves and texture copies of the OpenGL ES device.
#include <cstring>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"

namespace
{
// The device's part of a surface record, after the shared base.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    GLuint renderbuffer;
    GLenum internalFormat;
    // The surface made the texture record of its identifier (and deletes it with itself).
    uint8_t ownsTexture;
    uint8_t hasStencil;
    // The renderbuffer is a display's (the host deletes it).
    uint8_t externalRenderbuffer;
};

RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

bool IsBackBufferSurface(const RenderSurfaceBase* surface)
{
    return surface == nullptr || surface->isBackBuffer != 0;
}

GraphicsFormat DepthGraphicsFormat(int depthFormat)
{
    return depthFormat == 1 ? kFormatD16_UNorm : kFormatD24_UNorm_S8_UInt;
}

int ClampSamples(int samples)
{
    const int maximum = GetGraphicsCaps().gles.maxSamples;
    if (samples > maximum && maximum > 0)
        return maximum;
    return samples;
}

// A texture record for a surface: immutable storage of the given shape, no pixels.
TextureGLES* CreateSurfaceTexture(GLWrapperGLES& w, TextureID id, GraphicsFormat format, int width, int height, int mipCount, bool cube)
{
    const GLFormatDesc gl = GetGLFormat(format);
    if (gl.internalFormat == 0 || width <= 0 || height <= 0)
        return nullptr;
    DeleteTextureGLES(w, id);
    TextureGLES* texture = new TextureGLES();
    w.gl.glGenTextures(1, &texture->name);
    UpdateResource(id, reinterpret_cast<intptr_t>(texture));
    if (GetTextureGLES(id) != texture)
    {
        w.DeleteTexture(texture->name);
        delete texture;
        return nullptr;
    }
    texture->target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    texture->width = width;
    texture->height = height;
    texture->mipCount = mipCount < 1 ? 1 : mipCount;
    texture->format = format;
    w.BindTexture(0, texture->target, texture->name);
    if (w.gl.glTexStorage2D != nullptr)
    {
        w.gl.glTexStorage2D(texture->target, texture->mipCount, gl.internalFormat, width, height);
    }
    else
    {
        for (int face = 0; face < (cube ? 6 : 1); ++face)
            for (int m = 0, lw = width, lh = height; m < texture->mipCount; ++m, lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1)
                w.gl.glTexImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, m, static_cast<GLint>(gl.internalFormat), lw, lh,
                                  0, gl.format, gl.type, nullptr);
    }
    if (GetGraphicsCaps().gles.hasTextureMaxLevel)
        w.gl.glTexParameteri(texture->target, GL_TEXTURE_MAX_LEVEL, texture->mipCount - 1);
    w.gl.glTexParameteri(texture->target, GL_TEXTURE_MIN_FILTER, texture->mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    w.gl.glTexParameteri(texture->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    w.gl.glTexParameteri(texture->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    w.gl.glTexParameteri(texture->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint CreateRenderbuffer(GLWrapperGLES& w, GLenum internalFormat, int samples, int width, int height)
{
    GLuint renderbuffer = 0;
    w.gl.glGenRenderbuffers(1, &renderbuffer);
    w.gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (samples > 1 && w.gl.glRenderbufferStorageMultisample != nullptr)
        w.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        w.gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    w.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

// Both textures exist and their formats are of one group (the same block size); the failure is
// logged.
bool CheckCopyTextureGLES(const TextureGLES* src, const TextureGLES* dst)
{
    if (src == nullptr || src->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (dst == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    const uint32_t srcBlock = GetBlockSize(src->format), dstBlock = GetBlockSize(dst->format);
    if (srcBlock != dstBlock)
    {
        ErrorString(FormatString("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, "
                                 "blockSize=%i ; dst=%i, blockSize=%i)",
                                 static_cast<int>(GetGLFormat(src->format).internalFormat), static_cast<int>(srcBlock),
                                 static_cast<int>(GetGLFormat(dst->format).internalFormat), static_cast<int>(dstBlock))
                        .c_str());
        return false;
    }
    return true;
}

bool SameTargets(const RenderTargetSetup& setup, RenderSurfaceBase* const colors[8], RenderSurfaceBase* depth, uint32_t count, int mip, int face)
{
    if (setup.colorCount != count || setup.depth != depth || setup.mipLevel != mip || setup.cubeFace != face)
        return false;
    for (uint32_t i = 0; i < count && i < 8; ++i)
        if (setup.colors[i] != colors[i])
            return false;
    return true;
}
} // namespace

size_t GfxDeviceGLES::RenderSurfaceStructMemorySize(bool isColor)
{
    (void)isColor;
    return sizeof(RenderSurfaceGLES);
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    // A dummy colour surface (depth-only targets) has no storage.
    if (s->flags & kSurfacePlatformFailed)
        return true;
    const GLFormatDesc gl = GetGLFormat(format);
    if (gl.internalFormat == 0 || !GetGraphicsCaps().IsFormatSupported(format, kUsageRender))
    {
        ErrorString(FormatString("RenderTexture: the OpenGL ES device cannot render into graphics format %d", static_cast<int>(format)).c_str());
        return false;
    }
    s->internalFormat = gl.internalFormat;
    const int samples = ClampSamples(s->samples);
    s->samples = static_cast<uint8_t>(samples < 1 ? 1 : samples);
    if (s->samples > 1 || s->textureID == 0)
    {
        s->renderbuffer = CreateRenderbuffer(m_Wrapper, gl.internalFormat, s->samples, s->width, s->height);
        return s->renderbuffer != 0;
    }
    if (s->dimension != 2 && s->dimension != 4)
    {
        ErrorString(FormatString("RenderTexture: the OpenGL ES device renders only into 2D and cube render textures (dimension %d)", s->dimension).c_str());
        return false;
    }
    const int mips = (s->flags & kSurfaceMipmaps) ? (s->mipCount > 0 ? s->mipCount : 1) : 1;
    if (CreateSurfaceTexture(m_Wrapper, s->textureID, format, s->width, s->height, mips, s->dimension == 4) == nullptr)
        return false;
    s->ownsTexture = 1;
    return true;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    if (depthFormat == 0)
    {
        s->flags |= kSurfaceNoDepthScaling;
        return true;
    }
    const GraphicsFormat format = DepthGraphicsFormat(depthFormat);
    const GLFormatDesc gl = GetGLFormat(format);
    s->internalFormat = gl.internalFormat;
    s->hasStencil = format == kFormatD24_UNorm_S8_UInt ? 1 : 0;
    const int samples = ClampSamples(s->samples);
    s->samples = static_cast<uint8_t>(samples < 1 ? 1 : samples);
    if (s->samples > 1 || s->textureID == 0 || (s->dimension != 2 && s->dimension != 4))
    {
        s->renderbuffer = CreateRenderbuffer(m_Wrapper, gl.internalFormat, s->samples, s->width, s->height);
        return s->renderbuffer != 0;
    }
    if (CreateSurfaceTexture(m_Wrapper, s->textureID, format, s->width, s->height, 1, s->dimension == 4) == nullptr)
        return false;
    s->ownsTexture = 1;
    return true;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    // Framebuffers that attach the surface go with it.
    bool activeGone = false;
    for (size_t i = 0; i < m_TargetFramebuffers.size();)
    {
        TargetFramebufferGLES& entry = m_TargetFramebuffers[i];
        bool uses = entry.depth == surface;
        for (uint32_t c = 0; c < entry.colorCount && c < 8; ++c)
            uses = uses || entry.colors[c] == surface;
        if (!uses)
        {
            ++i;
            continue;
        }
        if (entry.framebuffer == m_ActiveFramebuffer)
            activeGone = true;
        m_Wrapper.BindFramebuffer(GL_FRAMEBUFFER, 0);
        m_Wrapper.gl.glDeleteFramebuffers(1, &entry.framebuffer);
        m_TargetFramebuffers[i] = m_TargetFramebuffers.back();
        m_TargetFramebuffers.pop_back();
    }
    if (s->renderbuffer != 0 && !s->externalRenderbuffer)
        m_Wrapper.gl.glDeleteRenderbuffers(1, &s->renderbuffer);
    s->renderbuffer = 0;
    if (s->ownsTexture)
        DeleteTextureGLES(m_Wrapper, s->textureID);
    s->ownsTexture = 0;
    if (activeGone)
        m_ActiveFramebuffer = 0;
    RebindActiveFramebuffer();
}

void GfxDeviceGLES::AttachSurface(GLenum target, GLenum attachment, RenderSurfaceBase* surface, int mipLevel, int cubeFace)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    if (s->renderbuffer != 0)
    {
        m_Wrapper.gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, s->renderbuffer);
        return;
    }
    TextureGLES* texture = GetTextureGLES(s->textureID);
    if (texture == nullptr)
        return;
    const GLenum textarget = texture->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + (cubeFace < 0 ? 0 : cubeFace) : GL_TEXTURE_2D;
    const int level = mipLevel < 0 ? 0 : (mipLevel >= texture->mipCount ? texture->mipCount - 1 : mipLevel);
    m_Wrapper.gl.glFramebufferTexture2D(target, attachment, textarget, texture->name, level);
}

GLuint GfxDeviceGLES::FindTargetFramebuffer(const RenderTargetSetup& setup)
{
    RenderSurfaceBase* colors[8] = {};
    uint32_t count = setup.colorCount > 8 ? 8 : setup.colorCount;
    for (uint32_t i = 0; i < count; ++i)
        colors[i] = setup.colors[i];
    RenderSurfaceBase* depth = IsBackBufferSurface(setup.depth) ? nullptr : setup.depth;
    for (const TargetFramebufferGLES& entry : m_TargetFramebuffers)
        if (SameTargets(setup, entry.colors, entry.depth, entry.colorCount, entry.mipLevel, entry.cubeFace) && entry.depth == depth)
            return entry.framebuffer;

    TargetFramebufferGLES entry = {};
    std::memcpy(entry.colors, colors, sizeof colors);
    entry.depth = depth;
    entry.colorCount = count;
    entry.mipLevel = setup.mipLevel;
    entry.cubeFace = setup.cubeFace;
    m_Wrapper.gl.glGenFramebuffers(1, &entry.framebuffer);
    m_Wrapper.BindFramebuffer(GL_FRAMEBUFFER, entry.framebuffer);
    GLenum drawBuffers[8] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        drawBuffers[i] = GL_NONE;
        RenderSurfaceGLES* s = AsGLES(colors[i]);
        if (s == nullptr || s->isBackBuffer || (s->renderbuffer == 0 && !s->ownsTexture))
            continue;
        AttachSurface(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, s, setup.mipLevel, setup.cubeFace);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    if (m_Wrapper.gl.glDrawBuffers != nullptr)
        m_Wrapper.gl.glDrawBuffers(static_cast<GLsizei>(count), drawBuffers);
    if (RenderSurfaceGLES* d = AsGLES(depth); d != nullptr && (d->renderbuffer != 0 || d->ownsTexture))
        AttachSurface(GL_FRAMEBUFFER, d->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, d, 0, setup.cubeFace);
    const GLenum status = m_Wrapper.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        ErrorString(FormatString("OPENGL NATIVE ERROR: incomplete render-target framebuffer (status 0x%x)", status).c_str());
    m_TargetFramebuffers.push_back(entry);
    return entry.framebuffer;
}

void GfxDeviceGLES::RebindActiveFramebuffer()
{
    if (m_ActiveFramebuffer == 0)
        BindBackBuffer();
    else
        m_Wrapper.BindFramebuffer(GL_FRAMEBUFFER, m_ActiveFramebuffer);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    GfxDevice::SetRenderTargetsImpl(setup);
    if (m_Registry == nullptr)
        return;
    // A display's own pair binds the display's framebuffer.
    if (setup.colorCount <= 1)
    {
        const GLuint registered = GetRegisteredFramebuffer(setup.colorCount == 0 ? setup.depth : setup.colors[0]);
        if (registered != 0)
        {
            m_ActiveFramebuffer = registered;
            m_Wrapper.BindFramebuffer(GL_FRAMEBUFFER, registered);
            RaiseStateChanged();
            return;
        }
    }
    if (setup.colorCount == 0 ? IsBackBufferSurface(setup.depth) : IsBackBufferSurface(setup.colors[0]))
    {
        m_ActiveFramebuffer = 0;
        BindBackBuffer();
        return;
    }
    m_ActiveFramebuffer = FindTargetFramebuffer(setup);
    m_Wrapper.BindFramebuffer(GL_FRAMEBUFFER, m_ActiveFramebuffer);
    RaiseStateChanged();
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || source == destination || m_Wrapper.gl.glBlitFramebuffer == nullptr)
        return;
    if (m_CopyFramebuffers[0] == 0)
        m_Wrapper.gl.glGenFramebuffers(2, m_CopyFramebuffers);
    m_Wrapper.BindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFramebuffers[0]);
    AttachSurface(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source, 0, -1);
    m_Wrapper.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CopyFramebuffers[1]);
    AttachSurface(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destination, 0, -1);
    const bool scissor = IsScissorEnabled();
    if (scissor)
        m_Wrapper.gl.glDisable(GL_SCISSOR_TEST);
    m_Wrapper.gl.glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, destination->width, destination->height, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
    if (scissor)
        m_Wrapper.gl.glEnable(GL_SCISSOR_TEST);
    RebindActiveFramebuffer();
}

void GfxDeviceGLES::ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || source == destination || m_Wrapper.gl.glBlitFramebuffer == nullptr ||
        IsBackBufferSurface(source))
        return;
    RenderSurfaceGLES* from = AsGLES(source);
    // The back buffer takes the copy in its own framebuffer (its depth format is the host's: a
    // format that differs makes the copy do nothing).
    const bool toBackBuffer = destination->isBackBuffer != 0;
    const bool bothStencil = from->hasStencil && (toBackBuffer || AsGLES(destination)->hasStencil);
    if (m_CopyFramebuffers[0] == 0)
        m_Wrapper.gl.glGenFramebuffers(2, m_CopyFramebuffers);
    m_Wrapper.BindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFramebuffers[0]);
    AttachSurface(GL_READ_FRAMEBUFFER, from->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, source, 0, -1);
    if (toBackBuffer)
    {
        uint32_t framebuffer = 0;
        int width = 0, height = 0;
        GetHostBackBuffer(framebuffer, width, height);
        m_Wrapper.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    }
    else
    {
        m_Wrapper.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CopyFramebuffers[1]);
        AttachSurface(GL_DRAW_FRAMEBUFFER, AsGLES(destination)->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, destination, 0, -1);
    }
    const bool scissor = IsScissorEnabled();
    if (scissor)
        m_Wrapper.gl.glDisable(GL_SCISSOR_TEST);
    const GLbitfield mask = GL_DEPTH_BUFFER_BIT | (bothStencil ? GL_STENCIL_BUFFER_BIT : 0);
    m_Wrapper.gl.glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, destination->width, destination->height, mask, GL_NEAREST);
    if (scissor)
        m_Wrapper.gl.glEnable(GL_SCISSOR_TEST);
    // The copy framebuffers keep no depth attachment that a later colour copy would carry along.
    m_Wrapper.BindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFramebuffers[0]);
    m_Wrapper.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (!toBackBuffer)
    {
        m_Wrapper.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CopyFramebuffers[1]);
        m_Wrapper.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    }
    RebindActiveFramebuffer();
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height)
{
    (void)resolved;
    if (surface == nullptr || width <= 0 || height <= 0 || m_Wrapper.gl.glBlitFramebuffer == nullptr)
        return;
    // The rectangle of the active target lands at the texture's origin.
    uint32_t source = m_ActiveFramebuffer;
    if (source == 0)
    {
        int w = 0, h = 0;
        GetHostBackBuffer(source, w, h);
    }
    if (m_CopyFramebuffers[0] == 0)
        m_Wrapper.gl.glGenFramebuffers(2, m_CopyFramebuffers);
    m_Wrapper.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
    m_Wrapper.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CopyFramebuffers[1]);
    AttachSurface(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface, 0, -1);
    const bool scissor = IsScissorEnabled();
    if (scissor)
        m_Wrapper.gl.glDisable(GL_SCISSOR_TEST);
    m_Wrapper.gl.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        m_Wrapper.gl.glEnable(GL_SCISSOR_TEST);
    RebindActiveFramebuffer();
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface != nullptr && AsGLES(surface)->ownsTexture)
        GenerateMipmapsGLES(m_Wrapper, surface->textureID);
}

bool GfxDeviceGLES::CopyTextureLevel(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                                     int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    TextureGLES* src = GetTextureGLES(source);
    TextureGLES* dst = GetTextureGLES(destination);
    if (!CheckCopyTextureGLES(src, dst) || width <= 0 || height <= 0)
        return false;
    if (m_Wrapper.gl.glCopyImageSubData != nullptr)
    {
        // Cube faces are the z of a cube texture.
        m_Wrapper.gl.glCopyImageSubData(src->name, src->target, sourceMip, x, y, src->target == GL_TEXTURE_CUBE_MAP ? sourceElement : 0, dst->name,
                                        dst->target, destinationMip, destinationX, destinationY,
                                        dst->target == GL_TEXTURE_CUBE_MAP ? destinationElement : 0, width, height, 1);
        return true;
    }
    if (m_Wrapper.gl.glBlitFramebuffer == nullptr)
        return false;
    if (m_CopyFramebuffers[0] == 0)
        m_Wrapper.gl.glGenFramebuffers(2, m_CopyFramebuffers);
    const auto face = [](const TextureGLES* t, int element) {
        return t->target == GL_TEXTURE_CUBE_MAP ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + element) : static_cast<GLenum>(GL_TEXTURE_2D);
    };
    m_Wrapper.BindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFramebuffers[0]);
    m_Wrapper.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face(src, sourceElement), src->name, sourceMip);
    m_Wrapper.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CopyFramebuffers[1]);
    m_Wrapper.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face(dst, destinationElement), dst->name, destinationMip);
    m_Wrapper.gl.glBlitFramebuffer(x, y, x + width, y + height, destinationX, destinationY, destinationX + width, destinationY + height,
                                   GL_COLOR_BUFFER_BIT, GL_NEAREST);
    RebindActiveFramebuffer();
    return true;
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    TextureGLES* src = GetTextureGLES(source);
    if (!CheckCopyTextureGLES(src, GetTextureGLES(destination)))
        return;
    const int faces = src->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int face = 0; face < faces; ++face)
        for (int mip = 0; mip < src->mipCount; ++mip)
            CopyTextureElement(source, face, mip, destination, face, mip);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                       int destinationMip)
{
    TextureGLES* src = GetTextureGLES(source);
    if (!CheckCopyTextureGLES(src, GetTextureGLES(destination)))
        return;
    const int width = src->width >> sourceMip > 0 ? src->width >> sourceMip : 1;
    const int height = src->height >> sourceMip > 0 ? src->height >> sourceMip : 1;
    CopyTextureLevel(source, sourceElement, sourceMip, 0, 0, width, height, destination, destinationElement, destinationMip, 0, 0);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                                      int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    CopyTextureLevel(source, sourceElement, sourceMip, x, y, width, height, destination, destinationElement, destinationMip, destinationX,
                     destinationY);
}

void GfxDeviceGLES::ReleaseRenderTargetFramebuffers()
{
    if (m_Registry == nullptr)
        return;
    for (TargetFramebufferGLES& entry : m_TargetFramebuffers)
        m_Wrapper.gl.glDeleteFramebuffers(1, &entry.framebuffer);
    m_TargetFramebuffers.clear();
    if (m_CopyFramebuffers[0] != 0)
        m_Wrapper.gl.glDeleteFramebuffers(2, m_CopyFramebuffers);
    m_CopyFramebuffers[0] = m_CopyFramebuffers[1] = 0;
    m_ActiveFramebuffer = 0;
}

bool GfxDeviceGLES::IsPlaceholderSurface(const RenderSurfaceBase* surface) const
{
    if (IsBackBufferSurface(surface))
        return false;
    const auto* s = static_cast<const RenderSurfaceGLES*>(surface);
    return s->renderbuffer == 0 && s->ownsTexture == 0 && GetTextureGLES(s->textureID) == nullptr;
}

namespace
{
// The shared part of a display's surface: size, samples and the flags every one of them has.
void FillDisplaySurface(RenderSurfaceGLES* s, bool isColor, int width, int height, int samples, bool backBuffer)
{
    s->isColor = isColor ? 1 : 0;
    s->width = s->scaledWidth = static_cast<uint16_t>(width);
    s->height = s->scaledHeight = static_cast<uint16_t>(height);
    s->depth = 1;
    s->samples = static_cast<uint8_t>(samples < 1 ? 1 : samples);
    s->mipCount = 1;
    s->dimension = 2;
    s->flags = 64;
    s->isBackBuffer = backBuffer ? 1 : 0;
}
} // namespace

RenderSurfaceBase* GfxDeviceGLES::CreateExternalSurface(RenderSurfaceBase* surface, bool isColor, GLuint texture, GLuint renderbuffer,
                                                        GLenum internalFormat, int width, int height, int samples, bool backBuffer)
{
    if (surface == nullptr)
    {
        surface = AllocRenderSurface(isColor);
        if (surface == nullptr)
            return nullptr;
        RenderSurfaceBaseInit(*surface, isColor);
    }
    else if (surface->textureID != 0)
        DeleteTextureGLES(m_Wrapper, surface->textureID);
    RenderSurfaceGLES* s = AsGLES(surface);
    FillDisplaySurface(s, isColor, width, height, samples, backBuffer);
    s->renderbuffer = renderbuffer;
    s->externalRenderbuffer = 1;
    s->internalFormat = internalFormat;
    s->ownsTexture = 0;
    s->hasStencil = internalFormat == GL_DEPTH24_STENCIL8 ? 1 : 0;
    // The display's texture is found through an identifier of its own, as every texture is.
    if (texture != 0)
    {
        if (s->textureID == 0)
            s->textureID = CreateTextureID();
        RegisterExternalTextureGLES(m_Wrapper, s->textureID, texture, width, height);
    }
    return surface;
}

RenderSurfaceBase* GfxDeviceGLES::CreateDummySurface(RenderSurfaceBase* surface, bool isColor, int width, int height, int samples, bool backBuffer)
{
    return CreateExternalSurface(surface, isColor, 0, 0, 0, width, height, samples, backBuffer);
}

void GfxDeviceGLES::RegisterSurfaceFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer)
{
    if (color == nullptr && depth == nullptr)
        return;
    for (auto it = m_RegisteredFramebuffers.begin(); it != m_RegisteredFramebuffers.end(); ++it)
    {
        if (it->color != color || it->depth != depth)
            continue;
        if (framebuffer == 0)
            m_RegisteredFramebuffers.erase(it);
        else
            it->framebuffer = framebuffer;
        return;
    }
    if (framebuffer != 0)
        m_RegisteredFramebuffers.push_back(RegisteredFramebufferGLES{color, depth, framebuffer});
}

GLuint GfxDeviceGLES::GetRegisteredFramebuffer(const RenderSurfaceBase* surface) const
{
    if (surface == nullptr)
        return 0;
    for (const RegisteredFramebufferGLES& r : m_RegisteredFramebuffers)
        if (r.color == surface || (r.color == nullptr && r.depth == surface))
            return r.framebuffer;
    return 0;
}

void GfxDeviceGLES::DestroyExternalSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    std::erase_if(m_RegisteredFramebuffers, [surface](const RegisteredFramebufferGLES& r) { return r.color == surface || r.depth == surface; });
    if (surface->textureID != 0)
    {
        DeleteTextureGLES(m_Wrapper, surface->textureID);
        FreeTextureID(surface->textureID);
        surface->textureID = 0;
    }
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
}
