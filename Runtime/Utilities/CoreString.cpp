// The engine string's storage rules.
#include "Runtime/Utilities/CoreString.h"

#include <algorithm>
#include <cctype>

#include "Runtime/Allocator/MemoryMacros.h"

namespace core
{
namespace
{
template<typename T>
T* AllocateText(size_t capacity, MemLabelId label)
{
    return static_cast<T*>(MallocWithLabel((capacity + 1) * sizeof(T), label, 16, "", __LINE__));
}
}

template<typename T, typename S>
basic_string<T, S>::basic_string(const T* text, MemLabelId label)
{
    this->m_label = label;
    assign(text, TextLength(text));
}

template<typename T, typename S>
basic_string<T, S>::basic_string(const T* text, size_t length, MemLabelId label)
{
    this->m_label = label;
    assign(text, length);
}

template<typename T, typename S>
basic_string<T, S>::basic_string(borrow_t, const T* text, size_t length, MemLabelId label)
{
    this->m_label = label;
    assign_external(text, length);
}

template<typename T, typename S>
basic_string<T, S>::basic_string(const std::basic_string<T>& text, MemLabelId label)
{
    this->m_label = label;
    assign(text.data(), text.size());
}

template<typename T, typename S>
basic_string<T, S>::basic_string(std::basic_string_view<T> text, MemLabelId label)
{
    this->m_label = label;
    assign(text.data(), text.size());
}

template<typename T, typename S>
basic_string<T, S>::basic_string(const basic_string& other)
{
    this->m_label = other.m_label;
    assign(other);
}

template<typename T, typename S>
basic_string<T, S>::basic_string(const basic_string& other, MemLabelId label)
{
    this->m_label = label;
    assign(other);
}

template<typename T, typename S>
basic_string<T, S>::basic_string(basic_string&& other) noexcept
{
    this->m_label = other.m_label;
    swap(other);
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::operator=(basic_string&& other) noexcept
{
    if (this == &other)
        return *this;
    if (this->m_label == other.m_label)
    {
        swap(other);
        return *this;
    }
    // Storage must be freed with the label it was made with: copy across labels.
    assign(other);
    return *this;
}

template<typename T, typename S>
basic_string<T, S>::~basic_string()
{
    free_owned();
}

template<typename T, typename S>
void basic_string<T, S>::free_owned()
{
    if (owns_data())
        FreeWithLabel(this->m_data, this->m_label);
    this->m_data = nullptr;
    this->m_embedded[0] = 0;
}

template<typename T, typename S>
void basic_string<T, S>::swap(basic_string& other) noexcept
{
    std::swap(this->m_data, other.m_data);
    T tmp[16 / sizeof(T)];
    std::memcpy(tmp, this->m_embedded, sizeof(tmp));
    std::memcpy(this->m_embedded, other.m_embedded, sizeof(tmp));
    std::memcpy(other.m_embedded, tmp, sizeof(tmp));
    std::swap(this->m_size, other.m_size);
    std::swap(this->m_label, other.m_label);
}

template<typename T, typename S>
size_t basic_string<T, S>::capacity() const
{
    if (this->m_data == nullptr)
        return S::kEmbeddedCapacity;
    if (this->m_capacity == 0)
        return this->m_size;
    return this->m_capacity;
}

template<typename T, typename S>
void basic_string<T, S>::change_capacity(size_t n)
{
    // The text always fits: a capacity below the size would cut it without adjusting the size.
    n = std::max(n, this->m_size);
    const size_t kEmbedded = S::kEmbeddedCapacity;
    if (this->m_data == nullptr)
    {
        if (n <= kEmbedded)
            return;
        T* p = AllocateText<T>(n, this->m_label);
        std::memcpy(p, this->m_embedded, (this->m_size + 1) * sizeof(T));
        this->m_data = p;
        this->m_capacity = n;
    }
    else if (this->m_capacity != 0)
    {
        if (n > kEmbedded)
        {
            this->m_data = static_cast<T*>(ReallocWithLabel(this->m_data, (n + 1) * sizeof(T), 16, this->m_label, 0, "", __LINE__));
            this->m_capacity = n;
        }
        else
        {
            T* old = this->m_data;
            std::memcpy(this->m_embedded, old, (this->m_size + 1) * sizeof(T));
            FreeWithLabel(old, this->m_label);
            this->m_data = nullptr;
        }
    }
    else
    {
        // Borrowed: copy the text out; its owner keeps it.
        const T* old = this->m_data;
        T* dest;
        if (n <= kEmbedded)
        {
            this->m_data = nullptr;
            dest = this->m_embedded;
        }
        else
        {
            dest = AllocateText<T>(n, this->m_label);
            this->m_data = dest;
            this->m_capacity = n;
        }
        std::memmove(dest, old, this->m_size * sizeof(T));
        dest[this->m_size] = 0;
    }
}

template<typename T, typename S>
void basic_string<T, S>::make_writable()
{
    if (is_borrowed())
        change_capacity(this->m_size);
}

template<typename T, typename S>
void basic_string<T, S>::reserve(size_t n)
{
    size_t current = capacity();
    if (n < current)
        return;
    if (n == current && !is_borrowed())
        return;
    change_capacity(n);
}

template<typename T, typename S>
void basic_string<T, S>::resize(size_t n, bool growByDoubling)
{
    make_writable();
    size_t current = capacity();
    if (current < n)
    {
        size_t doubled = current * 2;
        change_capacity(growByDoubling && n < doubled ? doubled : n);
    }
    this->m_size = n;
    mutable_data()[n] = 0;
}

template<typename T, typename S>
void basic_string<T, S>::resize(size_t n, T fill)
{
    size_t old = this->m_size;
    resize(n, false);
    T* p = mutable_data();
    for (size_t i = old; i < n; ++i)
        p[i] = fill;
}

template<typename T, typename S>
T* basic_string<T, S>::begin()
{
    make_writable();
    return mutable_data();
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::assign(const T* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    if (!is_borrowed() && text != nullptr && IsInside(text))
    {
        // A piece of our own text: move it to the front.
        size_t offset = static_cast<size_t>(text - data());
        length = std::min(length, this->m_size - offset);
        T* p = mutable_data();
        if (offset != 0)
            std::memmove(p, text, length * sizeof(T));
        p[length] = 0;
        this->m_size = length;
        return *this;
    }
    if (!is_borrowed() && capacity() >= length)
    {
        T* p = mutable_data();
        if (length != 0)
            std::memmove(p, text, length * sizeof(T));
        p[length] = 0;
        this->m_size = length;
        return *this;
    }
    // New storage first, then release the old, so a source anywhere stays readable while copied.
    T* oldOwned = owns_data() ? this->m_data : nullptr;
    T* dest;
    if (length <= S::kEmbeddedCapacity)
    {
        if (oldOwned == nullptr)
        {
            this->m_data = nullptr;
            dest = this->m_embedded;
            std::memmove(dest, text, length * sizeof(T));
        }
        else
        {
            this->m_data = nullptr;
            dest = this->m_embedded;
            std::memcpy(dest, text, length * sizeof(T));
        }
    }
    else
    {
        dest = AllocateText<T>(length, this->m_label);
        std::memcpy(dest, text, length * sizeof(T));
        this->m_data = dest;
        this->m_capacity = length;
    }
    dest[length] = 0;
    this->m_size = length;
    if (oldOwned != nullptr)
        FreeWithLabel(oldOwned, this->m_label);
    return *this;
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::assign(const basic_string& other)
{
    if (this == &other)
        return *this;
    if (other.is_borrowed())
        return assign_external(other.m_data, other.m_size);
    return assign(other.data(), other.size());
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::assign_external(const T* text, size_t length)
{
    free_owned();
    if (text == nullptr || length == 0)
    {
        this->m_size = 0;
        return *this;
    }
    this->m_data = const_cast<T*>(text);
    this->m_capacity = 0;
    this->m_size = length;
    return *this;
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::append(const T* text, size_t length)
{
    if (length == 0 || text == nullptr)
        return *this;
    size_t oldSize = this->m_size;
    bool inside = IsInside(text);
    size_t offset = inside ? static_cast<size_t>(text - data()) : 0;
    if (inside)
        length = std::min(length, oldSize - offset);
    resize(oldSize + length, true);
    T* p = mutable_data();
    const T* source = inside ? p + offset : text;
    std::memmove(p + oldSize, source, length * sizeof(T));
    return *this;
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::append(size_t count, T c)
{
    size_t oldSize = this->m_size;
    resize(oldSize + count, true);
    T* p = mutable_data();
    for (size_t i = 0; i < count; ++i)
        p[oldSize + i] = c;
    return *this;
}

template<typename T, typename S>
void basic_string<T, S>::push_back(T c)
{
    size_t oldSize = this->m_size;
    resize(oldSize + 1, true);
    mutable_data()[oldSize] = c;
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::erase(size_t position, size_t count)
{
    if (position >= this->m_size)
        return *this;
    count = std::min(count, this->m_size - position);
    if (count == 0)
        return *this;
    make_writable();
    T* p = mutable_data();
    std::memmove(p + position, p + position + count, (this->m_size - position - count) * sizeof(T));
    this->m_size -= count;
    p[this->m_size] = 0;
    return *this;
}

template<typename T, typename S>
basic_string<T, S>& basic_string<T, S>::replace(size_t position, size_t count, const T* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    make_writable();
    position = std::min(position, this->m_size);
    count = std::min(count, this->m_size - position);

    // Text from our own buffer is copied aside first: the buffer moves and shifts below.
    T stackCopy[2000 / sizeof(T)];
    T* heapCopy = nullptr;
    if (length != 0 && text >= data() && text < data() + capacity() + 1)
    {
        T* aside = stackCopy;
        if (length * sizeof(T) >= sizeof(stackCopy))
            aside = heapCopy = static_cast<T*>(MallocWithLabel(length * sizeof(T), kMemTempAlloc, 16, "", __LINE__));
        std::memcpy(aside, text, length * sizeof(T));
        text = aside;
    }

    size_t oldSize = this->m_size;
    size_t tail = oldSize - position - count;
    if (length > count)
    {
        resize(oldSize - count + length, true);
        T* p = mutable_data();
        std::memmove(p + position + length, p + position + count, tail * sizeof(T));
    }
    else if (length < count)
    {
        T* p = mutable_data();
        std::memmove(p + position + length, p + position + count, tail * sizeof(T));
        this->m_size = oldSize - count + length;
        p[this->m_size] = 0;
    }
    if (length != 0)
        std::memcpy(mutable_data() + position, text, length * sizeof(T));
    if (heapCopy != nullptr)
        FreeWithLabel(heapCopy, kMemTempAlloc);
    return *this;
}

template<typename T, typename S>
size_t basic_string<T, S>::find(const T* text, size_t position, size_t length) const
{
    if (length == 0)
        return position;
    const T* p = data();
    size_t n = this->m_size;
    if (length > n)
        return npos;
    for (size_t i = position; i + length <= n; ++i)
    {
        if (std::memcmp(p + i, text, length * sizeof(T)) == 0)
            return i;
    }
    return npos;
}

template<typename T, typename S>
size_t basic_string<T, S>::find(T c, size_t position) const
{
    const T* p = data();
    for (size_t i = position; i < this->m_size; ++i)
        if (p[i] == c)
            return i;
    return npos;
}

template<typename T, typename S>
size_t basic_string<T, S>::rfind(T c, size_t position) const
{
    if (this->m_size == 0)
        return npos;
    const T* p = data();
    size_t i = std::min(position, this->m_size - 1);
    for (;; --i)
    {
        if (p[i] == c)
            return i;
        if (i == 0)
            return npos;
    }
}

template<typename T, typename S>
size_t basic_string<T, S>::find_first_of(const T* set, size_t position) const
{
    return view().find_first_of(set, position);
}

template<typename T, typename S>
size_t basic_string<T, S>::find_last_of(const T* set, size_t position) const
{
    return view().find_last_of(set, position);
}

template<typename T, typename S>
size_t basic_string<T, S>::find_last_not_of(const T* set, size_t position) const
{
    return view().find_last_not_of(set, position);
}

template<typename T, typename S>
basic_string<T, S> basic_string<T, S>::substr(size_t position, size_t count) const
{
    position = std::min(position, this->m_size);
    count = std::min(count, this->m_size - position);
    return basic_string(data() + position, count, this->m_label);
}

template<typename T, typename S>
int basic_string<T, S>::compare(const T* text, int caseMode) const
{
    typedef std::make_unsigned_t<T> U;
    static const T kEmpty[1] = {0};
    if (text == nullptr)
        text = kEmpty;
    const T* p = data();
    size_t i = 0;
    for (; i < this->m_size; ++i)
    {
        U a = static_cast<U>(p[i]);
        U b = static_cast<U>(text[i]);
        if (caseMode == 1)
        {
            a = static_cast<U>(std::tolower(a));
            b = static_cast<U>(std::tolower(b));
        }
        if (a != b)
            return static_cast<int>(a) - static_cast<int>(b);
        if (b == 0)
            return 1; // a zero inside the string matched the end of the text
    }
    return -static_cast<int>(static_cast<U>(text[i]));
}

template<typename T, typename S>
int basic_string<T, S>::compare(const basic_string& other) const
{
    typedef std::make_unsigned_t<T> U;
    size_t n = std::min(this->m_size, other.m_size);
    const T* a = data();
    const T* b = other.data();
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i] != b[i])
            return static_cast<U>(a[i]) < static_cast<U>(b[i]) ? -1 : 1;
    }
    if (this->m_size == other.m_size)
        return 0;
    return this->m_size < other.m_size ? -1 : 1;
}

template class basic_string<char>;
} // namespace core

void ToLowerInPlace(core::string& text)
{
    for (char* p = text.begin(), *e = text.end(); p != e; ++p)
    {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p + 32);
    }
}
