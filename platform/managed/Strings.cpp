// Strings, arrays, boxed values and the default behaviour of every object.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "platform/managed/TypeTraits.h"

namespace Managed
{
// ---- UTF conversions -----------------------------------------------------------------------

std::u16string UTF8ToUTF16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n)
    {
        uint8_t c = static_cast<uint8_t>(s[i]);
        uint32_t cp;
        size_t extra;
        if (c < 0x80)
        {
            out.push_back(c);
            ++i;
            continue;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            cp = c & 0x1F;
            extra = 1;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            cp = c & 0x0F;
            extra = 2;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            cp = c & 0x07;
            extra = 3;
        }
        else
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (i + extra >= n) // truncated sequence
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k)
        {
            uint8_t cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

std::string UTF16ToUTF8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD; // lone surrogate
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- String --------------------------------------------------------------------------------

String* String::Allocate(int32_t length)
{
    if (length < 0)
        RaiseArgumentOutOfRange("length");
    size_t size = kStringCharsOffset + (static_cast<size_t>(length) + 1) * sizeof(char16_t);
    if (size < sizeof(String))
        size = sizeof(String);
    void* memory = AllocateManagedMemory(size, true);
    auto* s = ::new (memory) String();
    s->m_Length = length;
    FinishManagedObject(s, GetCorlibClasses().string);
    return s;
}

String* String::NewUTF16(const char16_t* units, int32_t length)
{
    String* s = Allocate(length);
    if (length > 0)
        std::memcpy(s->GetCharsForWriting(), units, static_cast<size_t>(length) * sizeof(char16_t));
    return s;
}

String* String::New(std::string_view utf8)
{
    bool ascii = true;
    for (char c : utf8)
    {
        if (static_cast<uint8_t>(c) >= 0x80)
        {
            ascii = false;
            break;
        }
    }
    if (ascii)
    {
        String* s = Allocate(static_cast<int32_t>(utf8.size()));
        char16_t* out = s->GetCharsForWriting();
        for (size_t i = 0; i < utf8.size(); ++i)
            out[i] = static_cast<uint8_t>(utf8[i]);
        return s;
    }
    std::u16string units = UTF8ToUTF16(utf8);
    return NewUTF16(units.data(), static_cast<int32_t>(units.size()));
}

String* String::Empty()
{
    static std::atomic<uint32_t> handle{kNoGCHandle};
    uint32_t h = handle.load(std::memory_order_acquire);
    if (h == kNoGCHandle)
    {
        uint32_t mine = NewStrongHandle(Allocate(0));
        if (!handle.compare_exchange_strong(h, mine))
            FreeHandle(mine);
        else
            h = mine;
    }
    return static_cast<String*>(GetHandleTarget(h));
}

std::string String::ToUTF8() const
{
    return UTF16ToUTF8(View());
}

int32_t String::GetHashCode()
{
    // FNV-1a over the UTF-16 units: stable for a given text.
    uint32_t h = 2166136261u;
    const char16_t* c = GetChars();
    for (int32_t i = 0; i < m_Length; ++i)
    {
        h = (h ^ (c[i] & 0xFF)) * 16777619u;
        h = (h ^ (c[i] >> 8)) * 16777619u;
    }
    return static_cast<int32_t>(h);
}

bool String::Equals(ManagedObject* other)
{
    if (other == this)
        return true;
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    return View() == static_cast<String*>(other)->View();
}

bool StringEquals(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return a->View() == b->View();
}

std::string ToUTF8(const String* s)
{
    return s ? s->ToUTF8() : std::string();
}

// ---- ManagedObject -------------------------------------------------------------------------

int32_t ManagedObject::GetHashCode()
{
    // Objects never move, so the address is a stable identity.
    uint64_t a = reinterpret_cast<uintptr_t>(this) >> 4;
    return static_cast<int32_t>(static_cast<uint32_t>(a * 2654435761u) ^ static_cast<uint32_t>(a >> 32));
}

bool ManagedObject::Equals(ManagedObject* other)
{
    return other == this;
}

String* ManagedObject::ToString()
{
    return String::New(m_Class ? m_Class->GetFullName() : std::string("System.Object"));
}

// ---- Array ---------------------------------------------------------------------------------

struct ArrayAccess
{
    static void SetLength(Array* a, int32_t n) { a->m_Length = static_cast<uintptr_t>(n); }
};

const Class* Array::GetElementClass() const
{
    return GetClass() ? GetClass()->GetElementClass() : nullptr;
}

uint32_t Array::GetElementSize() const
{
    return GetClass() ? GetClass()->GetArrayElementSize() : 0;
}

Array* Array::New(const Class* elementClass, int32_t length)
{
    if (elementClass == nullptr)
        FailUnregisteredClass("Array::New without element class");
    if (length < 0)
        RaiseOverflow();
    const Class* arrayClass = elementClass->GetArrayClass();
    size_t elementSize = elementClass->GetStorageSize();
    size_t size = kArrayDataOffset + elementSize * static_cast<size_t>(length);
    void* memory = AllocateManagedMemory(size, !arrayClass->HasReferences());
    Array* a = ::new (memory) Array();
    ArrayAccess::SetLength(a, length);
    FinishManagedObject(a, arrayClass);
    return a;
}

// ---- BoxedValue ----------------------------------------------------------------------------

int32_t BoxedValue::GetHashCode()
{
    uint32_t size = GetClass()->GetValueSize();
    const uint8_t* p = static_cast<const uint8_t*>(GetData());
    if (size <= 4)
    {
        int32_t v = 0;
        std::memcpy(&v, p, size);
        return v;
    }
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 16777619u;
    return static_cast<int32_t>(h);
}

bool BoxedValue::Equals(ManagedObject* other)
{
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    return std::memcmp(GetData(), static_cast<BoxedValue*>(other)->GetData(), GetClass()->GetValueSize()) == 0;
}

String* BoxedValue::ToString()
{
    const Class* c = GetClass();
    const void* p = GetData();
    char buffer[64];
    const Class* code = c->IsEnum() ? c->GetElementClass() : c;
    int64_t enumValue = 0;
    switch (code ? code->GetTypeCode() : 0)
    {
    case kTypeBoolean:
        return String::New(*static_cast<const bool*>(p) ? "True" : "False");
    case kTypeChar:
        return String::NewUTF16(static_cast<const char16_t*>(p), 1);
    case kTypeI1: enumValue = *static_cast<const int8_t*>(p); break;
    case kTypeU1: enumValue = *static_cast<const uint8_t*>(p); break;
    case kTypeI2: enumValue = *static_cast<const int16_t*>(p); break;
    case kTypeU2: enumValue = *static_cast<const uint16_t*>(p); break;
    case kTypeI4: enumValue = *static_cast<const int32_t*>(p); break;
    case kTypeU4: enumValue = *static_cast<const uint32_t*>(p); break;
    case kTypeI8: enumValue = *static_cast<const int64_t*>(p); break;
    case kTypeU8:
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, *static_cast<const uint64_t*>(p));
        return String::New(buffer);
    case kTypeR4:
        return String::New(FormatFloatingGeneral(static_cast<double>(*static_cast<const float*>(p)), 7));
    case kTypeR8:
        return String::New(FormatFloatingGeneral(*static_cast<const double*>(p), 15));
    default:
        // A value type with a ToString of its own (Vector3, Color...) formats through it; only the
        // class's own method counts, the base's would come back here.
        for (const Method* m : c->GetMethods())
        {
            if (m->GetInvoker() != nullptr && m->IsInstance() && m->GetParamCount() == 0 && m->GetName() == "ToString")
            {
                ScriptFrame frame(m);
                if (String* text = dynamic_cast<String*>(m->GetInvoker()(m, GetData(), nullptr)))
                    return text;
                break;
            }
        }
        return String::New(c->GetFullName());
    }
    if (c->IsEnum())
    {
        for (const EnumValue& v : c->GetEnumValues())
        {
            if (v.value == enumValue)
                return String::New(v.name);
        }
    }
    std::snprintf(buffer, sizeof buffer, "%" PRId64, enumValue);
    return String::New(buffer);
}

} // namespace Managed
