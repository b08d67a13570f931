#pragma once
// The engine's growable array: contiguous elements under a memory label. An array can also be
// attached to memory it does not own (for example data inside a loaded file); it is then used in
// place and copied into storage of its own only when it has to grow.
//
// Elements are moved between storage blocks as raw bytes (the growth routines reallocate), so the
// element type must be trivially relocatable: no pointer into itself. Engine strings qualify.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"

// Type-independent part of every dynamic_array. The element size and alignment are handed to the
// shared growth routines by the typed wrapper.
struct dynamic_array_detail
{
    void* m_ptr = nullptr;
    MemLabelId m_label = kMemDynamicArray;
    size_t m_size = 0;
    size_t m_capacity = 0; // capacity << 1; bit 0 set = the storage is not owned by the array

    size_t capacity() const { return m_capacity >> 1; }
    bool owns_data() const { return (m_capacity & 1) == 0; }

    // New capacity = requested when exact, else max(requested, 2 x capacity); never below the size.
    // Owned storage is reallocated; borrowed storage is copied into a new owned block.
    void grow(size_t requested, bool exact, size_t elementSize, size_t alignment);
    // Exactly `capacity` elements (raised to the current size when asked for less).
    void set_capacity(size_t capacity, size_t elementSize, size_t alignment);
    // Capacity 1 for an array without storage, else twice the capacity.
    void grow_for_push_back(size_t elementSize, size_t alignment);
    // Frees owned storage; the array is left empty with no storage.
    void clear_dealloc();
    // Variant for sizes that come from data: never ends the process. Logs an error and returns
    // false (leaving the array unchanged) when the byte size overflows or the memory is not there.
    bool try_set_capacity(size_t capacity, size_t elementSize, size_t alignment);
};

