#pragma once
// Managed objects: the 16-byte header every object on the collector starts with, and the three
// built-in shapes whose layouts bridge code and script code rely on (strings, one-dimensional
// arrays, boxed values). Objects live on the collector and their C++ destructors never run:
// a managed class holds only managed references, plain data, or native pointers released by a
// registered finalizer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Managed
{
class Class;
class String;

// Root of every managed reference object ("System.Object"). Header: vtable pointer at 0, class
// pointer at 8; the first field of a derived class lands at 16.
class ManagedObject
{
public:
    const Class* GetClass() const { return m_Class; }

    // Identity hash unless a class overrides it (strings hash their text).
    virtual int32_t GetHashCode();
    // Identity unless a class overrides it.
    virtual bool Equals(ManagedObject* other);
    // The class's full name unless a class overrides it.
    virtual String* ToString();

    ManagedObject() = default;

private:
    friend struct ObjectAccess;
    const Class* m_Class = nullptr;
};
static_assert(sizeof(ManagedObject) == 16, "the managed header is 16 bytes");

// Internal access to the header; used by the allocators only.
struct ObjectAccess
{
    static void SetClass(ManagedObject* o, const Class* c) { o->m_Class = c; }
};

constexpr size_t kObjectHeaderSize = 16;
constexpr size_t kStringLengthOffset = 16;
constexpr size_t kStringCharsOffset = 20;
constexpr size_t kArrayBoundsOffset = 16;
constexpr size_t kArrayLengthOffset = 24;
constexpr size_t kArrayDataOffset = 32;

// "System.String": immutable UTF-16 text. Length (in UTF-16 units) at 16, units from 20, always
// followed by a 0 unit.
class String : public ManagedObject
{
public:
    int32_t GetLength() const { return m_Length; }
    const char16_t* GetChars() const
    {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + kStringCharsOffset);
    }
    std::u16string_view View() const { return std::u16string_view(GetChars(), static_cast<size_t>(m_Length)); }
    std::string ToUTF8() const;

    int32_t GetHashCode() override;
    bool Equals(ManagedObject* other) override;
    String* ToString() override { return this; }

    // New strings. UTF-8 input is converted to UTF-16; invalid bytes become U+FFFD.
    static String* New(std::string_view utf8);
    static String* NewUTF16(const char16_t* units, int32_t length);
    static String* NewUTF16(std::u16string_view units) { return NewUTF16(units.data(), static_cast<int32_t>(units.size())); }
    // A string of the given length whose units the caller fills in before publishing it.
    static String* Allocate(int32_t length);
    static String* Empty();

    char16_t* GetCharsForWriting() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + kStringCharsOffset); }

private:
    int32_t m_Length = 0;
};

// Text helpers shared by the string code and the bridge.
std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view units);
// Ordinal equality with null handling (two nulls are equal).
bool StringEquals(const String* a, const String* b);
// UTF-8 view of a managed string; null gives "".
std::string ToUTF8(const String* s);

// Raises "System.IndexOutOfRangeException"; defined with the exceptions.
[[noreturn]] void RaiseIndexOutOfRange();
// Raises "System.NullReferenceException" with the default message.
[[noreturn]] void RaiseNullReference();

// One-dimensional, zero-based array: bounds word at 16 (always 0), length at 24, elements from 32.
class Array : public ManagedObject
{
public:
    int32_t GetLength() const { return static_cast<int32_t>(m_Length); }
    const Class* GetElementClass() const;
    uint32_t GetElementSize() const;
    uint8_t* GetData() { return reinterpret_cast<uint8_t*>(this) + kArrayDataOffset; }
    const uint8_t* GetData() const { return reinterpret_cast<const uint8_t*>(this) + kArrayDataOffset; }
    // Address of element i; no bounds check (the bridge's element-address rule).
    void* GetElementAddress(int32_t i, size_t elementSize) { return GetData() + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(elementSize); }

    // New zeroed array of the element class; a negative length raises OverflowException.
    static Array* New(const Class* elementClass, int32_t length);
    // The same, with the object built by construct in the array's memory (a typed view's own type,
    // so that it is used as the type it was built as).
    static Array* New(const Class* elementClass, int32_t length, Array* (*construct)(void* memory));

private:
    friend struct ArrayAccess;
    void* m_Bounds = nullptr;
    uintptr_t m_Length = 0;
};
static_assert(sizeof(Array) == kArrayDataOffset, "array elements start at 32");

// Typed view of an array whose element C++ type is T (a managed pointer or a value).
template<class T>
class ArrayOf : public Array
{
public:
    T* begin() { return reinterpret_cast<T*>(GetData()); }
    T* end() { return begin() + GetLength(); }
    T& operator[](int32_t i)
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(GetLength()))
            RaiseIndexOutOfRange();
        return begin()[i];
    }
    T& GetUnchecked(int32_t i) { return begin()[i]; }

    static ArrayOf* New(int32_t length);
};

// A boxed value type: the value starts at 16.
class BoxedValue : public ManagedObject
{
public:
    void* GetData() { return reinterpret_cast<uint8_t*>(this) + kObjectHeaderSize; }
    int32_t GetHashCode() override;
    bool Equals(ManagedObject* other) override;
    String* ToString() override;
};

// Unbox: address of a boxed value's data (object + 16).
inline void* Unbox(ManagedObject* o) { return reinterpret_cast<uint8_t*>(o) + kObjectHeaderSize; }
template<class T>
T UnboxAs(ManagedObject* o)
{
    if (o == nullptr)
        RaiseNullReference();
    return *static_cast<T*>(Unbox(o));
}

} // namespace Managed
