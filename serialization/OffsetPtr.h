#pragma once
// A self-relative pointer, shared by blobs and by the position-independent records of the animation
// runtime: a structure that holds only these can be copied byte for byte.

#include <cstdint>

// A relative pointer: the signed distance from this slot to the target, 0 for null.
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const { return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset); }
    // Points at a target inside the same block (or null).
    void Set(T* target) { m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this); }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset = 0;
};
