// The OpenGL ES device's render state: state objects, their setters, the clear and the reset that
// puts a context into known defaults.
#include <algorithm>

#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

const DeviceBlendStateGLES* DeviceStateGLES::InternBlend(const GfxBlendState& desc)
{
    return blendStates.Intern(desc, [](const GfxBlendState& d) { return TranslateBlendState(d); });
}

const DeviceDepthStateGLES* DeviceStateGLES::InternDepth(const GfxDepthState& desc)
{
    return depthStates.Intern(desc, [](const GfxDepthState& d) {
        DeviceDepthStateGLES out{};
        out.sourceState = d;
        out.depthFunc = TranslateCompareFunction(d.depthFunc);
        return out;
    });
}

const DeviceStencilStateGLES* DeviceStateGLES::InternStencil(const GfxStencilState& desc)
{
    return stencilStates.Intern(desc, [](const GfxStencilState& d) { return TranslateStencilState(d); });
}

const DeviceRasterStateGLES* DeviceStateGLES::InternRaster(const GfxRasterState& desc)
{
    return rasterStates.Intern(desc, [](const GfxRasterState& d) {
        DeviceRasterStateGLES out{};
        out.sourceState = d;
        return out;
    });
}

void DeviceStateGLES::MakeDefaultStates()
{
    GfxDepthState depthOff;
    depthOff.depthWrite = 0;
    depthOff.depthFunc = 8;
    defaultDepth = InternDepth(depthOff);
    GfxBlendState blendDesc;
    defaultBlend = InternBlend(blendDesc);
    for (GfxRenderTargetBlend& t : blendDesc.renderTarget)
        t.writeMask = 0;
    noColorWrite = InternBlend(blendDesc);
    defaultStencil = InternStencil(GfxStencilState());
    defaultRaster = InternRaster(GfxRasterState());
}

// ---- state objects ----

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<DeviceBlendStateGLES*>(m_DeviceState->InternBlend(state));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthStateGLES*>(m_DeviceState->InternDepth(state));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilStateGLES*>(m_DeviceState->InternStencil(state));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterStateGLES*>(m_DeviceState->InternRaster(state));
}

// ---- setters ----

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    auto* blend = static_cast<const DeviceBlendStateGLES*>(state);
    if (IsPlaceholderSurface(GetActiveRenderColorSurface(0)))
    {
        // Nothing to write colour into: the state's variant that writes none.
        GfxBlendState desc = blend->sourceState;
        bool writes = false;
        for (GfxRenderTargetBlend& t : desc.renderTarget)
        {
            writes = writes || t.writeMask != 0;
            t.writeMask = 0;
        }
        if (writes)
            blend = m_DeviceState->InternBlend(desc);
    }
    // A state that writes no colour to the first target is the device's no-write state.
    else if (blend->sourceState.renderTarget[0].writeMask == 0)
        blend = m_DeviceState->noColorWrite;
    ApplyBlendState(blend, std::max(1, GetActiveRenderTargetCount()));
}

