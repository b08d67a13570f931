// The web transport's connection delegate.
#include "Classes/WWWConnection.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
constexpr size_t kUploadPiece = 1024;
std::string g_DelegateClass = "VivovWWWConnectionDelegate";
std::string g_ProviderClass = "VivovWWWRequestDefaultProvider";
std::once_flag g_QueueOnce;
std::unique_ptr<host::OperationQueue> g_Queue;

[[noreturn]] void WWWAssert(const char* text, int line)
{
    std::fprintf(stderr, "Assertion failed: %s (WWWConnection.mm:%d)\n", text, line);
    std::fflush(stderr);
    std::abort();
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}
} // namespace

host::OperationQueue* WebRequestQueue()
{
    std::call_once(g_QueueOnce, [] { g_Queue = std::make_unique<host::OperationQueue>("org.vivov.WebRequestQueue"); });
    return g_Queue.get();
}

void SetWWWDelegateClassName(const char* name)
{
    const std::string n = name ? name : "";
    if (n == "VivovWWWConnectionSelfSignedCertDelegate")
    {
        std::fprintf(stderr, "The self-signed certificate delegate is not offered: server certificates are always verified\n");
        g_DelegateClass = "VivovWWWConnectionDelegate";
        return;
    }
    g_DelegateClass = n;
}

void SetWWWRequestProviderClassName(const char* name)
{
    g_ProviderClass = name ? name : "";
}

// ---- class methods -----------------------------------------------------------------------------

VivovWWWConnectionDelegate* VivovWWWConnectionDelegate::newDelegateWithCStringURL(const char* url, WWWTransport* udata)
{
    if (g_DelegateClass != "VivovWWWConnectionDelegate")
        WWWAssert("You MUST subclass VivovWWWConnectionDelegate", 96);
    return new VivovWWWConnectionDelegate(host::Url::Parse(url ? url : ""), udata);
}

host::UrlRequest VivovWWWConnectionDelegate::newRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                                     const host::HeaderMap& headers)
{
    if (g_ProviderClass != "VivovWWWRequestDefaultProvider")
        WWWAssert("You MUST implement VivovWWWRequestProvider protocol", 109);
    host::UrlRequest request;
    request.url = url;
    request.method = method;
    request.headers = headers;
    request.cachePolicy = 1;
    return request;
}

std::string VivovWWWConnectionDelegate::extractUserPassFromUrl(const host::Url& url, std::string* user, std::string* password)
{
    *user = url.user;
    *password = url.password;
    // The query is kept: a request without it would ask for another resource.
    std::string out = url.scheme + "://" + url.host;
    if (url.port)
        out += ":" + std::to_string(*url.port);
    out += url.path;
    if (!url.query.empty())
        out += "?" + url.query;
    if (!url.fragment.empty())
        out += "#" + url.fragment;
    return out;
}

// ---- instance ----------------------------------------------------------------------------------

VivovWWWConnectionDelegate::VivovWWWConnectionDelegate(const host::Url& url, WWWTransport* udata) : m_Udata(udata)
{
    if (!url.user.empty())
        m_Url = extractUserPassFromUrl(url, &m_User, &m_Password);
    else
        m_Url = url.AbsoluteString();
    m_Https = EqualsNoCase(url.scheme, "https");
    if (EqualsNoCase(url.scheme, "http"))
        std::fprintf(stderr, "You are using download over http. Currently Vivov adds NSAllowsArbitraryLoads to Info.plist to "
                             "simplify transition, but it will be removed soon. Please consider updating to https.\n");
}

VivovWWWConnectionDelegate::~VivovWWWConnectionDelegate()
{
    cleanup();
}

void VivovWWWConnectionDelegate::startConnection()
{
    if (!m_ConnectionCancelled && m_Connection)
        m_Connection->Start();
    m_ConnectionStarted = true;
}

void VivovWWWConnectionDelegate::cancelConnection()
{
    if (m_ConnectionStarted && m_Connection)
        m_Connection->Cancel();
    m_ConnectionCancelled = true;
}

void VivovWWWConnectionDelegate::cleanup()
{
    cancelConnection();
    m_Connection.reset();
    m_Request = host::UrlRequest();
}

std::optional<host::UrlRequest> VivovWWWConnectionDelegate::WillSendRequest(const host::UrlRequest& request,
                                                                             const host::UrlResponse* redirectResponse)
{
    if (redirectResponse == nullptr || !m_ManuallyHandleRedirect)
        return request;
    if (redirectResponse->http)
    {
        host::UrlResponse response = *redirectResponse;
        response.headers["Location"] = request.url;
        handleResponse(response);
    }
    else
        handleResponse(*redirectResponse);
    cancelConnection();
    return std::nullopt;
}

void VivovWWWConnectionDelegate::handleResponse(const host::UrlResponse& response)
{
    if (response.http)
    {
        m_Status = response.statusCode;
        m_Udata->OnStatusCode(m_Status);
        for (const auto& [name, value] : response.headers)
            m_Udata->OnResponseHeader(name.c_str(), value.c_str());
    }
    const bool redirect = m_Status >= 300 && m_Status <= 399;
    m_EstimatedLength = response.expectedContentLength > 0 && !redirect ? static_cast<uint64_t>(response.expectedContentLength) : 0;
    m_Udata->OnExpectedContentLength(static_cast<int32_t>(m_EstimatedLength));
}

