#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Modules/VivovWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VivovWebRequest/Public/Transports.h"
#include "Modules/VivovWebRequest/Public/WebRequestErrors.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
constexpr const char kEngineVersion[] = "9.4.30f1";
} // namespace

VivovWebRequest* VivovWebRequest::Create()
{
    if (!GetWebRequestManager().IsInitialized())
        return nullptr;
    auto* request = new VivovWebRequest();
    GetWebRequestManager().RegisterRequest(request);
    return request;
}

VivovWebRequest::VivovWebRequest()
{
    m_State.store(kStateModifiable, std::memory_order_release);
}

VivovWebRequest::~VivovWebRequest()
{
    GetWebRequestManager().UnregisterRequest(this);
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    delete m_Transport.load();
}

void VivovWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Abort();
    delete this;
}

void VivovWebRequest::StoreResult(int64_t code)
{
    int64_t current = m_Result.load(std::memory_order_acquire);
    while (IsWebErrorSuccess(current))
    {
        if (m_Result.compare_exchange_weak(current, code, std::memory_order_acq_rel))
            return;
    }
}

int32_t VivovWebRequest::Send()
{
    if (GetState() != kStateModifiable)
        return kWebErrorAlreadySent;
    const int64_t result = GetResult();
    if (!IsWebErrorSuccess(result))
    {
        m_State.store(result == kWebErrorGenericHttpError ? kStateHttpError : kStateNetworkError, std::memory_order_release);
        return static_cast<int32_t>(result);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_ChainLock);
        m_Chain = {&FinishStep, &TransferStep, &StartStep};
    }
    m_State.store(kStateInProgress, std::memory_order_release);
    AddRef(); // the chain's reference
    ScheduleChain();
    return kWebErrorOK;
}

void VivovWebRequest::Abort()
{
    const State state = GetState();
    int64_t result = GetResult();
    const int64_t seen = result;
    if (IsWebErrorSuccess(result))
        m_Result.compare_exchange_strong(result, kWebErrorAborted, std::memory_order_acq_rel);
    if (state == kStateInProgress)
    {
        if (VivovWebRequestTransport* transport = Transport())
            transport->Abort();
    }
    else if (state != kStateModifiable)
        return;
    if (seen != kWebErrorAborted && m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
}

float VivovWebRequest::GetDownloadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t VivovWebRequest::GetDownloadedBytes() const
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetBytesReceived() : 0;
}

int32_t VivovWebRequest::SetUrl(const std::string& url)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Url = url;
    return kWebErrorOK;
}

std::string VivovWebRequest::GetUrl() const
{
    return m_Url;
}

int32_t VivovWebRequest::SetMethod(int32_t method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Method = method;
    return kWebErrorOK;
}

int32_t VivovWebRequest::SetCustomMethod(const std::string& method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Method = kMethodCustom;
    m_CustomMethod = method;
    return kWebErrorOK;
}

int32_t VivovWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    if (handler == m_DownloadHandler)
        return kWebErrorOK;
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    if (handler != nullptr)
        handler->AddRef();
    return kWebErrorOK;
}

int64_t VivovWebRequest::GetResponseCode() const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    return m_Responses.empty() ? 0 : m_Responses.back().status;
}

WebRequestHeaders VivovWebRequest::GetResponseHeaders() const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    return m_Responses.empty() ? WebRequestHeaders() : m_Responses.back().headers;
}

// ---- the step chain ------------------------------------------------------------------------------

void VivovWebRequest::ScheduleChain()
{
    // Without a job system (tools, some tests) the chain runs on the calling thread.
    if (GetJobQueue() != nullptr)
        ScheduleJobWithoutFence(&ChainJob, this, 0);
    else
        ChainJob(this);
}

void VivovWebRequest::ChainJob(void* data)
{
    auto* r = static_cast<VivovWebRequest*>(data);
    bool finished = false;
    {
        std::lock_guard<std::recursive_mutex> lock(r->m_ChainLock);
        for (;;)
        {
            if (r->m_Chain.empty())
            {
                finished = true;
                break;
            }
            Step step = r->m_Chain.back();
            r->m_Chain.pop_back();
            if (step == nullptr)
                break; // paused: whoever pushed the marker schedules the chain again
            step(*r);
        }
    }
    if (finished)
        r->Release();
}

void VivovWebRequest::StartStep(VivovWebRequest& r)
{
    if (!IsWebErrorSuccess(r.GetResult()))
        return;
    r.m_RequestHeaders.Set("X-Vivov-Version", kEngineVersion, true);
    if (r.m_DownloadHandler != nullptr)
    {
        const int32_t started = r.m_DownloadHandler->OnStart();
        if (started != kWebErrorOK)
        {
            r.StoreResult(started);
            return;
        }
    }
    if (r.Transport() == nullptr)
    {
        VivovWebRequestTransport* transport = nullptr;
        if (TransportVFS::CanHandleURL(r.m_Url))
            transport = new TransportVFS();
        else
            transport = new TransportiPhone();
        r.m_Transport.store(transport, std::memory_order_release);
        if (!IsWebErrorSuccess(r.GetResult()))
            transport->Abort(); // aborted meanwhile
    }
    r.StoreResult(r.Transport()->GetErrorCode());
}