void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state, int targetCount)
{
    DeviceStateGLES& ds = *m_DeviceState;
    if (state == ds.blend)
        return;
    const DeviceBlendStateGLES* previous = ds.blend;
    ds.blend = state;
    const GfxBlendState& desc = state->sourceState;
    const bool sameLayout = previous != nullptr && previous->sourceState.separateMRTBlend == desc.separateMRTBlend;
    GLFunctions& gl = m_Wrapper.gl;
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto sameMask = [&](int i) { return sameLayout && previous->sourceState.renderTarget[i].writeMask == desc.renderTarget[i].writeMask; };
    auto maskBit = [&](int i, int bit) { return (desc.renderTarget[i].writeMask & bit) != 0 ? GL_TRUE : GL_FALSE; };
    if (state->blendingEnabled)
    {
        m_GLState->Enable(kGLCapBlend);
        const bool comparable = previous != nullptr && previous->blendingEnabled && sameLayout;
        const bool perTarget = desc.separateMRTBlend != 0 && gl.glColorMaski != nullptr && gl.glBlendFuncSeparatei != nullptr;
        const int count = perTarget ? std::clamp(targetCount, 1, 8) : 1;
        for (int i = 0; i < count; ++i)
        {
            const GLTargetBlendGLES& t = state->targets[i];
            const GLTargetBlendGLES* p = comparable ? &previous->targets[i] : nullptr;
            if (!sameMask(i))
            {
                if (perTarget)
                    gl.glColorMaski(i, maskBit(i, 8), maskBit(i, 4), maskBit(i, 2), maskBit(i, 1));
                else
                    gl.glColorMask(maskBit(i, 8), maskBit(i, 4), maskBit(i, 2), maskBit(i, 1));
            }
            if (p == nullptr || p->srcColor != t.srcColor || p->destColor != t.destColor || p->srcAlpha != t.srcAlpha || p->destAlpha != t.destAlpha)
            {
                if (perTarget)
                    gl.glBlendFuncSeparatei(i, t.srcColor, t.destColor, t.srcAlpha, t.destAlpha);
                else
                    gl.glBlendFuncSeparate(t.srcColor, t.destColor, t.srcAlpha, t.destAlpha);
            }
            if (p != nullptr && p->colorEquation == t.colorEquation && p->alphaEquation == t.alphaEquation)
                continue;
            if ((t.flags & kGLBlendAdvanced) != 0)
            {
                if (caps.hasAdvancedBlendOps)
                {
                    if (perTarget && gl.glBlendEquationi != nullptr)
                        gl.glBlendEquationi(i, t.colorEquation);
                    else
                        gl.glBlendEquation(t.colorEquation);
                }
                continue;
            }
            if ((t.flags & kGLBlendNeedsMinMax) != 0 && !caps.hasMinMaxBlendOps)
                continue;
            // GL has no logic operations as blend equations; sending one would only raise an error.
            const auto isLogic = [](GLenum e) { return e >= 0x1500 && e <= 0x150F; };
            if (isLogic(t.colorEquation) || isLogic(t.alphaEquation))
                continue;
            if (perTarget)
                gl.glBlendEquationSeparatei(i, t.colorEquation, t.alphaEquation);
            else
                gl.glBlendEquationSeparate(t.colorEquation, t.alphaEquation);
        }
    }
    else
    {
        m_GLState->Disable(kGLCapBlend);
        if (!sameMask(0))
            gl.glColorMask(maskBit(0, 8), maskBit(0, 4), maskBit(0, 2), maskBit(0, 1));
    }
    if (desc.alphaToMask != 0)
        m_GLState->Enable(kGLCapAlphaToCoverage);
    else
        m_GLState->Disable(kGLCapAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    // A target without depth storage neither tests nor writes depth.
    if (IsPlaceholderSurface(GetActiveRenderDepthSurface()))
        state = m_DeviceState->defaultDepth;
    ApplyDepthState(static_cast<const DeviceDepthStateGLES*>(state));
}

void GfxDeviceGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    DeviceStateGLES& ds = *m_DeviceState;
    if (state == ds.depth)
        return;
    const DeviceDepthStateGLES* previous = ds.depth;
    ds.depth = state;
    // The depth test stays on; a disabled test is GL_ALWAYS.
    if (previous == nullptr || previous->depthFunc != state->depthFunc)
        m_Wrapper.gl.glDepthFunc(state->depthFunc);
    if (previous == nullptr || previous->sourceState.depthWrite != state->sourceState.depthWrite)
        m_Wrapper.gl.glDepthMask(state->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == nullptr)
        return;
    auto* stencil = static_cast<const DeviceStencilStateGLES*>(state);
    DeviceStateGLES& ds = *m_DeviceState;
    if (stencil == ds.stencil && stencilRef == ds.stencilReference)
        return;
    ds.stencil = stencil;
    ds.stencilReference = stencilRef;
    m_GLState->ApplyStencilState(stencil, stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    DeviceStateGLES& ds = *m_DeviceState;
    const DeviceRasterStateGLES* raster = state != nullptr ? static_cast<const DeviceRasterStateGLES*>(state) : m_RequestedRaster;
    if (raster == nullptr)
        raster = ds.defaultRaster;
    m_RequestedRaster = raster;
    float userBias = 0.0f, userSlope = 0.0f;
    GetUserDepthBias(userBias, userSlope);
    if (userBias != 0.0f || userSlope != 0.0f)
    {
        GfxRasterState desc = raster->sourceState;
        desc.depthBias = static_cast<int32_t>(userBias + static_cast<float>(desc.depthBias));
        desc.slopeScaledDepthBias = userSlope + desc.slopeScaledDepthBias;
        raster = ds.InternRaster(desc);
    }
    if (GetForceCullMode() != -1)
    {
        GfxRasterState desc = raster->sourceState;
        desc.cullMode = GetForceCullMode();
        raster = ds.InternRaster(desc);
    }
    if (raster == ds.raster)
        return;
    const DeviceRasterStateGLES* previous = ds.raster;
    ds.raster = raster;
    const GfxRasterState& d = raster->sourceState;
    if (previous == nullptr || previous->sourceState.cullMode != d.cullMode)
        m_GLState->SetCullMode(d.cullMode);
    if (GetGraphicsCaps().gles.hasDepthClamp && (previous == nullptr || previous->sourceState.depthClip != d.depthClip))
    {
        if (d.depthClip != 0)
            m_GLState->Disable(kGLCapDepthClamp);
        else
            m_GLState->Enable(kGLCapDepthClamp);
    }
    if (previous == nullptr || previous->sourceState.slopeScaledDepthBias != d.slopeScaledDepthBias ||
        static_cast<float>(previous->sourceState.depthBias) != static_cast<float>(d.depthBias))
    {
        m_Wrapper.gl.glPolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
        if (d.slopeScaledDepthBias != 0.0f || d.depthBias != 0)
            m_GLState->Enable(kGLCapPolygonOffsetFill);
        else
            m_GLState->Disable(kGLCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (mode == GetForceCullMode())
        return;
    GfxDevice::SetForceCullMode(mode);
    if (m_DeviceState)
        SetRasterState(nullptr);
}

namespace
{
// Front faces wind clockwise unless exactly one of the mirroring flags is set.
int FrontFaceFor(bool userBackface, bool oddNegativeScale)
{
    return userBackface == oddNegativeScale ? GL_CW : GL_CCW;
}
} // namespace

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == GetUserBackfaceMode() && m_FrontFace != -1)
        return;
    GfxDevice::SetUserBackfaceMode(enable);
    const int face = FrontFaceFor(enable, GetOddNegativeScale());
    if (m_Registry != nullptr && face != m_FrontFace)
    {
        m_FrontFace = face;
        m_Wrapper.gl.glFrontFace(static_cast<GLenum>(face));
    }
}

void GfxDeviceGLES::SetOddNegativeScale(bool mirrored)
{
    if (mirrored == GetOddNegativeScale() && m_FrontFace != -1)
        return;
    GfxDevice::SetOddNegativeScale(mirrored);
    const int face = FrontFaceFor(GetUserBackfaceMode(), mirrored);
    if (m_Registry != nullptr && face != m_FrontFace)
    {
        m_FrontFace = face;
        m_Wrapper.gl.glFrontFace(static_cast<GLenum>(face));
    }
}

// ---- clears and the reset ----

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    DeviceStateGLES& ds = *m_DeviceState;
    GLbitfield bits = 0;
    // The clear writes through the current states' write masks: each is swapped for its variant
    // that writes everything (and stays current until the next setter).
    if (clearFlags & kGfxClearColor)
    {
        GfxBlendState desc = (ds.blend != nullptr ? ds.blend : ds.defaultBlend)->sourceState;
        for (GfxRenderTargetBlend& t : desc.renderTarget)
            t.writeMask = 15;
        ApplyBlendState(ds.InternBlend(desc), std::max(1, GetActiveRenderTargetCount()));
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        GfxDepthState desc = (ds.depth != nullptr ? ds.depth : ds.defaultDepth)->sourceState;
        desc.depthWrite = 1;
        ApplyDepthState(ds.InternDepth(desc));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        GfxStencilState desc = (ds.stencil != nullptr ? ds.stencil : ds.defaultStencil)->sourceState;
        desc.writeMask = 255;
        SetStencilState(ds.InternStencil(desc), ds.stencilReference);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    m_GLState->ClearGL(bits, color, false, depth, static_cast<int>(stencil));
    RaiseStateChanged();
}

void GfxDeviceGLES::ResetGLState()
{
    if (!m_DeviceState)
        return;
    GLFunctions& gl = m_Wrapper.gl;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Nothing cached is trusted: every call below goes to GL.
    m_GLState->Invalidate();
    gl.glDisable(GL_DEPTH_TEST);
    for (GLCapability c : {kGLCapBlend, kGLCapAlphaToCoverage, kGLCapStencilTest, kGLCapPolygonOffsetFill, kGLCapScissorTest})
        m_GLState->Disable(c);
    m_GLState->Enable(kGLCapDither);
    if (caps.gles.hasDepthClamp)
        m_GLState->Disable(kGLCapDepthClamp);
    gl.glDepthMask(GL_FALSE);
    m_GLState->Enable(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.glPolygonOffset(0.0f, 0.0f);
    DeviceStateGLES& ds = *m_DeviceState;
    // The stencil goes through the state cache, which then knows it.
    ds.stencil = ds.defaultStencil;
    ds.stencilReference = 0;
    m_GLState->ApplyStencilState(ds.defaultStencil, 0);
    m_GLState->SetCullMode(2);
    // Clockwise fronts, unless the mirroring flags the base keeps say otherwise.
    m_FrontFace = FrontFaceFor(GetUserBackfaceMode(), GetOddNegativeScale());
    gl.glFrontFace(static_cast<GLenum>(m_FrontFace));
    m_GLState->SetPolygonWireframe(false);
    // The GL state now is exactly the default states.
    ds.blend = ds.defaultBlend;
    ds.depth = ds.defaultDepth;
    ds.raster = ds.defaultRaster;
    m_RequestedRaster = ds.defaultRaster;
    m_ScissorOn = false;
    m_SentViewport = {-1, -1, -1, -1};
    m_SentScissor = {-1, -1, -1, -1};
}
