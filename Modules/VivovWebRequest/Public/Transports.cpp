#include "Modules/VivovWebRequest/Public/Transports.h"

#include <strings.h>

#include "Modules/VivovWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/Public/WebRequestErrors.h"
#include "Runtime/File/FileAccessor.h"

namespace
{
constexpr size_t kFileChunk = 32768;
constexpr const char kFileScheme[] = "file://";
constexpr size_t kFileSchemeLength = sizeof(kFileScheme) - 1;

bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= at + n && strncasecmp(text.c_str() + at, prefix, n) == 0;
}
} // namespace

bool TransportVFS::CanHandleURL(const std::string& url)
{
    if (!StartsWithNoCase(url, 0, kFileScheme))
        return false;
    const size_t rest = kFileSchemeLength;
    if (url.size() > rest && url[rest] == '/')
        return !(url.size() > rest + 1 && url[rest + 1] == '/');
    return StartsWithNoCase(url, rest, "localhost") || StartsWithNoCase(url, rest, "127.0.0.1");
}

std::string TransportVFS::PathOfURL(const std::string& url)
{
    std::string path = url.substr(kFileSchemeLength);
    if (StartsWithNoCase(path, 0, "localhost") || StartsWithNoCase(path, 0, "127.0.0.1"))
        path = path.substr(9);
    return path;
}

int32_t TransportVFS::GetErrorCode() const
{
    return m_Aborted.load() ? kWebErrorAborted : kWebErrorOK;
}

int32_t TransportVFS::Send(const WebSendParameters& p)
{
    if (m_Aborted.load())
        return kWebErrorAborted;
    if (p.method != VivovWebRequest::kMethodGet)
        return kWebErrorInvalidMethod;
    FileAccessor file;
    if (!file.Open(PathOfURL(p.url).c_str(), kFileModeRead))
    {
        m_Status = 404;
        return kWebErrorGenericHttpError;
    }
    m_Status = 200;
    uint64_t remaining = file.GetSize();
    if (p.downloadHandler != nullptr)
        p.downloadHandler->OnReceiveContentLength(remaining);
    uint8_t buffer[kFileChunk];
    while (remaining > 0)
    {
        uint64_t read = 0;
        if (!file.Read(remaining < kFileChunk ? remaining : kFileChunk, buffer, &read))
            break;
        if (m_Aborted.load())
        {
            file.Close();
            return kWebErrorAborted;
        }
        if (p.downloadHandler != nullptr && p.downloadHandler->OnReceiveData(buffer, static_cast<uint32_t>(read)) < read)
            m_Aborted.store(true); // the handler refused part: the next chunk ends the transfer
        remaining -= read;
        if (read == 0)
            break;
    }
    file.Close();
    return remaining > 0 ? kWebErrorReadError : kWebErrorOK;
}

// ---- the host connection ----------------------------------------------------------------------------

TransportiPhone::~TransportiPhone()
{
    ReleaseConnection();
}

void TransportiPhone::ReleaseConnection()
{
    if (m_Connection != nullptr)
    {
        VivovDestroyWWWConnection(m_Connection);
        m_Connection = nullptr;
    }
}

void TransportiPhone::CancelConnection()
{
    if (m_Connection != nullptr)
        VivovCancelWWWConnection(m_Connection);
}

int32_t TransportiPhone::GetFinalErrorCode() const
{
    return GetStatusCode() >= 400 ? kWebErrorGenericHttpError : m_Error.load();
}

int64_t TransportiPhone::GetStatusCode() const
{
    if (m_Response == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(*m_ResponseLock);
    return m_Response->status;
}

int32_t TransportiPhone::Send(const WebSendParameters& p)
{
    m_Request = p.request;
    m_Download.store(p.downloadHandler);
    m_Response = p.response;
    m_ResponseLock = p.responseLock;
    if (m_Aborted.load())
        return kWebErrorAborted;
    const char* method = "unknown";
    switch (p.method)
    {
        case VivovWebRequest::kMethodGet: method = "GET"; break;
        case VivovWebRequest::kMethodPost: method = "POST"; break;
        case VivovWebRequest::kMethodPut: method = "PUT"; break;
        case VivovWebRequest::kMethodHead: method = "HEAD"; break;
        case VivovWebRequest::kMethodCustom: method = p.customMethod.c_str(); break;
        default: break;
    }
    host::HeaderMap headers;
    if (p.headers != nullptr)
        for (const auto& [name, value] : p.headers->Entries())
            headers[name] = value;
    ReleaseConnection();
    m_PendingCompletion.store(true);
    m_Connection = VivovCreateWWWConnection(this, method, headers, p.url.c_str());
    VivovSendWWWConnection(m_Connection, nullptr, 0, p.timeoutMilliseconds / 1000, false);
    return kWebErrorOK;
}

void TransportiPhone::AbortWith(int32_t code)
{
    if (m_Aborted.exchange(true))
        return;
    m_Error.store(code);
    CancelConnection();
    if (m_PendingCompletion.exchange(false) && m_Request != nullptr)
        m_Request->OnTransportCompleted(code);
}

void TransportiPhone::CompleteTransfer()
{
    if (m_PendingCompletion.exchange(false) && m_Request != nullptr)
        m_Request->OnTransportCompleted(m_Error.load());
}

bool TransportiPhone::IsRedirect() const
{
    const int64_t s = GetStatusCode();
    return s >= 300 && s <= 399;
}

void TransportiPhone::OnStatusCode(int64_t status)
{
    if (m_Aborted.load() || m_Response == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(*m_ResponseLock);
        m_Response->status = status;
    }
    if (status >= 400)
        m_Error.store(kWebErrorGenericHttpError);
}

void TransportiPhone::OnResponseHeader(const char* name, const char* value)
{
    if (m_Aborted.load() || m_Response == nullptr || name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(*m_ResponseLock);
    m_Response->headers.Set(name, value ? value : "", false);
}

void TransportiPhone::OnExpectedContentLength(int32_t length)
{
    if (m_Aborted.load())
        return;
    DownloadHandler* download = m_Download.load();
    if (download != nullptr && m_Response != nullptr)
    {
        WebRequestHeaders headers;
        {
            std::lock_guard<std::mutex> lock(*m_ResponseLock);
            headers = m_Response->headers;
        }
        download->SetHeadersReceived();
        download->OnReceiveHeaders(headers);
    }
    // Redirects are not followed here: the response counts as the final one.
    if (length != 0 && download != nullptr)
        download->OnReceiveContentLength(static_cast<uint64_t>(static_cast<uint32_t>(length)));
}

void TransportiPhone::OnReceivedData(const uint8_t* bytes, size_t length, uint64_t expectedLength)
{
    if (m_Aborted.load() || IsRedirect())
        return;
    if (DownloadHandler* download = m_Download.load())
    {
        download->OnReceiveContentLength(expectedLength);
        download->OnReceiveData(bytes, static_cast<uint32_t>(length));
    }
}

void TransportiPhone::OnErrorCode(int64_t code)
{
    m_Error.store(WebErrorFromHostFailure(code));
}

void TransportiPhone::OnDone()
{
    m_Download.store(nullptr); // no further bytes reach the handler
    CompleteTransfer();
}
