#pragma once
// The one switch for everything that would leave the machine: web connections, links handed to the
// desktop, crash reports and other uploads. It is off unless the user turns it on (the player's
// --allow-network); when on, only HTTPS is fetched, with a time-out and a cap on the bytes taken.
// Any thread.

#include <cstdint>
#include <string>

namespace host
{
struct NetworkPolicy
{
    bool allowed = false;
    // A connection that passes the policy never waits longer than this for its whole answer.
    double timeoutSeconds = 30.0;
    // Nor takes more bytes than this.
    uint64_t maxResponseBytes = 64ull * 1024 * 1024;
};

void SetNetworkPolicy(const NetworkPolicy& policy);
NetworkPolicy GetNetworkPolicy();
bool IsNetworkAllowed();
// Whether a web connection may be made to the URL. False with a reason: the network is off, or
// the scheme is not https.
bool MayConnect(const std::string& url, std::string* reason = nullptr);
// Whether a link may be handed to the desktop's handler (network on and the link openable).
bool MayOpenExternally(const std::string& url);
} // namespace host
