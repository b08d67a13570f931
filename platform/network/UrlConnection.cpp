#include "platform/network/UrlConnection.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <pthread.h>

#include "platform/host/NetworkPolicy.h"

namespace host
{
namespace
{
UrlConnectionFactory g_Factory;

std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The connection of this host: nothing is fetched. With the network off it says so once.
class NoNetworkConnection : public UrlConnection
{
public:
    NoNetworkConnection(const UrlRequest& request, UrlConnectionDelegate* delegate, OperationQueue* queue)
        : m_Request(request), m_Delegate(delegate), m_Queue(queue), m_State(std::make_shared<std::atomic<bool>>(false))
    {
    }
    ~NoNetworkConnection() override { Cancel(); }
    void Start() override
    {
        std::string reason;
        if (!MayConnect(m_Request.url, &reason))
            std::fprintf(stderr, "Web request to %s not made: %s\n", m_Request.url.c_str(), reason.c_str());
        else
            std::fprintf(stderr, "Web request to %s not made: this host has no HTTP client\n", m_Request.url.c_str());
        auto cancelled = m_State;
        UrlConnectionDelegate* delegate = m_Delegate;
        m_Queue->Add([cancelled, delegate] {
            if (*cancelled)
                return;
            delegate->DidFailWithError(-1009); // not connected to the internet
        });
    }
    void Cancel() override { *m_State = true; }

private:
    UrlRequest m_Request;
    UrlConnectionDelegate* m_Delegate;
    OperationQueue* m_Queue;
    std::shared_ptr<std::atomic<bool>> m_State;
};
} // namespace

bool HeaderLess::operator()(const std::string& a, const std::string& b) const
{
    return Lower(a) < Lower(b);
}

Url Url::Parse(const std::string& text)
{
    Url u;
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return u;
    u.scheme = text.substr(0, schemeEnd);
    std::string rest = text.substr(schemeEnd + 3);
    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
    {
        u.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos)
    {
        u.query = rest.substr(question + 1);
        rest.erase(question);
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    u.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
    {
        const std::string userInfo = authority.substr(0, at);
        authority.erase(0, at + 1);
        const size_t colon = userInfo.find(':');
        u.user = userInfo.substr(0, colon);
        if (colon != std::string::npos)
            u.password = userInfo.substr(colon + 1);
    }
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit))
            return Url();
        u.port = std::stoi(port);
        authority.erase(colon);
    }
    u.host = authority;
    u.valid = !u.host.empty();
    return u;
}

std::string Url::AbsoluteString() const
{
    std::string s = scheme + "://";
    if (!user.empty())
        s += user + (password.empty() ? "" : ":" + password) + "@";
    s += host;
    if (port)
        s += ":" + std::to_string(*port);
    s += path;
    if (!query.empty())
        s += "?" + query;
    if (!fragment.empty())
        s += "#" + fragment;
    return s;
}

// ---- bound streams -----------------------------------------------------------------------------

bool BoundStream::Open()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Closed)
        return false;
    m_Open = true;
    return true;
}

int64_t BoundStream::Write(const uint8_t* bytes, size_t count)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Open || m_Closed)
        return -1;
    const size_t take = std::min(count, m_Capacity - m_Buffer.size());
    m_Buffer.insert(m_Buffer.end(), bytes, bytes + take);
    return static_cast<int64_t>(take);
}

size_t BoundStream::Read(uint8_t* out, size_t count)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const size_t take = std::min(count, m_Buffer.size());
    std::copy(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(take), out);
    m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(take));
    return take;
}

void BoundStream::Close()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Closed = true;
    m_Open = false;
}

bool BoundStream::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Open;
}

bool BoundStream::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Closed;
}

size_t BoundStream::Buffered() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Buffer.size();
}

// ---- the operation queue -----------------------------------------------------------------------

OperationQueue::OperationQueue(std::string name) : m_Name(std::move(name))
{
    m_Thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "WebRequestQueue");
        Run();
    });
}

OperationQueue::~OperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void OperationQueue::Add(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Tasks.push_back(std::move(task));
    }
    m_Wake.notify_one();
}

void OperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return m_Tasks.empty() && !m_Busy; });
}

void OperationQueue::Run()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Wake.wait(lock, [this] { return m_Stop || !m_Tasks.empty(); });
            if (m_Tasks.empty())
                return;
            task = std::move(m_Tasks.front());
            m_Tasks.pop_front();
            m_Busy = true;
        }
        task();
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Busy = false;
        }
        m_Idle.notify_all();
    }
}

std::unique_ptr<UrlConnection> CreateUrlConnection(const UrlRequest& request, UrlConnectionDelegate* delegate, OperationQueue* queue)
{
    if (g_Factory)
        return g_Factory(request, delegate, queue);
    return std::make_unique<NoNetworkConnection>(request, delegate, queue);
}

void SetUrlConnectionFactory(UrlConnectionFactory factory)
{
    g_Factory = std::move(factory);
}
} // namespace host
