#pragma once
// Our stand-in for the system's URL connection: a request (method, URL, headers, a body or a body
// stream, a time-out), a connection that delivers its events to a delegate on the "WebRequestQueue"
// operation queue, and the stream pair a streamed upload writes into. This host has no HTTP client:
// a connection fails with "not connected" (-1009) and ends; with the network policy off it never
// tries. Nothing here knows the engine.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host
{
// A URL split into its parts ("scheme://user:password@host:port/path?query#fragment").
struct Url
{
    std::string scheme, user, password, host;
    std::optional<int> port;
    std::string path, query, fragment;
    bool valid = false;
    static Url Parse(const std::string& text);
    std::string AbsoluteString() const;
};

// Header names compare without case, as the system's dictionary does; enumeration follows the
// names' lower-case order.
struct HeaderLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};
using HeaderMap = std::map<std::string, std::string, HeaderLess>;

// The read end of a bound stream pair is the request's body stream; the write end is handed out.
class BoundStream
{
public:
    explicit BoundStream(size_t bufferSize) : m_Capacity(bufferSize) {}
    bool Open();
    // Bytes taken (at most the free space of the buffer); -1 when closed.
    int64_t Write(const uint8_t* bytes, size_t count);
    // The connection's side: takes up to `count` buffered bytes.
    size_t Read(uint8_t* out, size_t count);
    void Close();
    bool IsOpen() const;
    bool IsClosed() const;
    size_t Buffered() const;

private:
    mutable std::mutex m_Lock;
    size_t m_Capacity;
    std::deque<uint8_t> m_Buffer;
    bool m_Open = false, m_Closed = false;
};

struct UrlRequest
{
    std::string method = "GET";
    std::string url;
    HeaderMap headers;
    std::vector<uint8_t> body;
    std::shared_ptr<BoundStream> bodyStream;
    double timeoutSeconds = 60;
    int cachePolicy = 0; // 1: reload, ignoring local cache data
};

struct UrlResponse
{
    bool http = true;
    std::string url;
    int64_t statusCode = 0;
    HeaderMap headers;
    int64_t expectedContentLength = -1;
};

// An authentication challenge: a server-trust challenge carries the trust result of the evaluation
// (1 proceed, 4 unspecified, 5 recoverable failure, 7 other error) and the first certificate (DER).
struct AuthChallenge
{
    bool serverTrust = false;
    bool haveTrust = false;
    int trustResult = 7;
    std::vector<uint8_t> certificate;
    int previousFailureCount = 0;
};
enum class ChallengeAnswer
{
    kDefaultHandling,
    kUseCredential,       // user and password
    kUseTrustCredential,  // a credential for the presented trust
    kCancel,
};
struct ChallengeReply
{
    ChallengeAnswer answer = ChallengeAnswer::kDefaultHandling;
    std::string user, password;
};

class UrlConnectionDelegate
{
public:
    virtual ~UrlConnectionDelegate() = default;
    // A redirect (with its response) or the first request (null response). Returning nothing stops.
    virtual std::optional<UrlRequest> WillSendRequest(const UrlRequest& request, const UrlResponse* redirectResponse) = 0;
    virtual void DidReceiveResponse(const UrlResponse& response) = 0;
    virtual void DidReceiveData(const uint8_t* bytes, size_t length) = 0;
    virtual void DidFailWithError(int64_t code) = 0;
    virtual void DidFinishLoading() = 0;
    virtual void DidSendBodyData(int64_t written, int64_t totalWritten, int64_t totalExpected) = 0;
    virtual ChallengeReply WillSendRequestForAuthenticationChallenge(const AuthChallenge& challenge) = 0;
};

// The operation queue the connections deliver on: one worker thread, tasks in order.
class OperationQueue
{
public:
    explicit OperationQueue(std::string name);
    ~OperationQueue();
    void Add(std::function<void()> task);
    // Waits until every task added so far ran (tests, shutdown).
    void WaitUntilAllOperationsAreFinished();
    const std::string& Name() const { return m_Name; }
    bool IsCurrentThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

private:
    void Run();
    std::string m_Name;
    std::mutex m_Lock;
    std::condition_variable m_Wake, m_Idle;
    std::deque<std::function<void()>> m_Tasks;
    bool m_Stop = false, m_Busy = false;
    std::thread m_Thread;
};

class UrlConnection
{
public:
    virtual ~UrlConnection() = default;
    virtual void Start() = 0;
    virtual void Cancel() = 0;
};
// Makes a connection (not started) whose events go to the delegate on the queue. The delegate
// must outlive the connection's last event (cancel it first).
using UrlConnectionFactory =
    std::function<std::unique_ptr<UrlConnection>(const UrlRequest&, UrlConnectionDelegate*, OperationQueue*)>;
std::unique_ptr<UrlConnection> CreateUrlConnection(const UrlRequest& request, UrlConnectionDelegate* delegate, OperationQueue* queue);
void SetUrlConnectionFactory(UrlConnectionFactory factory);
} // namespace host
