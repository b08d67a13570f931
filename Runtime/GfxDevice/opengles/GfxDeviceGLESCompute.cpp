// Compute on the OpenGL ES device: programs from GLSL compute sources, the buffers they read and
// write, dispatches, and the deferred memory barriers shared with drawing.
#include <algorithm>
#include <cstring>
#include <string>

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
