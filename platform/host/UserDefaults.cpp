#include "platform/host/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace host
{
DefaultsValue DefaultsValue::Integer(int64_t value, char typeCode)
{
    DefaultsValue v;
    v.kind = kNumber;
    v.typeCode = typeCode;
    v.integer = value;
    v.real = static_cast<double>(value);
    return v;
}

namespace
{
// The integer view of a float: truncated toward zero, saturated at the 64-bit limits, 0 for NaN. A
// plain conversion is undefined for NaN, the infinities and anything beyond 64-bit range, and all
// of those arrive from preference files and scripts.
int64_t IntegerPart(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact in a double; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}
} // namespace

DefaultsValue DefaultsValue::Float(float value)
{
    DefaultsValue v;
    v.kind = kNumber;
    v.typeCode = 'f';
    v.real = value;
    v.integer = IntegerPart(value);
    return v;
}

DefaultsValue DefaultsValue::Double(double value)
{
    DefaultsValue v = Float(0.0f);
    v.typeCode = 'd';
    v.real = value;
    v.integer = IntegerPart(value);
    return v;
}

DefaultsValue DefaultsValue::String(std::string value)
{
    DefaultsValue v;
    v.kind = kString;
    v.typeCode = 0;
    v.text = std::move(value);
    return v;
}

bool DefaultsValue::IsInteger() const
{
    return kind == kNumber && typeCode != 0 && std::strchr("cCiIsSlLqQ", typeCode) != nullptr;
}

bool DefaultsValue::operator==(const DefaultsValue& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == kString)
        return text == other.text;
    if (typeCode != other.typeCode)
        return false;
    return IsInteger() ? integer == other.integer : std::memcmp(&real, &other.real, sizeof(real)) == 0;
}

// ---- text form ----------------------------------------------------------------------------------
// First line "vivov-defaults 1", then one entry per line:
//   i <type code> <key> <decimal value>
//   f <key> <8 hex digits: the float's bits>
//   d <key> <16 hex digits: the double's bits>
//   s <key> <text>
// Keys and texts escape '%', blanks and control bytes as %XX.

namespace
{
const char kHeader[] = "vivov-defaults 1";

std::string Escape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s)
    {
        if (c <= 0x20 || c == '%' || c == 0x7f)
        {
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), "%%%02X", c);
            out.append(buffer);
        }
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '%')
        {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size())
            return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

bool ParseHex(const std::string& s, size_t digits, uint64_t& out)
{
    if (s.size() != digits)
        return false;
    out = 0;
    for (char c : s)
    {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        out = out * 16 + static_cast<uint64_t>(d);
    }
    return true;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at <= line.size())
    {
        size_t space = line.find(' ', at);
        if (space == std::string::npos)
            space = line.size();
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}
} // namespace

std::string UserDefaults::Serialize(const std::unordered_map<std::string, DefaultsValue>& values)
{
    std::vector<const std::pair<const std::string, DefaultsValue>*> sorted;
    for (const auto& entry : values)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });

    std::string out(kHeader);
    out.push_back('\n');
    char buffer[64];
    for (auto* entry : sorted)
    {
        const DefaultsValue& v = entry->second;
        const std::string key = Escape(entry->first);
        if (v.kind == DefaultsValue::kString)
            out += "s " + key + " " + Escape(v.text);
        else if (v.IsInteger())
        {
            std::snprintf(buffer, sizeof(buffer), " %" PRId64, v.integer);
            out += std::string("i ") + v.typeCode + " " + key + buffer;
        }
        else if (v.typeCode == 'f')
        {
            float f = static_cast<float>(v.real);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            std::snprintf(buffer, sizeof(buffer), " %08" PRIX32, bits);
            out += "f " + key + buffer;
        }
        else
        {
            uint64_t bits;
            std::memcpy(&bits, &v.real, 8);
            std::snprintf(buffer, sizeof(buffer), " %016" PRIX64, bits);
            out += "d " + key + buffer;
        }
        out.push_back('\n');
    }
    return out;
}

