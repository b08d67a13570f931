// Raw memory of the script API: allocation by allocator code, copy and clear.

#include "scripting/engine/UnsafeUtility.h"

#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
namespace
{
constexpr MemLabelId kTempJobLabel{2};
constexpr MemLabelId kPersistentLabel{102};

void* MallocBody(int64_t size, int32_t alignment, int32_t allocator)
{
    if (size < 0)
        return nullptr;
    size_t align = alignment > 0 ? static_cast<size_t>(alignment) : 1;
    switch (static_cast<Allocator>(allocator))
    {
    case Allocator::Temp:
        // Thread-temporary script memory: released with its scope, never one by one.
        return AllocateManagedTempMemory(static_cast<size_t>(size), align);
    case Allocator::TempJob:
        return MallocWithLabel(static_cast<size_t>(size), kTempJobLabel, align, "", __LINE__);
    case Allocator::Persistent:
        return MallocWithLabel(static_cast<size_t>(size), kPersistentLabel, align, "", __LINE__);
    default:
        return nullptr;
    }
}

void FreeBody(void* memory, int32_t allocator)
{
    if (memory == nullptr)
        return;
    switch (static_cast<Allocator>(allocator))
    {
    case Allocator::TempJob:
        FreeWithLabel(memory, kTempJobLabel);
        break;
    case Allocator::Persistent:
        FreeWithLabel(memory, kPersistentLabel);
        break;
    default:
        break;
    }
}

void MemCpyBody(void* destination, const void* source, int64_t size)
{
    if (size > 0)
        std::memmove(destination, source, static_cast<size_t>(size));
}

void MemClearBody(void* destination, int64_t size)
{
    if (size > 0)
        std::memset(destination, 0, static_cast<size_t>(size));
}
} // namespace

void* UnsafeUtility::Malloc(int64_t size, int32_t alignment, Allocator allocator)
{
    return Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc(System.Int64,System.Int32,Vivov.Collections.Allocator)",
                 void* (*)(int64_t, int32_t, int32_t)>()(size, alignment, static_cast<int32_t>(allocator));
}

void UnsafeUtility::Free(void* memory, Allocator allocator)
{
    Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::Free(System.Void*,Vivov.Collections.Allocator)", void (*)(void*, int32_t)>()(
        memory, static_cast<int32_t>(allocator));
}

void UnsafeUtility::MemCpy(void* destination, const void* source, int64_t size)
{
    Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::MemCpy(System.Void*,System.Void*,System.Int64)",
          void (*)(void*, const void*, int64_t)>()(destination, source, size);
}

void UnsafeUtility::MemClear(void* destination, int64_t size)
{
    Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::MemClear(System.Void*,System.Int64)", void (*)(void*, int64_t)>()(destination,
                                                                                                                              size);
}

void RegisterUnsafeUtilityInternalCalls()
{
    ::AddInternalCall("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc", reinterpret_cast<const void*>(&MallocBody));
    ::AddInternalCall("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::Free", reinterpret_cast<const void*>(&FreeBody));
    ::AddInternalCall("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::MemCpy", reinterpret_cast<const void*>(&MemCpyBody));
    ::AddInternalCall("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::MemClear", reinterpret_cast<const void*>(&MemClearBody));
}

namespace
{
template<class T>
void DefineUnmanagedArray(Managed::Image* image, const char* name)
{
    using Array = UnmanagedArray<T>;
    // No references: the buffer lies outside the collected heap. It is described as a native
    // pointer, which the field registration cannot infer from an element pointer.
    auto builder = Managed::DefineValueType<Array>(image, "Vivov.Collections", name);
    Managed::MethodBuilderAccess::AddField(builder.Get(), "m_Buffer", Managed::kFieldPrivate, Managed::TypeDescOf<void*>(),
                                           static_cast<uint32_t>(Managed::kObjectHeaderSize + offsetof(Array, buffer)), nullptr);
    builder.Field("m_Length", &Array::length, Managed::kFieldPrivate).Field("m_AllocatorLabel", &Array::allocator, Managed::kFieldPrivate);
}
} // namespace

void RegisterUnmanagedArrayClasses(Managed::Image* image)
{
    Managed::DefineEnum<Allocator>(image, "Vivov.Collections", "Allocator")
        .Value("Invalid", Allocator::Invalid)
        .Value("None", Allocator::None)
        .Value("Temp", Allocator::Temp)
        .Value("TempJob", Allocator::TempJob)
        .Value("Persistent", Allocator::Persistent);
    DefineUnmanagedArray<uint8_t>(image, "UnmanagedArray`1[System.Byte]");
    DefineUnmanagedArray<int32_t>(image, "UnmanagedArray`1[System.Int32]");
}

} // namespace VivovEngine
