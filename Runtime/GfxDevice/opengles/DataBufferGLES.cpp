#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const GLenum kUsageHints[kDataBufferUsageCount] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY,  GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
                                                   GL_STREAM_DRAW, GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};

bool ExactCapacityUsage(int32_t usage)
{
    return usage == kDataBufferVertexDynamic || usage == kDataBufferIndexDynamic || usage == kDataBufferCompute;
}

void ClearRange(GLWrapperGLES& w, GLuint name, GLenum target, uint64_t length)
{
    if (length == 0)
        return;
    const GLenum used = BindDataBuffer(w, name, target);
    void* p = w.gl.glMapBufferRange(used, 0, static_cast<GLsizeiptr>(length), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p != nullptr)
    {
        std::memset(p, 0, static_cast<size_t>(length));
        w.gl.glUnmapBuffer(used);
    }
}
} // namespace

GLenum BindDataBuffer(GLWrapperGLES& w, GLuint name, GLenum target)
{
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    if (!g.bindBuffersToOwnTarget)
        target = g.uploadBufferTarget == 2 ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
    w.BindBuffer(target, name);
    return target;
}

GLuint CreateGLBuffer(GLWrapperGLES& w, GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint name = 0;
    w.gl.glGenBuffers(1, &name);
    const GLenum used = BindDataBuffer(w, name, target);
    w.gl.glBufferData(used, size, data, usage);
    return name;
}

void DeleteGLBuffer(GLWrapperGLES& w, GLuint& name)
{
    if (name == 0 || name == ~0u)
        return;
    w.DeleteBuffer(name);
    name = ~0u;
}

// ---- DataBufferGLES ----

DataBufferGLES::DataBufferGLES(DataBufferManagerGLES& owner, uint64_t capacity, int32_t usage)
    : m_Owner(owner), m_Capacity(capacity), m_Usage(usage), m_GLUsage(usage >= 0 && usage < kDataBufferUsageCount ? kUsageHints[usage] : GL_DYNAMIC_DRAW)
{
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0)
        DeleteGLBuffer(m_Owner.GetWrapper(), m_Name);
}

GLenum DataBufferGLES::GetTarget() const
{
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    const bool vertex = m_Usage >= kDataBufferVertexStatic && m_Usage <= kDataBufferVertexStream;
    const bool index = m_Usage >= kDataBufferIndexStatic && m_Usage <= kDataBufferIndexStream;
    if (vertex)
        return g.bindBuffersToOwnTarget ? GL_ARRAY_BUFFER : (g.hasCopyBuffer ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER);
    if (index)
        return g.bindBuffersToOwnTarget ? GL_ELEMENT_ARRAY_BUFFER : (g.hasCopyBuffer ? GL_COPY_WRITE_BUFFER : GL_ELEMENT_ARRAY_BUFFER);
    return g.hasCopyBuffer ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
}

void DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    GLWrapperGLES& w = m_Owner.GetWrapper();
    if (m_Name == 0 || m_Name == ~0u)
        m_Name = CreateGLBuffer(w, GetTarget(), static_cast<GLsizeiptr>(size), data, m_GLUsage);
    else
        w.gl.glBufferData(BindDataBuffer(w, m_Name, GetTarget()), static_cast<GLsizeiptr>(size), data, m_GLUsage);
    m_Capacity = size;
    m_AllocationFrame = m_Owner.GetCurrentFrame();
    m_Allocated = true;
}

