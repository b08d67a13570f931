// String operations and StringBuilder.

#include "platform/managed/Text.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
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

String* Concat(ArrayOf<String*> parts)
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

ArrayOf<String*> Split(String* s, char16_t separator)
{
    CheckNotNull(s);
    std::u16string_view v = s->View();
    std::vector<std::u16string_view> parts;
    size_t pos = 0;
    for (size_t hit; (hit = v.find(separator, pos)) != std::u16string_view::npos; pos = hit + 1)
        parts.push_back(v.substr(pos, hit - pos));
    parts.push_back(v.substr(pos));
    auto out = ArrayOf<String*>::New(static_cast<int32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
        out->GetUnchecked(static_cast<int32_t>(i)) = String::NewUTF16(parts[i]);
    return out;
}

String* Join(String* separator, ArrayOf<String*> values)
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

// ---- numeric and composite formatting --------------------------------------------------------

namespace Managed
{
namespace
{
// Decimal digits of |v| at the given significant precision: v = 0.d1d2... x 10^exponent.
struct DecimalDigits
{
    std::string digits;
    int exponent = 0;
};

DecimalDigits ToDigits(double v, int precision)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(v));
    DecimalDigits d;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
    {
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    }
    d.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits == "0")
        d.exponent = 0;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the decimal digits.
void RoundDigits(DecimalDigits& d, int keep)
{
    if (keep < 0)
    {
        d.digits = "0";
        d.exponent = 0;
        return;
    }
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up)
    {
        int i = keep - 1;
        for (; i >= 0; --i)
        {
            if (d.digits[static_cast<size_t>(i)] == '9')
                d.digits[static_cast<size_t>(i)] = '0';
            else
            {
                ++d.digits[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0)
        {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
    {
        d.digits = "0";
        d.exponent = 0;
    }
}

char DigitAt(const DecimalDigits& d, int position)
{
    return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(position)] : '0';
}

std::string Group(const std::string& integer)
{
    std::string out;
    int n = static_cast<int>(integer.size());
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(',');
        out.push_back(integer[static_cast<size_t>(i)]);
    }
    return out;
}

// Fixed-point text of a number with `decimals` fractional digits, optionally grouped.
std::string FixedText(double v, int significant, int decimals, bool grouped)
{
    DecimalDigits d = ToDigits(v, significant);
    RoundDigits(d, d.exponent + decimals);
    std::string integer;
    for (int i = 0; i < d.exponent; ++i)
        integer.push_back(DigitAt(d, i));
    if (integer.empty())
        integer = "0";
    std::string out = grouped ? Group(integer) : integer;
    if (decimals > 0)
    {
        out.push_back('.');
        for (int i = 0; i < decimals; ++i)
            out.push_back(DigitAt(d, d.exponent + i));
    }
    bool zero = d.digits == "0";
    return (v < 0 && !zero) ? "-" + out : out;
}

std::string ScientificText(double v, int significant, int decimals, bool upper)
{
    DecimalDigits d = ToDigits(v, significant);
    RoundDigits(d, decimals + 1);
    std::string out(1, DigitAt(d, 0));
    if (decimals > 0)
    {
        out.push_back('.');
        for (int i = 1; i <= decimals; ++i)
            out.push_back(DigitAt(d, i));
    }
    int e = d.digits == "0" ? 0 : d.exponent - 1;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%c%03d", upper ? 'E' : 'e', e < 0 ? '-' : '+', e < 0 ? -e : e);
    out += buffer;
    return (v < 0 && d.digits != "0") ? "-" + out : out;
}

std::string SpecialText(double v)
{
    if (std::isnan(v))
        return "NaN";
    return v < 0 ? "-Infinity" : "Infinity";
}

[[noreturn]] void RaiseBadFormat()
{
    RaiseCorlib("System", "FormatException", "Input string was not in a correct format.");
}

std::string FormatNumber(ManagedObject* value, std::u16string_view spec)
{
    const Class* c = value->GetClass();
    const Class* numeric = c->IsEnum() ? c->GetElementClass() : c;
    uint8_t code = numeric ? numeric->GetTypeCode() : 0;
    const void* p = Unbox(value);
    char kind = static_cast<char>(spec[0]);
    int precision = -1;
    if (spec.size() > 1)
    {
        precision = 0;
        for (size_t i = 1; i < spec.size(); ++i)
        {
            if (spec[i] < u'0' || spec[i] > u'9' || precision > 99)
                RaiseBadFormat();
            precision = precision * 10 + (spec[i] - u'0');
        }
    }
    char upperKind = static_cast<char>(kind >= 'a' && kind <= 'z' ? kind - 32 : kind);

    bool isFloat = code == kTypeR4 || code == kTypeR8;
    double d = 0;
    int64_t i = 0;
    uint64_t u = 0;
    bool isUnsigned = false;
    int width = 8;
    switch (code)
    {
    case kTypeI1: i = *static_cast<const int8_t*>(p); width = 1; break;
    case kTypeU1: u = *static_cast<const uint8_t*>(p); isUnsigned = true; width = 1; break;
    case kTypeI2: i = *static_cast<const int16_t*>(p); width = 2; break;
    case kTypeU2: u = *static_cast<const uint16_t*>(p); isUnsigned = true; width = 2; break;
    case kTypeChar: return ToUTF8(value->ToString());
    case kTypeI4: i = *static_cast<const int32_t*>(p); width = 4; break;
    case kTypeU4: u = *static_cast<const uint32_t*>(p); isUnsigned = true; width = 4; break;
    case kTypeI8: i = *static_cast<const int64_t*>(p); break;
    case kTypeU8: u = *static_cast<const uint64_t*>(p); isUnsigned = true; break;
    case kTypeR4: d = *static_cast<const float*>(p); break;
    case kTypeR8: d = *static_cast<const double*>(p); break;
    default: return ToUTF8(value->ToString());
    }
    int significant = code == kTypeR4 ? 7 : 15;
    if (!isFloat)
        d = isUnsigned ? static_cast<double>(u) : static_cast<double>(i);
    if (isFloat && !std::isfinite(d))
        return SpecialText(d);

    char buffer[96];
    switch (upperKind)
    {
    case 'D':
    {
        if (isFloat)
            RaiseBadFormat();
        uint64_t magnitude = isUnsigned ? u : (i < 0 ? static_cast<uint64_t>(-(i + 1)) + 1 : static_cast<uint64_t>(i));
        std::string digits = std::to_string(magnitude);
        while (precision > 0 && static_cast<int>(digits.size()) < precision)
            digits.insert(digits.begin(), '0');
        return (!isUnsigned && i < 0) ? "-" + digits : digits;
    }
    case 'X':
    {
        if (isFloat)
            RaiseBadFormat();
        uint64_t bits = isUnsigned ? u : static_cast<uint64_t>(i);
        if (width < 8)
            bits &= (1ull << (width * 8)) - 1;
        std::snprintf(buffer, sizeof buffer, kind == 'x' ? "%0*llx" : "%0*llX", precision < 0 ? 0 : precision,
                      static_cast<unsigned long long>(bits));
        return buffer;
    }
    case 'F':
        if (!isFloat)
            return FixedText(d, 19, precision < 0 ? 2 : precision, false);
        return FixedText(d, significant, precision < 0 ? 2 : precision, false);
    case 'N':
        return FixedText(d, isFloat ? significant : 19, precision < 0 ? 2 : precision, true);
    case 'C':
        return "\u00a4" + FixedText(d, isFloat ? significant : 19, precision < 0 ? 2 : precision, true);
    case 'P':
        return FixedText(d * 100.0, isFloat ? significant : 19, precision < 0 ? 2 : precision, true) + " %";
    case 'E':
        return ScientificText(d, isFloat ? significant : 19, precision < 0 ? 6 : precision, kind == 'E');
    case 'G':
        if (!isFloat)
            return isUnsigned ? std::to_string(u) : std::to_string(i);
        return FormatFloatingGeneral(d, precision <= 0 ? significant : precision);
    case 'R':
    {
        if (!isFloat)
            RaiseBadFormat();
        std::string s = FormatFloatingGeneral(d, significant);
        if (code == kTypeR4 ? static_cast<float>(std::strtod(s.c_str(), nullptr)) != static_cast<float>(d)
                            : std::strtod(s.c_str(), nullptr) != d)
            s = FormatFloatingGeneral(d, code == kTypeR4 ? 9 : 17);
        return s;
    }
    default:
        RaiseBadFormat();
    }
}
} // namespace

std::string FormatFloatingGeneral(double value, int precision)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    std::string s = buffer;
    size_t e = s.find('e');
    if (e != std::string::npos)
        s[e] = 'E';
    if (s == "-0")
        s = "0";
    return s;
}

