#include "Modules/TextRendering/Public/RichTextMarkup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Math/ColorUtility.h"

namespace TextRendering
{
namespace
{
// Matching order; positions 0-5 are tags with flags 1 << position, the rest quad attributes.
const char* const kNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
constexpr int kNameCount = 10;
constexpr int kQuadPosition = 5;

char Low(char16_t c)
{
    const char b = static_cast<char>(c & 0xFF);
    return b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
}

// Whether the name is at position p (case folded on the low byte).
bool NameAt(const std::u16string& text, size_t p, const char* name)
{
    const size_t n = std::strlen(name);
    if (p + n > text.size())
        return false;
    for (size_t k = 0; k < n; ++k)
        if (Low(text[p + k]) != name[k])
            return false;
    return true;
}

// The value after "=" up to ">" or the end, low bytes kept; matching quotes around a value longer
// than two characters are dropped.
std::string ValueAt(const std::u16string& text, size_t p, size_t& end)
{
    std::string v;
    end = p;
    while (end < text.size() && text[end] != u'>')
        v.push_back(static_cast<char>(text[end++] & 0xFF));
    if (v.size() > 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

int32_t ParseInt(const std::string& v)
{
    return static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
}

ColorRGBA32 ParseColour(const std::string& v)
{
    uint32_t packed = 0xFFFFFFFFu;
    ParseColorString(v, packed);
    ColorRGBA32 c;
    std::memcpy(&c, &packed, sizeof c);
    return c;
}

bool Nests(const std::vector<FormatChange>& records)
{
    std::vector<int32_t> stack;
    for (const FormatChange& r : records)
    {
        if ((r.flags & kFormatClosing) == 0)
            stack.push_back(r.flags);
        else
        {
            if (stack.empty() || stack.back() != (r.flags & ~kFormatClosing))
                return false;
            stack.pop_back();
        }
    }
    return stack.empty();
}
} // namespace

void ParseFormatChanges(const std::u16string& text, std::vector<FormatChange>& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != u'<' || i + 1 >= text.size())
        {
            ++i;
            continue;
        }
        const bool closing = text[i + 1] == u'/';
        const size_t nameStart = i + (closing ? 2 : 1);
        int match = -1;
        for (int n = 0; n < kNameCount && match < 0; ++n)
        {
            if (!NameAt(text, nameStart, kNames[n]))
                continue;
            const size_t after = nameStart + std::strlen(kNames[n]);
            const char16_t next = after < text.size() ? text[after] : u'\0';
            if (next == u'>' || (next == u'=' && !closing) || (next == u' ' && n == kQuadPosition))
                match = n;
        }
        if (match < 0)
        {
            ++i;
            continue;
        }
        FormatChange r;
        r.start = static_cast<int32_t>(i);
        if (match <= kQuadPosition)
            r.flags = (1 << match) | (closing ? kFormatClosing : 0);
        else
            r.flags = kFormatClosing;
        size_t end = nameStart + std::strlen(kNames[match]);
        if (!closing && match >= 2 && match <= 4)
        {
            std::string value;
            if (end < text.size() && text[end] == u'=')
                value = ValueAt(text, end + 1, end);
            if (match == 2)
                r.color = ParseColour(value);
            else if (match == 3)
                r.size = ParseInt(value);
            else
                r.material = ParseInt(value);
        }
        else if (!closing && match == kQuadPosition)
        {
            while (end < text.size() && text[end] != u'>')
            {
                int attribute = -1;
                for (int n = 2; n < kNameCount && attribute < 0; ++n)
                {
                    if (n == kQuadPosition || !NameAt(text, end, kNames[n]))
                        continue;
                    const size_t eq = end + std::strlen(kNames[n]);
                    if (eq < text.size() && text[eq] == u'=')
                        attribute = n;
                }
                if (attribute < 0)
                {
                    ++end;
                    continue;
                }
                end += std::strlen(kNames[attribute]) + 1;
                std::string value;
                while (end < text.size() && text[end] != u' ' && text[end] != u'>')
                    value.push_back(static_cast<char>(text[end++] & 0xFF));
                float f = 0.0f;
                const bool parsed = std::sscanf(value.c_str(), "%f", &f) == 1;
                switch (attribute)
                {
                    case 2: r.flags |= kFormatColor; r.color = ParseColour(value); break;
                    case 3: r.flags |= kFormatSize; r.size = ParseInt(value); break;
                    case 4: r.flags |= kFormatMaterial; r.material = ParseInt(value); break;
                    case 6: if (parsed) r.quadX = f; break;
                    case 7: if (parsed) r.quadY = f; break;
                    case 8: if (parsed) r.quadWidth = f; break;
                    case 9: if (parsed) r.quadHeight = f; break;
                    default: break;
                }
            }
        }
        else
        {
            // A closing tag (or an opening one without value) ends at its ">".
            while (end < text.size() && text[end] != u'>')
                ++end;
        }
        const size_t last = end < text.size() ? end : text.size() - 1;
        r.length = static_cast<int32_t>(last - i + 1);
        out.push_back(r);
        if (!closing && match == kQuadPosition)
        {
            FormatChange close = r;
            close.flags |= kFormatClosing;
            close.length = 0;
            out.push_back(close);
        }
        i = last + 1;
    }
    if (!Nests(out))
        out.clear();
}
} // namespace TextRendering
