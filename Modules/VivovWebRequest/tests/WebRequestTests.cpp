// The engine's web request over its two transports: local files read on the job worker, and the
// host's URL connection answered by a scripted connection (or refused: this host has no network).
// Also the error and reason-phrase tables and the modify and send rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "Modules/VivovWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VivovWebRequest/Public/Transports.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/Public/WebRequestErrors.h"
#include "Modules/VivovWebRequest/Scripting/WebRequestUtils.h"
#include "Modules/VivovWebRequest/tests/ScriptedConnection.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
namespace fs = std::filesystem;

class WebRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetJobQueue() == nullptr)
            CreateJobQueue("Job", "Worker", 2);
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        GetWebRequestManager().Initialize();
        folder = fs::temp_directory_path() / ("vivov-webrequest-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        host::SetUrlConnectionFactory(nullptr);
        fs::remove_all(folder);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A request of the method for the URL into a new buffer handler, sent and waited for.
    VivovWebRequest* Run(const std::string& url, int32_t method = VivovWebRequest::kMethodGet)
    {
        VivovWebRequest* r = VivovWebRequest::Create();
        EXPECT_NE(r, nullptr);
        handler = DownloadHandlerBuffer::Create();
        r->SetUrl(url);
        r->SetMethod(method);
        r->SetDownloadHandler(handler);
        handler->Release(); // the request keeps its own reference
        EXPECT_EQ(r->Send(), kWebErrorOK);
        EXPECT_TRUE(WebTest::WaitFor([r] { return r->IsDone(); }));
        return r;
    }
    static std::string Body(const DownloadHandler* h)
    {
        const std::vector<uint8_t> data = h->CopyData();
        return std::string(data.begin(), data.end());
    }

    fs::path folder;
    DownloadHandler* handler = nullptr;
};
} // namespace

TEST(WebRequestTables, ErrorTextsPhrasesAndHostFailures)
{
    EXPECT_EQ(GetWebErrorString(0), nullptr);
    EXPECT_EQ(GetWebErrorString(1), nullptr);
    EXPECT_EQ(GetWebErrorString(39), nullptr);
    EXPECT_STREQ(GetWebErrorString(2), "Unknown Error");
    EXPECT_STREQ(GetWebErrorString(17), "Request aborted");
    EXPECT_STREQ(GetWebErrorString(38), "No Internet Connection");

    const struct
    {
        int64_t status;
        const char* phrase;
    } phrases[] = {{200, "OK"}, {404, "Not Found"}, {418, "I'm a teapot"}, {511, "Network Authentication Required"},
                   {306, "Unknown HTTP status"}, {-1, "Unknown HTTP status"}};
    for (const auto& p : phrases)
        EXPECT_STREQ(GetHTTPStatusString(p.status), p.phrase) << p.status;

    const struct
    {
        int64_t host;
        WebRequestError error;
    } failures[] = {{-1009, kWebErrorNoInternetConnection}, {-1001, kWebErrorTimeout}, {-72007, kWebErrorTimeout},
                    {-1203, kWebErrorSSLCertificateError},  {-1200, kWebErrorSSLCannotConnect}, {-999, kWebErrorAborted},
                    {122, kWebErrorLoginFailed},            {-5, kWebErrorUnknown}};
    for (const auto& f : failures)
        EXPECT_EQ(WebErrorFromHostFailure(f.host), f.error) << f.host;
}

TEST(WebRequestTables, FileUrlsThatTheFileTransportTakes)
{
    const struct
    {
        const char* url;
        bool local;
        const char* path;
    } cases[] = {
        {"file:///data/a.bin", true, "/data/a.bin"},
        {"FILE:///data/a.bin", true, "/data/a.bin"},
        {"file://localhost/data/a.bin", true, "/data/a.bin"},
        {"file://127.0.0.1/data/a.bin", true, "/data/a.bin"},
        {"file:////server/a.bin", false, nullptr},
        {"file://otherhost/a.bin", false, nullptr},
        {"https://example.org/a.bin", false, nullptr},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TransportVFS::CanHandleURL(c.url), c.local) << c.url;
        if (c.local)
        {
            EXPECT_EQ(TransportVFS::PathOfURL(c.url), c.path) << c.url;
        }
    }
}