bool UserDefaults::Parse(const std::string& text, std::unordered_map<std::string, DefaultsValue>& values)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return false;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        std::vector<std::string> w = SplitWords(line);
        std::string key;
        if (w[0] == "s" && w.size() == 3)
        {
            std::string value;
            if (!Unescape(w[1], key) || !Unescape(w[2], value))
                return false;
            values[key] = DefaultsValue::String(std::move(value));
        }
        // strchr also finds the terminator: a zero byte is no type code.
        else if (w[0] == "i" && w.size() == 4 && w[1].size() == 1 && w[1][0] != 0 && std::strchr("cCiIsSlLqQ", w[1][0]) != nullptr)
        {
            if (!Unescape(w[2], key) || w[3].empty())
                return false;
            errno = 0;
            char* end = nullptr;
            long long n = std::strtoll(w[3].c_str(), &end, 10);
            if (errno != 0 || *end != 0)
                return false;
            values[key] = DefaultsValue::Integer(n, w[1][0]);
        }
        else if (w[0] == "f" && w.size() == 3)
        {
            uint64_t bits;
            if (!Unescape(w[1], key) || !ParseHex(w[2], 8, bits))
                return false;
            uint32_t b32 = static_cast<uint32_t>(bits);
            float f;
            std::memcpy(&f, &b32, 4);
            values[key] = DefaultsValue::Float(f);
        }
        else if (w[0] == "d" && w.size() == 3)
        {
            uint64_t bits;
            if (!Unescape(w[1], key) || !ParseHex(w[2], 16, bits))
                return false;
            double d;
            std::memcpy(&d, &bits, 8);
            values[key] = DefaultsValue::Double(d);
        }
        else
            return false;
    }
    return true;
}

// ---- the store ----------------------------------------------------------------------------------

bool UserDefaults::Open(std::string path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Path = std::move(path);
    m_Values.clear();
    m_Dirty = false;
    FILE* f = std::fopen(m_Path.c_str(), "rb");
    if (f == nullptr)
        return errno == ENOENT;
    std::string text;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
    {
        std::fprintf(stderr, "User defaults: could not read '%s'\n", m_Path.c_str());
        return false;
    }
    if (!Parse(text, m_Values))
        std::fprintf(stderr, "User defaults: '%s' is damaged; %zu entries were read\n", m_Path.c_str(), m_Values.size());
    return true;
}

std::optional<DefaultsValue> UserDefaults::Get(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Values.find(key);
    if (it == m_Values.end())
        return std::nullopt;
    return it->second;
}

void UserDefaults::Set(const std::string& key, DefaultsValue value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values[key] = std::move(value);
    m_Dirty = true;
}

void UserDefaults::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Values.erase(key) != 0)
        m_Dirty = true;
}

std::vector<std::string> UserDefaults::Keys() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> keys;
    keys.reserve(m_Values.size());
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

void UserDefaults::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Values.empty())
        m_Dirty = true;
    m_Values.clear();
}

bool UserDefaults::HasUnsavedChanges() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Dirty;
}

static bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool UserDefaults::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Dirty || m_Path.empty())
        return true;
    const std::string text = Serialize(m_Values);
    const std::string temporary = m_Path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    int error = ok ? 0 : errno;
    if (ok && !WriteAll(fd, text))
    {
        ok = false;
        error = errno != 0 ? errno : ENOSPC;
    }
    if (ok && ::fsync(fd) != 0)
    {
        ok = false;
        error = errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(temporary.c_str());
        std::fprintf(stderr, "User defaults: could not write '%s': %s\n", m_Path.c_str(), std::strerror(error));
        return false;
    }
    m_Dirty = false;
    return true;
}

UserDefaults& StandardUserDefaults()
{
    static UserDefaults s_Defaults;
    return s_Defaults;
}
} // namespace host
