#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/UTF8.h"

// ---- comparison and search --------------------------------------------------------------------

bool BeginsWith(const char* text, const char* prefix)
{
    while (*prefix)
    {
        if (*text != *prefix)
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    while (*prefix)
    {
        if (ToLowerAscii(*text) != ToLowerAscii(*prefix))
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
        if (ToLowerAscii(tail[i]) != ToLowerAscii(suffix[i]))
            return false;
    return true;
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const unsigned char cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;
    }
    return 0;
}

int StrICmp(const char* a, const char* b)
{
    return StrNICmp(a, b, kWordNotFound);
}

int StrCmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;
    }
    return 0;
}

const char* StrNStr(const char* text, const char* pattern, size_t n)
{
    const size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return text;
    if (n < patternLength)
        return nullptr;
    const size_t starts = n - patternLength + 1;
    for (size_t i = 0; i < starts; ++i)
    {
        if (text[i] == '\0')
            return nullptr;
        if (std::strncmp(text + i, pattern, patternLength) == 0)
            return text + i;
    }
    return nullptr;
}

static bool InSet(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

size_t FindFirstNotOf(const core::string& s, const char* set, size_t from)
{
    for (size_t i = from; i < s.size(); ++i)
        if (!InSet(s[i], set))
            return i;
    return kWordNotFound;
}

size_t FindLastNotOf(const core::string& s, const char* set, size_t from)
{
    if (s.size() == 0)
        return kWordNotFound;
    size_t i = from >= s.size() ? s.size() - 1 : from;
    for (;; --i)
    {
        if (!InSet(s[i], set))
            return i;
        if (i == 0)
            return kWordNotFound;
    }
}

size_t FindLastOf(const core::string& s, const char* set, size_t from)
{
    if (s.size() == 0)
        return kWordNotFound;
    size_t i = from >= s.size() ? s.size() - 1 : from;
    for (;; --i)
    {
        if (InSet(s[i], set))
            return i;
        if (i == 0)
            return kWordNotFound;
    }
}

size_t FindInRange(const char* text, size_t textLength, const char* pattern, size_t patternLength, size_t from)
{
    if (from > textLength || patternLength > textLength - from)
        return kWordNotFound;
    for (size_t i = from; i + patternLength <= textLength; ++i)
        if (std::memcmp(text + i, pattern, patternLength) == 0)
            return i;
    return kWordNotFound;
}

// ---- number conversion ------------------------------------------------------------------------

static bool IsParserSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads [space][sign]digits; the magnitude wraps modulo 2^64 and is negated unsigned, so every
// narrower result is the documented wrapped value without signed overflow.
static uint64_t ParseWrapped(const char* text, size_t length, bool* negative)
{
    size_t i = 0;
    while (i < length && IsParserSpace(text[i]))
        ++i;
    *negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
    {
        *negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9')
    {
        value = value * 10u + static_cast<uint64_t>(text[i] - '0');
        ++i;
    }
    return value;
}

int32_t StringToInt(const char* text, size_t length)
{
    bool negative;
    uint32_t v = static_cast<uint32_t>(ParseWrapped(text, length, &negative));
    if (negative)
        v = 0u - v;
    return static_cast<int32_t>(v);
}

uint32_t StringToUInt(const char* text, size_t length)
{
    bool negative;
    const uint32_t v = static_cast<uint32_t>(ParseWrapped(text, length, &negative));
    return negative ? 0u : v;
}

int64_t StringToSInt64(const char* text, size_t length)
{
    bool negative;
    uint64_t v = ParseWrapped(text, length, &negative);
    if (negative)
        v = 0u - v;
    return static_cast<int64_t>(v);
}

uint64_t StringToUInt64(const char* text, size_t length)
{
    bool negative;
    const uint64_t v = ParseWrapped(text, length, &negative);
    return negative ? 0u : v;
}

int32_t StringToInt(const char* text)
{
    return StringToInt(text, std::strlen(text));
}

uint32_t StringToUInt(const char* text)
{
    return StringToUInt(text, std::strlen(text));
}

float StringToFloat(const char* text, size_t* consumed)
{
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
    {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    while (text[i] >= '0' && text[i] <= '9')
    {
        value = value * 10.0 + (text[i] - '0');
        ++i;
    }
    if (text[i] == '.')
    {
        ++i;
        double weight = 0.1;
        while (text[i] >= '0' && text[i] <= '9')
        {
            value += (text[i] - '0') * weight;
            weight *= 0.1;
            ++i;
        }
    }
    if (consumed)
        *consumed = i;
    return static_cast<float>(negative ? -value : value);
}

core::string IntToString(int32_t value) { return FormatString("%i", value); }
core::string UnsignedIntToString(uint32_t value) { return FormatString("%u", value); }
core::string Int64ToString(int64_t value) { return FormatString("%lli", static_cast<long long>(value)); }
core::string UnsignedInt64ToString(uint64_t value) { return FormatString("%llu", static_cast<unsigned long long>(value)); }
core::string DoubleToString(double value) { return FormatString("%f", value); }

// ---- formatting -------------------------------------------------------------------------------

core::string VFormatString(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        return core::string();
    const size_t length = static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1;
    return core::string(buffer, length);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string s = VFormatString(format, args);
    va_end(args);
    return s;
}

core::string FormatTempString(const char* format, ...)
{
    char buffer[kFormatStringBufferSize + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n <= 0)
        return core::string();
    const size_t length = static_cast<size_t>(n) < kFormatStringBufferSize ? static_cast<size_t>(n) : kFormatStringBufferSize;
    return core::string(buffer, length, kMemTempAlloc);
}

int VFormatBuffer(char* buffer, int size, const char* format, va_list args)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    buffer[size - 1] = '\0';
    if (n < 0 || n >= size)
        return size;
    return n;
}

int FormatBuffer(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = VFormatBuffer(buffer, size, format, args);
    va_end(args);
    return n;
}

// One pass of the positional rewrite; with out == nullptr it only counts.
static size_t RewritePositional(const char* t, const char* const* texts, const size_t* lengths, int count, char* out)
{
    size_t n = 0;
    auto put = [&](const char* p, size_t len) {
        if (out)
            std::memcpy(out + n, p, len);
        n += len;
    };
    while (*t)
    {
        if (t[0] == '{' && t[1] == '{')
        {
            put("{", 1);
            t += 2;
        }
        else if (t[0] == '}' && t[1] == '}')
        {
            put("}", 1);
            t += 2;
        }
        else if (t[0] == '{')
        {
            const char* close = std::strchr(t, '}');
            const char* end = close ? close + 1 : t + std::strlen(t);
            if (t[1] >= '0' && t[1] <= '9')
            {
                const int d = t[1] - '0';
                if (d < count)
                    put(texts[d], lengths[d]);
                else
                    put(t, static_cast<size_t>(end - t));
            }
            t = end;
        }
        else
        {
            put(t, 1);
            ++t;
        }
    }
    return n;
}

core::string FormatPositionalList(const char* templ, const char* const* texts, int count)
{
    if (count > 10)
        count = 10;
    if (count <= 0)
        return core::string(templ);
    size_t lengths[10];
    for (int i = 0; i < count; ++i)
        lengths[i] = std::strlen(texts[i]);
    const size_t length = RewritePositional(templ, texts, lengths, count, nullptr);
    std::vector<char> buffer(length + 1);
    RewritePositional(templ, texts, lengths, count, buffer.data());
    return core::string(buffer.data(), length);
}

core::string FormatPositional(const char* templ, ...)
{
    const char* texts[10];
    int count = 0;
    va_list args;
    va_start(args, templ);
    while (count < 10)
    {
        const char* t = va_arg(args, const char*);
        if (t == nullptr)
            break;
        texts[count++] = t;
    }
    va_end(args);
    return FormatPositionalList(templ, texts, count);
}

core::string FormatByteSize(int64_t n)
{
    if (n < 0)
        return core::string("Unknown");
    if (n <= 511)
        return FormatTempString("%lld B", static_cast<long long>(n));
    if (n < 524288)
        return FormatTempString("%01.1f KB", n / 1024.0);
    if (n <= 536870911)
        return FormatTempString("%01.1f MB", (n / 1024) / 1024.0);
    return FormatTempString("%01.2f GB", (n / 1048576) / 1024.0);
}

// ---- hexadecimal and identifiers --------------------------------------------------------------

void BytesToHexString(const void* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kDigits[b[i] >> 4];
        out[2 * i + 1] = kDigits[b[i] & 15];
    }
}

static int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool HexStringToBytes(const char* text, size_t count, void* out)
{
    uint8_t* b = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        const int hi = HexDigitValue(text[2 * i]);
        if (hi < 0)
            return false;
        const int lo = HexDigitValue(text[2 * i + 1]);
        if (lo < 0)
            return false;
        b[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    return true;
}

core::string Bytes16ToHexString(const uint8_t bytes[16])
{
    char buffer[33];
    BytesToHexString(bytes, 16, buffer);
    return core::string(buffer, 32);
}

EngineIdentifier IdentifierFromBytes(const uint8_t bytes[16])
{
    EngineIdentifier id;
    for (int w = 0; w < 4; ++w)
        id.data[w] = static_cast<uint32_t>(bytes[4 * w]) | (static_cast<uint32_t>(bytes[4 * w + 1]) << 8) |
                     (static_cast<uint32_t>(bytes[4 * w + 2]) << 16) | (static_cast<uint32_t>(bytes[4 * w + 3]) << 24);
    return id;
}

core::string IdentifierToString(const EngineIdentifier& id)
{
    static const char kDigits[] = "0123456789abcdef";
    char buffer[32];
    for (int w = 0; w < 4; ++w)
        for (int d = 0; d < 8; ++d)
            buffer[w * 8 + d] = kDigits[(id.data[w] >> (4 * d)) & 15];
    return core::string(buffer, 32);
}

EngineIdentifier NewIdentifier()
{
    // A random (version 4) UUID from the kernel's generator.
    uint8_t bytes[16] = {};
    bool ok = false;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        ok = ::read(fd, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
        ::close(fd);
    }
    if (!ok)
        return EngineIdentifier();
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    return IdentifierFromBytes(bytes);
}

uint32_t IdentifierHash32(const EngineIdentifier& id)
{
    return id.data[0] ^ id.data[1] ^ id.data[2] ^ id.data[3];
}

uint64_t IdentifierHash64(const EngineIdentifier& id)
{
    const uint64_t lo = static_cast<uint64_t>(id.data[0]) | (static_cast<uint64_t>(id.data[1]) << 32);
    const uint64_t hi = static_cast<uint64_t>(id.data[2]) | (static_cast<uint64_t>(id.data[3]) << 32);
    return lo ^ hi;
}

// ---- string editing ---------------------------------------------------------------------------

core::string Concat(const char* a, const char* b)
{
    const size_t la = std::strlen(a), lb = std::strlen(b);
    core::string s;
    s.reserve(la + lb);
    s.append(a, la);
    s.append(b, lb);
    return s;
}

core::string Append(const core::string& s, const char* text)
{
    core::string r;
    const size_t lt = std::strlen(text);
    r.reserve(s.size() + lt);
    r.append(s.c_str(), s.size());
    r.append(text, lt);
    return r;
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    core::string r;
    r.append(a.c_str(), a.size());
    if (a.size() != 0 && b.size() != 0)
        r.append(separator, std::strlen(separator));
    r.append(b.c_str(), b.size());
    return r;
}

core::string Trim(const core::string& s, const char* set)
{
    const size_t first = FindFirstNotOf(s, set, 0);
    if (first == kWordNotFound)
        return core::string();
    const size_t last = FindLastNotOf(s, set, kWordNotFound);
    return core::string(s.c_str() + first, last - first + 1);
}

void SplitToRanges(const char* text, size_t length, const char* separator, std::vector<TextRange>& out, size_t maxParts)
{
    const size_t sepLength = std::strlen(separator);
    size_t p = 0;
    size_t n = maxParts;
    if (sepLength != 0 && n != 1)
    {
        for (;;)
        {
            const size_t at = FindInRange(text, length, separator, sepLength, p);
            if (at == kWordNotFound)
                break;
            if (at > p)
            {
                out.push_back(TextRange{text + p, at - p});
                const bool last = n == 2;
                if (n != 0)
                    --n;
                p = at + sepLength;
                if (last)
                    break;
                continue;
            }
            p = at + sepLength;
        }
    }
    if (p < length)
        out.push_back(TextRange{text + p, length - p});
}

void Split(const char* text, size_t length, const char* separator, std::vector<core::string>& out, size_t maxParts)
{
    std::vector<TextRange> ranges;
    SplitToRanges(text, length, separator, ranges, maxParts);
    for (const TextRange& r : ranges)
        out.push_back(core::string(r.data, r.length));
}

void Split(const char* text, size_t length, char separator, std::vector<core::string>& out, size_t maxParts)
{
    const char sep[2] = {separator, '\0'};
    Split(text, length, sep, out, maxParts);
}

std::vector<core::string> SplitOnChar(const char* text, size_t length, char separator)
{
    std::vector<core::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                out.push_back(core::string(text + start, i - start));
            start = i + 1;
        }
    }
    return out;
}