TEST_F(WebRequest, FileDownloadsReadTheWholeFileOrEndAsHttpErrors)
{
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    VivovWebRequest* r = Run("file://" + WriteFile("big.bin", big));
    EXPECT_EQ(r->GetState(), VivovWebRequest::kStateDone);
    EXPECT_EQ(r->GetResult(), kWebErrorOK);
    EXPECT_EQ(r->GetResponseCode(), 200);
    EXPECT_TRUE(Body(r->GetDownloadHandler()) == big) << "read in several chunks";
    EXPECT_FLOAT_EQ(r->GetDownloadProgress(), 1.0f);
    ASSERT_NE(r->GetRequestHeaders().Find("X-Vivov-Version"), nullptr);
    EXPECT_EQ(*r->GetRequestHeaders().Find("X-Vivov-Version"), "9.4.30f1");
    r->Release();

    r = Run("file://localhost" + WriteFile("empty.bin", ""));
    EXPECT_EQ(r->GetState(), VivovWebRequest::kStateDone);
    EXPECT_EQ(r->GetResponseCode(), 200);
    EXPECT_TRUE(Body(r->GetDownloadHandler()).empty());
    r->Release();

    r = Run("file://" + (folder / "missing.bin").string());
    EXPECT_EQ(r->GetState(), VivovWebRequest::kStateHttpError);
    EXPECT_EQ(r->GetResult(), kWebErrorGenericHttpError);
    EXPECT_EQ(r->GetResponseCode(), 404);
    r->Release();

    r = Run("file://" + WriteFile("put.bin", "x"), VivovWebRequest::kMethodPut);
    EXPECT_EQ(r->GetState(), VivovWebRequest::kStateNetworkError);
    EXPECT_EQ(r->GetResult(), kWebErrorInvalidMethod);
    r->Release();
    EXPECT_TRUE(WebTest::WaitFor([] { return GetWebRequestManager().GetRequestCount() == 0; })) << "released requests unregister";
}

TEST_F(WebRequest, ASentRequestCannotBeChangedOrSentAgainAndAnEarlyAbortFailsTheSend)
{
    VivovWebRequest* r = Run("file://" + WriteFile("a.txt", "abc"));
    EXPECT_EQ(r->SetUrl("file:///other"), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r->SetMethod(VivovWebRequest::kMethodPost), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r->SetDownloadHandler(nullptr), kWebErrorCannotModifyRequest);
    EXPECT_EQ(r->Send(), kWebErrorAlreadySent);
    EXPECT_EQ(r->GetUrl(), "file://" + (folder / "a.txt").string());
    // Aborting a finished request changes its result, not its state.
    r->Abort();
    EXPECT_EQ(r->GetResult(), kWebErrorAborted);
    EXPECT_EQ(r->GetState(), VivovWebRequest::kStateDone);
    r->Release();

    VivovWebRequest* early = VivovWebRequest::Create();
    early->SetUrl("file://" + (folder / "a.txt").string());
    early->Abort();
    EXPECT_EQ(early->GetState(), VivovWebRequest::kStateModifiable);
    EXPECT_EQ(early->Send(), kWebErrorAborted);
    EXPECT_EQ(early->GetState(), VivovWebRequest::kStateNetworkError);
    early->Release();
}

