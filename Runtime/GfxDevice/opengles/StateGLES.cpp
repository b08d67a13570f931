#include "Runtime/GfxDevice/opengles/StateGLES.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
const GLenum kCapabilities[kGLCapCount] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL,
                                           0x2A02 /* GL_POLYGON_OFFSET_LINE */, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_DITHER,
                                           0x864F /* GL_DEPTH_CLAMP */};
const GLenum kPolygonLine = 0x1B01;
const GLenum kPolygonFill = 0x1B02;
const GLenum kClipDistance0 = 0x3000;
} // namespace

GLVertexFormat GetGLVertexFormat(int f, int level)
{
    static const GLVertexFormat kFormats[13] = {{GL_FLOAT, 0},          {GL_HALF_FLOAT, 0},   {GL_UNSIGNED_BYTE, 2}, {GL_UNSIGNED_BYTE, 2},
                                                {GL_BYTE, 2},           {GL_UNSIGNED_SHORT, 2}, {GL_SHORT, 2},       {GL_UNSIGNED_BYTE, 1},
                                                {GL_BYTE, 1},           {GL_UNSIGNED_SHORT, 1}, {GL_SHORT, 1},       {GL_UNSIGNED_INT, 1},
                                                {GL_INT, 1}};
    if (f < 0 || f >= 13)
        return {GL_FLOAT, 0};
    if (f == 1 && level == kGLESLevelES20)
        return {GL_HALF_FLOAT_OES, 0};
    return kFormats[f];
}

GLStateGLES::GLStateGLES(GLWrapperGLES& wrapper) : m_Wrapper(wrapper) {}

void GLStateGLES::Invalidate()
{
    m_Known = 0;
    m_CullMode = -1;
    m_Wireframe = -1;
    m_PatchVertices = -1;
    m_AttribEnabled = 0;
    m_Stencil = nullptr;
    m_StencilReference = 0;
    for (AttributeRecord& a : m_Attributes)
        a = AttributeRecord();
    m_Wrapper.InvalidateState();
}

void GLStateGLES::Enable(GLCapability c)
{
    if (((m_Known >> c) & 1u) && ((m_Enabled >> c) & 1u))
        return;
    m_Known |= 1u << c;
    m_Enabled |= 1u << c;
    m_Wrapper.gl.glEnable(kCapabilities[c]);
}

void GLStateGLES::Disable(GLCapability c)
{
    if (((m_Known >> c) & 1u) && !((m_Enabled >> c) & 1u))
        return;
    m_Known |= 1u << c;
    m_Enabled &= ~(1u << c);
    m_Wrapper.gl.glDisable(kCapabilities[c]);
}

void GLStateGLES::SetCullMode(int mode)
{
    if (mode == m_CullMode)
        return;
    m_CullMode = mode;
    if (mode == 0)
        Disable(kGLCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        m_Wrapper.gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

void GLStateGLES::SetPolygonWireframe(bool on)
{
    if (!GetGraphicsCaps().gles.hasPolygonMode || m_Wireframe == (on ? 1 : 0))
        return;
    m_Wireframe = on ? 1 : 0;
    if (on)
        Enable(kGLCapPolygonOffsetLine);
    else
        Disable(kGLCapPolygonOffsetLine);
    m_Wrapper.gl.glPolygonMode(GL_FRONT_AND_BACK, on ? kPolygonLine : kPolygonFill);
}

void GLStateGLES::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCaps().gles.hasClipDistance)
        return;
    const uint32_t changed = mask ^ m_ClipDistances;
    for (int bit = 0; bit < 8; ++bit)
    {
        if (((changed >> bit) & 1u) == 0)
            continue;
        if ((mask >> bit) & 1u)
            m_Wrapper.gl.glEnable(kClipDistance0 + bit);
        else
            m_Wrapper.gl.glDisable(kClipDistance0 + bit);
    }
    m_ClipDistances = mask & 0xFF;
}

