// Device buffers, vertex declarations and buffer draws of the OpenGL ES device. A buffer keeps a
// CPU copy only of the range a caller is writing; finished writes go to GL with one sub-data upload.
// Base vertices are applied by offsetting the attribute pointers, which OpenGL ES 3.0 allows for
// every draw.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
struct DeclarationGLES : VertexDeclaration
{
    explicit DeclarationGLES(const VertexChannelsInfo& c) : VertexDeclaration(c), channels(c) {}
    VertexChannelsInfo channels;
};

class DeclarationCacheGLES : public VertexDeclarationCache
{
public:
    DeclarationCacheGLES() : VertexDeclarationCache(false) {}
    ~DeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override { return new DeclarationGLES(channels); }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }
};

GLenum UsageOf(uint32_t usage)
{
    return usage == 0 ? GL_STATIC_DRAW : usage == 1 ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW;
}

// GL type and normalisation of an engine vertex format.
bool VertexTypeOf(int format, GLenum& type, GLboolean& normalized)
{
    static const GLenum kTypes[13] = {GL_FLOAT,         GL_HALF_FLOAT,     GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_BYTE,
                                      GL_UNSIGNED_SHORT, GL_SHORT,          GL_UNSIGNED_BYTE, GL_BYTE,          GL_UNSIGNED_SHORT,
                                      GL_SHORT,          GL_UNSIGNED_INT,   GL_INT};
    if (format < 0 || format >= 13)
        return false;
    type = kTypes[format];
    normalized = format >= 2 && format <= 6 ? GL_TRUE : GL_FALSE;
    return true;
}

GLenum ModeOf(int topology)
{
    switch (topology)
    {
        case 1: return GL_TRIANGLE_STRIP;
        case 3: return GL_LINES;
        case 4: return GL_LINE_STRIP;
        case 5: return GL_POINTS;
        default: return GL_TRIANGLES;
    }
}

// The attribute names the program compilers give each channel.
const char* const kAttributeNames[14][2] = {
    {"in_POSITION0", "_glesVertex"},          {"in_NORMAL0", "_glesNormal"},           {"in_TANGENT0", "_glesTANGENT"},
    {"in_COLOR0", "_glesColor"},              {"in_TEXCOORD0", "_glesMultiTexCoord0"}, {"in_TEXCOORD1", "_glesMultiTexCoord1"},
    {"in_TEXCOORD2", "_glesMultiTexCoord2"}, {"in_TEXCOORD3", "_glesMultiTexCoord3"}, {"in_TEXCOORD4", "_glesMultiTexCoord4"},
    {"in_TEXCOORD5", "_glesMultiTexCoord5"}, {"in_TEXCOORD6", "_glesMultiTexCoord6"}, {"in_TEXCOORD7", "_glesMultiTexCoord7"},
    {"in_BLENDWEIGHTS0", "_glesBlendWeights"}, {"in_BLENDINDICES0", "_glesBlendIndices"}};
} // namespace

void GfxDeviceGLES::InitBufferSupport()
{
    m_Declarations = std::make_unique<DeclarationCacheGLES>();
    CreateDefaultVertexBuffers();
}

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferGLES* buffer = VIVOV_NEW(BufferGLES, kMemGfxDevice);
    buffer->size = desc.size;
    buffer->target = desc.target;
    buffer->usage = desc.usage;
    buffer->stride = desc.stride;
    buffer->glTarget = (desc.target & kGfxBufferTargetIndex) != 0 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    m_Wrapper.gl.glGenBuffers(1, &buffer->name);
    // Index buffers are filled through the array target so the vertex array's element binding
    // stays what the last draw set.
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
    m_Wrapper.gl.glBufferData(GL_ARRAY_BUFFER, desc.size, nullptr, UsageOf(desc.usage));
    LinkBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    auto* b = static_cast<BufferGLES*>(buffer);
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, b->name);
    m_Wrapper.gl.glBufferData(GL_ARRAY_BUFFER, b->size, data, UsageOf(b->usage));
}

