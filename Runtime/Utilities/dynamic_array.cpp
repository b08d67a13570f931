// Shared growth routines of dynamic_array and the small labelled-block helpers.
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"

namespace
{
bool MultiplyOverflows(size_t count, size_t elementSize, size_t* bytes)
{
    return __builtin_mul_overflow(count, elementSize, bytes);
}

// Moves the array to a block of `newCapacity` elements. Returns false only for quiet requests
// whose memory could not be obtained; the array is then unchanged.
bool Reallocate(dynamic_array_detail& a, size_t newCapacity, size_t elementSize, size_t alignment, bool quiet)
{
    size_t bytes = 0;
    if (MultiplyOverflows(newCapacity, elementSize, &bytes))
    {
        if (quiet)
            return false;
        FatalErrorString("Overflow in memory allocator.");
        std::abort();
    }
    int options = quiet ? kAllocateOptionReturnNullIfOutOfMemory : kAllocateOptionNone;
    void* p;
    if (a.owns_data() && a.m_ptr != nullptr)
    {
        p = ReallocWithLabel(a.m_ptr, bytes, alignment, a.m_label, options, "", 75);
        if (p == nullptr && bytes != 0)
            return false;
    }
    else
    {
        p = MallocWithLabelOptions(bytes, alignment, a.m_label, options, "", 69);
        if (p == nullptr && bytes != 0)
            return false;
        // The old storage belongs to someone else and is left alone.
        if (a.m_size != 0)
            std::memcpy(p, a.m_ptr, a.m_size * elementSize);
    }
    a.m_ptr = p;
    a.m_capacity = newCapacity << 1;
    return true;
}
}

void dynamic_array_detail::grow(size_t requested, bool exact, size_t elementSize, size_t alignment)
{
    size_t newCapacity = requested;
    if (!exact && capacity() * 2 > newCapacity)
        newCapacity = capacity() * 2;
    // Never drop live elements: a capacity below the size would leave them outside the block.
    if (newCapacity < m_size)
        newCapacity = m_size;
    if (!Reallocate(*this, newCapacity, elementSize, alignment, false))
    {
        FatalErrorString("Could not allocate memory: System out of memory!");
        std::abort();
    }
}

void dynamic_array_detail::set_capacity(size_t newCapacity, size_t elementSize, size_t alignment)
{
    grow(newCapacity, true, elementSize, alignment);
}

void dynamic_array_detail::grow_for_push_back(size_t elementSize, size_t alignment)
{
    size_t newCapacity = capacity() == 0 ? 1 : capacity() * 2;
    grow(newCapacity, true, elementSize, alignment);
}

bool dynamic_array_detail::try_set_capacity(size_t newCapacity, size_t elementSize, size_t alignment)
{
    if (newCapacity < m_size)
        newCapacity = m_size;
    size_t bytes = 0;
    // Sizes beyond half the address space are never genuine; refuse them before asking for memory.
    if (MultiplyOverflows(newCapacity, elementSize, &bytes) || bytes > (SIZE_MAX >> 1) ||
        newCapacity > (SIZE_MAX >> 1))
    {
        ErrorString("Array size from data is too large; the data is corrupt.");
        return false;
    }
    if (!Reallocate(*this, newCapacity, elementSize, alignment, true))
    {
        ErrorString("Could not allocate memory for an array size from data.");
        return false;
    }
    return true;
}

void dynamic_array_detail::clear_dealloc()
{
    if (owns_data() && m_ptr != nullptr)
        FreeWithLabel(m_ptr, m_label);
    m_ptr = nullptr;
    m_size = 0;
    m_capacity = 0;
}

AlignedByteBlock::AlignedByteBlock(const AlignedByteBlock& other)
    : label(other.label), capacity(other.capacity), size(other.size), userWord(other.userWord)
{
    if (capacity != 0)
    {
        data = static_cast<uint8_t*>(MallocWithLabelOptions(capacity, 64, label, kAllocateOptionNone, "", 23));
        if (size != 0 && other.data != nullptr)
            std::memcpy(data, other.data, size);
    }
}

AlignedByteBlock& AlignedByteBlock::operator=(const AlignedByteBlock& other)
{
    if (this != &other)
    {
        AlignedByteBlock copy(other);
        std::swap(label, copy.label);
        std::swap(data, copy.data);
        std::swap(capacity, copy.capacity);
        std::swap(size, copy.size);
        std::swap(userWord, copy.userWord);
    }
    return *this;
}

AlignedByteBlock::~AlignedByteBlock()
{
    if (data != nullptr)
        FreeWithLabel(data, label);
}
