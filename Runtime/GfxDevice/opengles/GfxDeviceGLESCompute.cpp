// Compute on the OpenGL ES device: programs from GLSL compute sources, the buffers they read and
// write, dispatches, and the deferred memory barriers shared with drawing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/StateGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The handle behind a ComputeProgram pointer: a cell holding the GL program.
struct ComputeProgramGLES
{
    GLuint program = 0;
    // The loose value parameters as ResolveComputeProgramResources reported them, and their shapes.
    std::vector<ComputeUniformEntry> uniforms;
    std::vector<GpuProgramParameters::ValueParameter> values;
};

// The GL type of a reflected value parameter (what a kernel's uniform list reports).
uint32_t GLTypeOfValue(const GpuProgramParameters::ValueParameter& v)
{
    static const GLenum kFloat[4] = {GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4};
    static const GLenum kInt[4] = {GL_INT, GL_INT_VEC2, GL_INT_VEC3, GL_INT_VEC4};
    static const GLenum kUInt[4] = {GL_UNSIGNED_INT, GL_UNSIGNED_INT_VEC2, GL_UNSIGNED_INT_VEC3, GL_UNSIGNED_INT_VEC4};
    static const GLenum kBool[4] = {GL_BOOL, GL_BOOL_VEC2, GL_BOOL_VEC3, GL_BOOL_VEC4};
    // Columns first, rows second.
    static const GLenum kMatrix[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
                                         {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
                                         {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4}};
    // Vectors have one row and their size in columns; matrices are marked by flag bit 0.
    const int rows = std::clamp<int>(v.rows, 1, 4), columns = std::clamp<int>(v.columns, 1, 4);
    if ((v.flags & 1) != 0)
        return kMatrix[std::max(columns, 2) - 2][std::max(rows, 2) - 2];
    switch (v.type)
    {
        case kShaderParamInt: return kInt[columns - 1];
        case kShaderParamUInt: return kUInt[columns - 1];
        case kShaderParamBool: return kBool[columns - 1];
        default: return kFloat[columns - 1];
    }
}

ComputeProgramGLES* AsGLES(ComputeProgram* program)
{
    return reinterpret_cast<ComputeProgramGLES*>(program);
}

// What a shader's write must be made visible to: everything a later draw, dispatch or copy reads.
constexpr uint32_t kShaderWriteBarriers = GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_ELEMENT_ARRAY_BARRIER_BIT | GL_UNIFORM_BARRIER_BIT |
                                          GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_COMMAND_BARRIER_BIT |
                                          GL_SHADER_STORAGE_BARRIER_BIT;
} // namespace

ComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status)
{
    (void)status;
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0 || code == nullptr || size == 0)
        return nullptr;
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = CompileShaderGLES(m_Wrapper, kGLShaderCompute, source.c_str());
    if (!CheckShaderGLES(m_Wrapper, shader, 0))
        return nullptr;
    GLuint program = m_Wrapper.gl.glCreateProgram();
    m_Wrapper.gl.glAttachShader(program, shader);
    m_Wrapper.gl.glLinkProgram(program);
    DeleteShaderGLES(m_Wrapper, shader);
    if (!CheckProgramGLES(m_Wrapper, program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return nullptr;
    }
    ComputeProgramGLES* handle = new ComputeProgramGLES();
    handle->program = program;
    return reinterpret_cast<ComputeProgram*>(handle);
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgram*& program)
{
    if (program == nullptr)
        return;
    ComputeProgramGLES* handle = AsGLES(program);
    DeleteProgramGLES(m_Wrapper, handle->program);
    delete handle;
    program = nullptr;
}

void GfxDeviceGLES::FlushBarriers(uint32_t mask)
{
    const uint32_t bits = m_PendingBarriers & mask;
    if (bits == 0 || m_Wrapper.gl.glMemoryBarrier == nullptr)
        return;
    m_Wrapper.gl.glMemoryBarrier(bits);
    m_PendingBarriers &= ~bits;
    ++m_BarrierTime;
}

