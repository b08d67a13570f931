#pragma once
// ClassWideRef: a class-wide (static) reference to a managed object, held through a strong GC
// handle so that the collector keeps the object while the slot holds it. It has no destructor on
// purpose: class-wide slots live until the process ends, after the runtime may be gone.

#include <cstdint>

#include "platform/managed/GCHandle.h"

namespace GameFramework
{
template<class T>
class ClassWideRef
{
public:
    T* Get() const { return static_cast<T*>(Managed::GetHandleTarget(m_Handle)); }
    void Set(T* value)
    {
        const uint32_t old = m_Handle;
        m_Handle = value != nullptr ? Managed::NewStrongHandle(value) : Managed::kNoGCHandle;
        Managed::FreeHandle(old);
    }

private:
    uint32_t m_Handle = Managed::kNoGCHandle;
};
} // namespace GameFramework