void VivovWebRequest::TransferStep(VivovWebRequest& r)
{
    const int64_t result = r.GetResult();
    if (result != kWebErrorOK || r.Transport() == nullptr)
        return;
    WebSendParameters p;
    {
        std::lock_guard<std::mutex> lock(r.m_ResponseLock);
        r.m_Responses.emplace_back();
        p.response = &r.m_Responses.back();
    }
    p.responseLock = &r.m_ResponseLock;
    p.url = r.m_Url;
    p.timeoutMilliseconds = r.m_TimeoutMilliseconds;
    p.method = r.m_Method;
    p.customMethod = r.m_CustomMethod;
    p.chunked = r.m_Chunked;
    p.headers = &r.m_RequestHeaders;
    p.downloadHandler = r.m_DownloadHandler;
    p.request = &r;
    VivovWebRequestTransport* transport = r.Transport();
    const int32_t sent = transport->Send(p);
    r.StoreResult(sent);
    if (transport->IsSynchronous() || sent != kWebErrorOK)
    {
        const int64_t status = transport->GetStatusCode();
        std::lock_guard<std::mutex> lock(r.m_ResponseLock);
        r.m_Responses.back().status = status;
        return;
    }
    r.m_Chain.push_back(nullptr); // until the host connection reports back
}

void VivovWebRequest::OnTransportCompleted(int32_t errorCode)
{
    std::lock_guard<std::recursive_mutex> lock(m_ChainLock);
    StoreResult(errorCode);
    if (IsWebErrorSuccess(GetResult()))
    {
        // Redirects are not followed yet, as with a redirect limit of 0: a redirect ends the
        // request with "Redirect limit exceeded" instead of passing for a successful empty body.
        std::lock_guard<std::mutex> responseLock(m_ResponseLock);
        const WebResponse& last = m_Responses.back();
        const int64_t s = last.status;
        const bool redirect = (s == 300 && last.headers.Contains("Location")) || s == 301 || s == 302 || s == 303 || s == 305 ||
                              s == 307 || s == 308;
        if (redirect)
            StoreResult(kWebErrorTooManyRedirects);
    }
    ScheduleChain();
}

void VivovWebRequest::FinishStep(VivovWebRequest& r)
{
    if (VivovWebRequestTransport* transport = r.Transport())
    {
        if (IsWebErrorSuccess(r.GetResult()))
            transport->CancelConnection();
        transport->ReleaseConnection();
    }
    if (DownloadHandler* d = r.m_DownloadHandler)
    {
        while (d->HasPendingData())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (IsWebErrorSuccess(r.GetResult()))
        {
            d->OnPrepareContent();
            d->OnCompleteContent();
        }
        else
            d->OnAbort();
    }
    CompleteStep(r);
}

void VivovWebRequest::CompleteStep(VivovWebRequest& r)
{
    if (r.m_DownloadHandler != nullptr)
    {
        const int32_t code = r.m_DownloadHandler->GetErrorCode();
        if (code != kWebErrorOK)
            r.StoreResult(code);
    }
    const int64_t result = r.GetResult();
    State state = kStateNetworkError;
    if (IsWebErrorSuccess(result))
        state = kStateDone;
    else if (result == kWebErrorGenericHttpError)
        state = kStateHttpError;
    r.m_State.store(state, std::memory_order_release);
}

// ---- the manager ---------------------------------------------------------------------------------

void VivovWebRequestManager::Initialize()
{
    m_Initialized.store(true);
}

void VivovWebRequestManager::Shutdown()
{
    if (!m_Initialized.load())
        return;
    std::vector<VivovWebRequest*> running;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (VivovWebRequest* r : m_Requests)
            if (r->IsExecuting())
                running.push_back(r);
    }
    for (VivovWebRequest* r : running)
        r->Abort();
    m_Initialized.store(false);
}

void VivovWebRequestManager::RegisterRequest(VivovWebRequest* request)
{
    if (!m_Initialized.load())
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Requests.push_back(request);
}

void VivovWebRequestManager::UnregisterRequest(VivovWebRequest* request)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = std::find(m_Requests.begin(), m_Requests.end(), request);
    if (it == m_Requests.end())
        return;
    *it = m_Requests.back();
    m_Requests.pop_back();
}

size_t VivovWebRequestManager::GetRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests.size();
}

VivovWebRequestManager& GetWebRequestManager()
{
    static VivovWebRequestManager s_Manager;
    return s_Manager;
}

namespace
{
void InitializeWebRequestModule(void*)
{
    GetWebRequestManager().Initialize();
}
void CleanupWebRequestModule(void*)
{
    GetWebRequestManager().Shutdown();
}
} // namespace

void RegisterWebRequestModule()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &InitializeWebRequestModule, &CleanupWebRequestModule, 0, nullptr);
}
