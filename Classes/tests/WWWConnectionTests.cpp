// The web transport's delegate against a fake connection: URL credentials, chunked uploads, the
// redirect reported as the response, challenges and the no-network connection of this host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/WWWConnection.h"

namespace
{
struct RecordingTransport : WWWTransport
{
    std::vector<std::string> events;
    std::vector<uint8_t> upload;
    size_t offered = 0;
    bool acceptCertificate = false;
    void OnStatusCode(int64_t s) override { events.push_back("status " + std::to_string(s)); }
    void OnResponseHeader(const char* n, const char* v) override { events.push_back(std::string(n) + ": " + v); }
    void OnExpectedContentLength(int32_t l) override { events.push_back("length " + std::to_string(l)); }
    void OnReceivedData(const uint8_t*, size_t l, uint64_t) override { events.push_back("data " + std::to_string(l)); }
    void OnErrorCode(int64_t c) override { events.push_back("error " + std::to_string(c)); }
    void OnDone() override { events.push_back("done"); }
    void OnUploadProgress(int64_t t) override { events.push_back("progress " + std::to_string(t)); }
    bool OnCertificateCheck(const uint8_t*, size_t) override { return acceptCertificate; }
    const uint8_t* OnUploadData(size_t max, size_t* available) override
    {
        *available = std::min(max, upload.size() - offered);
        return upload.data() + offered;
    }
    void OnUploadBytesConsumed(size_t n) override { offered += n; }
};

struct FakeConnection : host::UrlConnection
{
    static inline host::UrlRequest lastRequest;
    static inline int started = 0;
    explicit FakeConnection(const host::UrlRequest& r) { lastRequest = r; }
    void Start() override { ++started; }
    void Cancel() override {}
};

class WWWConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeConnection::started = 0;
        host::SetUrlConnectionFactory([](const host::UrlRequest& r, host::UrlConnectionDelegate*, host::OperationQueue*) {
            return std::unique_ptr<host::UrlConnection>(new FakeConnection(r));
        });
    }
    void TearDown() override { host::SetUrlConnectionFactory(nullptr); }
    RecordingTransport transport;
};

TEST_F(WWWConnectionTest, UrlCredentialsAreTakenOutAndAnsweredOnceOverHttps)
{
    host::HeaderMap headers;
    VivovWWWConnectionDelegate* d = VivovCreateWWWConnection(&transport, "GET", headers, "https://kid:secret@example.org:8443/a/b?x=1#top");
    EXPECT_EQ(d->url(), "https://example.org:8443/a/b?x=1#top");
    EXPECT_EQ(d->user(), "kid");
    VivovSendWWWConnection(d, nullptr, 0, 30, false);
    EXPECT_EQ(FakeConnection::lastRequest.url, "https://example.org:8443/a/b?x=1#top");
    EXPECT_EQ(FakeConnection::lastRequest.cachePolicy, 1);
    host::AuthChallenge basic;
    host::ChallengeReply reply = d->WillSendRequestForAuthenticationChallenge(basic);
    EXPECT_EQ(reply.answer, host::ChallengeAnswer::kUseCredential);
    EXPECT_EQ(reply.password, "secret");
    EXPECT_EQ(d->WillSendRequestForAuthenticationChallenge(basic).answer, host::ChallengeAnswer::kCancel);
    VivovDestroyWWWConnection(d);

    // Over plain http the credentials are never sent.
    d = VivovCreateWWWConnection(&transport, "GET", headers, "http://kid:secret@example.org/");
    EXPECT_EQ(d->WillSendRequestForAuthenticationChallenge(basic).answer, host::ChallengeAnswer::kCancel);
    VivovDestroyWWWConnection(d);
}

