#include "Runtime/GfxDevice/GpuProgramSourceUtility.h"

#include <cstdio>
#include <cstring>

namespace
{
bool IsGlslSpace(char c)
{
    return (c >= 9 && c <= 13) || c == ' ';
}
} // namespace

std::string ExtractIfdefBlocks(const std::string& keyword, const std::string& source, std::string* remainder)
{
    const std::string opening = "#ifdef " + keyword;
    const std::string closing = "#endif";
    if (remainder != nullptr)
        remainder->clear();
    std::string result;
    size_t previousEnd = 0;
    bool anySection = false;
    size_t found = source.find(opening);
    while (found != std::string::npos)
    {
        const size_t p = found + opening.size();
        if (p >= source.size() || !IsGlslSpace(source[p]))
        {
            // Part of a longer name.
            found = source.find(opening, p);
            continue;
        }
        int depth = 1;
        size_t cursor = p;
        size_t end = std::string::npos;
        while (depth > 0)
        {
            const size_t nextEnd = source.find(closing, cursor);
            if (nextEnd == std::string::npos)
                break;
            const size_t nextIf = source.find("#if", cursor);
            if (nextIf != std::string::npos && nextIf < nextEnd)
            {
                ++depth;
                cursor = nextIf + 1;
            }
            else
            {
                --depth;
                cursor = nextEnd + 1;
                if (depth == 0)
                    end = nextEnd;
            }
        }
        if (end == std::string::npos)
            break; // unterminated: left in place
        result.append(source, p, end - p);
        if (remainder != nullptr)
            remainder->append(source, previousEnd, found - previousEnd);
        previousEnd = end + 7 < source.size() ? end + 7 : source.size();
        anySection = true;
        found = source.find(opening, end + 1);
    }
    if (remainder != nullptr)
    {
        if (result.empty())
            *remainder = source;
        else if (anySection && previousEnd < source.size())
            remainder->append(source, previousEnd, std::string::npos);
    }
    return result;
}

bool ParseStructParameterName(const char* name, std::string& structName, std::string& memberName, int32_t& index, std::string& error)
{
    const std::string text = name != nullptr ? name : "";
    const size_t close = text.find("].");
    char buffer[512];
    if (close == std::string::npos)
    {
        const size_t array = text.find("Array.");
        if (array == std::string::npos)
            return false;
        structName = text.substr(0, array + 5);
        memberName = text.substr(array + 6);
        index = 0;
        return true;
    }
    if (text.find("].", close + 2) != std::string::npos)
    {
        snprintf(buffer, sizeof(buffer), "struct parameter '%s' has nested arrays", text.c_str());
        error = buffer;
        return true;
    }
    const size_t open = text.find('[');
    const std::string digits = open != std::string::npos && open < close ? text.substr(open + 1, close - open - 1) : std::string();
    int32_t value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    if (digits == "0" || value != 0)
    {
        structName = text.substr(0, open);
        memberName = text.substr(close + 2);
        index = value;
        return true;
    }
    snprintf(buffer, sizeof(buffer), "array index of struct parameter '%s' cannot be recognized", text.c_str());
    error = buffer;
    return true;
}

bool IsArrayParameterName(const char* name, int32_t length, int32_t arraySize, bool* endsWithIndexZero)
{
    const bool zero = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndexZero != nullptr)
        *endsWithIndexZero = zero;
    return zero || arraySize > 1;
}
