#include "Runtime/Utilities/VersionStrings.h"

#include <cstdio>
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void ReportInvalid(const char* expected, char got)
{
    char message[128];
    std::snprintf(message, sizeof(message), "Invalid version provided - %s or end of string expected, got %c", expected, got);
    DebugStringToFile(message, "", __LINE__, kError);
}

// Digits into *field (saturating at the int32 maximum). At the terminator the field stays 0; any
// other non-digit is an error.
bool ReadNumber(const char*& p, int32_t* field)
{
    if (*p == 0)
        return true;
    if (!IsDigit(*p))
    {
        ReportInvalid("number digit(0 - 9)", *p);
        return false;
    }
    int64_t value = 0;
    for (; IsDigit(*p); ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    *field = static_cast<int32_t>(value);
    return true;
}

bool ReadSeparatedNumber(const char*& p, int32_t* field)
{
    if (*p == 0)
        return true;
    if (*p != '.')
    {
        ReportInvalid("separator (.)", *p);
        return false;
    }
    ++p;
    return ReadNumber(p, field);
}
}

EngineVersion ParseEngineVersion(const char* text)
{
    EngineVersion v;
    if (text == nullptr)
        text = "";
    const char* p = text;
    if (!ReadNumber(p, &v.major) || !ReadSeparatedNumber(p, &v.minor) || !ReadSeparatedNumber(p, &v.revision))
        return v;

    switch (*p)
    {
        case 0: v.releaseType = kReleaseFinal; return v;
        case 'a': case 'A': v.releaseType = kReleaseAlpha; break;
        case 'b': case 'B': v.releaseType = kReleaseBeta; break;
        case 'f': case 'F': v.releaseType = kReleaseFinal; break;
        case 'p': case 'P': v.releaseType = kReleasePatch; break;
        case 'x': case 'X': v.releaseType = kReleaseExperimental; return v;
        default:
            ReportInvalid("release type(a|b|f|p|x)", *p);
            return v;
    }
    ++p;
    ReadNumber(p, &v.releaseNumber);
    return v;
}

bool EngineVersionLess(const EngineVersion& a, const EngineVersion& b)
{
    const int32_t fa[5] = {a.major, a.minor, a.revision, a.releaseType, a.releaseNumber};
    const int32_t fb[5] = {b.major, b.minor, b.revision, b.releaseType, b.releaseNumber};
    for (int i = 0; i < 5; ++i)
        if (fa[i] != fb[i])
            return fa[i] < fb[i];
    return false;
}

const EngineVersion& GetCurrentEngineVersion()
{
    static const EngineVersion version = ParseEngineVersion(kEngineVersion);
    return version;
}
