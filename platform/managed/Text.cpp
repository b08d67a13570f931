// String operations and StringBuilder.

#include "platform/managed/Text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/managed/Exceptions.h"

namespace Managed
{
namespace
{
std::u16string_view ViewOf(const String* s)
{
    return s ? s->View() : std::u16string_view();
}

bool IsWhiteSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x85 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char16_t LowerLatin1(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c;
}

char16_t UpperLatin1(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    return c;
}
} // namespace

namespace StringOps
{
bool IsNullOrEmpty(const String* s)
{
    return s == nullptr || s->GetLength() == 0;
}

String* Concat(String* a, String* b)
{
    if (IsNullOrEmpty(a))
        return b ? b : String::Empty();
    if (IsNullOrEmpty(b))
        return a;
    String* r = String::Allocate(a->GetLength() + b->GetLength());
    std::memcpy(r->GetCharsForWriting(), a->GetChars(), static_cast<size_t>(a->GetLength()) * 2);
    std::memcpy(r->GetCharsForWriting() + a->GetLength(), b->GetChars(), static_cast<size_t>(b->GetLength()) * 2);
    return r;
}

String* Concat(String* a, String* b, String* c)
{
    return Concat(Concat(a, b), c);
}

String* Concat(ArrayOf<String*>* parts)
{
    if (parts == nullptr)
        RaiseArgumentNull("values");
    std::u16string all;
    for (String* p : *parts)
        all += ViewOf(p);
    return String::NewUTF16(all);
}

String* Substring(String* s, int32_t start)
{
    CheckNotNull(s);
    return Substring(s, start, s->GetLength() - start);
}

String* Substring(String* s, int32_t start, int32_t length)
{
    CheckNotNull(s);
    if (start < 0 || start > s->GetLength())
        RaiseArgumentOutOfRange("startIndex", "StartIndex cannot be less than zero or greater than the length.");
    if (length < 0 || start > s->GetLength() - length)
        RaiseArgumentOutOfRange("length", "Index and length must refer to a location within the string.");
    if (start == 0 && length == s->GetLength())
        return s;
    return String::NewUTF16(s->GetChars() + start, length);
}

int32_t IndexOf(const String* s, char16_t c, int32_t start)
{
    CheckNotNull(s);
    if (start < 0 || start > s->GetLength())
        RaiseArgumentOutOfRange("startIndex");
    size_t i = s->View().find(c, static_cast<size_t>(start));
    return i == std::u16string_view::npos ? -1 : static_cast<int32_t>(i);
}

int32_t IndexOf(const String* s, const String* value, int32_t start)
{
    CheckNotNull(s);
    if (value == nullptr)
        RaiseArgumentNull("value");
    if (start < 0 || start > s->GetLength())
        RaiseArgumentOutOfRange("startIndex");
    size_t i = s->View().find(value->View(), static_cast<size_t>(start));
    return i == std::u16string_view::npos ? -1 : static_cast<int32_t>(i);
}

int32_t LastIndexOf(const String* s, char16_t c)
{
    CheckNotNull(s);
    size_t i = s->View().rfind(c);
    return i == std::u16string_view::npos ? -1 : static_cast<int32_t>(i);
}

bool Contains(const String* s, const String* value)
{
    return IndexOf(s, value, 0) >= 0;
}

bool StartsWith(const String* s, const String* value)
{
    CheckNotNull(s);
    if (value == nullptr)
        RaiseArgumentNull("value");
    return s->View().substr(0, value->View().size()) == value->View();
}

bool EndsWith(const String* s, const String* value)
{
    CheckNotNull(s);
    if (value == nullptr)
        RaiseArgumentNull("value");
    std::u16string_view v = s->View();
    return v.size() >= value->View().size() && v.substr(v.size() - value->View().size()) == value->View();
}

String* Replace(String* s, const String* oldValue, const String* newValue)
{
    CheckNotNull(s);
    if (oldValue == nullptr)
        RaiseArgumentNull("oldValue");
    if (oldValue->GetLength() == 0)
        RaiseArgument("String cannot be of zero length.", "oldValue");
    std::u16string_view v = s->View(), from = oldValue->View(), to = ViewOf(newValue);
    std::u16string out;
    size_t pos = 0;
    bool changed = false;
    for (size_t hit; (hit = v.find(from, pos)) != std::u16string_view::npos; pos = hit + from.size())
    {
        out += v.substr(pos, hit - pos);
        out += to;
        changed = true;
    }
    if (!changed)
        return s;
    out += v.substr(pos);
    return String::NewUTF16(out);
}

String* Replace(String* s, char16_t oldChar, char16_t newChar)
{
    CheckNotNull(s);
    std::u16string out(s->View());
    bool changed = false;
    for (char16_t& c : out)
    {
        if (c == oldChar)
        {
            c = newChar;
            changed = true;
        }
    }
    return changed ? String::NewUTF16(out) : s;
}

String* ToLowerInvariant(String* s)
{
    CheckNotNull(s);
    std::u16string out(s->View());
    for (char16_t& c : out)
        c = LowerLatin1(c);
    return String::NewUTF16(out);
}

String* ToUpperInvariant(String* s)
{
    CheckNotNull(s);
    std::u16string out(s->View());
    for (char16_t& c : out)
        c = UpperLatin1(c);
    return String::NewUTF16(out);
}

String* Trim(String* s)
{
    CheckNotNull(s);
    std::u16string_view v = s->View();
    size_t b = 0, e = v.size();
    while (b < e && IsWhiteSpace(v[b]))
        ++b;
    while (e > b && IsWhiteSpace(v[e - 1]))
        --e;
    if (b == 0 && e == v.size())
        return s;
    return String::NewUTF16(v.data() + b, static_cast<int32_t>(e - b));
}

ArrayOf<String*>* Split(String* s, char16_t separator)
{
    CheckNotNull(s);
    std::u16string_view v = s->View();
    std::vector<std::u16string_view> parts;
    size_t pos = 0;
    for (size_t hit; (hit = v.find(separator, pos)) != std::u16string_view::npos; pos = hit + 1)
        parts.push_back(v.substr(pos, hit - pos));
    parts.push_back(v.substr(pos));
    auto* out = ArrayOf<String*>::New(static_cast<int32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
        out->GetUnchecked(static_cast<int32_t>(i)) = String::NewUTF16(parts[i]);
    return out;
}

String* Join(String* separator, ArrayOf<String*>* values)
{
    if (values == nullptr)
        RaiseArgumentNull("value");
    std::u16string out;
    for (int32_t i = 0; i < values->GetLength(); ++i)
    {
        if (i)
            out += ViewOf(separator);
        out += ViewOf(values->GetUnchecked(i));
    }
    return String::NewUTF16(out);
}

int32_t CompareOrdinal(const String* a, const String* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    int c = a->View().compare(b->View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace StringOps

// ---- StringBuilder -------------------------------------------------------------------------

StringBuilder* StringBuilder::New(int32_t capacity)
{
    if (capacity < 0)
        RaiseArgumentOutOfRange("capacity");
    auto* sb = Managed::New<StringBuilder>();
    sb->Reserve(capacity);
    return sb;
}

void StringBuilder::Reserve(int32_t extra)
{
    if (extra < 0 || m_Length > INT32_MAX - extra)
        RaiseArgumentOutOfRange("capacity");
    int32_t need = m_Length + extra;
    if (need <= m_Capacity && m_Chars)
        return;
    int32_t capacity = m_Capacity ? m_Capacity : 16;
    while (capacity < need)
        capacity = capacity > INT32_MAX / 2 ? need : capacity * 2;
    auto* chars = static_cast<char16_t*>(AllocateManagedMemory(static_cast<size_t>(capacity) * 2, true));
    if (m_Length)
        std::memcpy(chars, m_Chars, static_cast<size_t>(m_Length) * 2);
    m_Chars = chars;
    m_Capacity = capacity;
}

StringBuilder* StringBuilder::Append(std::u16string_view units)
{
    Reserve(static_cast<int32_t>(units.size()));
    if (!units.empty())
        std::memcpy(m_Chars + m_Length, units.data(), units.size() * 2);
    m_Length += static_cast<int32_t>(units.size());
    return this;
}

StringBuilder* StringBuilder::Append(const String* s)
{
    return s ? Append(s->View()) : this;
}

StringBuilder* StringBuilder::Append(std::string_view utf8)
{
    return Append(std::u16string_view(UTF8ToUTF16(utf8)));
}

StringBuilder* StringBuilder::Append(char16_t c)
{
    return Append(std::u16string_view(&c, 1));
}

StringBuilder* StringBuilder::Append(int32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%" PRId32, v);
    return Append(std::string_view(buffer));
}

StringBuilder* StringBuilder::Append(int64_t v)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, v);
    return Append(std::string_view(buffer));
}

StringBuilder* StringBuilder::AppendLine(std::string_view utf8)
{
    Append(utf8);
    return Append(u'\n');
}

StringBuilder* StringBuilder::Insert(int32_t index, const String* s)
{
    if (index < 0 || index > m_Length)
        RaiseArgumentOutOfRange("index");
    if (s == nullptr || s->GetLength() == 0)
        return this;
    int32_t n = s->GetLength();
    Reserve(n);
    std::memmove(m_Chars + index + n, m_Chars + index, static_cast<size_t>(m_Length - index) * 2);
    std::memcpy(m_Chars + index, s->GetChars(), static_cast<size_t>(n) * 2);
    m_Length += n;
    return this;
}

StringBuilder* StringBuilder::Remove(int32_t start, int32_t length)
{
    if (start < 0 || length < 0 || start > m_Length - length)
        RaiseArgumentOutOfRange(start < 0 ? "startIndex" : "length");
    std::memmove(m_Chars + start, m_Chars + start + length, static_cast<size_t>(m_Length - start - length) * 2);
    m_Length -= length;
    return this;
}

String* StringBuilder::ToString()
{
    return String::NewUTF16(m_Chars, m_Length);
}

char16_t StringBuilder::CharAt(int32_t i) const
{
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(m_Length))
        RaiseIndexOutOfRange();
    return m_Chars[i];
}

} // namespace Managed