void GLStateGLES::SetPatchVertices(int count)
{
    if (count == m_PatchVertices || m_Wrapper.gl.glPatchParameteri == nullptr)
        return;
    m_PatchVertices = count;
    m_Wrapper.gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLStateGLES::UseProgram(GLuint program, bool hasTessellation)
{
    // The flag follows only a real change of program.
    if (m_Wrapper.GetBoundProgram() == program)
        return;
    m_Tessellation = hasTessellation;
    m_Wrapper.UseProgram(program);
}

void GLStateGLES::DisableVertexAttrib(int index)
{
    if (index < 0 || index >= 15 || ((m_AttribEnabled >> index) & 1u) == 0)
        return;
    m_AttribEnabled &= ~(1u << index);
    m_Attributes[index] = AttributeRecord();
    m_Wrapper.gl.glDisableVertexAttribArray(static_cast<GLuint>(index));
}

void GLStateGLES::SetVertexAttrib(int index, GLuint buffer, int format, int count, int stride, uintptr_t offset)
{
    if (index < 0 || index >= 15)
        return;
    if (stride != 0)
    {
        if (((m_AttribEnabled >> index) & 1u) == 0)
        {
            m_AttribEnabled |= 1u << index;
            m_Wrapper.gl.glEnableVertexAttribArray(static_cast<GLuint>(index));
        }
    }
    else
        DisableVertexAttrib(index);
    AttributeRecord& r = m_Attributes[index];
    if (r.buffer == buffer && r.format == format && r.count == count && r.stride == stride && r.offset == offset)
        return;
    r = {buffer, format, count, stride, offset};
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (stride != 0)
    {
        const GLVertexFormat gl = GetGLVertexFormat(format, GetGraphicsCaps().gles.level);
        const void* pointer = reinterpret_cast<const void*>(offset);
        if (gl.mode == 1)
            m_Wrapper.gl.glVertexAttribIPointer(static_cast<GLuint>(index), count, gl.type, stride, pointer);
        else
            m_Wrapper.gl.glVertexAttribPointer(static_cast<GLuint>(index), count, gl.type, gl.mode == 2 ? GL_TRUE : GL_FALSE, stride, pointer);
        return;
    }
    // A constant value stands in for a channel the mesh lacks.
    static const float kConstants[5][4] = {{0, 0, -1, 0}, {1, 0, 0, -1}, {0, 0, 1, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}};
    static const float kZero[4] = {0, 0, 0, 0};
    const float* value = kZero;
    if (format == 0)
        value = offset == 0 ? kConstants[0] : kConstants[1];
    else if (offset == 0)
        value = kConstants[2];
    else if (offset == 4)
        value = kConstants[3];
    else if (offset == 8)
        value = kConstants[4];
    m_Wrapper.gl.glVertexAttrib4fv(static_cast<GLuint>(index), value);
}

GLenum GLStateGLES::Mode(int topology) const
{
    if (m_Tessellation)
        return GL_PATCHES;
    switch (topology)
    {
        case kPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
        case kPrimitiveLines: return GL_LINES;
        case kPrimitiveLineStrip: return GL_LINE_STRIP;
        case kPrimitivePoints: return GL_POINTS;
        default: return GL_TRIANGLES;
    }
}

void GLStateGLES::DrawArrays(int topology, int first, int count, int instances)
{
    const bool instancing = instances > 1 && (GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) != 0;
    if (instancing)
        m_Wrapper.gl.glDrawArraysInstanced(Mode(topology), first, count, instances);
    else
        m_Wrapper.gl.glDrawArrays(Mode(topology), first, count);
}

void GLStateGLES::DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances, int indexSize)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (indexSize == 4 && !caps.hasUInt32IndexBuffer)
    {
        WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const bool instancing = instances > 1 && (caps.shaderCaps & kShaderCapsInstancing) != 0;
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    const GLenum mode = Mode(topology);
    if (baseVertex != 0 && caps.gles.hasDrawBaseVertex && m_Wrapper.gl.glDrawElementsBaseVertex != nullptr)
    {
        if (instancing)
            m_Wrapper.gl.glDrawElementsInstancedBaseVertex(mode, count, type, offset, instances, baseVertex);
        else
            m_Wrapper.gl.glDrawElementsBaseVertex(mode, count, type, offset, baseVertex);
        return;
    }
    if (instancing)
        m_Wrapper.gl.glDrawElementsInstanced(mode, count, type, offset, instances);
    else
        m_Wrapper.gl.glDrawElements(mode, count, type, offset);
}

