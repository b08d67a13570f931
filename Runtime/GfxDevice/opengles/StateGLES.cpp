#include "Runtime/GfxDevice/opengles/StateGLES.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
const GLenum kCapabilities[kGLCapCount] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL,
                                           0x2A02 /* GL_POLYGON_OFFSET_LINE */, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_DITHER};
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
