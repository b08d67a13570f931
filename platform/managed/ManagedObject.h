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

private:
    friend struct ArrayAccess;
    void* m_Bounds = nullptr;
    uintptr_t m_Length = 0;
};
static_assert(sizeof(Array) == kArrayDataOffset, "array elements start at 32");

// Typed view of an array whose element C++ type is T (a managed pointer or a value): a handle
// that holds the array and reads its elements at their offsets. It is not a C++ type of the array
// object itself, so an array made from a class known only at run time (the serializer, reflection,
// the bridge) and an array of a derived class (arrays of references are covariant) are read
// through it as they are. It is used like the pointer it stands for: `a->GetLength()`, `(*a)[i]`,
// `a == nullptr`, and it converts to `Array*` (and so to `ManagedObject*`) where those are taken.
template<class T>
class ArrayOf
{
public:
    ArrayOf() = default;
    ArrayOf(std::nullptr_t) {}
    // The array must hold elements of type T (the caller knows it from the field, parameter or
    // element class it read the array from).
    explicit ArrayOf(Array* array) : m_Array(array) {}
    explicit ArrayOf(ManagedObject* object) : m_Array(static_cast<Array*>(object)) {}

    Array* Get() const { return m_Array; }
    operator Array*() const { return m_Array; }
    explicit operator bool() const { return m_Array != nullptr; }
    // Pointer-like use of the view: `a->GetLength()`, `(*a)[i]`.
    const ArrayOf* operator->() const { return this; }
    const ArrayOf& operator*() const { return *this; }

    int32_t GetLength() const { return m_Array->GetLength(); }
    const Class* GetClass() const { return m_Array->GetClass(); }
    const Class* GetElementClass() const { return m_Array->GetElementClass(); }
    uint32_t GetElementSize() const { return m_Array->GetElementSize(); }
    uint8_t* GetData() const { return m_Array->GetData(); }
    int32_t GetHashCode() const { return m_Array->GetHashCode(); }
    bool Equals(ManagedObject* other) const { return m_Array->Equals(other); }
    String* ToString() const { return m_Array->ToString(); }

    T* begin() const { return reinterpret_cast<T*>(m_Array->GetData()); }
    T* end() const { return begin() + GetLength(); }
    T& operator[](int32_t i) const
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(GetLength()))
            RaiseIndexOutOfRange();
        return begin()[i];
    }
    T& GetUnchecked(int32_t i) const { return begin()[i]; }

    friend bool operator==(ArrayOf a, ArrayOf b) { return a.m_Array == b.m_Array; }
    friend bool operator==(ArrayOf a, std::nullptr_t) { return a.m_Array == nullptr; }
    friend bool operator==(ArrayOf a, const ManagedObject* b) { return a.m_Array == b; }

    // A new zeroed array of T's element class; a negative length raises OverflowException.
    static ArrayOf New(int32_t length);

private:
    Array* m_Array = nullptr;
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
