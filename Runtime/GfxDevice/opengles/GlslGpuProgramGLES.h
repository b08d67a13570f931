#pragma once
// The OpenGL ES GPU program: one GLSL text holding every stage of a shader variant, split into
// stages by their "#ifdef" sections, patched for the context, compiled and linked with vertex
// attributes bound to fixed names, and reflected into the engine's parameter table. Values arrive
// as the self-describing parameter buffer; uniforms outside blocks are cached and sent at draw
// time only when they changed, uniform blocks go through per-program buffers.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/UniformBufferSetGLES.h"

struct UniformIndexMap
{
    std::vector<GLuint> valueIndices;
    int32_t builtinMatrixIndices[GpuProgramParameters::kBuiltinMatrixSlotCount] = {-1, -1, -1, -1, -1, -1};
    std::vector<GLuint> samplerIndices;
};

// Reads the linked program's uniform blocks and uniforms into `parameters` (finalised with
// MakeReady); samplers get texture units 0, 1, 2 ... in uniform order.
void ReflectGLSLUniforms(GLWrapperGLES& wrapper, GLuint program, GpuProgramParameters& parameters, PropertyNameSet* names, UniformIndexMap* map,
                         int32_t logContext);

// Version-directive raise for 3.1 and 4.2+ contexts, in place (a "#version 100" stays).
void UpgradeVersionDirective(std::string& text);
void PatchVertexStage(std::string& text);
// The fragment rewrites; the high-precision retry turns "#ifdef GL_FRAGMENT_PRECISION_HIGH" on.
void PatchFragmentStage(std::string& text, bool highPrecisionRetry);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // uniformBuffers: the device's set, which receives the program's uniform blocks (may be null
    // for programs without blocks).
    GlslGpuProgramGLES(GLWrapperGLES& wrapper, const std::string& source, GpuProgramCreateInfo& info, UniformBufferSetGLES* uniformBuffers);
    ~GlslGpuProgramGLES() override;

    // 0 success, 1 a stage failed to compile, 2 linking failed, 3 a stage the device cannot run.
    int CompileAndLinkGLSL(GLuint& program, const std::string stages[6], int32_t& channelMask, bool highPrecisionRetry);
    bool CompileAndLinkWithRetry(GLuint& program, const std::string stages[6], int32_t& channelMask);
    // Applies a parameter buffer (value groups, block values, texture bindings, buffers, samplers).
    void ApplyParameters(int32_t stamp, const GpuProgramParameters& parameters, const uint8_t* buffer, size_t size, bool setBindings);
    // Makes the program current and sends the uniforms changed since its last upload (uniform
    // blocks are uploaded and bound by the device's set before the draw).
    void BindForDraw(int32_t stamp, const GpuProgramParameters& parameters, int32_t instancingSize);
    bool SelectInstancingVariant(int32_t size);
    void SetName(const char* name);

    GLuint GetGLProgram() const { return m_Programs.empty() ? 0 : m_Programs[m_Current].program; }
    const std::string& GetStageText(int stage) const { return m_Stages[stage]; }
    int32_t GetCurrentInstancingSize() const { return m_Programs.empty() ? -1 : m_Programs[m_Current].instancingSize; }
    size_t GetVariantCount() const { return m_Programs.size(); }
    int32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }

private:
    struct LinkedProgram
    {
        int32_t instancingSize = 0;
        GLuint program = 0;
        int32_t uploadStamp = -1;
        std::vector<GLint> locations;
        GLint builtinMatrixLocations[GpuProgramParameters::kBuiltinMatrixSlotCount] = {-1, -1, -1, -1, -1, -1};
    };
    struct GlobalUniform
    {
        int32_t nameID;
        uint32_t offset;
        int32_t stamp;
    };

    void DeletePrograms();
    void SetCurrentProgram();
    void CopyLocations(LinkedProgram& target);

    GLWrapperGLES& m_Wrapper;
    std::vector<LinkedProgram> m_Programs;
    size_t m_Current = 0;
    bool m_Rebind = true;
    std::string m_Stages[6];
    std::vector<size_t> m_InstancingPositions[6];
    bool m_StoredStages = false;
    std::string m_Name;
    UniformIndexMap m_IndexMap;
    GpuProgramParameters m_Parameters;
    bool m_HasStage[6] = {};
    std::vector<GlobalUniform> m_GlobalLayout;
    std::vector<float> m_ValueCache;
    UniformBufferSetGLES* m_UniformBuffers;
    int32_t m_ClipDistanceMask = 0;
};

// Makes the device's default program creation build GLSL programs on this wrapper, their uniform
// blocks going to the set (both outlive the programs); null removes the creator.
void InstallGLSLGpuProgramCreator(GLWrapperGLES* wrapper, UniformBufferSetGLES* uniformBuffers);
