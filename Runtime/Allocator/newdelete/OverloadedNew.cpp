// Global operator new and delete: every C++ allocation of an executable that links this file goes
// through the memory manager under label 9. Before the manager is active (static initialisation)
// and after its shut-down, the manager serves them from the system heap through its bootstrap
// allocator, so these operators work at any time of the process.

#include <cstddef>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
void* NewWithLabel(std::size_t size, std::size_t align, const char* file)
{
    void* p = MallocWithLabel(size, kMemNewDelete, align, file, 0);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

std::size_t Alignment(std::align_val_t a)
{
    std::size_t v = static_cast<std::size_t>(a);
    return v > 16 ? v : 16;
}
}

void* operator new(std::size_t size)
{
    return NewWithLabel(size == 0 ? 4 : size, 16, "Overloaded New");
}

void* operator new[](std::size_t size)
{
    return NewWithLabel(size == 0 ? 4 : size, 16, "Overloaded New[]");
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, kMemNewDelete, 16, "Overloaded New", 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, kMemNewDelete, 16, "Overloaded New[]", 0);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    return NewWithLabel(size == 0 ? 4 : size, Alignment(align), "Overloaded New");
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return NewWithLabel(size == 0 ? 4 : size, Alignment(align), "Overloaded New[]");
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, kMemNewDelete, Alignment(align), "Overloaded New", 0);
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, kMemNewDelete, Alignment(align), "Overloaded New[]", 0);
}

void operator delete(void* p) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete(void* p, std::size_t) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete[](void* p, std::size_t) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeWithLabelNoexcept(p, kMemNewDelete); }