void VivovWWWConnectionDelegate::DidReceiveData(const uint8_t* bytes, size_t length)
{
    m_Udata->OnReceivedData(bytes, length, m_EstimatedLength);
}

void VivovWWWConnectionDelegate::DidFailWithError(int64_t code)
{
    m_Udata->OnErrorCode(code);
    m_Udata->OnDone();
}

void VivovWWWConnectionDelegate::DidFinishLoading()
{
    m_Udata->OnDone();
}

void VivovWWWConnectionDelegate::FeedUpload(bool first)
{
    size_t available = 0;
    const uint8_t* data = m_Udata->OnUploadData(kUploadPiece, &available);
    if (first)
    {
        if (data == nullptr || available == 0)
            return;
        m_OutputStream = std::make_shared<host::BoundStream>(kUploadPiece);
        m_Request.bodyStream = m_OutputStream;
        m_Request.headers["Transfer-Encoding"] = "chunked";
        m_OutputStream->Open();
    }
    else if (data == nullptr || available == 0)
    {
        m_OutputStream->Close();
        m_OutputStream.reset();
        return;
    }
    const int64_t written = m_OutputStream->Write(data, available);
    const size_t taken = written > 0 ? static_cast<size_t>(written) : 0;
    m_Udata->OnUploadBytesConsumed(taken);
    // A short final piece fully written ends the upload; a full piece or a short write keeps it open.
    if (!(available >= kUploadPiece || taken < available))
    {
        m_OutputStream->Close();
        m_OutputStream.reset();
    }
}

void VivovWWWConnectionDelegate::DidSendBodyData(int64_t, int64_t totalWritten, int64_t)
{
    m_Udata->OnUploadProgress(totalWritten);
    if (m_OutputStream)
        FeedUpload(false);
}

host::ChallengeReply VivovWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(const host::AuthChallenge& challenge)
{
    host::ChallengeReply reply;
    if (challenge.serverTrust)
    {
        if (!m_WantCertificateCallback)
            return reply;
        const int result = challenge.haveTrust ? challenge.trustResult : 7;
        if (result == 1 || result == 4 || result == 5)
        {
            const bool accepted = !challenge.certificate.empty() &&
                                  m_Udata->OnCertificateCheck(challenge.certificate.data(), challenge.certificate.size());
            reply.answer = accepted ? host::ChallengeAnswer::kUseTrustCredential : host::ChallengeAnswer::kCancel;
        }
        return reply;
    }
    if (handleAuthenticationChallenge(challenge))
        return reply;
    ++m_RetryCount;
    // The URL's credentials are tried once, and never sent over a connection without TLS.
    if (m_RetryCount == 1 && m_Https && !m_User.empty() && !m_Password.empty())
    {
        reply.answer = host::ChallengeAnswer::kUseCredential;
        reply.user = m_User;
        reply.password = m_Password;
        return reply;
    }
    reply.answer = host::ChallengeAnswer::kCancel;
    return reply;
}

// ---- the transport's functions -----------------------------------------------------------------

host::HeaderMap* VivovNewHeaderDictionary()
{
    return new host::HeaderMap();
}

void VivovSetHeaderValue(host::HeaderMap* headers, const char* name, const char* value)
{
    if (headers != nullptr && name != nullptr)
        (*headers)[name] = value ? value : "";
}

VivovWWWConnectionDelegate* VivovCreateWWWConnection(WWWTransport* transport, const char* method, const host::HeaderMap& headers,
                                                     const char* url)
{
    VivovWWWConnectionDelegate* d = VivovWWWConnectionDelegate::newDelegateWithCStringURL(url, transport);
    d->request() = VivovWWWConnectionDelegate::newRequestForHTTPMethod(method ? method : "GET", d->url(), headers);
    return d;
}

void VivovSendWWWConnection(VivovWWWConnectionDelegate* d, const uint8_t* body, uint64_t length, uint64_t timeout,
                            bool wantCertificateCallback)
{
    if (d == nullptr)
        return;
    if (length != 0 && body != nullptr)
    {
        d->m_Request.body.assign(body, body + length);
        d->m_Request.headers["Content-Length"] = std::to_string(length);
    }
    else if (length != 0)
        d->FeedUpload(true);
    d->m_Request.timeoutSeconds = static_cast<double>(timeout);
    host::OperationQueue* queue = WebRequestQueue();
    if (wantCertificateCallback)
        d->m_WantCertificateCallback = true;
    d->m_Connection = host::CreateUrlConnection(d->m_Request, d, queue);
    d->m_ManuallyHandleRedirect = true;
    d->startConnection();
}

void VivovCancelWWWConnection(VivovWWWConnectionDelegate* delegate)
{
    if (delegate != nullptr)
        delegate->cancelConnection();
}

void VivovDestroyWWWConnection(VivovWWWConnectionDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    delegate->cleanup();
    // The queue may still hold an event for this delegate: it finishes before the delegate goes.
    if (g_Queue && !g_Queue->IsCurrentThread())
        g_Queue->WaitUntilAllOperationsAreFinished();
    delete delegate;
}
