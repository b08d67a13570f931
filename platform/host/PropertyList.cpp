#include "platform/host/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace host
{
PropertyValue PropertyValue::String(std::string value)
{
    PropertyValue v;
    v.kind = kString;
    v.text = std::move(value);
    return v;
}

PropertyValue PropertyValue::Bool(bool value)
{
    PropertyValue v;
    v.kind = kBool;
    v.boolean = value;
    return v;
}

PropertyValue PropertyValue::Integer(int64_t value)
{
    PropertyValue v;
    v.kind = kInteger;
    v.integer = value;
    return v;
}

PropertyValue PropertyValue::StringList(std::vector<std::string> value)
{
    PropertyValue v;
    v.kind = kStringList;
    v.items = std::move(value);
    return v;
}

bool PropertyValue::operator==(const PropertyValue& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind)
    {
        case kString: return text == o.text;
        case kBool: return boolean == o.boolean;
        case kInteger: return integer == o.integer;
        case kStringList: return items == o.items;
    }
    return false;
}

namespace
{
// A cursor over the XML text that hands out tags and the character data between them.
class PlistScanner
{
public:
    explicit PlistScanner(std::string_view text) : m_Text(text) {}

    struct Tag
    {
        std::string name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    // The next element tag, skipping the declaration, the document type, comments and whitespace.
    // False at the end or on malformed markup (error set).
    bool NextTag(Tag& tag, std::string& error)
    {
        for (;;)
        {
            SkipSpace();
            if (m_Pos >= m_Text.size())
            {
                error = "unexpected end of the list";
                return false;
            }
            if (m_Text[m_Pos] != '<')
            {
                error = "text outside a value at offset " + std::to_string(m_Pos);
                return false;
            }
            if (StartsWith("<?"))
            {
                if (!SkipPast("?>", error))
                    return false;
                continue;
            }
            if (StartsWith("<!--"))
            {
                if (!SkipPast("-->", error))
                    return false;
                continue;
            }
            if (StartsWith("<!"))
            {
                if (!SkipPast(">", error))
                    return false;
                continue;
            }
            size_t end = m_Text.find('>', m_Pos);
            if (end == std::string_view::npos)
            {
                error = "unterminated tag at offset " + std::to_string(m_Pos);
                return false;
            }
            std::string_view inner = m_Text.substr(m_Pos + 1, end - m_Pos - 1);
            m_Pos = end + 1;
            tag = Tag();
            if (!inner.empty() && inner.front() == '/')
            {
                tag.closing = true;
                inner.remove_prefix(1);
            }
            if (!inner.empty() && inner.back() == '/')
            {
                tag.empty = true;
                inner.remove_suffix(1);
            }
            size_t nameEnd = 0;
            while (nameEnd < inner.size() && inner[nameEnd] != ' ' && inner[nameEnd] != '\t' && inner[nameEnd] != '\n' &&
                   inner[nameEnd] != '\r')
                ++nameEnd;
            tag.name.assign(inner.substr(0, nameEnd));
            if (tag.name.empty())
            {
                error = "empty tag at offset " + std::to_string(end);
                return false;
            }
            return true;
        }
    }

    // The character data up to the closing tag of name, with the five standard entities and numeric
    // references decoded.
    bool TextUntilClose(const std::string& name, std::string& out, std::string& error)
    {
        std::string close = "</" + name + ">";
        size_t end = m_Text.find(close, m_Pos);
        if (end == std::string_view::npos)
        {
            error = "no closing tag for <" + name + ">";
            return false;
        }
        std::string_view raw = m_Text.substr(m_Pos, end - m_Pos);
        m_Pos = end + close.size();
        return Decode(raw, out, error);
    }

