#pragma once
// A host URL connection that answers only when the test says so, on the host's web queue; and a
// bounded wait for a request to finish on the job workers.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/network/UrlConnection.h"

namespace WebTest
{
struct ScriptedConnection : host::UrlConnection
{
    static inline ScriptedConnection* last = nullptr;
    static inline host::UrlRequest lastRequest;

    ScriptedConnection(const host::UrlRequest& r, host::UrlConnectionDelegate* d, host::OperationQueue* q) : delegate(d), queue(q)
    {
        lastRequest = r;
        last = this;
    }
    ~ScriptedConnection() override
    {
        if (last == this)
            last = nullptr;
    }
    void Start() override {}
    void Cancel() override {}

    // Status, headers and body, then the finish, as the host delivers them.
    void Reply(int64_t status, host::HeaderMap headers, std::string body)
    {
        // The finish can end the request and with it this connection: keep what is needed after it.
        host::UrlConnectionDelegate* d = delegate;
        host::OperationQueue* q = queue;
        q->Add([d, status, headers, body] {
            host::UrlResponse response;
            response.statusCode = status;
            response.headers = headers;
            response.expectedContentLength = static_cast<int64_t>(body.size());
            d->DidReceiveResponse(response);
            if (!body.empty())
                d->DidReceiveData(reinterpret_cast<const uint8_t*>(body.data()), body.size());
            d->DidFinishLoading();
        });
        q->WaitUntilAllOperationsAreFinished();
    }

    host::UrlConnectionDelegate* delegate;
    host::OperationQueue* queue;
};

inline void InstallScriptedConnections()
{
    host::SetUrlConnectionFactory([](const host::UrlRequest& r, host::UrlConnectionDelegate* d, host::OperationQueue* q) {
        return std::unique_ptr<host::UrlConnection>(new ScriptedConnection(r, d, q));
    });
}

// Waits (bounded, half a minute at most) until the predicate holds; false when it never does.
inline bool WaitFor(const std::function<bool()>& done)
{
    // Generous: the job workers can be slow to run on a loaded machine; a passing wait ends at once.
    for (int i = 0; i < 30000; ++i)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
} // namespace WebTest
