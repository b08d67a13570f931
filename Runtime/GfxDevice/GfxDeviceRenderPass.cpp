// Render passes on devices without native ones: each subpass becomes an ordinary render-target
// setup with clears, and resolves happen when the pass ends.

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
int SignedField(uint32_t value, int shift, int bits)
{
    uint32_t field = (value >> shift) & ((1u << bits) - 1u);
    // Sign-extend the field.
    uint32_t sign = 1u << (bits - 1);
    return static_cast<int>((field ^ sign)) - static_cast<int>(sign);
}

constexpr uint32_t kNeverUsed = 0x7ffffff;

struct AttachmentUsage
{
    uint32_t firstUse = kNeverUsed;
    uint32_t lastUse = 0;
    bool input = false;
};

uint32_t LoadActionFor(uint32_t requested, uint32_t subPass, const AttachmentUsage& usage)
{
    if ((requested == 1 || requested == 2) && subPass != usage.firstUse)
        return 0;
    return requested;
}

uint32_t StoreActionFor(uint32_t requested, uint32_t subPass, const AttachmentUsage& usage)
{
    if (requested == 1 || requested == 2)
        return 0;
    if (requested == 3)
        return subPass == usage.lastUse && !usage.input ? 3 : 0;
    return requested;
}
} // namespace

uint32_t RenderPassAttachment::ClearStencil() const
{
    uint32_t stencil;
    std::memcpy(&stencil, &clearColor[1], sizeof stencil);
    return stencil;
}

uint32_t RenderPassAttachment::PackTargetLocation(int mipLevel, int cubeFace, int depthSlice)
{
    return (static_cast<uint32_t>(mipLevel) & 0xFu) << 28 | (static_cast<uint32_t>(cubeFace) & 0xFFu) << 20 |
           (static_cast<uint32_t>(depthSlice) & 0xFFFFFu);
}

int RenderPassAttachment::MipLevel() const
{
    return SignedField(targetLocation, 28, 4);
}

int RenderPassAttachment::CubeFace() const
{
    return SignedField(targetLocation, 20, 8);
}

int RenderPassAttachment::DepthSlice() const
{
    return SignedField(targetLocation, 0, 20);
}