namespace StringOps
{
String* FormatValue(ManagedObject* value, std::u16string_view specifier)
{
    if (value == nullptr)
        return String::Empty();
    if (specifier.empty() || !value->GetClass()->IsValueType())
        return value->ToString();
    return String::New(FormatNumber(value, specifier));
}

String* Format(String* format, ArrayOf<ManagedObject*> args)
{
    if (format == nullptr)
        RaiseArgumentNull("format");
    if (args == nullptr)
        RaiseArgumentNull("args");
    std::u16string_view f = format->View();
    std::u16string out;
    size_t i = 0;
    while (i < f.size())
    {
        char16_t c = f[i];
        if (c == u'}')
        {
            if (i + 1 < f.size() && f[i + 1] == u'}')
            {
                out.push_back(u'}');
                i += 2;
                continue;
            }
            RaiseBadFormat();
        }
        if (c != u'{')
        {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == u'{')
        {
            out.push_back(u'{');
            i += 2;
            continue;
        }
        ++i;
        // index
        if (i >= f.size() || f[i] < u'0' || f[i] > u'9')
            RaiseBadFormat();
        int64_t index = 0;
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9')
        {
            index = index * 10 + (f[i] - u'0');
            if (index > 1000000)
                RaiseBadFormat();
            ++i;
        }
        while (i < f.size() && f[i] == u' ')
            ++i;
        // alignment
        int64_t alignment = 0;
        if (i < f.size() && f[i] == u',')
        {
            ++i;
            while (i < f.size() && f[i] == u' ')
                ++i;
            bool left = i < f.size() && f[i] == u'-';
            if (left)
                ++i;
            if (i >= f.size() || f[i] < u'0' || f[i] > u'9')
                RaiseBadFormat();
            while (i < f.size() && f[i] >= u'0' && f[i] <= u'9')
            {
                alignment = alignment * 10 + (f[i] - u'0');
                if (alignment > 1000000)
                    RaiseBadFormat();
                ++i;
            }
            if (left)
                alignment = -alignment;
            while (i < f.size() && f[i] == u' ')
                ++i;
        }
        // format specifier
        std::u16string_view spec;
        if (i < f.size() && f[i] == u':')
        {
            size_t start = ++i;
            while (i < f.size() && f[i] != u'}')
            {
                if (f[i] == u'{')
                    RaiseBadFormat();
                ++i;
            }
            spec = f.substr(start, i - start);
        }
        if (i >= f.size() || f[i] != u'}')
            RaiseBadFormat();
        ++i;
        if (index >= args->GetLength())
            RaiseCorlib("System", "FormatException",
                        "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        String* text = FormatValue(args->GetUnchecked(static_cast<int32_t>(index)), spec);
        std::u16string_view t = text ? text->View() : std::u16string_view();
        size_t pad = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
        if (alignment > 0 && t.size() < pad)
            out.append(pad - t.size(), u' ');
        out += t;
        if (alignment < 0 && t.size() < pad)
            out.append(pad - t.size(), u' ');
    }
    return String::NewUTF16(out);
}
} // namespace StringOps

} // namespace Managed
