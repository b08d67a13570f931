#pragma once
// The sink of a web request's response body. The transport pushes headers and body bytes into it
// from a worker or the host's web queue; the script side reads the result once the request is done.
// Reference counted: the creator holds the first reference, a request one more while it is set.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/VivovWebRequest/Public/WebRequestHeaders.h"

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Bytes accepted (fewer than given makes a file transfer stop).
    virtual uint32_t OnReceiveData(const uint8_t* bytes, uint32_t length) = 0;
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    virtual void OnPrepareContent() {}
    virtual void OnCompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() const { return false; }
    // The body so far, copied under the handler's lock.
    virtual std::vector<uint8_t> CopyData() const = 0;
    virtual uint64_t GetDataLength() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t OnStart();
    virtual void OnAbort() { m_Aborted.store(1, std::memory_order_release); }
    // Content type and announced length from the response's headers.
    virtual void OnReceiveHeaders(const WebRequestHeaders& headers);
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual int32_t GetErrorCode() const { return 0; }
    virtual bool HasPendingData() const { return false; }

    bool HeadersReceived() const { return m_HeadersReceived.load(std::memory_order_acquire); }
    void SetHeadersReceived() { m_HeadersReceived.store(true, std::memory_order_release); }
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire) != 0; }
    uint64_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_acquire); }
    uint64_t GetExpectedLength() const { return m_ExpectedLength.load(std::memory_order_acquire); }
    std::string GetContentType() const;

protected:
    virtual ~DownloadHandler() = default;

    mutable std::mutex m_Lock;
    std::atomic<bool> m_HeadersReceived{false};
    std::atomic<bool> m_Done{false};
    std::atomic<int64_t> m_ContentLengthKnown{0};
    std::atomic<int64_t> m_Aborted{0};
    std::atomic<uint64_t> m_BytesReceived{0};
    std::atomic<uint64_t> m_ExpectedLength{0};
    double m_StartTime = 0;
    std::string m_ContentType;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// Keeps the body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static DownloadHandlerBuffer* Create() { return new DownloadHandlerBuffer(); }

    uint32_t OnReceiveData(const uint8_t* bytes, uint32_t length) override;
    // Progress is the share of the announced length received; at most 16 MiB of it is reserved
    // ahead, the rest as it arrives.
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { m_Done.store(true, std::memory_order_release); }
    std::vector<uint8_t> CopyData() const override;
    uint64_t GetDataLength() const override;
    // 1 when done; else length / capacity (0 without capacity), at most 1.
    float GetProgress() const override;

private:
    std::vector<uint8_t> m_Data;
    uint64_t m_Capacity = 0;
};
