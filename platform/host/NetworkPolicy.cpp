#include "platform/host/NetworkPolicy.h"

#include <cctype>
#include <mutex>

#include "platform/host/UrlOpener.h"

namespace host
{
namespace
{
std::mutex g_PolicyLock;
NetworkPolicy g_Policy;
} // namespace

void SetNetworkPolicy(const NetworkPolicy& policy)
{
    std::lock_guard<std::mutex> lock(g_PolicyLock);
    g_Policy = policy;
}

NetworkPolicy GetNetworkPolicy()
{
    std::lock_guard<std::mutex> lock(g_PolicyLock);
    return g_Policy;
}

bool IsNetworkAllowed()
{
    return GetNetworkPolicy().allowed;
}

bool MayConnect(const std::string& url, std::string* reason)
{
    if (!IsNetworkAllowed())
    {
        if (reason)
            *reason = "the network is off (start the player with --allow-network)";
        return false;
    }
    const size_t colon = url.find("://");
    std::string scheme;
    for (char c : url.substr(0, colon == std::string::npos ? 0 : colon))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https" || url.size() <= colon + 3)
    {
        if (reason)
            *reason = "only https is fetched";
        return false;
    }
    return true;
}

bool MayOpenExternally(const std::string& url)
{
    return IsNetworkAllowed() && IsOpenableUrl(url);
}
} // namespace host
