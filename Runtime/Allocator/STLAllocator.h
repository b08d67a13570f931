#pragma once
// Allocator adapter through which standard containers allocate under a memory label.

#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"

template<typename T, MemLabelIdentifier Label = kMemSTLId, int Align = 16>
class stl_allocator
{
public:
    typedef T value_type;
    template<typename U>
    struct rebind
    {
        typedef stl_allocator<U, Label, Align> other;
    };

    stl_allocator() noexcept = default;
    template<typename U>
    stl_allocator(const stl_allocator<U, Label, Align>&) noexcept {}

    T* allocate(size_t n)
    {
        return static_cast<T*>(MallocWithLabelOptions(n * sizeof(T), alignof(T) > Align ? alignof(T) : Align, MemLabelId(Label), kAllocateOptionNone, "", __LINE__));
    }
    void deallocate(T* p, size_t) noexcept { FreeWithLabel(p, MemLabelId(Label)); }

    template<typename U>
    bool operator==(const stl_allocator<U, Label, Align>&) const noexcept { return true; }
    template<typename U>
    bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept { return false; }
};
