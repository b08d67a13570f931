#pragma once
// Vivov.Collections.LowLevel.Unsafe.UnsafeUtility: raw memory for code that copies values as
// bytes, and Vivov.Collections.UnmanagedArray<T>, a value that owns a block outside the
// collector until it is disposed. Copies of an array share its block.

#include <cstdint>
#include <cstring>

#include "platform/managed/ManagedObject.h"
#include "platform/managed/TypeTraits.h"

namespace VivovEngine
{
// The allocator code passed to Malloc and Free.
enum class Allocator : int32_t
{
    Invalid = 0,
    None = 1,
    Temp = 2,
    TempJob = 3,
    Persistent = 4,
};

namespace UnsafeUtility
{
// Null for an allocator code that names no allocator.
void* Malloc(int64_t size, int32_t alignment, Allocator allocator);
void Free(void* memory, Allocator allocator);
void MemCpy(void* destination, const void* source, int64_t size);
void MemClear(void* destination, int64_t size);
} // namespace UnsafeUtility

// The engine-side bodies of the memory calls.
void RegisterUnsafeUtilityInternalCalls();
// The allocator codes and the byte and integer unmanaged arrays as script types.
void RegisterUnmanagedArrayClasses(Managed::Image* image);

enum class UnmanagedArrayOptions : int32_t
{
    UninitializedMemory = 0,
    ClearMemory = 1,
};

template<class T>
struct UnmanagedArray
{
    T* buffer = nullptr;
    int32_t length = 0;
    Allocator allocator = Allocator::Invalid;

    static constexpr int32_t kAlignment = 4;

    static UnmanagedArray AllocateElements(int32_t count, Allocator alloc)
    {
        UnmanagedArray a;
        int64_t size = static_cast<int64_t>(sizeof(T)) * static_cast<int64_t>(count);
        a.buffer = static_cast<T*>(UnsafeUtility::Malloc(size, kAlignment, alloc));
        a.length = count;
        a.allocator = alloc;
        return a;
    }
    UnmanagedArray() = default;
    UnmanagedArray(int32_t count, Allocator alloc, UnmanagedArrayOptions options = UnmanagedArrayOptions::ClearMemory)
    {
        *this = AllocateElements(count, alloc);
        if ((static_cast<int32_t>(options) & 1) != 0)
            UnsafeUtility::MemClear(buffer, static_cast<int64_t>(length) * static_cast<int64_t>(sizeof(T)));
    }

    int32_t Length() const { return length; }
    // No range check: the index must lie within 0 to Length() - 1.
    T& operator[](int32_t index) const { return buffer[index]; }
    void Dispose()
    {
        UnsafeUtility::Free(buffer, allocator);
        buffer = nullptr;
        length = 0;
    }
    bool Equals(const UnmanagedArray& other) const { return buffer == other.buffer && length == other.length; }
    // False for null and for anything but a boxed array of the same element type.
    bool Equals(Managed::ManagedObject* other) const
    {
        const Managed::Class* boxed = Managed::TypeClass<UnmanagedArray>::Get();
        if (other == nullptr || boxed == nullptr || other->GetClass() != boxed)
            return false;
        return Equals(Managed::UnboxAs<UnmanagedArray>(other));
    }
    int32_t GetHashCode() const
    {
        uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
        return static_cast<int32_t>((low * 397u) ^ static_cast<uint32_t>(length));
    }

    struct Enumerator
    {
        UnmanagedArray array;
        int32_t index = -1;
        bool MoveNext() { return ++index < array.length; }
        void Reset() { index = -1; }
        T Current() const { return array[index]; }
        void Dispose() {}
    };
    Enumerator GetEnumerator() const { return Enumerator{*this, -1}; }
};

} // namespace VivovEngine