template<typename T, size_t kAlign = 0>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    static constexpr size_t kAlignment = kAlign != 0 ? kAlign : alignof(T);

    dynamic_array() = default;
    explicit dynamic_array(MemLabelId label) { m_data.m_label = label; }
    dynamic_array(size_t count, MemLabelId label = kMemDynamicArray)
    {
        m_data.m_label = label;
        resize_initialized(count);
    }
    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray)
    {
        m_data.m_label = label;
        resize_initialized(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemLabelId label = kMemDynamicArray)
    {
        m_data.m_label = label;
        assign(values.begin(), values.end());
    }
    // Attaches to memory owned by someone else; it is never freed by the array.
    dynamic_array(T* data, size_t count, MemLabelId label)
    {
        m_data.m_label = label;
        assign_external(data, data + count);
    }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_data.m_label) { assign(other.begin(), other.end()); }
    dynamic_array(const dynamic_array& other, MemLabelId label) : dynamic_array(label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept
    {
        m_data = other.m_data;
        other.m_data.m_ptr = nullptr;
        other.m_data.m_size = 0;
        other.m_data.m_capacity = 0;
    }
    ~dynamic_array()
    {
        destroy_range(0, m_data.m_size);
        m_data.clear_dealloc();
    }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            destroy_range(0, m_data.m_size);
            m_data.clear_dealloc();
            m_data = other.m_data;
            other.m_data.m_ptr = nullptr;
            other.m_data.m_size = 0;
            other.m_data.m_capacity = 0;
        }
        return *this;
    }

    // Element access.
    T* data() { return static_cast<T*>(m_data.m_ptr); }
    const T* data() const { return static_cast<const T*>(m_data.m_ptr); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_data.m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_data.m_size; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_data.m_size - 1]; }
    const T& back() const { return data()[m_data.m_size - 1]; }

    size_t size() const { return m_data.m_size; }
    bool empty() const { return m_data.m_size == 0; }
    size_t capacity() const { return m_data.capacity(); }
    bool owns_data() const { return m_data.owns_data(); }
    MemLabelId get_memory_label() const { return m_data.m_label; }
    // Only meaningful before anything is allocated: storage is freed with the label it was made with.
    void set_memory_label(MemLabelId label) { m_data.m_label = label; }

    // Capacity management.
    void reserve(size_t n)
    {
        if (n > capacity())
            m_data.set_capacity(n, sizeof(T), kAlignment);
    }
    void grow(size_t requested, bool exact) { m_data.grow(requested, exact, sizeof(T), kAlignment); }
    void set_capacity(size_t n) { m_data.set_capacity(n, sizeof(T), kAlignment); }
    void shrink_to_fit()
    {
        if (owns_data() && capacity() > m_data.m_size)
        {
            if (m_data.m_size == 0)
                m_data.clear_dealloc();
            else
                m_data.set_capacity(m_data.m_size, sizeof(T), kAlignment);
        }
    }
    void clear_dealloc()
    {
        destroy_range(0, m_data.m_size);
        m_data.clear_dealloc();
    }
    void clear()
    {
        destroy_range(0, m_data.m_size);
        m_data.m_size = 0;
    }

    // Size changes. `exact` chooses between exact and doubling growth.
    void resize_uninitialized(size_t n, bool exact = false)
    {
        static_assert(std::is_trivially_destructible_v<T>, "resize_uninitialized needs trivial elements");
        if (n > capacity())
            grow(n, exact);
        m_data.m_size = n;
    }
    void resize_initialized(size_t n, const T& value = T(), bool exact = false)
    {
        if (n > capacity())
            grow(n, exact);
        for (size_t i = m_data.m_size; i < n; ++i)
            new (data() + i) T(value);
        destroy_range(n, m_data.m_size);
        m_data.m_size = n;
    }
    void resize(size_t n, bool exact = false)
    {
        if (n > capacity())
            grow(n, exact);
        for (size_t i = m_data.m_size; i < n; ++i)
            new (data() + i) T();
        destroy_range(n, m_data.m_size);
        m_data.m_size = n;
    }

    // Checked forms for counts read from data: a count that does not fit in memory logs an error
    // and returns false with the array unchanged, instead of ending the process.
    bool try_reserve(size_t n)
    {
        if (n <= capacity())
            return true;
        return m_data.try_set_capacity(n, sizeof(T), kAlignment);
    }
    bool try_resize_uninitialized(size_t n)
    {
        static_assert(std::is_trivially_destructible_v<T>, "try_resize_uninitialized needs trivial elements");
        if (!try_reserve(n))
            return false;
        m_data.m_size = n;
        return true;
    }
    bool try_resize_initialized(size_t n, const T& value = T())
    {
        if (!try_reserve(n))
            return false;
        resize_initialized(n, value);
        return true;
    }

    void push_back(const T& value)
    {
        if (capacity() < m_data.m_size + 1)
        {
            // The value may live inside this array: copy it before the storage moves.
            T copy(value);
            m_data.grow_for_push_back(sizeof(T), kAlignment);
            new (data() + m_data.m_size) T(std::move(copy));
        }
        else
            new (data() + m_data.m_size) T(value);
        ++m_data.m_size;
    }
    void push_back(T&& value)
    {
        if (capacity() < m_data.m_size + 1)
        {
            T moved(std::move(value));
            m_data.grow_for_push_back(sizeof(T), kAlignment);
            new (data() + m_data.m_size) T(std::move(moved));
        }
        else
            new (data() + m_data.m_size) T(std::move(value));
        ++m_data.m_size;
    }
    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (capacity() < m_data.m_size + 1)
            m_data.grow_for_push_back(sizeof(T), kAlignment);
        T* p = new (data() + m_data.m_size) T(std::forward<Args>(args)...);
        ++m_data.m_size;
        return *p;
    }
    void pop_back()
    {
        --m_data.m_size;
        data()[m_data.m_size].~T();
    }

    // Replaces the contents with the range [first, last), which must not lie inside this array.
    void assign(const T* first, const T* last)
    {
        size_t count = static_cast<size_t>(last - first);
        clear();
        if (capacity() < count)
            grow(count, true);
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                std::memcpy(static_cast<void*>(data()), first, count * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                new (data() + i) T(first[i]);
        }
        m_data.m_size = count;
    }
    // Refers to memory owned by someone else; the old contents are released first.
    void assign_external(T* first, T* last)
    {
        clear_dealloc();
        m_data.m_ptr = first;
        m_data.m_size = static_cast<size_t>(last - first);
        m_data.m_capacity = (m_data.m_size << 1) | 1;
    }

    iterator insert(iterator pos, const T& value)
    {
        size_t index = static_cast<size_t>(pos - begin());
        T copy(value);
        if (capacity() < m_data.m_size + 1)
            m_data.grow_for_push_back(sizeof(T), kAlignment);
        T* p = data() + index;
        std::memmove(static_cast<void*>(p + 1), static_cast<const void*>(p), (m_data.m_size - index) * sizeof(T));
        new (p) T(std::move(copy));
        ++m_data.m_size;
        return p;
    }
    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_t index = static_cast<size_t>(first - begin());
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return first;
        if (!owns_data())
        {
            grow(m_data.m_size, true);
            first = begin() + index;
            last = first + count;
        }
        for (T* p = first; p != last; ++p)
            p->~T();
        std::memmove(static_cast<void*>(first), static_cast<const void*>(last), (m_data.m_size - index - count) * sizeof(T));
        m_data.m_size -= count;
        return begin() + index;
    }

    // Exchanges pointer, size, capacity word and label.
    void swap(dynamic_array& other) noexcept { std::swap(m_data, other.m_data); }

    const dynamic_array_detail& detail() const { return m_data; }

private:
    void destroy_range(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (size_t i = from; i < to; ++i)
                data()[i].~T();
        }
    }

    dynamic_array_detail m_data;
};

// A pointer together with the label needed to free it.
struct MemLabelPtr
{
    void* m_ptr = nullptr;
    MemLabelId m_label;

    void Free()
    {
        if (m_ptr != nullptr)
            FreeWithLabel(m_ptr, m_label);
        m_ptr = nullptr;
    }
};

// A byte block on a 64-byte boundary with its label; the extra word belongs to the owner and is
// copied unchanged.
struct AlignedByteBlock
{
    MemLabelId label;
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t size = 0;
    uint64_t userWord = 0;

    AlignedByteBlock() = default;
    explicit AlignedByteBlock(MemLabelId l) : label(l) {}
    AlignedByteBlock(const AlignedByteBlock& other);
    AlignedByteBlock& operator=(const AlignedByteBlock& other);
    ~AlignedByteBlock();
};