void GfxDevice::BeginRenderPass(const RenderPassSetup& pass)
{
    if (pass.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (pass.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    const size_t attachmentCount = pass.attachments.size();
    int refWidth = 0, refHeight = 0, refSamples = 0;
    for (size_t i = 0; i < attachmentCount; ++i)
    {
        const RenderSurfaceBase* s = pass.attachments[i].surface;
        if (s == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        if (i == 0 || refWidth == 0 || refHeight == 0)
        {
            refWidth = s->width;
            refHeight = s->height;
            refSamples = s->samples;
            continue;
        }
        if (s->width == 0 || s->height == 0)
            continue;
        if (s->width != refWidth || s->height != refHeight)
        {
            char message[160];
            std::snprintf(message, sizeof message, "BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", refWidth,
                          refHeight, static_cast<int>(s->width), static_cast<int>(s->height), static_cast<int>(i));
            ErrorString(message);
            return;
        }
        if (s->samples != refSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    if (pass.depthAttachment >= static_cast<int32_t>(attachmentCount))
    {
        ErrorString("BeginRenderPass: Depth attachment index out of range");
        return;
    }
    if (pass.depthAttachment >= 0 && pass.attachments[pass.depthAttachment].surface->isColor)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const RenderPassSubPass& sub : pass.subPasses)
    {
        for (int32_t index : sub.colors)
        {
            // An index outside the attachments would be read past the end.
            if (index < 0 || static_cast<size_t>(index) >= attachmentCount)
            {
                ErrorString("BeginRenderPass: Attachment index out of range");
                return;
            }
            if (!pass.attachments[index].surface->isColor)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
        for (int32_t index : sub.inputs)
        {
            if (index < 0 || static_cast<size_t>(index) >= attachmentCount)
            {
                ErrorString("BeginRenderPass: Attachment index out of range");
                return;
            }
        }
    }
    if (&pass != &m_CurrentPass)
    {
        m_CurrentPass.subPasses = pass.subPasses;
        m_CurrentPass.attachments = pass.attachments;
    }
    m_CurrentPass.depthAttachment = pass.depthAttachment;
    m_CurrentSubpass = 0;
    BeginRenderPassImpl(pass);
}

void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    (void)pass;
    const RenderPassSetup& p = m_CurrentPass;
    const size_t subPassCount = p.subPasses.size();
    dynamic_array<AttachmentUsage> usage(p.attachments.size(), kMemTempAlloc);
    if (p.depthAttachment >= 0)
    {
        usage[p.depthAttachment].firstUse = 0;
        usage[p.depthAttachment].lastUse = static_cast<uint32_t>(subPassCount - 1);
    }
    for (size_t j = 0; j < subPassCount; ++j)
    {
        for (int32_t index : p.subPasses[j].inputs)
            usage[index].input = true;
        for (int32_t index : p.subPasses[j].colors)
        {
            AttachmentUsage& u = usage[index];
            u.firstUse = u.firstUse < j ? u.firstUse : static_cast<uint32_t>(j);
            u.lastUse = u.lastUse > j ? u.lastUse : static_cast<uint32_t>(j);
        }
    }
    m_SubPassActions.resize(subPassCount);
    for (size_t j = 0; j < subPassCount; ++j)
    {
        const RenderPassSubPass& sub = p.subPasses[j];
        SubPassActions& actions = m_SubPassActions[j];
        actions.colorLoad.resize_initialized(sub.colors.size(), 0);
        actions.colorStore.resize_initialized(sub.colors.size(), 0);
        for (size_t a = 0; a < sub.colors.size(); ++a)
        {
            const RenderPassAttachment& att = p.attachments[sub.colors[a]];
            actions.colorLoad[a] = LoadActionFor(att.loadAction, static_cast<uint32_t>(j), usage[sub.colors[a]]);
            actions.colorStore[a] = StoreActionFor(att.storeAction, static_cast<uint32_t>(j), usage[sub.colors[a]]);
        }
        if (p.depthAttachment >= 0)
        {
            const RenderPassAttachment& att = p.attachments[p.depthAttachment];
            actions.depthLoad = LoadActionFor(att.loadAction, static_cast<uint32_t>(j), usage[p.depthAttachment]);
            actions.depthStore = StoreActionFor(att.storeAction, static_cast<uint32_t>(j), usage[p.depthAttachment]);
        }
    }
    BeginSubPassImpl();
}

void GfxDevice::BeginSubPassImpl()
{
    const RenderPassSetup& p = m_CurrentPass;
    const uint32_t c = static_cast<uint32_t>(m_CurrentSubpass);
    if (m_CurrentSubpass < 0 || c >= p.subPasses.size() || c >= m_SubPassActions.size())
        return;
    const RenderPassSubPass& sub = p.subPasses[c];
    const SubPassActions& actions = m_SubPassActions[c];
    RenderTargetSetup setup;
    setup.colorCount = static_cast<uint32_t>(sub.colors.size() < 8 ? sub.colors.size() : 8);
    setup.flags = 0x20;
    bool clearColor = false;
    float color[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        const RenderPassAttachment& att = p.attachments[sub.colors[i]];
        setup.colors[i] = att.surface;
        setup.colorLoad[i] = static_cast<uint8_t>(actions.colorLoad[i]);
        setup.colorStore[i] = static_cast<uint8_t>(actions.colorStore[i]);
        if (actions.colorLoad[i] == 1)
        {
            clearColor = true;
            std::memcpy(color, att.clearColor, sizeof color);
        }
    }
    if (setup.colorCount > 0)
    {
        const RenderPassAttachment& first = p.attachments[sub.colors[0]];
        setup.mipLevel = first.MipLevel();
        setup.cubeFace = first.CubeFace();
        setup.depthSlice = first.DepthSlice();
    }
    bool clearDepth = false;
    float depth = 1.0f;
    uint32_t stencil = 0;
    if (p.depthAttachment >= 0)
    {
        const RenderPassAttachment& att = p.attachments[p.depthAttachment];
        setup.depth = att.surface;
        setup.depthLoad = static_cast<uint8_t>(actions.depthLoad);
        setup.depthStore = static_cast<uint8_t>(actions.depthStore);
        if (actions.depthLoad == 1)
        {
            clearDepth = true;
            depth = att.ClearDepth();
            stencil = att.ClearStencil();
        }
        if (sub.readOnlyDepth)
            setup.flags |= 0x40;
    }
    SetRenderTargets(setup);
    if (clearColor || clearDepth)
        Clear((clearColor ? kGfxClearColor : 0u) | (clearDepth ? kGfxClearDepth | kGfxClearStencil : 0u), color, depth, stencil);
    // Input attachments are read as the global textures "_VivovFBInput0" to "_VivovFBInput7"
    // (framebuffer-fetch emulation).
    const GfxShaderPropertyServices& services = GetGfxShaderPropertyServices();
    const size_t inputCount = sub.inputs.size() < 8 ? sub.inputs.size() : 8;
    for (size_t i = 0; i < inputCount && services.setGlobalTexture != nullptr; ++i)
    {
        const int32_t a = sub.inputs[i];
        if (a < 0 || static_cast<size_t>(a) >= p.attachments.size() || p.attachments[a].surface == nullptr)
            continue;
        const RenderSurfaceBase* surface = p.attachments[a].surface;
        services.setGlobalTexture(m_FBInputPropertyIDs[i], surface->textureID, static_cast<int32_t>(surface->dimension));
    }
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubpass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubpass;
    if (static_cast<size_t>(m_CurrentSubpass) < m_CurrentPass.subPasses.size())
        BeginSubPassImpl();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass(const RenderPassSetup& pass)
{
    if (m_CurrentSubpass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    EndRenderPassImpl(pass);
    m_CurrentSubpass = -1;
}

void GfxDevice::EndRenderPassImpl(const RenderPassSetup& pass)
{
    (void)pass;
    for (const RenderPassAttachment& att : m_CurrentPass.attachments)
    {
        if (att.storeAction != 1 && att.storeAction != 2)
            continue;
        RenderSurfaceBase* s = att.surface;
        if (s == nullptr || s->resolveSurface == nullptr)
        {
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        if (s->samples <= 1)
        {
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        if (s->isColor)
            ResolveColorSurface(s, s->resolveSurface);
        else
            ResolveDepthSurface(s, s->resolveSurface);
    }
}
