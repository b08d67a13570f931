// Path-name operations over engine strings.
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>
#include <vector>

#include "Runtime/Utilities/Word.h"

namespace
{
core::string Sub(const core::string& s, size_t from, size_t count = core::string::npos)
{
    return s.substr(from, count);
}

core::string WithForwardSlashes(const core::string& s)
{
    core::string r(s.data(), s.size(), kMemString);
    for (char* p = r.begin(), *e = r.end(); p != e; ++p)
    {
        if (*p == '\\')
            *p = '/';
    }
    return r;
}
}

core::string AppendPathName(const core::string& a, const core::string& b)
{
    if (a.empty())
        return core::string(b, kMemString);
    if (b.empty())
        return core::string(a, kMemString);
    core::string r(kMemString);
    bool aEnds = a.back() == '/';
    bool bBegins = b[0] == '/';
    r.reserve(a.size() + b.size() + 1);
    r.assign(a.data(), a.size());
    if (aEnds && bBegins)
        r.append(b.data() + 1, b.size() - 1);
    else
    {
        if (!aEnds && !bBegins)
            r.push_back('/');
        r.append(b.data(), b.size());
    }
    return r;
}

core::string AddExtension(const core::string& name, const core::string& extension)
{
    core::string r(name, kMemString);
    if (extension.empty())
        return r;
    r.push_back('.');
    r.append(extension);
    return r;
}

core::string GetExtension(const core::string& path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '/')
            break;
        if (path[i] == '.')
            return Sub(path, i + 1);
    }
    return core::string(kMemString);
}

core::string RemoveExtension(const core::string& path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '/')
            break;
        if (path[i] == '.')
            return Sub(path, 0, i);
    }
    return core::string(path, kMemString);
}

core::string GetParentPath(const core::string& path, const char* separators)
{
    auto isSeparator = [separators](char c) { return c != 0 && std::strchr(separators, c) != nullptr; };
    size_t i = path.size();
    // a: the last character that is not a separator.
    while (i > 0 && isSeparator(path[i - 1]))
        --i;
    if (i == 0)
        return core::string(kMemString);
    // b: the last separator before it.
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    if (i == 0)
        return core::string(kMemString);
    --i;
    // c: the last non-separator before b.
    while (i > 0 && isSeparator(path[i - 1]))
        --i;
    if (i == 0)
        return core::string("/", kMemString);
    return Sub(path, 0, i);
}

core::string GetLastPathPart(const core::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == core::string::npos)
        return core::string(path, kMemString);
    return Sub(path, slash + 1);
}

core::string GetPathAfterFirstSeparator(const core::string& path)
{
    size_t slash = path.find('/');
    if (slash == core::string::npos)
        return core::string(kMemString);
    return Sub(path, slash + 1);
}

core::string StripLeadingSlash(const core::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return Sub(path, 1);
    return core::string(path, kMemString);
}

char* ConvertToForwardSlashes(char* buffer)
{
    char* p = buffer;
    for (; *p != 0; ++p)
    {
        if (*p == '\\')
            *p = '/';
    }
    return p;
}

core::string SkipPathPrefix(const core::string& path, const char* prefix, size_t prefixLength, bool exact)
{
    size_t at = 0;
    if (exact)
    {
        if (path.size() < prefixLength || std::memcmp(path.data(), prefix, prefixLength) != 0)
            return core::string(path, kMemString);
        at = prefixLength;
    }
    else
    {
        size_t found = path.find(prefix, 0, prefixLength);
        if (found != core::string::npos)
            at = found + prefixLength;
    }
    while (at < path.size() && path[at] == '/')
        ++at;
    return Sub(path, at);
}

core::string RebasePath(const core::string& path, const core::string& oldRoot, const core::string& newRoot)
{
    core::string p = WithForwardSlashes(path);
    core::string root = WithForwardSlashes(newRoot);
    size_t cut = oldRoot.size() < p.size() ? oldRoot.size() : p.size();
    return AppendPathName(root, Sub(p, cut));
}

core::string NormalizePath(const core::string& path, int flags)
{
    core::string p = WithForwardSlashes(path);
    for (size_t at = p.find("//", 0, 2); at != core::string::npos; at = p.find("//", at, 2))
        p.erase(at, 1);
    if (p.empty())
        return p;
    bool startsWithSlash = p[0] == '/';
    bool endsWithSlash = p.back() == '/';
    bool stayInRoot = (flags & kNormalizePathStayInRoot) != 0;

    std::vector<core::string> parts = SplitOnChar(p.data(), p.size(), '/');
    size_t i = 0;
    while (i < parts.size())
    {
        const core::string& part = parts[i];
        if (part == ".")
            parts.erase(parts.begin() + i);
        else if (part == "..")
        {
            if (i == 0)
            {
                if (stayInRoot)
                    parts.erase(parts.begin());
                else
                    ++i;
            }
            else
            {
                parts.erase(parts.begin() + (i - 1), parts.begin() + (i + 1));
                --i;
            }
        }
        else
            ++i;
    }

    core::string r(kMemString);
    if (parts.empty())
        return r;
    if (startsWithSlash && !stayInRoot)
        r.push_back('/');
    for (const core::string& part : parts)
    {
        r.append(part);
        r.push_back('/');
    }
    if (!endsWithSlash)
        r.resize(r.size() - 1);
    return r;
}