    // Skips the rest of an element whose opening tag was just read (nested elements included).
    bool SkipElement(const std::string& name, std::string& error)
    {
        int depth = 1;
        while (depth > 0)
        {
            size_t lt = m_Text.find('<', m_Pos);
            if (lt == std::string_view::npos)
            {
                error = "no closing tag for <" + name + ">";
                return false;
            }
            m_Pos = lt;
            Tag tag;
            if (!NextTag(tag, error))
                return false;
            if (tag.empty)
                continue;
            depth += tag.closing ? -1 : 1;
        }
        return true;
    }

private:
    void SkipSpace()
    {
        while (m_Pos < m_Text.size() &&
               (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t' || m_Text[m_Pos] == '\n' || m_Text[m_Pos] == '\r'))
            ++m_Pos;
    }
    bool StartsWith(std::string_view s) const { return m_Text.substr(m_Pos, s.size()) == s; }
    bool SkipPast(std::string_view s, std::string& error)
    {
        size_t end = m_Text.find(s, m_Pos);
        if (end == std::string_view::npos)
        {
            error = "unterminated markup at offset " + std::to_string(m_Pos);
            return false;
        }
        m_Pos = end + s.size();
        return true;
    }

    static void AppendUtf8(std::string& out, unsigned long cp)
    {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    static bool Decode(std::string_view raw, std::string& out, std::string& error)
    {
        out.clear();
        for (size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] == '<')
            {
                error = "markup inside a value";
                return false;
            }
            if (raw[i] != '&')
            {
                out += raw[i];
                continue;
            }
            size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos || semi - i > 12)
            {
                error = "bad character reference";
                return false;
            }
            std::string_view ref = raw.substr(i + 1, semi - i - 1);
            if (ref == "amp")
                out += '&';
            else if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#')
            {
                bool hex = ref[1] == 'x' || ref[1] == 'X';
                std::string digits(ref.substr(hex ? 2 : 1));
                char* end = nullptr;
                errno = 0;
                unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (digits.empty() || *end != '\0' || errno == ERANGE || cp == 0 || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF))
                {
                    error = "bad character reference";
                    return false;
                }
                AppendUtf8(out, cp);
            }
            else
            {
                error = "unknown entity &" + std::string(ref) + ";";
                return false;
            }
            i = semi;
        }
        return true;
    }

    std::string_view m_Text;
    size_t m_Pos = 0;
};

bool ExpectClose(PlistScanner& scanner, const std::string& name, std::string& error)
{
    PlistScanner::Tag tag;
    if (!scanner.NextTag(tag, error))
        return false;
    if (!tag.closing || tag.name != name)
    {
        error = "expected </" + name + ">, found <" + std::string(tag.closing ? "/" : "") + tag.name + ">";
        return false;
    }
    return true;
}

// Reads the value whose opening tag was just read. *keep false: a kind the host does not use,
// skipped whole.
bool ReadValue(PlistScanner& scanner, const PlistScanner::Tag& open, PropertyValue& value, bool* keep, std::string& error)
{
    *keep = true;
    if (open.name == "true" || open.name == "false")
    {
        value = PropertyValue::Bool(open.name == "true");
        return open.empty || ExpectClose(scanner, open.name, error);
    }
    if (open.name == "string")
    {
        std::string text;
        if (!open.empty && !scanner.TextUntilClose("string", text, error))
            return false;
        value = PropertyValue::String(std::move(text));
        return true;
    }
    if (open.name == "integer")
    {
        std::string text;
        if (open.empty || !scanner.TextUntilClose("integer", text, error))
        {
            if (error.empty())
                error = "empty <integer>";
            return false;
        }
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno == ERANGE)
        {
            error = "\"" + text + "\" is not a whole number";
            return false;
        }
        value = PropertyValue::Integer(n);
        return true;
    }
    if (open.name == "array")
    {
        std::vector<std::string> items;
        if (open.empty)
        {
            value = PropertyValue::StringList(std::move(items));
            return true;
        }
        bool allStrings = true;
        for (;;)
        {
            PlistScanner::Tag tag;
            if (!scanner.NextTag(tag, error))
                return false;
            if (tag.closing)
            {
                if (tag.name != "array")
                {
                    error = "expected </array>, found </" + tag.name + ">";
                    return false;
                }
                break;
            }
            PropertyValue item;
            bool keepItem = false;
            if (!ReadValue(scanner, tag, item, &keepItem, error))
                return false;
            if (keepItem && item.kind == PropertyValue::kString)
                items.push_back(std::move(item.text));
            else
                allStrings = false;
        }
        // A list mixing other kinds is not one the host asks for.
        *keep = allStrings;
        value = PropertyValue::StringList(std::move(items));
        return true;
    }
    if (open.name == "dict" || open.name == "real" || open.name == "date" || open.name == "data")
    {
        *keep = false;
        return open.empty || scanner.SkipElement(open.name, error);
    }
    error = "unknown value <" + open.name + ">";
    return false;
}

