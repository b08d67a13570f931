#pragma once
// The cached fixed-function state and the draw calls of the GL layer: capabilities as bits, cull
// mode, wireframe, clip distances, patch vertices, vertex attributes by engine vertex format, the
// program binding with its tessellation flag (draws become patches), indexed and plain draws, and
// clears. Every setter skips the GL call when the cached value already matches.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

// Engine primitive topologies.
enum GfxPrimitiveTopology : int
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum GLCapability : int
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDepthTest,
    kGLCapStencilTest,
    kGLCapScissorTest,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapAlphaToCoverage,
    kGLCapDither,
    kGLCapDepthClamp,
    kGLCapCount,
};

// The GL forms of the engine's state descriptions, made once when a state object is made. Each
// keeps its description as its first member (the interned key).
struct GLTargetBlendGLES
{
    GLenum srcColor, destColor, srcAlpha, destAlpha;
    GLenum colorEquation, alphaEquation;
    // Bit 0: min/max blending is needed; bit 1: an advanced equation.
    uint32_t flags;
};
enum
{
    kGLBlendNeedsMinMax = 1,
    kGLBlendAdvanced = 2,
};
struct DeviceBlendStateGLES : DeviceBlendState
{
    GLTargetBlendGLES targets[8];
    bool blendingEnabled;
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum depthFunc;
};
// Front comparison, pass, fail, depth-fail, then the same for the back faces.
struct DeviceStencilStateGLES : DeviceStencilState
{
    GLenum front[4];
    GLenum back[4];
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

DeviceBlendStateGLES TranslateBlendState(const GfxBlendState& desc);
DeviceStencilStateGLES TranslateStencilState(const GfxStencilState& desc);
// Comparison 0 (disabled) and 8 are GL_ALWAYS; out-of-range values too.
GLenum TranslateCompareFunction(int function);

// GL attribute type and mode (0 float, 1 integer, 2 normalized) of the 13 engine vertex formats.
struct GLVertexFormat
{
    GLenum type;
    int mode;
};
GLVertexFormat GetGLVertexFormat(int vertexFormat, int level);

class GLStateGLES
{
public:
    explicit GLStateGLES(GLWrapperGLES& wrapper);

    void Enable(GLCapability capability);
    void Disable(GLCapability capability);
    bool IsEnabled(GLCapability capability) const { return (m_Enabled >> capability) & 1u; }
    // 0 off, 1 front, 2 back.
    void SetCullMode(int mode);
    void SetPolygonWireframe(bool on);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int count);
    // The program and whether it has tessellation stages (then draws use patches).
    void UseProgram(GLuint program, bool hasTessellation);
    void SetVertexAttrib(int index, GLuint buffer, int vertexFormat, int count, int stride, uintptr_t offset);
    void DisableVertexAttrib(int index);
    void DrawArrays(int topology, int first, int count, int instances);
    // indexSize 2 or 4; offset in bytes into the bound index buffer.
    void DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances, int indexSize);
    void ClearGL(GLbitfield bits, const float color[4], bool alphaOnly, float depth, int stencil);
    // Stencil test, functions, operations and write mask of a state object with its reference;
    // nothing when both equal the last ones applied.
    void ApplyStencilState(const DeviceStencilStateGLES* state, int reference);
    // Forgets every cached value (after foreign GL code ran).
    void Invalidate();

    uint32_t GetClipDistances() const { return m_ClipDistances; }
    int GetCullMode() const { return m_CullMode; }

private:
    GLenum Mode(int topology) const;

    struct AttributeRecord
    {
        GLuint buffer = 0;
        int format = 0;
        int count = 0;
        int stride = -1;
        uintptr_t offset = 0;
    };
    GLWrapperGLES& m_Wrapper;
    uint32_t m_Enabled = 0;
    uint32_t m_Known = 0;
    int m_CullMode = -1;
    int m_Wireframe = -1;
    uint32_t m_ClipDistances = 0;
    int m_PatchVertices = -1;
    bool m_Tessellation = false;
    const DeviceStencilStateGLES* m_Stencil = nullptr;
    int m_StencilReference = 0;
    uint32_t m_AttribEnabled = 0;
    AttributeRecord m_Attributes[15];
};
