#pragma once
// GC handles: the only way native code may keep a managed object. A strong handle keeps its
// object alive; a weak handle reads null once its object has been collected. Handle values are
// 32-bit; kNoGCHandle means none.

#include <cstdint>
#include <utility>

#include "platform/managed/ManagedObject.h"

namespace Managed
{
constexpr uint32_t kNoGCHandle = 0xFFFFFFFFu;

// A null object gives kNoGCHandle.
uint32_t NewStrongHandle(ManagedObject* object);
uint32_t NewWeakHandle(ManagedObject* object);
// Null for kNoGCHandle, for a freed handle, and for a weak handle whose object was collected.
ManagedObject* GetHandleTarget(uint32_t handle);
// Frees the handle; kNoGCHandle and unknown values are ignored.
void FreeHandle(uint32_t handle);
bool IsWeakHandle(uint32_t handle);
// Number of handles in use (diagnostics and tests).
uint32_t GetLiveHandleCount();

// Owning holder for native containers: move-only, frees its handle when destroyed.
class GCHandle
{
public:
    enum Kind
    {
        kWeak,
        kStrong,
    };

    GCHandle() = default;
    GCHandle(ManagedObject* object, Kind kind)
        : m_Handle(kind == kStrong ? NewStrongHandle(object) : NewWeakHandle(object))
    {
    }
    GCHandle(GCHandle&& o) noexcept : m_Handle(std::exchange(o.m_Handle, kNoGCHandle)) {}
    GCHandle& operator=(GCHandle&& o) noexcept
    {
        if (this != &o)
        {
            Reset();
            m_Handle = std::exchange(o.m_Handle, kNoGCHandle);
        }
        return *this;
    }
    GCHandle(const GCHandle&) = delete;
    GCHandle& operator=(const GCHandle&) = delete;
    ~GCHandle() { Reset(); }

    ManagedObject* Get() const { return GetHandleTarget(m_Handle); }
    template<class T>
    T* GetAs() const { return static_cast<T*>(Get()); }
    uint32_t GetValue() const { return m_Handle; }
    bool IsEmpty() const { return m_Handle == kNoGCHandle; }
    void Reset()
    {
        FreeHandle(m_Handle);
        m_Handle = kNoGCHandle;
    }

private:
    uint32_t m_Handle = kNoGCHandle;
};

} // namespace Managed
