#pragma once
// The two transports of a web request: local files read synchronously on the request's worker,
// and the host's URL connection, whose callbacks arrive on the host's web queue. A request makes
// its transport at its first start step and keeps it for all its transfers.

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>

#include "Classes/WWWConnection.h"
#include "Modules/VivovWebRequest/Public/WebRequestHeaders.h"

class DownloadHandler;
class VivovWebRequest;

struct WebSendParameters
{
    std::string url;
    uint64_t timeoutMilliseconds = 0;
    int32_t method = 0;
    std::string customMethod;
    bool chunked = false;
    const WebRequestHeaders* headers = nullptr;
    DownloadHandler* downloadHandler = nullptr;
    WebResponse* response = nullptr;
    std::mutex* responseLock = nullptr; // guards the response record against the request's readers
    VivovWebRequest* request = nullptr;
};

class VivovWebRequestTransport
{
public:
    virtual ~VivovWebRequestTransport() = default;
    virtual void Abort() = 0;
    virtual void ReleaseConnection() = 0;
    virtual void CancelConnection() = 0;
    virtual int32_t GetErrorCode() const = 0;
    virtual int32_t Send(const WebSendParameters& parameters) = 0;
    virtual int32_t GetFinalErrorCode() const = 0;
    virtual int64_t GetStatusCode() const = 0;
    virtual bool IsSynchronous() const = 0;
};

class TransportVFS : public VivovWebRequestTransport
{
public:
    // "file://" followed by one slash (not two), or by "localhost" or "127.0.0.1", any case.
    static bool CanHandleURL(const std::string& url);
    // The file's path of such a URL.
    static std::string PathOfURL(const std::string& url);

    void Abort() override { m_Aborted.store(true); }
    void ReleaseConnection() override {}
    void CancelConnection() override {}
    int32_t GetErrorCode() const override;
    int32_t Send(const WebSendParameters& parameters) override;
    int32_t GetFinalErrorCode() const override { return 0; }
    int64_t GetStatusCode() const override { return m_Status; }
    bool IsSynchronous() const override { return true; }

private:
    std::atomic<bool> m_Aborted{false};
    int64_t m_Status = 0;
};

// Drives the host's URL connection; each transfer completes exactly once, from whichever of
// abort, finish or failure comes first.
class TransportiPhone : public VivovWebRequestTransport, private WWWTransport
{
public:
    ~TransportiPhone() override;
    void Abort() override { AbortWith(17); }
    void ReleaseConnection() override;
    void CancelConnection() override;
    int32_t GetErrorCode() const override { return m_Error.load(); }
    int32_t Send(const WebSendParameters& parameters) override;
    int32_t GetFinalErrorCode() const override;
    int64_t GetStatusCode() const override;
    bool IsSynchronous() const override { return false; }

private:
    void AbortWith(int32_t code);
    void CompleteTransfer();
    bool IsRedirect() const;

    // The host connection's callbacks (web queue).
    void OnStatusCode(int64_t status) override;
    void OnResponseHeader(const char* name, const char* value) override;
    void OnExpectedContentLength(int32_t length) override;
    void OnReceivedData(const uint8_t* bytes, size_t length, uint64_t expectedLength) override;
    void OnErrorCode(int64_t code) override;
    void OnDone() override;
    void OnUploadProgress(int64_t) override {}
    bool OnCertificateCheck(const uint8_t*, size_t) override { return false; }
    const uint8_t* OnUploadData(size_t, size_t* available) override
    {
        *available = 0;
        return nullptr;
    }
    void OnUploadBytesConsumed(size_t) override {}

    VivovWebRequest* m_Request = nullptr;
    std::atomic<DownloadHandler*> m_Download{nullptr};
    WebResponse* m_Response = nullptr;
    std::mutex* m_ResponseLock = nullptr;
    VivovWWWConnectionDelegate* m_Connection = nullptr;
    std::atomic<bool> m_Aborted{false};
    std::atomic<bool> m_PendingCompletion{false};
    std::atomic<int32_t> m_Error{0};
};