void ReplaceAll(core::string& s, const char* find, const char* replacement, size_t start)
{
    const size_t lf = std::strlen(find);
    const size_t lr = std::strlen(replacement);
    if (lf == 0 || start >= s.size())
        return;
    if (lf == lr)
    {
        size_t p = start;
        while ((p = FindInRange(s.c_str(), s.size(), find, lf, p)) != kWordNotFound)
        {
            for (size_t i = 0; i < lr; ++i)
                s[p + i] = replacement[i];
            p += lf;
        }
        return;
    }
    core::string r;
    r.append(s.c_str(), start);
    size_t prev = start;
    size_t p = start;
    while ((p = FindInRange(s.c_str(), s.size(), find, lf, p)) != kWordNotFound)
    {
        r.append(s.c_str() + prev, p - prev);
        r.append(replacement, lr);
        p += lf;
        prev = p;
    }
    r.append(s.c_str() + prev, s.size() - prev);
    s = std::move(r);
}

void Swap(core::string& a, core::string& b)
{
    a.swap(b);
}

void ResizeWithFill(core::string& s, size_t length, char fill)
{
    const size_t old = s.size();
    s.resize(length);
    for (size_t i = old; i < length; ++i)
        s[i] = fill;
}

void CopyTruncated(char* destination, const char* source, size_t destinationSize, size_t sourceLength)
{
    if (destinationSize == 0)
        return;
    const size_t n = sourceLength < destinationSize - 1 ? sourceLength : destinationSize - 1;
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

bool HasURLScheme(const char* text)
{
    size_t i = 0;
    while ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))
        ++i;
    return i > 0 && std::strncmp(text + i, "://", 3) == 0;
}