void GfxDeviceGLES::BeforeBufferUpdate(GfxBuffer* buffer)
{
    auto* b = static_cast<BufferGLES*>(buffer);
    // Buffer updates are not among any draw's or dispatch's barriers: issued here when needed.
    if (b->lastShaderWrite > m_BufferUpdateBarrierTime && m_Wrapper.gl.glMemoryBarrier != nullptr)
    {
        m_Wrapper.gl.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        m_BufferUpdateBarrierTime = m_BarrierTime++;
    }
}

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer == nullptr || data == nullptr)
        return;
    if (size == 0)
        size = buffer->size;
    // A write beyond the buffer is refused rather than left to the driver.
    if (offset > buffer->size || size > buffer->size - offset)
    {
        ErrorString("ComputeBuffer.SetData: the data does not fit the buffer");
        return;
    }
    BeforeBufferUpdate(buffer);
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(buffer)->name);
    m_Wrapper.gl.glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (buffer == nullptr || destination == nullptr || size == 0 || offset > buffer->size || size > buffer->size - offset)
        return;
    BeforeBufferUpdate(buffer);
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(buffer)->name);
    const void* mapped = m_Wrapper.gl.glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    m_Wrapper.gl.glUnmapBuffer(GL_ARRAY_BUFFER);
}

void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceBindings& r)
{
    GLFunctions& gl = m_Wrapper.gl;
    for (int i = 0; i < r.textureCount; ++i)
        if (r.textureIDs[i] != 0 && r.textureBindPoints[i] >= 0 && r.textureBindPoints[i] < kGLMaxTextureUnits)
            BindUnitTexture(m_Wrapper, r.textureBindPoints[i], r.textureIDs[i]);
    for (int i = 0; i < r.bufferCount; ++i)
        if (r.bufferHandles[i] != nullptr && r.bufferBindPoints[i] >= 0)
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(r.bufferBindPoints[i]),
                                static_cast<BufferGLES*>(r.bufferHandles[i])->name);
    m_ComputeWriteBuffers.clear();
    for (int i = 0; i < r.randomWriteCount; ++i)
    {
        const uint32_t bind = r.randomWriteBindPoints[i];
        if ((bind & 0x80000000u) != 0)
        {
            const TextureGLES* texture = GetTextureGLES(r.randomWriteTextureIDs[i]);
            if (texture != nullptr && gl.glBindImageTexture != nullptr)
                gl.glBindImageTexture(bind & 0x7FFFFFFFu, texture->name, r.randomWriteMipLevels != nullptr ? r.randomWriteMipLevels[i] : 0, GL_TRUE, 0,
                                      GL_READ_WRITE, GetGLFormat(texture->format).internalFormat);
        }
        else if (r.randomWriteBuffers[i] != nullptr)
        {
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, bind, static_cast<BufferGLES*>(r.randomWriteBuffers[i])->name);
            m_ComputeWriteBuffers.push_back(r.randomWriteBuffers[i]);
        }
    }
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (program == nullptr || m_Wrapper.gl.glDispatchCompute == nullptr)
        return;
    m_GLState->UseProgram(AsGLES(program)->program, false);
    FlushBarriers(kDispatchBarrierMask);
    m_Wrapper.gl.glDispatchCompute(groupsX, groupsY, groupsZ);
    // What the dispatch wrote is seen by later work only after a barrier.
    for (GfxBuffer* written : m_ComputeWriteBuffers)
        static_cast<BufferGLES*>(written)->lastShaderWrite = m_BarrierTime;
    if (!m_ComputeWriteBuffers.empty())
        m_PendingBarriers |= kShaderWriteBarriers;
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset)
{
    if (program == nullptr || arguments == nullptr || m_Wrapper.gl.glDispatchComputeIndirect == nullptr)
        return;
    m_GLState->UseProgram(AsGLES(program)->program, false);
    m_PendingBarriers |= static_cast<BufferGLES*>(arguments)->lastShaderWrite != 0 ? GL_COMMAND_BARRIER_BIT : 0u;
    FlushBarriers(kDispatchBarrierMask | GL_COMMAND_BARRIER_BIT);
    m_Wrapper.BindBuffer(GL_DISPATCH_INDIRECT_BUFFER, static_cast<BufferGLES*>(arguments)->name);
    m_Wrapper.gl.glDispatchComputeIndirect(static_cast<GLintptr>(offset));
    for (GfxBuffer* written : m_ComputeWriteBuffers)
        static_cast<BufferGLES*>(written)->lastShaderWrite = m_BarrierTime;
    if (!m_ComputeWriteBuffers.empty())
        m_PendingBarriers |= kShaderWriteBarriers;
}