TEST_F(WWWConnectionTest, StreamedUploadInPiecesOf1024)
{
    host::HeaderMap headers;
    transport.upload.assign(1024, 7);
    VivovWWWConnectionDelegate* d = VivovCreateWWWConnection(&transport, "PUT", headers, "https://example.org/up");
    VivovSendWWWConnection(d, nullptr, 1024, 30, false);
    EXPECT_EQ(FakeConnection::lastRequest.headers.at("transfer-encoding"), "chunked");
    ASSERT_NE(d->outputStream(), nullptr); // a full piece keeps the stream open
    std::vector<uint8_t> sink(1024);
    EXPECT_EQ(d->outputStream()->Read(sink.data(), sink.size()), 1024u);
    d->DidSendBodyData(1024, 1024, 1024); // nothing left: closed
    EXPECT_EQ(d->outputStream(), nullptr);
    VivovDestroyWWWConnection(d);

    RecordingTransport small;
    small.upload.assign(10, 1);
    d = VivovCreateWWWConnection(&small, "PUT", headers, "https://example.org/up");
    VivovSendWWWConnection(d, nullptr, 10, 30, false);
    EXPECT_EQ(small.offered, 10u);
    EXPECT_EQ(d->outputStream(), nullptr); // a short final piece closes at once
    VivovDestroyWWWConnection(d);

    const uint8_t body[3] = {1, 2, 3};
    d = VivovCreateWWWConnection(&small, "POST", headers, "https://example.org/post");
    VivovSendWWWConnection(d, body, 3, 30, false);
    EXPECT_EQ(FakeConnection::lastRequest.headers.at("Content-Length"), "3");
    EXPECT_EQ(FakeConnection::lastRequest.body.size(), 3u);
    VivovDestroyWWWConnection(d);
}

TEST_F(WWWConnectionTest, RedirectIsReportedAsTheResponse)
{
    host::HeaderMap headers;
    VivovWWWConnectionDelegate* d = VivovCreateWWWConnection(&transport, "GET", headers, "https://example.org/old");
    VivovSendWWWConnection(d, nullptr, 0, 30, false);
    host::UrlRequest target;
    target.url = "https://example.org/new";
    host::UrlResponse redirect;
    redirect.statusCode = 302;
    redirect.expectedContentLength = 120;
    EXPECT_FALSE(d->WillSendRequest(target, &redirect).has_value());
    EXPECT_EQ(transport.events, (std::vector<std::string>{"status 302", "Location: https://example.org/new", "length 0"}));
    // The first request (no redirect response) goes out unchanged.
    EXPECT_TRUE(d->WillSendRequest(target, nullptr).has_value());
    VivovDestroyWWWConnection(d);
}

TEST_F(WWWConnectionTest, ServerTrustGoesToTheEngineOnlyWhenAsked)
{
    host::HeaderMap headers;
    VivovWWWConnectionDelegate* d = VivovCreateWWWConnection(&transport, "GET", headers, "https://example.org/");
    host::AuthChallenge trust;
    trust.serverTrust = true;
    trust.haveTrust = true;
    trust.trustResult = 5;
    trust.certificate = {0x30, 0x82};
    VivovSendWWWConnection(d, nullptr, 0, 30, false);
    EXPECT_EQ(d->WillSendRequestForAuthenticationChallenge(trust).answer, host::ChallengeAnswer::kDefaultHandling);
    VivovDestroyWWWConnection(d);
    d = VivovCreateWWWConnection(&transport, "GET", headers, "https://example.org/");
    VivovSendWWWConnection(d, nullptr, 0, 30, true);
    transport.acceptCertificate = true;
    EXPECT_EQ(d->WillSendRequestForAuthenticationChallenge(trust).answer, host::ChallengeAnswer::kUseTrustCredential);
    transport.acceptCertificate = false;
    EXPECT_EQ(d->WillSendRequestForAuthenticationChallenge(trust).answer, host::ChallengeAnswer::kCancel);
    trust.trustResult = 6;
    EXPECT_EQ(d->WillSendRequestForAuthenticationChallenge(trust).answer, host::ChallengeAnswer::kDefaultHandling);
    VivovDestroyWWWConnection(d);
}

TEST(WWWConnectionNoNetwork, FailsAsNotConnectedThenDone)
{
    RecordingTransport transport;
    host::HeaderMap headers;
    VivovWWWConnectionDelegate* d = VivovCreateWWWConnection(&transport, "GET", headers, "https://example.org/");
    VivovSendWWWConnection(d, nullptr, 0, ~uint64_t(0), false);
    WebRequestQueue()->WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(transport.events, (std::vector<std::string>{"error -1009", "done"}));
    VivovDestroyWWWConnection(d);
}
} // namespace