void GLStateGLES::ClearGL(GLbitfield bits, const float color[4], bool alphaOnly, float depth, int stencil)
{
    if (bits == 0)
        return;
    GLFunctions& gl = m_Wrapper.gl;
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((bits & GL_COLOR_BUFFER_BIT) != 0)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if ((bits & GL_DEPTH_BUFFER_BIT) != 0)
    {
        if (gl.glClearDepthf != nullptr)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(depth);
    }
    if ((bits & GL_STENCIL_BUFFER_BIT) != 0)
        gl.glClearStencil(stencil);
    gl.glClear(bits);
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

namespace
{
const GLenum kBlendFactors[11] = {GL_ZERO,          GL_ONE,          GL_DST_COLOR, GL_SRC_COLOR,           GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
// Operations 0..4, the logic operations 5..20 and the advanced equations 21..35.
const GLenum kBlendOperations[36] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
                                     0x1500 /* GL_CLEAR */, 0x150F /* GL_SET */, 0x1503 /* GL_COPY */, 0x150C /* GL_COPY_INVERTED */,
                                     0x1505 /* GL_NOOP */, 0x150A /* GL_INVERT */, 0x1501 /* GL_AND */, 0x150E /* GL_NAND */, 0x1507 /* GL_OR */,
                                     0x1508 /* GL_NOR */, 0x1506 /* GL_XOR */, 0x1509 /* GL_EQUIV */, 0x1502 /* GL_AND_REVERSE */,
                                     0x1504 /* GL_AND_INVERTED */, 0x150B /* GL_OR_REVERSE */, 0x150D /* GL_OR_INVERTED */,
                                     GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
                                     GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR,
                                     GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
const GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

GLenum BlendFactor(int f)
{
    return f >= 0 && f < 11 ? kBlendFactors[f] : GL_ONE;
}
GLenum BlendOperation(int op)
{
    return op >= 0 && op < 36 ? kBlendOperations[op] : GL_FUNC_ADD;
}
GLenum StencilOperation(int op)
{
    return op >= 0 && op < 8 ? kStencilOperations[op] : GL_KEEP;
}
} // namespace

GLenum TranslateCompareFunction(int function)
{
    static const GLenum kFunctions[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function >= 0 && function < 9 ? kFunctions[function] : GL_ALWAYS;
}

DeviceBlendStateGLES TranslateBlendState(const GfxBlendState& desc)
{
    DeviceBlendStateGLES out{};
    out.sourceState = desc;
    out.blendingEnabled = desc.separateMRTBlend != 0;
    for (int i = 0; i < 8; ++i)
    {
        const GfxRenderTargetBlend& b = desc.renderTarget[i];
        GLTargetBlendGLES& t = out.targets[i];
        t.srcColor = BlendFactor(b.srcBlend);
        t.destColor = BlendFactor(b.destBlend);
        t.srcAlpha = BlendFactor(b.srcBlendAlpha);
        t.destAlpha = BlendFactor(b.destBlendAlpha);
        t.colorEquation = BlendOperation(b.blendOp);
        t.alphaEquation = BlendOperation(b.blendOpAlpha);
        t.flags = 0;
        for (GLenum e : {t.colorEquation, t.alphaEquation})
        {
            if (e == GL_MIN || e == GL_MAX)
                t.flags |= kGLBlendNeedsMinMax;
            if (e >= GL_MULTIPLY_KHR && e <= GL_HSL_LUMINOSITY_KHR)
                t.flags |= kGLBlendAdvanced;
        }
        if (t.srcColor != GL_ONE || t.destColor != GL_ZERO || t.srcAlpha != GL_ONE || t.destAlpha != GL_ZERO || t.colorEquation != GL_FUNC_ADD ||
            t.alphaEquation != GL_FUNC_ADD)
            out.blendingEnabled = true;
    }
    return out;
}

DeviceStencilStateGLES TranslateStencilState(const GfxStencilState& desc)
{
    DeviceStencilStateGLES out{};
    out.sourceState = desc;
    out.front[0] = TranslateCompareFunction(desc.stencilFuncFront);
    out.front[1] = StencilOperation(desc.stencilPassOpFront);
    out.front[2] = StencilOperation(desc.stencilFailOpFront);
    out.front[3] = StencilOperation(desc.stencilZFailOpFront);
    out.back[0] = TranslateCompareFunction(desc.stencilFuncBack);
    out.back[1] = StencilOperation(desc.stencilPassOpBack);
    out.back[2] = StencilOperation(desc.stencilFailOpBack);
    out.back[3] = StencilOperation(desc.stencilZFailOpBack);
    return out;
}

void GLStateGLES::ApplyStencilState(const DeviceStencilStateGLES* state, int reference)
{
    if (state == nullptr || (state == m_Stencil && reference == m_StencilReference))
        return;
    m_Stencil = state;
    m_StencilReference = reference;
    const GfxStencilState& d = state->sourceState;
    if (d.stencilEnable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    GLFunctions& gl = m_Wrapper.gl;
    gl.glStencilFuncSeparate(GL_FRONT, state->front[0], reference, d.readMask);
    gl.glStencilOpSeparate(GL_FRONT, state->front[2], state->front[3], state->front[1]);
    gl.glStencilFuncSeparate(GL_BACK, state->back[0], reference, d.readMask);
    gl.glStencilOpSeparate(GL_BACK, state->back[2], state->back[3], state->back[1]);
    gl.glStencilMask(d.writeMask);
}