void GfxDeviceGLES::UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size)
{
    if (buffer == nullptr)
        return;
    auto* b = static_cast<BufferGLES*>(buffer);
    m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, b->name);
    m_Wrapper.gl.glBufferSubData(GL_ARRAY_BUFFER, 0, std::min(size, b->size), data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (buffer == nullptr)
        return nullptr;
    auto* b = static_cast<BufferGLES*>(buffer);
    if (size == 0)
        size = b->size - std::min(offset, b->size);
    if (uint64_t(offset) + size > b->size)
        return nullptr;
    b->writeOffset = offset;
    b->staging.resize(size);
    return b->staging.data();
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    auto* b = static_cast<BufferGLES*>(buffer);
    const uint32_t bytes = std::min<uint32_t>(bytesWritten, static_cast<uint32_t>(b->staging.size()));
    if (bytes != 0)
    {
        m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, b->name);
        m_Wrapper.gl.glBufferSubData(GL_ARRAY_BUFFER, b->writeOffset, bytes, b->staging.data());
    }
    b->staging.clear();
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* b = static_cast<BufferGLES*>(buffer);
    if (b->name != 0)
        m_Wrapper.DeleteBuffer(b->name);
    UnlinkBuffer(b);
    VIVOV_DELETE(b, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::CreateVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_Declarations ? m_Declarations->GetVertexDeclaration(channels) : nullptr;
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration)
{
    if (m_Program == nullptr || m_ProgramParameters == nullptr || declaration == nullptr || drawCount <= 0)
        return;
    FlushBarriers(kDrawBarrierMask);
    const GLFunctions& gl = m_Wrapper.gl;
    const VertexChannelsInfo& channels = static_cast<DeclarationGLES*>(declaration)->channels;
    m_Program->BindForDraw(m_ProgramChangeCounter, *m_ProgramParameters, m_InstancingArrayLength);
    m_UniformBuffers->UploadAndBind(2, false);
    const GLuint program = m_Program->GetGLProgram();
    const bool canInstance = (GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) != 0;
    const GLint world = m_ProgramParameters->builtinMatrices[0].constantBufferKey == 0 ? m_ProgramParameters->builtinMatrices[0].index : -1;
    if (world >= 0)
        gl.glUniformMatrix4fv(world, 1, GL_FALSE, GetWorldMatrix().GetPtr());
    GLint locations[kVertexChannelCount];
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        locations[i] = -1;
        if (!channels.IsPresent(i))
            continue;
        GLint location = gl.glGetAttribLocation(program, kAttributeNames[i][0]);
        if (location < 0)
            location = gl.glGetAttribLocation(program, kAttributeNames[i][1]);
        locations[i] = location < 32 ? location : -1;
    }
    if (indexBuffer != nullptr)
        m_Wrapper.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<BufferGLES*>(indexBuffer)->name);
    const GLint maxAttributes = GetGraphicsCaps().gles.maxVertexAttribs;
    for (int d = 0; d < drawCount; ++d)
    {
        const DrawBuffersRange& r = draws[d];
        const uint32_t baseVertex = indexBuffer != nullptr ? r.baseVertex : 0;
        uint32_t used = 0;
        for (int i = 0; i < kVertexChannelCount; ++i)
        {
            const VertexChannelsInfo::Channel& c = channels.channels[i];
            GLenum type;
            GLboolean normalized;
            if (locations[i] < 0 || c.stream >= streamCount || streams[c.stream].buffer == nullptr || !VertexTypeOf(c.format, type, normalized))
                continue;
            const VertexStreamSource& s = streams[c.stream];
            m_Wrapper.BindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(s.buffer)->name);
            const uintptr_t offset = c.offset + uintptr_t(baseVertex) * s.stride;
            gl.glEnableVertexAttribArray(static_cast<GLuint>(locations[i]));
            gl.glVertexAttribPointer(static_cast<GLuint>(locations[i]), c.dimension & 15, type, normalized, static_cast<GLsizei>(s.stride),
                                     reinterpret_cast<const void*>(offset));
            used |= 1u << locations[i];
        }
        for (GLint location = 0; location < maxAttributes && location < 32; ++location)
            if ((used & (1u << location)) == 0)
                gl.glDisableVertexAttribArray(static_cast<GLuint>(location));
        if (indexBuffer != nullptr)
        {
            if (r.indexCount == 0)
                continue;
            const GLenum type = indexStride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
            const void* first = reinterpret_cast<const void*>(static_cast<uintptr_t>(r.firstIndexByte));
            if (r.instanceCount >= 1 && canInstance)
                gl.glDrawElementsInstanced(ModeOf(r.topology), static_cast<GLsizei>(r.indexCount), type, first, static_cast<GLsizei>(r.instanceCount));
            else
                gl.glDrawElements(ModeOf(r.topology), static_cast<GLsizei>(r.indexCount), type, first);
        }
        else
        {
            if (r.vertexCount == 0)
                continue;
            if (r.instanceCount >= 1 && canInstance)
                gl.glDrawArraysInstanced(ModeOf(r.topology), static_cast<GLint>(r.firstVertex), static_cast<GLsizei>(r.vertexCount),
                                         static_cast<GLsizei>(r.instanceCount));
            else
                gl.glDrawArrays(ModeOf(r.topology), static_cast<GLint>(r.firstVertex), static_cast<GLsizei>(r.vertexCount));
        }
        ++m_DrawCalls;
    }
}

int GfxDeviceGLES::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size)
{
    if (!m_UniformBuffers || !GetGraphicsCaps().gles.hasUniformBuffer)
        return 0;
    const int entry = m_UniformBuffers->FindOrCreate(key, nullptr);
    if (data != nullptr && size != 0)
        m_UniformBuffers->Update(entry, 0, data, std::min<uint32_t>(size, static_cast<uint32_t>(key >> 32)));
    return 0;
}

void GfxDeviceGLES::UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength)
{
    (void)oldKeys;
    m_InstancingArrayLength = instancingArrayLength;
    if (!m_UniformBuffers || !GetGraphicsCaps().gles.hasUniformBuffer)
        return;
    // Programs bind their buffers under the declared sizes; while a length is in force the buffer
    // of the requested size stands in for them.
    for (int i = 0; i < count; ++i)
    {
        if (instancingArrayLength > 0)
            m_UniformBuffers->RedirectOtherSizes(m_UniformBuffers->FindOrCreate(newKeys[i], nullptr));
        else
            m_UniformBuffers->ClearSizeRedirects(static_cast<uint32_t>(newKeys[i] & 0xFFFFFFFFull));
    }
}
