#pragma once
// GL buffer storage for the OpenGL ES device: data buffers with their usage and frame stamps, and
// the manager that pools released buffers by usage and capacity, holds back those the GPU may
// still read (tracked with fences, one per frame) and trims buffers that stay idle.

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

enum DataBufferUsage : int32_t
{
    kDataBufferVertexStatic = 0,
    kDataBufferVertexDynamic = 1,
    kDataBufferVertexStream = 2,
    kDataBufferVertexCopy = 3,
    kDataBufferIndexStatic = 4,
    kDataBufferIndexDynamic = 5,
    kDataBufferIndexStream = 6,
    kDataBufferOther = 7,
    kDataBufferUniform = 8,
    kDataBufferCompute = 9,
    kDataBufferCounterCopy = 10,
    kDataBufferUsageCount = 11,
};

class DataBufferManagerGLES;

class DataBufferGLES
{
public:
    DataBufferGLES(DataBufferManagerGLES& owner, uint64_t capacity, int32_t usage);
    ~DataBufferGLES();

    void Allocate(uint64_t size, const void* data);
    void Reserve(uint64_t size);
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void* Map(uint64_t offset, uint64_t length, GLbitfield access);
    void Unmap();
    void MarkWritten();
    void MarkUsed();
    // Returns the buffer to its manager (pool, or pending while the GPU may read it).
    void Release();
    // The GL target every operation on this buffer binds.
    GLenum GetTarget() const;
    bool IsInFlight() const;

    GLuint GetName() const { return m_Name; }
    uint64_t GetCapacity() const { return m_Capacity; }
    int32_t GetUsage() const { return m_Usage; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    // Forgets the GL object without deleting it (lost context).
    void ForgetName() { m_Name = 0; m_Allocated = false; }

private:
    friend class DataBufferManagerGLES;
    DataBufferManagerGLES& m_Owner;
    GLuint m_Name = 0;
    uint64_t m_Capacity;
    int32_t m_Usage;
    GLenum m_GLUsage;
    bool m_Allocated = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_LastWriteFrame = 0;
    uint32_t m_LastUseFrame = 0;
};

class DataBufferManagerGLES
{
public:
    explicit DataBufferManagerGLES(GLWrapperGLES& wrapper);
    ~DataBufferManagerGLES();

    // usage 0..10; the buffer is the caller's until Release.
    DataBufferGLES* Acquire(uint64_t capacity, int32_t usage, bool clear);
    void Release(DataBufferGLES* buffer);
    // Once per frame: completes fenced frames, recycles pending buffers, trims every 10 frames.
    void AdvanceFrame();
    // Drops every pooled and pending buffer without deleting GL objects (lost context).
    void ForgetAll();

    GLWrapperGLES& GetWrapper() { return m_Wrapper; }
    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    size_t GetPooledCount(int32_t usage) const { return usage >= 0 && usage < kDataBufferUsageCount ? m_Pools[usage].size() : 0; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    // For tests without a GPU timeline: the frame completion to assume.
    void SetLastCompletedFrame(uint32_t frame) { m_LastCompletedFrame = frame; }

private:
    void DestroyAll(bool deleteObjects);

    GLWrapperGLES& m_Wrapper;
    uint32_t m_CurrentFrame = 4;
    uint32_t m_LastCompletedFrame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<uint64_t, DataBufferGLES*> m_Pools[kDataBufferUsageCount];
    struct Fence
    {
        GLsync sync;
        uint32_t frame;
    };
    std::list<Fence> m_Fences;
};

// Binds through the wrapper's cache to the target the caps call for; returns that target.
GLenum BindDataBuffer(GLWrapperGLES& wrapper, GLuint name, GLenum target);
GLuint CreateGLBuffer(GLWrapperGLES& wrapper, GLenum target, GLsizeiptr size, const void* data, GLenum usage);
// Unbinds the name wherever the cache holds it, deletes it and sets it to ~0.
void DeleteGLBuffer(GLWrapperGLES& wrapper, GLuint& name);