void DataBufferGLES::Reserve(uint64_t size)
{
    if (!m_Allocated || m_Capacity < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (!m_Allocated && offset == 0 && size == m_Capacity)
    {
        Allocate(size, data);
        return;
    }
    if (!m_Allocated)
        Allocate(m_Capacity, nullptr);
    if (data != nullptr)
    {
        GLWrapperGLES& w = m_Owner.GetWrapper();
        w.gl.glBufferSubData(BindDataBuffer(w, m_Name, GetTarget()), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    }
    MarkWritten();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, GLbitfield access)
{
    if (!m_Allocated)
        Allocate(m_Capacity, nullptr);
    GLWrapperGLES& w = m_Owner.GetWrapper();
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return w.gl.glMapBufferRange(BindDataBuffer(w, m_Name, GetTarget()), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

void DataBufferGLES::Unmap()
{
    GLWrapperGLES& w = m_Owner.GetWrapper();
    w.gl.glUnmapBuffer(BindDataBuffer(w, m_Name, GetTarget()));
    if (!m_ReadOnlyMapping)
        MarkWritten();
}

void DataBufferGLES::MarkWritten()
{
    m_LastWriteFrame = m_Owner.GetCurrentFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_LastUseFrame = m_Owner.GetCurrentFrame();
}

void DataBufferGLES::Release()
{
    m_Owner.Release(this);
}

bool DataBufferGLES::IsInFlight() const
{
    return m_Owner.GetLastCompletedFrame() < m_LastUseFrame && m_LastUseFrame <= m_Owner.GetCurrentFrame();
}

// ---- DataBufferManagerGLES ----

DataBufferManagerGLES::DataBufferManagerGLES(GLWrapperGLES& wrapper) : m_Wrapper(wrapper) {}

DataBufferManagerGLES::~DataBufferManagerGLES()
{
    DestroyAll(true);
    for (Fence& f : m_Fences)
        m_Wrapper.gl.glDeleteSync(f.sync);
    m_Fences.clear();
}

DataBufferGLES* DataBufferManagerGLES::Acquire(uint64_t capacity, int32_t usage, bool clear)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        // A buffer without a valid usage would index past the pools: refused here.
        PrintConsole("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
        return nullptr;
    }
    const uint64_t minSize = GetGraphicsCaps().gles.minBufferSize;
    const bool exact = ExactCapacityUsage(usage);
    uint64_t wanted = capacity;
    if (!exact && wanted < minSize)
        wanted = minSize;
    uint64_t limit = exact ? capacity : capacity * 3 / 2;
    if (!exact && limit < minSize)
        limit = minSize;
    std::multimap<uint64_t, DataBufferGLES*>& pool = m_Pools[usage];
    auto it = pool.lower_bound(wanted);
    if (it != pool.end() && it->first <= limit)
    {
        DataBufferGLES* buffer = it->second;
        pool.erase(it);
        if (clear && buffer->m_Allocated)
            ClearRange(m_Wrapper, buffer->m_Name, buffer->GetTarget(), capacity);
        return buffer;
    }
    DataBufferGLES* buffer = new DataBufferGLES(*this, wanted, usage);
    if (clear)
    {
        buffer->Allocate(wanted, nullptr);
        ClearRange(m_Wrapper, buffer->m_Name, buffer->GetTarget(), wanted);
    }
    return buffer;
}

void DataBufferManagerGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        m_Pools[buffer->m_Usage].emplace(buffer->m_Capacity, buffer);
}

void DataBufferManagerGLES::AdvanceFrame()
{
    if (GetGraphicsCaps().gles.hasFenceSync && m_Wrapper.gl.glFenceSync != nullptr)
    {
        while (!m_Fences.empty())
        {
            Fence& oldest = m_Fences.front();
            if (m_Wrapper.gl.glClientWaitSync(oldest.sync, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_LastCompletedFrame = oldest.frame;
            m_Wrapper.gl.glDeleteSync(oldest.sync);
            m_Fences.pop_front();
        }
        m_Fences.push_back({m_Wrapper.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
        ++m_LastCompletedFrame;
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        m_Pools[buffer->m_Usage].emplace(buffer->m_Capacity, buffer);
    }
    if (m_CurrentFrame % 10 != 0)
        return;
    for (std::multimap<uint64_t, DataBufferGLES*>& pool : m_Pools)
    {
        for (auto it = pool.begin(); it != pool.end();)
        {
            DataBufferGLES* buffer = it->second;
            const float idle = static_cast<float>(static_cast<uint32_t>(m_CurrentFrame - buffer->m_LastUseFrame));
            const float sizeScore = static_cast<float>(buffer->m_Capacity) * 0.00016666666f;
            const float score = idle + (sizeScore < 50.0f ? sizeScore : 50.0f);
            if (!buffer->IsInFlight() && score >= 59.0f)
            {
                delete buffer;
                it = pool.erase(it);
            }
            else
                ++it;
        }
    }
}

void DataBufferManagerGLES::ForgetAll()
{
    DestroyAll(false);
}

void DataBufferManagerGLES::DestroyAll(bool deleteObjects)
{
    auto destroy = [deleteObjects](DataBufferGLES* buffer) {
        if (!deleteObjects)
            buffer->ForgetName();
        delete buffer;
    };
    for (DataBufferGLES* buffer : m_Pending)
        destroy(buffer);
    m_Pending.clear();
    for (std::multimap<uint64_t, DataBufferGLES*>& pool : m_Pools)
    {
        for (auto& entry : pool)
            destroy(entry.second);
        pool.clear();
    }
}
