// Compute on the OpenGL ES device: programs from GLSL compute sources, the buffers they read and
// write, dispatches, and the deferred memory barriers shared with drawing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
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
    // The loose value parameters as ResolveComputeProgramResources reported them.
    std::vector<ComputeUniformEntry> uniforms;
};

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
    handle->uniforms.clear();
    GLFunctions& gl = m_Wrapper.gl;
    GLint count = 0;
    gl.glGetProgramiv(handle->program, GL_ACTIVE_UNIFORMS, &count);
    char name[256];
    for (GLint i = 0; i < count; ++i)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(handle->program, static_cast<GLuint>(i), sizeof(name), &length, &size, &type, name);
        name[std::min<GLsizei>(std::max<GLsizei>(length, 0), static_cast<GLsizei>(sizeof(name) - 1))] = 0;
        const GLint location = gl.glGetUniformLocation(handle->program, name);
        if (location < 0)
            continue; // a member of a block
        switch (type)
        {
        case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4: case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3:
        case GL_INT_VEC4: case GL_UNSIGNED_INT: case GL_FLOAT_MAT4: break;
        default: continue; // samplers, images and other types are bound as resources
        }
        if (char* bracket = std::strchr(name, '['))
            *bracket = 0;
        ComputeUniformEntry entry;
        entry.nameID = GetGfxShaderPropertyServices().propertyToID != nullptr ? GetGfxShaderPropertyServices().propertyToID(name) : -1;
        entry.location = location;
        entry.type = type;
        entry.arraySize = size;
        handle->uniforms.push_back(entry);
    }
    if (kernel.uniforms != nullptr)
        *kernel.uniforms = handle->uniforms;
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgram* program, int parameter, size_t size, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    ComputeProgramGLES* handle = AsGLES(program);
    if (parameter < 0 || static_cast<size_t>(parameter) >= handle->uniforms.size())
        return;
    const ComputeUniformEntry& u = handle->uniforms[static_cast<size_t>(parameter)];
    GLFunctions& gl = m_Wrapper.gl;
    m_GLState->UseProgram(handle->program, false);
    auto elements = [&](size_t elementBytes) { return static_cast<GLsizei>(std::min<size_t>(size / elementBytes, static_cast<size_t>(u.arraySize))); };
    const GLfloat* f = static_cast<const GLfloat*>(data);
    const GLint* i = static_cast<const GLint*>(data);
    switch (u.type)
    {
    case GL_FLOAT: if (elements(4) > 0) gl.glUniform1fv(u.location, elements(4), f); break;
    case GL_FLOAT_VEC2: if (elements(8) > 0) gl.glUniform2fv(u.location, elements(8), f); break;
    case GL_FLOAT_VEC3: if (elements(12) > 0) gl.glUniform3fv(u.location, elements(12), f); break;
    case GL_FLOAT_VEC4: if (elements(16) > 0) gl.glUniform4fv(u.location, elements(16), f); break;
    case GL_INT: if (elements(4) > 0) gl.glUniform1iv(u.location, elements(4), i); break;
    case GL_INT_VEC2: if (elements(8) > 0) gl.glUniform2iv(u.location, elements(8), i); break;
    case GL_INT_VEC4: if (elements(16) > 0) gl.glUniform4iv(u.location, elements(16), i); break;
    case GL_UNSIGNED_INT: if (elements(4) > 0) gl.glUniform1uiv(u.location, elements(4), static_cast<const GLuint*>(data)); break;
    case GL_FLOAT_MAT4: if (elements(64) > 0) gl.glUniformMatrix4fv(u.location, elements(64), GL_FALSE, f); break;
    default: break;
    }
}

void GfxDeviceGLES::SetActiveComputeProgram(ComputeProgram* program)
{
    if (program != nullptr)
        m_GLState->UseProgram(AsGLES(program)->program, false);
}
