#pragma once
// VivovEngineInternal.WebRequestUtils: the script side's answer to the engine's redirects, the
// absolute URL a redirect target stands for (references resolved against the request's URL as URIs
// are), and the certificate handler the engine asks about a server's certificate.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/managed/ManagedObject.h"

namespace Managed
{
class Image;
} // namespace Managed

namespace VivovEngine
{
namespace Networking
{
// Judges a server's certificate; the base accepts none.
class CertificateHandler : public Managed::ManagedObject
{
public:
    void* m_NativePtr = nullptr;
    virtual bool ValidateCertificate(Managed::ArrayOf<uint8_t> certificateData);
    // What the engine calls by name.
    bool ValidateCertificateNative(Managed::ArrayOf<uint8_t> certificateData) { return ValidateCertificate(certificateData); }
};
} // namespace Networking

namespace Internal
{
// The absolute, escaped text of an absolute URI (lower-case scheme and host, "/" for an empty path
// under an authority, dot segments removed); nothing when the text is not an absolute URI.
std::optional<std::string> AbsoluteUri(const std::string& text);
// The target resolved against the base; a malformed base or target raises the URI format error, an
// empty target the index error. (The runtime has no URI format error class; its base, the format
// error, stands in.)
std::string ResolveRedirect(const std::string& base, const std::string& target);

struct WebRequestUtils
{
    static Managed::String* RedirectTo(Managed::String* baseUri, Managed::String* redirectUri);
};
} // namespace Internal

void RegisterWebRequestUtilityClasses(Managed::Image* image);
} // namespace VivovEngine
