#pragma once
// The engine string: a mutable byte string with three storage states.
//  - embedded: up to 15 characters and the terminating zero inside the string itself;
//  - owned: a heap block of capacity + 1 bytes (alignment 16) under the string's memory label;
//  - borrowed: text owned by someone else (readable for size + 1 bytes), used until the string is
//    written to, when it is copied into embedded or owned storage. A string never frees it.
// Embedded and owned texts are always zero-terminated at the size.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Runtime/Allocator/MemoryLabels.h"

namespace core
{
struct borrow_t
{
    explicit borrow_t() = default;
};
inline constexpr borrow_t borrow{};

template<typename T>
struct StringStorageDefault
{
    static constexpr size_t kEmbeddedCapacity = 16 / sizeof(T) - 1;

    T* m_data = nullptr; // null: the text is embedded
    union
    {
        T m_embedded[16 / sizeof(T)];
        size_t m_capacity; // owned: characters without the terminator; 0: borrowed
    };
    size_t m_size = 0;
    MemLabelId m_label = kMemString;

    StringStorageDefault() { m_embedded[0] = 0; }
};

template<typename T, typename Storage = StringStorageDefault<T> >
class basic_string : private Storage
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    static constexpr size_t npos = static_cast<size_t>(-1);

    basic_string() = default;
    explicit basic_string(MemLabelId label) { this->m_label = label; }
    basic_string(const T* text, MemLabelId label = kMemString);
    basic_string(const T* text, size_t length, MemLabelId label = kMemString);
    // Refers to `text` without copying it; the text must outlive every read through this string.
    basic_string(borrow_t, const T* text, size_t length, MemLabelId label = kMemString);
    basic_string(const std::basic_string<T>& text, MemLabelId label);
    explicit basic_string(std::basic_string_view<T> text, MemLabelId label = kMemString);
    basic_string(const basic_string& other);
    basic_string(const basic_string& other, MemLabelId label);
    basic_string(basic_string&& other) noexcept;
    ~basic_string();

    basic_string& operator=(const basic_string& other) { return assign(other); }
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const T* text) { return assign(text, TextLength(text)); }

    basic_string& assign(const basic_string& other);
    basic_string& assign(const T* text, size_t length);
    basic_string& assign(const T* text) { return assign(text, TextLength(text)); }
    // Makes this string borrow `text` (its owned storage is freed).
    basic_string& assign_external(const T* text, size_t length);

    basic_string& append(const T* text, size_t length);
    basic_string& append(const T* text) { return append(text, TextLength(text)); }
    basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& append(size_t count, T c);
    template<typename It>
    basic_string& append(It first, It last)
    {
        for (; first != last; ++first)
            push_back(static_cast<T>(*first));
        return *this;
    }
    basic_string& operator+=(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& operator+=(const T* text) { return append(text); }
    basic_string& operator+=(T c)
    {
        push_back(c);
        return *this;
    }
    void push_back(T c);

    // Changes the capacity to n when n is at least the current capacity.
    void reserve(size_t n);
    // Size n, terminated at n; characters between the old and the new size are not set.
    void resize(size_t n, bool growByDoubling = false);
    // Size n; new characters are `fill`.
    void resize(size_t n, T fill);
    void clear() { resize(0); }

    // Writable access; a borrowed string becomes owned first.
    T* begin();
    T* end() { return begin() + this->m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + this->m_size; }
    const T* data() const { return this->m_data != nullptr ? this->m_data : this->m_embedded; }
    const T* c_str() const { return data(); }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T back() const { return data()[this->m_size - 1]; }

    size_t size() const { return this->m_size; }
    size_t length() const { return this->m_size; }
    bool empty() const { return this->m_size == 0; }
    // 15 when embedded, the stored capacity when owned, the size when borrowed.
    size_t capacity() const;
    MemLabelId get_memory_label() const { return this->m_label; }
    bool is_embedded() const { return this->m_data == nullptr; }
    bool is_borrowed() const { return this->m_data != nullptr && this->m_capacity == 0; }
    bool owns_data() const { return this->m_data != nullptr && this->m_capacity != 0; }

    basic_string& erase(size_t position, size_t count = npos);
    basic_string& replace(size_t position, size_t count, const T* text, size_t length);
    basic_string& insert(size_t position, const T* text, size_t length) { return replace(position, 0, text, length); }
    basic_string& insert(size_t position, const T* text) { return replace(position, 0, text, TextLength(text)); }

    size_t find(const T* text, size_t position, size_t length) const;
    size_t find(const T* text, size_t position = 0) const { return find(text, position, TextLength(text)); }
    size_t find(const basic_string& text, size_t position = 0) const { return find(text.data(), position, text.size()); }
    size_t find(T c, size_t position = 0) const;
    size_t rfind(T c, size_t position = npos) const;
    size_t find_first_of(const T* set, size_t position = 0) const;
    size_t find_last_of(const T* set, size_t position = npos) const;
    size_t find_last_not_of(const T* set, size_t position = npos) const;

    // A new string with this string's label.
    basic_string substr(size_t position, size_t count = npos) const;

    // Case mode 0 compares exactly, 1 ignores ASCII case. Negative, 0 or positive.
    int compare(const T* text, int caseMode = 0) const;
    // Byte-wise order of the two texts, shorter first on an equal prefix.
    int compare(const basic_string& other) const;

    bool starts_with(std::basic_string_view<T> prefix) const { return view().starts_with(prefix); }
    bool ends_with(std::basic_string_view<T> suffix) const { return view().ends_with(suffix); }
    std::basic_string_view<T> view() const { return std::basic_string_view<T>(data(), this->m_size); }
    operator std::basic_string_view<T>() const { return view(); }
    std::basic_string<T> to_std() const { return std::basic_string<T>(data(), this->m_size); }

    void swap(basic_string& other) noexcept;

private:
    static size_t TextLength(const T* text)
    {
        size_t n = 0;
        if (text != nullptr)
            while (text[n] != 0)
                ++n;
        return n;
    }
    T* mutable_data() { return this->m_data != nullptr ? this->m_data : this->m_embedded; }
    bool IsInside(const T* text) const { return text >= data() && text < data() + this->m_size; }
    void change_capacity(size_t n);
    void make_writable();
    void free_owned();
};

typedef basic_string<char> string;

template<typename T, typename S>
bool operator==(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}
template<typename T, typename S>
bool operator!=(const basic_string<T, S>& a, const basic_string<T, S>& b) { return !(a == b); }
template<typename T, typename S>
bool operator==(const basic_string<T, S>& a, const T* b)
{
    return b != nullptr ? a.view() == std::basic_string_view<T>(b) : a.empty();
}
template<typename T, typename S>
bool operator!=(const basic_string<T, S>& a, const T* b) { return !(a == b); }
template<typename T, typename S>
bool operator<(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.compare(b) < 0; }

// New strings with the left operand's label.
template<typename T, typename S>
basic_string<T, S> operator+(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    basic_string<T, S> r(a.get_memory_label());
    r.reserve(a.size() + b.size());
    r.assign(a.data(), a.size());
    r.append(b.data(), b.size());
    return r;
}
template<typename T, typename S>
basic_string<T, S> operator+(const basic_string<T, S>& a, const T* b)
{
    size_t n = std::char_traits<T>::length(b);
    basic_string<T, S> r(a.get_memory_label());
    r.reserve(a.size() + n);
    r.assign(a.data(), a.size());
    r.append(b, n);
    return r;
}

extern template class basic_string<char>;
} // namespace core

// Turns A-Z into a-z in place.
void ToLowerInPlace(core::string& text);
