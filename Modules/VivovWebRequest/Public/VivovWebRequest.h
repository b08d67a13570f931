#pragma once
// The engine's HTTP(S) and file request. Made modifiable, configured (URL, method, download
// handler), sent once, then driven by a chain of steps (start, transfer, finish, complete) on the
// job workers; a network transfer pauses the chain until the host's connection reports back on its
// web queue. The outcome is a state and an error code whose first error wins. Reference counted:
// the creator holds the first reference, the chain one more while it runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/VivovWebRequest/Public/WebRequestHeaders.h"

class DownloadHandler;
class VivovWebRequestTransport;

class VivovWebRequest
{
public:
    enum Method : int32_t
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };
    enum State : int32_t
    {
        kStateConstructing = 0,
        kStateModifiable = 1,
        kStateInProgress = 2,
        kStateDone = 3,
        kStateNetworkError = 4,
        kStateHttpError = 5,
    };

    // Null when the web request manager is not initialised.
    static VivovWebRequest* Create();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release aborts, unregisters and frees the request.
    void Release();

    // 0 when sent; 35 when already sent; the stored error of a request aborted before sending.
    int32_t Send();
    void Abort();

    float GetDownloadProgress() const;
    uint64_t GetDownloadedBytes() const;

    // 31 outside the modifiable state.
    int32_t SetUrl(const std::string& url);
    std::string GetUrl() const;
    int32_t SetMethod(int32_t method);
    int32_t SetCustomMethod(const std::string& method);
    int32_t GetMethod() const { return m_Method; }
    int32_t SetDownloadHandler(DownloadHandler* handler);
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }

    State GetState() const { return m_State.load(std::memory_order_acquire); }
    int64_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    bool IsModifiable() const { return GetState() == kStateModifiable; }
    bool IsExecuting() const { return GetState() == kStateInProgress; }
    bool IsDone() const { return GetState() >= kStateDone; }
    bool IsNetworkError() const { return GetState() == kStateNetworkError; }
    bool IsHttpError() const { return GetState() == kStateHttpError; }
    // The status of the last response; 0 before any.
    int64_t GetResponseCode() const;
    // The headers of the last response, in arrival order.
    WebRequestHeaders GetResponseHeaders() const;
    const WebRequestHeaders& GetRequestHeaders() const { return m_RequestHeaders; }

    // Called once per transfer by an asynchronous transport, from its own thread.
    void OnTransportCompleted(int32_t errorCode);

private:
    using Step = void (*)(VivovWebRequest&);

    VivovWebRequest();
    ~VivovWebRequest();
    // First error wins: changes the result only while it is 0 or 1.
    void StoreResult(int64_t code);
    void ScheduleChain();
    static void ChainJob(void* data);
    static void StartStep(VivovWebRequest& r);
    static void TransferStep(VivovWebRequest& r);
    static void FinishStep(VivovWebRequest& r);
    static void CompleteStep(VivovWebRequest& r);
    VivovWebRequestTransport* Transport() const { return m_Transport.load(std::memory_order_acquire); }

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<VivovWebRequestTransport*> m_Transport{nullptr};
    WebRequestHeaders m_RequestHeaders;
    std::vector<WebResponse> m_Responses;
    mutable std::mutex m_ResponseLock;
    DownloadHandler* m_DownloadHandler = nullptr;
    std::string m_Url;
    int32_t m_Method = kMethodGet;
    std::string m_CustomMethod;
    std::atomic<int64_t> m_Result{0};
    std::atomic<State> m_State{kStateConstructing};
    std::vector<Step> m_Chain; // a stack: the last entry runs first; null is a pause marker
    std::recursive_mutex m_ChainLock;
    uint64_t m_TimeoutMilliseconds = 0;
    bool m_Chunked = false;
};

// The registry of live requests; one for the process, initialised by the module's start-up.
class VivovWebRequestManager
{
public:
    void Initialize();
    // Aborts every request in progress.
    void Shutdown();
    bool IsInitialized() const { return m_Initialized.load(); }
    void RegisterRequest(VivovWebRequest* request);
    void UnregisterRequest(VivovWebRequest* request);
    size_t GetRequestCount() const;

private:
    std::atomic<bool> m_Initialized{false};
    mutable std::mutex m_Lock;
    std::vector<VivovWebRequest*> m_Requests;
};

VivovWebRequestManager& GetWebRequestManager();
// The module's start-up record: initialises the manager when the engine starts, shuts it down at
// the player's clean-up.
void RegisterWebRequestModule();