TEST_F(WebRequest, HostConnectionResponsesReachTheHandler)
{
    WebTest::InstallScriptedConnections();
    const struct
    {
        int64_t status;
        VivovWebRequest::State state;
        int64_t result;
    } cases[] = {
        {200, VivovWebRequest::kStateDone, kWebErrorOK},
        {500, VivovWebRequest::kStateHttpError, kWebErrorGenericHttpError},
        {302, VivovWebRequest::kStateNetworkError, kWebErrorTooManyRedirects}, // redirects are not followed
    };
    for (const auto& c : cases)
    {
        VivovWebRequest* r = VivovWebRequest::Create();
        DownloadHandler* h = DownloadHandlerBuffer::Create();
        r->SetUrl("https://example.org/content/");
        r->SetDownloadHandler(h);
        ASSERT_EQ(r->Send(), kWebErrorOK);
        ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
        EXPECT_EQ(WebTest::ScriptedConnection::lastRequest.method, "GET");
        EXPECT_EQ(WebTest::ScriptedConnection::lastRequest.url, "https://example.org/content/");
        EXPECT_FALSE(r->IsDone()) << "waits for the host";
        WebTest::ScriptedConnection::last->Reply(c.status, {{"Content-Type", "text/plain"}}, "hello");
        ASSERT_TRUE(WebTest::WaitFor([r] { return r->IsDone(); }));
        EXPECT_EQ(r->GetState(), c.state) << c.status;
        EXPECT_EQ(r->GetResult(), c.result);
        EXPECT_EQ(r->GetResponseCode(), c.status);
        if (c.status == 302)
        {
            EXPECT_TRUE(Body(h).empty()) << "a redirect's body is dropped";
            h->Release();
            r->Release();
            continue;
        }
        EXPECT_EQ(Body(h), "hello") << "an error status still delivers its body";
        EXPECT_EQ(h->GetContentType(), "text/plain");
        ASSERT_NE(r->GetResponseHeaders().Find("content-type"), nullptr);
        h->Release();
        r->Release();
    }
}

TEST_F(WebRequest, WithoutANetworkARequestFailsAsNotConnected)
{
    VivovWebRequest* r = VivovWebRequest::Create();
    r->SetUrl("https://example.org/content/");
    ASSERT_EQ(r->Send(), kWebErrorOK);
    ASSERT_TRUE(WebTest::WaitFor([r] { return r->IsDone(); }));
    EXPECT_EQ(r->GetState(), VivovWebRequest::kStateNetworkError);
    EXPECT_EQ(r->GetResult(), kWebErrorNoInternetConnection);
    r->Release();

    GetWebRequestManager().Shutdown();
    EXPECT_EQ(VivovWebRequest::Create(), nullptr) << "no requests before the module starts";
    GetWebRequestManager().Initialize();
}

TEST(WebRequestDownload, AnAnnouncedLengthIsNotReservedWholeButStillGivesTheProgress)
{
    // A peer may announce any length; a huge one must neither end the process nor be trusted.
    for (const uint64_t announced : {uint64_t(8), uint64_t(64) << 20, uint64_t(1) << 62})
    {
        SCOPED_TRACE(announced);
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
        handler->OnReceiveContentLength(announced);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(handler->OnReceiveData(bytes, 4), 4u);
        EXPECT_EQ(handler->GetDataLength(), 4u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), static_cast<float>(4.0 / static_cast<double>(announced)));
        handler->OnCompleteContent();
        EXPECT_EQ(handler->GetProgress(), 1.0f);
        handler->Release();
    }
}

TEST(WebRequestRedirects, TargetsResolveAgainstTheRequestUrl)
{
    Managed::InitializeRuntime();
    const struct
    {
        const char* base;
        const char* target;
        const char* resolved;
    } cases[] = {
        {"https://Example.org/a/b?q=1", "/c/d", "https://example.org/c/d"},
        {"https://example.org/a/b", "c", "https://example.org/a/c"},
        {"https://example.org/a/b/", "../c?x=1#top", "https://example.org/a/c?x=1#top"},
        {"https://example.org/a/b", "?page=2", "https://example.org/a/b?page=2"},
        {"https://example.org/a/b", "//other.org/x", "https://other.org/x"},
        {"https://example.org/a/b", "HTTP://Other.org", "http://other.org/"},
        {"https://example.org/a", "/with space", "https://example.org/with%20space"},
        {"https://example.org/a", "/x:y", "https://example.org/x:y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VivovEngine::Internal::ResolveRedirect(c.base, c.target), c.resolved) << c.base << " + " << c.target;
    EXPECT_THROW(VivovEngine::Internal::ResolveRedirect("https://example.org/", ""), Managed::ManagedThrow);
    EXPECT_THROW(VivovEngine::Internal::ResolveRedirect("not a url", "/x"), Managed::ManagedThrow);
}
