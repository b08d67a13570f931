#include "Modules/VivovWebRequest/Scripting/WebRequestUtils.h"

#include <cctype>
#include <vector>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"

namespace VivovEngine
{
bool Networking::CertificateHandler::ValidateCertificate(Managed::ArrayOf<uint8_t>)
{
    return false;
}

namespace Internal
{
namespace
{
struct UriParts
{
    std::string scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Splits a reference into its five parts; the scheme is empty for a relative reference.
UriParts Split(const std::string& text)
{
    UriParts u;
    size_t i = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0])))
    {
        bool scheme = true;
        for (size_t k = 0; k < colon && scheme; ++k)
            scheme = IsSchemeChar(text[k]);
        const size_t firstDelimiter = text.find_first_of("/?#");
        if (scheme && (firstDelimiter == std::string::npos || colon < firstDelimiter))
        {
            u.scheme = text.substr(0, colon);
            i = colon + 1;
        }
    }
    if (text.compare(i, 2, "//") == 0)
    {
        const size_t end = text.find_first_of("/?#", i + 2);
        u.authority = text.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
        i = end == std::string::npos ? text.size() : end;
    }
    const size_t pathEnd = text.find_first_of("?#", i);
    u.path = text.substr(i, pathEnd == std::string::npos ? std::string::npos : pathEnd - i);
    i = pathEnd == std::string::npos ? text.size() : pathEnd;
    if (i < text.size() && text[i] == '?')
    {
        const size_t end = text.find('#', i);
        u.query = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? text.size() : end;
    }
    if (i < text.size() && text[i] == '#')
        u.fragment = text.substr(i + 1);
    return u;
}

std::string RemoveDotSegments(std::string in)
{
    std::string out;
    while (!in.empty())
    {
        if (in.rfind("../", 0) == 0)
            in.erase(0, 3);
        else if (in.rfind("./", 0) == 0)
            in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0)
            in.replace(0, 3, "/");
        else if (in == "/.")
            in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..")
        {
            in = in == "/.." ? "/" : in.substr(3);
            const size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        }
        else if (in == "." || in == "..")
            in.clear();
        else
        {
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

// Characters a URI cannot carry as they are: escaped as "%" and two hexadecimal digits per byte.
std::string Escape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
            c == '|' || c == '}')
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Compose(const UriParts& u)
{
    std::string out = Lower(u.scheme) + ":";
    std::string path = u.path;
    if (u.authority)
    {
        // The host is case-insensitive; user information keeps its case.
        const size_t at = u.authority->rfind('@');
        const std::string user = at == std::string::npos ? "" : u.authority->substr(0, at + 1);
        out += "//" + Escape(user) + Lower(u.authority->substr(at == std::string::npos ? 0 : at + 1));
        if (path.empty())
            path = "/";
    }
    out += Escape(RemoveDotSegments(path));
    if (u.query)
        out += "?" + Escape(*u.query);
    if (u.fragment)
        out += "#" + Escape(*u.fragment);
    return out;
}

[[noreturn]] void RaiseUriFormat(const std::string& text)
{
    Managed::RaiseCorlib("System", "FormatException", "Invalid URI: The format of the URI could not be determined: %s", text.c_str());
}
} // namespace

std::optional<std::string> AbsoluteUri(const std::string& text)
{
    UriParts u = Split(text);
    if (u.scheme.empty() || (u.authority && u.authority->empty() && Lower(u.scheme) != "file"))
        return std::nullopt;
    return Compose(u);
}

std::string ResolveRedirect(const std::string& base, const std::string& target)
{
    if (target.empty())
        Managed::RaiseIndexOutOfRange();
    UriParts r = Split(target);
    if (target[0] != '/' && !r.scheme.empty())
    {
        std::optional<std::string> absolute = AbsoluteUri(target);
        if (!absolute)
            RaiseUriFormat(target);
        return *absolute;
    }
    r.scheme.clear(); // a target beginning with "/" is always a relative reference
    UriParts b = Split(base);
    if (b.scheme.empty() || !AbsoluteUri(base))
        RaiseUriFormat(base);
    UriParts t;
    t.scheme = b.scheme;
    if (r.authority)
    {
        t.authority = r.authority;
        t.path = r.path;
        t.query = r.query;
    }
    else
    {
        t.authority = b.authority;
        if (r.path.empty())
        {
            t.path = b.path;
            t.query = r.query ? r.query : b.query;
        }
        else
        {
            if (r.path[0] == '/')
                t.path = r.path;
            else if (b.authority && b.path.empty())
                t.path = "/" + r.path;
            else
            {
                const size_t slash = b.path.rfind('/');
                t.path = (slash == std::string::npos ? "" : b.path.substr(0, slash + 1)) + r.path;
            }
            t.query = r.query;
        }
    }
    t.fragment = r.fragment;
    return Compose(t);
}

Managed::String* WebRequestUtils::RedirectTo(Managed::String* baseUri, Managed::String* redirectUri)
{
    return Managed::String::New(ResolveRedirect(Managed::ToUTF8(baseUri), Managed::ToUTF8(redirectUri)));
}
} // namespace Internal

void RegisterWebRequestUtilityClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<Networking::CertificateHandler>(image, "VivovEngine.Networking", "CertificateHandler")
        .Field("m_NativePtr", &Networking::CertificateHandler::m_NativePtr, kFieldPrivate)
        .Method("ValidateCertificate", &Networking::CertificateHandler::ValidateCertificate, kMethodPublic | kMethodVirtual)
        .Method("ValidateCertificateNative", &Networking::CertificateHandler::ValidateCertificateNative, kMethodPrivate);
    Class* utils = DefineStubClass(image, "VivovEngineInternal", "WebRequestUtils", GetCorlibClasses().object);
    Detail::AddCallable(utils, "RedirectTo", &Internal::WebRequestUtils::RedirectTo, kMethodPublic | kMethodStatic);
}
} // namespace VivovEngine