// ---- 16-bit texts ----------------------------------------------------------------------------

UTF16String::UTF16String(const char* utf8, size_t byteCount, MemLabelId label) : m_Label(label)
{
    if (utf8 == nullptr || byteCount == 0)
        return;
    // At most one unit per byte.
    uint16_t* units = static_cast<uint16_t*>(MallocWithLabel(byteCount * sizeof(uint16_t), m_Label, 16, "", __LINE__));
    size_t count = 0;
    if (!ConvertUtf8ToUtf16(utf8, byteCount, units, &count) || count == 0)
    {
        FreeWithLabel(units, m_Label);
        return;
    }
    m_Data = units;
    m_Length = count;
    m_Owns = true;
}

UTF16String::UTF16String(const uint16_t* units, size_t length, bool borrow) : m_Label(kMemUTF16String)
{
    if (units == nullptr || length == 0)
        return;
    if (borrow)
    {
        m_Data = const_cast<uint16_t*>(units);
        m_Length = length;
        m_Owns = false;
    }
    else
    {
        CopyFrom(units, length);
    }
}

UTF16String::UTF16String(const UTF16String& other) : m_Label(other.m_Label)
{
    CopyFrom(other.m_Data, other.m_Length);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        Release();
        m_Label = other.m_Label;
        CopyFrom(other.m_Data, other.m_Length);
    }
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::CopyFrom(const uint16_t* units, size_t length)
{
    if (units == nullptr || length == 0)
        return;
    m_Data = static_cast<uint16_t*>(MallocWithLabel(length * sizeof(uint16_t), m_Label, 16, "", __LINE__));
    std::memcpy(m_Data, units, length * sizeof(uint16_t));
    m_Length = length;
    m_Owns = true;
}

