#pragma once
// The host side of the engine's web requests: one connection delegate per request, made with the
// method, headers and URL, sent with a body or a streamed upload and a time-out, cancelled and
// destroyed by the engine's transport. The delegate reports redirects to the engine instead of
// following them, answers an authentication challenge once with the URL's credentials (over https
// only), lets the engine judge server certificates when it asks to, and feeds streamed uploads in
// 1024-byte pieces. Every connection callback runs on the "WebRequestQueue" operation queue.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/network/UrlConnection.h"

// The engine's transport of one request: the callbacks the delegate reports to (any thread: they run
// on the web queue).
class WWWTransport
{
public:
    virtual ~WWWTransport() = default;
    virtual void OnStatusCode(int64_t status) = 0;
    virtual void OnResponseHeader(const char* name, const char* value) = 0;
    virtual void OnExpectedContentLength(int32_t length) = 0;
    virtual void OnReceivedData(const uint8_t* bytes, size_t length, uint64_t expectedLength) = 0;
    virtual void OnErrorCode(int64_t code) = 0;
    virtual void OnDone() = 0;
    virtual void OnUploadProgress(int64_t totalBytesWritten) = 0;
    // True accepts the server's certificate (DER bytes).
    virtual bool OnCertificateCheck(const uint8_t* der, size_t length) = 0;
    // Up to `maxCount` bytes of upload data: the pointer and the count available.
    virtual const uint8_t* OnUploadData(size_t maxCount, size_t* available) = 0;
    virtual void OnUploadBytesConsumed(size_t count) = 0;
};

class VivovWWWConnectionDelegate : public host::UrlConnectionDelegate
{
public:
    static VivovWWWConnectionDelegate* newDelegateWithCStringURL(const char* url, WWWTransport* udata);
    static host::UrlRequest newRequestForHTTPMethod(const std::string& method, const std::string& url, const host::HeaderMap& headers);
    // The URL without its user and password (which the delegate keeps). The query stays.
    static std::string extractUserPassFromUrl(const host::Url& url, std::string* user, std::string* password);

    VivovWWWConnectionDelegate(const host::Url& url, WWWTransport* udata);
    ~VivovWWWConnectionDelegate() override;

    void startConnection();
    void cancelConnection();
    void abort() { cancelConnection(); }
    void cleanup();
    // The subclass hook for other challenges; the base handles none.
    virtual bool handleAuthenticationChallenge(const host::AuthChallenge&) { return false; }

    WWWTransport* udata() const { return m_Udata; }
    const std::string& url() const { return m_Url; }
    const std::string& user() const { return m_User; }
    const std::string& password() const { return m_Password; }
    host::UrlRequest& request() { return m_Request; }
    host::UrlConnection* connection() const { return m_Connection.get(); }
    const std::shared_ptr<host::BoundStream>& outputStream() const { return m_OutputStream; }
    bool manuallyHandleRedirect() const { return m_ManuallyHandleRedirect; }
    bool wantCertificateCallback() const { return m_WantCertificateCallback; }
    int32_t retryCount() const { return m_RetryCount; }

    // ---- the connection's callbacks ----
    std::optional<host::UrlRequest> WillSendRequest(const host::UrlRequest& request, const host::UrlResponse* redirectResponse) override;
    void DidReceiveResponse(const host::UrlResponse& response) override { handleResponse(response); }
    void DidReceiveData(const uint8_t* bytes, size_t length) override;
    void DidFailWithError(int64_t code) override;
    void DidFinishLoading() override;
    void DidSendBodyData(int64_t written, int64_t totalWritten, int64_t totalExpected) override;
    host::ChallengeReply WillSendRequestForAuthenticationChallenge(const host::AuthChallenge& challenge) override;
    void handleResponse(const host::UrlResponse& response);

private:
    friend void VivovSendWWWConnection(VivovWWWConnectionDelegate*, const uint8_t*, uint64_t, uint64_t, bool);
    // Writes the transport's next piece into the upload stream; false once the stream is closed.
    void FeedUpload(bool first);

    WWWTransport* m_Udata;
    host::UrlRequest m_Request;
    std::unique_ptr<host::UrlConnection> m_Connection;
    std::string m_Url, m_User, m_Password;
    bool m_Https = false;
    int64_t m_Status = 0;
    uint64_t m_EstimatedLength = 0;
    int32_t m_RetryCount = 0;
    std::shared_ptr<host::BoundStream> m_OutputStream;
    bool m_ConnectionStarted = false, m_ConnectionCancelled = false;
    bool m_ManuallyHandleRedirect = false, m_WantCertificateCallback = false;
};

// The class-name settings: the delegate class (only "VivovWWWConnectionDelegate" is offered: a
// delegate that accepts any server certificate is refused, and certificates stay verified) and the
// request provider ("VivovWWWRequestDefaultProvider").
void SetWWWDelegateClassName(const char* name);
void SetWWWRequestProviderClassName(const char* name);

// ---- the functions of the engine's transport ----
host::HeaderMap* VivovNewHeaderDictionary();
void VivovSetHeaderValue(host::HeaderMap* headers, const char* name, const char* value);
VivovWWWConnectionDelegate* VivovCreateWWWConnection(WWWTransport* transport, const char* method, const host::HeaderMap& headers,
                                                     const char* url);
// length != 0 without bytes: a streamed upload. timeout in seconds (all ones: none).
void VivovSendWWWConnection(VivovWWWConnectionDelegate* delegate, const uint8_t* body, uint64_t length, uint64_t timeout,
                            bool wantCertificateCallback);
void VivovCancelWWWConnection(VivovWWWConnectionDelegate* delegate);
void VivovDestroyWWWConnection(VivovWWWConnectionDelegate* delegate);
// The queue every connection delivers on (made by the first send).
host::OperationQueue* WebRequestQueue();
