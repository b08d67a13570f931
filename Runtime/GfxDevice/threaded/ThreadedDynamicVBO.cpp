#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(client), m_Client(client), m_VertexStaging(kMemGfxThread), m_IndexStaging(kMemGfxThread), m_OwnerThread(CurrentThread::GetID())
{
}

bool ThreadedDynamicVBO::Threaded() const
{
    // The same rule as the client's draws: a list recorded without a render thread does not
    // capture dynamic geometry either.
    return m_Client.IsClientThreaded() && m_Client.IsRecordingCommands();
}

DynamicVBO* ThreadedDynamicVBO::Real() const
{
    GfxDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? &GetDynamicVBO(*real) : nullptr;
}

void ThreadedDynamicVBO::ClearChunk()
{
    m_VertexStride = m_IndexSize = m_VertexCount = m_IndexCount = 0;
    m_PrimitiveType = -1;
    m_HasIndices = false;
}

bool ThreadedDynamicVBO::BeginChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int primitiveType,
                                    DynamicVBOChunk& out)
{
    out = DynamicVBOChunk();
    if (!Threaded())
    {
        DynamicVBO* real = Real();
        return real != nullptr && real->BeginChunk(vertexStride, vertexCount, indexSize, indexCount, primitiveType, out);
    }
    ClearChunk();
    m_VertexStride = vertexStride;
    m_IndexSize = indexSize;
    m_PrimitiveType = primitiveType;
    m_HasIndices = indexCount != 0;
    const uint64_t vertexBytes = uint64_t(vertexStride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexSize) * indexCount;
    bool ok = vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    if (ok && vertexCount != 0)
    {
        m_VertexStaging.resize_uninitialized(static_cast<size_t>(vertexBytes));
        out.vertices = m_VertexStaging.data();
        ok = out.vertices != nullptr;
    }
    if (ok && indexCount != 0)
    {
        m_IndexStaging.resize_uninitialized(static_cast<size_t>(indexBytes));
        out.indices = m_IndexStaging.data();
        ok = out.indices != nullptr;
    }
    if (!ok)
    {
        ClearChunk();
        m_VertexStaging.clear_dealloc();
        m_IndexStaging.clear_dealloc();
        out = DynamicVBOChunk();
    }
    return ok;
}

void ThreadedDynamicVBO::EndChunk(uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!Threaded())
    {
        if (DynamicVBO* real = Real())
            real->EndChunk(verticesWritten, indicesWritten);
        return;
    }
    // Never more than was staged: the stream copies exactly these bytes.
    // (A refused chunk has stride 0 and nothing staged: it is never sent.)
    verticesWritten = m_VertexStride != 0 ? std::min<uint32_t>(verticesWritten, static_cast<uint32_t>(m_VertexStaging.size() / m_VertexStride)) : 0;
    if (m_IndexSize != 0)
        indicesWritten = std::min<uint32_t>(indicesWritten, static_cast<uint32_t>(m_IndexStaging.size() / m_IndexSize));
    else
        indicesWritten = 0;
    m_VertexCount = verticesWritten;
    m_IndexCount = indicesWritten;
    if (verticesWritten != 0 && (indicesWritten != 0 || !m_HasIndices))
    {
        ThreadedStreamBuffer& s = *m_Client.GetCurrentQueue();
        WriteCommandCode(s, GfxCommand::DynamicVBOChunk);
        DynamicVBOChunkRecord record;
        record.vertexStride = m_VertexStride;
        record.indexStride = m_IndexSize;
        record.vertexCount = verticesWritten;
        record.indexCount = indicesWritten;
        record.renderMode = m_PrimitiveType;
        WriteItem(s, record);
        s.WriteChunked(m_VertexStaging.data(), verticesWritten * m_VertexStride, false, 4, kGfxStreamPieceSize);
        if (indicesWritten != 0)
            s.WriteChunked(m_IndexStaging.data(), indicesWritten * m_IndexSize, false, 4, kGfxStreamPieceSize);
        PublishCommands(s);
    }
    else
    {
        // A chunk that is not sent must not draw: the render thread still holds the previous one.
        m_VertexCount = 0;
    }
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
}

void ThreadedDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (!Threaded())
    {
        if (DynamicVBO* real = Real())
            real->DrawChunk(declaration);
        return;
    }
    m_Client.BeforeDrawCall();
    if (m_VertexCount == 0)
        return;
    ThreadedStreamBuffer& s = *m_Client.GetCurrentQueue();
    WriteCommandCode(s, GfxCommand::DynamicVBODrawChunk);
    WriteItem<VertexDeclaration*>(s, declaration);
    PublishCommands(s);
}

void ThreadedDynamicVBO::ReleaseAllThreadPools()
{
    if (!Threaded())
    {
        if (DynamicVBO* real = Real())
            real->ReleaseAllThreadPools();
        return;
    }
    WriteCommandCode(*m_Client.GetCurrentQueue(), GfxCommand::DynamicVBODeleteAllBuffers);
}
