#pragma once
// Objects shared between the main thread and the render thread, counted atomically: whichever thread
// drops the last reference destroys the object and frees it under the object's own memory label.
// Hand such objects to the device's Release operations so the last release happens after the render
// thread is done with them.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class ThreadSharedObject
{
public:
    // Starts with one reference. Allocate with VIVOV_NEW under the same label.
    explicit ThreadSharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~ThreadSharedObject() {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the object (full barrier first).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

// Mesh data the render thread may still read; the mesh code derives its contents from it.
class SharedMeshData : public ThreadSharedObject
{
public:
    using ThreadSharedObject::ThreadSharedObject;
};

// Texture pixel data the render thread may still upload from.
class SharedTextureData : public ThreadSharedObject
{
public:
    using ThreadSharedObject::ThreadSharedObject;
};