void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelInfo& kernel, ComputeConstantBuffer* constantBuffers,
                                                   ComputeResourceBindings& resources, uint32_t flags)
{
    (void)constantBuffers;
    (void)resources;
    (void)flags;
    if (program == nullptr)
        return;
    ComputeProgramGLES* handle = AsGLES(program);
    // The program's interface through the same reflection as drawing programs, into a parameter
    // set of its own (samplers get their units here, so the program is current).
    m_GLState->UseProgram(handle->program, false);
    GpuProgramParameters reflected;
    ReflectGLSLUniforms(m_Wrapper, handle->program, reflected, nullptr, nullptr, 0);
    handle->uniforms.clear();
    handle->values.clear();
    for (const GpuProgramParameters::ValueParameter& v : reflected.values)
    {
        ComputeUniformEntry entry;
        entry.nameID = v.nameID;
        entry.location = v.index;
        entry.type = GLTypeOfValue(v);
        entry.arraySize = v.arraySize > 0 ? v.arraySize : 1;
        handle->uniforms.push_back(entry);
        handle->values.push_back(v);
    }
    if (kernel.uniforms != nullptr)
        *kernel.uniforms = handle->uniforms;
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgram* program, int parameter, size_t size, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    ComputeProgramGLES* handle = AsGLES(program);
    if (parameter < 0 || static_cast<size_t>(parameter) >= handle->values.size())
        return;
    const GpuProgramParameters::ValueParameter& v = handle->values[static_cast<size_t>(parameter)];
    const GLint location = v.index;
    const GLsizei count = v.arraySize > 0 ? v.arraySize : 1;
    const int rows = std::clamp<int>(v.rows, 1, 4), columns = std::clamp<int>(v.columns, 1, 4);
    const int expected = rows * columns * count;
    const int given = static_cast<int>(size / 4);
    char message[200];
    if (given > expected)
    {
        snprintf(message, sizeof(message),
                 "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.", given,
                 expected);
        WarningString(message);
    }
    else if (given < expected)
    {
        snprintf(message, sizeof(message), "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
                 given, expected);
        ErrorString(message);
        return;
    }
    GLFunctions& gl = m_Wrapper.gl;
    const GLuint p = handle->program;
    const GLfloat* f = static_cast<const GLfloat*>(data);
    const GLint* i = static_cast<const GLint*>(data);
    const GLuint* u = static_cast<const GLuint*>(data);
    if ((v.flags & 1) != 0)
    {
        // Columns first, rows second.
        switch (columns * 10 + rows)
        {
            case 22: gl.glProgramUniformMatrix2fv(p, location, count, GL_FALSE, f); break;
            case 33: gl.glProgramUniformMatrix3fv(p, location, count, GL_FALSE, f); break;
            case 44: gl.glProgramUniformMatrix4fv(p, location, count, GL_FALSE, f); break;
            case 23: gl.glProgramUniformMatrix2x3fv(p, location, count, GL_FALSE, f); break;
            case 24: gl.glProgramUniformMatrix2x4fv(p, location, count, GL_FALSE, f); break;
            case 32: gl.glProgramUniformMatrix3x2fv(p, location, count, GL_FALSE, f); break;
            case 34: gl.glProgramUniformMatrix3x4fv(p, location, count, GL_FALSE, f); break;
            case 42: gl.glProgramUniformMatrix4x2fv(p, location, count, GL_FALSE, f); break;
            case 43: gl.glProgramUniformMatrix4x3fv(p, location, count, GL_FALSE, f); break;
            default: break;
        }
        return;
    }
    if (v.type == kShaderParamFloat)
    {
        static decltype(gl.glProgramUniform1fv) GLFunctions::*const kSetters[4] = {&GLFunctions::glProgramUniform1fv, &GLFunctions::glProgramUniform2fv,
                                                                               &GLFunctions::glProgramUniform3fv, &GLFunctions::glProgramUniform4fv};
        (gl.*kSetters[columns - 1])(p, location, count, f);
    }
    else if (v.type == kShaderParamInt || v.type == kShaderParamBool)
    {
        static decltype(gl.glProgramUniform1iv) GLFunctions::*const kSetters[4] = {&GLFunctions::glProgramUniform1iv, &GLFunctions::glProgramUniform2iv,
                                                                               &GLFunctions::glProgramUniform3iv, &GLFunctions::glProgramUniform4iv};
        (gl.*kSetters[columns - 1])(p, location, count, i);
    }
    else
    {
        static decltype(gl.glProgramUniform1uiv) GLFunctions::*const kSetters[4] = {&GLFunctions::glProgramUniform1uiv, &GLFunctions::glProgramUniform2uiv,
                                                                                &GLFunctions::glProgramUniform3uiv, &GLFunctions::glProgramUniform4uiv};
        (gl.*kSetters[columns - 1])(p, location, count, u);
    }
}

void GfxDeviceGLES::SetActiveComputeProgram(ComputeProgram* program)
{
    if (program != nullptr)
        m_GLState->UseProgram(AsGLES(program)->program, false);
}
