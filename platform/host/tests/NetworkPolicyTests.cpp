// The network policy: off by default, https only once on.
#include <gtest/gtest.h>

#include "platform/host/NetworkPolicy.h"

TEST(NetworkPolicy, OffByDefaultAndHttpsOnlyWhenOn)
{
    const host::NetworkPolicy saved = host::GetNetworkPolicy();
    host::SetNetworkPolicy(host::NetworkPolicy());
    std::string reason;
    EXPECT_FALSE(host::MayConnect("https://example.org/", &reason));
    EXPECT_NE(reason.find("network is off"), std::string::npos);
    EXPECT_FALSE(host::MayOpenExternally("https://example.org/"));

    host::NetworkPolicy on;
    on.allowed = true;
    host::SetNetworkPolicy(on);
    EXPECT_TRUE(host::MayConnect("HTTPS://example.org/a?b=c"));
    for (const char* refused : {"http://example.org/", "ftp://example.org", "https://", "no scheme", ""})
        EXPECT_FALSE(host::MayConnect(refused, &reason)) << refused;
    EXPECT_TRUE(host::MayOpenExternally("https://example.org/"));
    EXPECT_FALSE(host::MayOpenExternally("otherapp://x"));
    host::SetNetworkPolicy(saved);
}