void UTF16String::Release()
{
    if (m_Owns)
        FreeWithLabel(m_Data, m_Label);
    m_Data = nullptr;
    m_Length = 0;
    m_Owns = false;
}

core::string UTF16String::ToUTF8() const
{
    if (m_Length == 0)
        return core::string();
    std::vector<char> buffer(m_Length * 4);
    size_t bytes = 0;
    if (!ConvertUtf16ToUtf8(m_Data, m_Length, buffer.data(), &bytes))
        return core::string();
    return core::string(buffer.data(), bytes);
}

uint32_t ScriptingStringToCRC32(const uint16_t* units, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = units[i] < 128;
    if (ascii)
    {
        CRC32UpdateLowBytes(crc, units, units + length);
    }
    else
    {
        const core::string utf8 = UTF16String(units, length, true).ToUTF8();
        const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.c_str());
        CRC32Update(crc, p, p + utf8.size());
    }
    return ~crc;
}

// ---- time stamps ------------------------------------------------------------------------------

int64_t GetCurrentTicks()
{
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        return 0;
    return static_cast<int64_t>(tv.tv_sec) * 10000000LL + static_cast<int64_t>(tv.tv_usec) * 10LL + kTicksAtUnixEpoch;
}

int64_t SecondsSince1970ToTicks(int64_t seconds)
{
    return seconds * 10000000LL + kTicksAtUnixEpoch;
}