void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}
} // namespace

bool ParsePropertyList(std::string_view xml, PropertyList& out, std::string& error)
{
    out.clear();
    error.clear();
    PlistScanner scanner(xml);
    PlistScanner::Tag tag;
    if (!scanner.NextTag(tag, error))
        return false;
    if (tag.name != "plist" || tag.closing || tag.empty)
    {
        error = "the list does not start with <plist>";
        return false;
    }
    if (!scanner.NextTag(tag, error))
        return false;
    if (tag.name != "dict" || tag.closing)
    {
        error = "the list's top value is not a dictionary";
        return false;
    }
    if (!tag.empty)
    {
        for (;;)
        {
            if (!scanner.NextTag(tag, error))
                return false;
            if (tag.closing && tag.name == "dict")
                break;
            if (tag.name != "key" || tag.closing || tag.empty)
            {
                error = "expected <key>, found <" + tag.name + ">";
                return false;
            }
            std::string key;
            if (!scanner.TextUntilClose("key", key, error))
                return false;
            PlistScanner::Tag valueTag;
            if (!scanner.NextTag(valueTag, error))
                return false;
            if (valueTag.closing)
            {
                error = "key \"" + key + "\" has no value";
                return false;
            }
            PropertyValue value;
            bool keep = false;
            if (!ReadValue(scanner, valueTag, value, &keep, error))
            {
                error = "key \"" + key + "\": " + error;
                return false;
            }
            if (keep)
                out[key] = std::move(value);
        }
    }
    if (!ExpectClose(scanner, "plist", error))
        return false;
    return true;
}

std::string FormatPropertyList(const PropertyList& list)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : list)
    {
        out += "\t<key>";
        AppendEscaped(out, key);
        out += "</key>\n";
        switch (value.kind)
        {
            case PropertyValue::kString:
                out += "\t<string>";
                AppendEscaped(out, value.text);
                out += "</string>\n";
                break;
            case PropertyValue::kBool: out += value.boolean ? "\t<true/>\n" : "\t<false/>\n"; break;
            case PropertyValue::kInteger: out += "\t<integer>" + std::to_string(value.integer) + "</integer>\n"; break;
            case PropertyValue::kStringList:
                out += "\t<array>\n";
                for (const std::string& item : value.items)
                {
                    out += "\t\t<string>";
                    AppendEscaped(out, item);
                    out += "</string>\n";
                }
                out += "\t</array>\n";
                break;
        }
    }
    out += "</dict>\n</plist>\n";
    return out;
}

bool ReadPropertyListFile(const std::string& path, PropertyList& out, std::string& error, bool* missing)
{
    out.clear();
    if (missing)
        *missing = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
    {
        if (missing)
            *missing = true;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    // An information list is a few kilobytes; anything far larger is not one.
    constexpr std::streamoff kMaxBytes = 4 << 20;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxBytes)
    {
        error = path + " is too large for an information list";
        return false;
    }
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size))
    {
        error = "cannot read " + path;
        return false;
    }
    if (!ParsePropertyList(text, out, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool WritePropertyListFile(const std::string& path, const PropertyList& list, std::string& error)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        std::string text = FormatPropertyList(list);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
        {
            error = "cannot write " + tmp;
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        error = "cannot rename " + tmp + " to " + path;
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
} // namespace host
