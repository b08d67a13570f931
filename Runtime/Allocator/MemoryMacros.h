#pragma once
// The allocation entry points every engine unit uses. Call sites pass an empty file text and their
// line number; only the out-of-memory report prints them.

#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Allocator/MemoryLabels.h"

enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1, // "quiet"
};

inline constexpr size_t kDefaultMemoryAlignment = 16;

void* MallocWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void* MallocWithLabelOptions(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void* ReallocWithLabel(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void FreeWithLabel(void* ptr, MemLabelId label);
void FreeWithLabelNoexcept(void* ptr, MemLabelId label) noexcept;

#define VIVOV_MALLOC(label, size) MallocWithLabel((size), (label), kDefaultMemoryAlignment, "", __LINE__)
#define VIVOV_MALLOC_ALIGNED(label, size, align) MallocWithLabel((size), (label), (align), "", __LINE__)
#define VIVOV_MALLOC_NULL(label, size) \
    MallocWithLabelOptions((size), kDefaultMemoryAlignment, (label), kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define VIVOV_REALLOC(label, ptr, size) \
    ReallocWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, "", __LINE__)
#define VIVOV_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Object construction and destruction under a label.
template<typename T, typename... Args>
T* VivovNew(MemLabelId label, int line, Args&&... args)
{
    void* mem = MallocWithLabel(sizeof(T), label, alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment, "", line);
    return new (mem) T(std::forward<Args>(args)...);
}

template<typename T>
void VivovDelete(T* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    FreeWithLabel(const_cast<void*>(static_cast<const void*>(ptr)), label);
}

#define VIVOV_NEW(T, label, ...) VivovNew<T>((label), __LINE__ __VA_OPT__(,) __VA_ARGS__)
#define VIVOV_DELETE(ptr, label) VivovDelete((ptr), (label))
