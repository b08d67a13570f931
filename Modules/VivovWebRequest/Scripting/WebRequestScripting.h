#pragma once
// The script side of web requests: VivovEngine.Networking.VivovWebRequest with its buffer download
// handler, and the legacy download object VivovEngine.WWW that a coroutine yields until its
// request is done. Each wraps an engine object by its native pointer; main thread only, except the
// finalizers, which only release engine objects.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/MonoBehaviour.h"

class DownloadHandler;
class VivovWebRequest;

namespace VivovEngine
{
namespace Networking
{
class DownloadHandler : public Managed::ManagedObject
{
public:
    void* m_NativePtr = nullptr;

    // The downloaded bytes; the base has none.
    virtual Managed::ArrayOf<uint8_t> GetData() { return Managed::ArrayOf<uint8_t>(nullptr); }
    // The downloaded bytes as UTF-8 text; the empty text without bytes.
    virtual Managed::String* GetText();
    Managed::ArrayOf<uint8_t> data() { return GetData(); }
    Managed::String* text() { return GetText(); }
    void Dispose();
    static void Finalize(DownloadHandler* handler);

    ::DownloadHandler* Native() const { return static_cast<::DownloadHandler*>(m_NativePtr); }
    // A new array of the body; a released handler raises the null-reference error.
    static Managed::ArrayOf<uint8_t> InternalGetByteArray(DownloadHandler* handler);
};

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    using Super = DownloadHandler;
    static DownloadHandlerBuffer* New();
    Managed::ArrayOf<uint8_t> GetData() override { return InternalGetByteArray(this); }
};

class VivovWebRequest : public Managed::ManagedObject
{
public:
    void* m_NativePtr = nullptr;
    DownloadHandler* m_Downloader = nullptr;
    bool ownsDownloadHandler = true;

    // A request of the method for the URL (null when the engine's web requests are not running).
    static VivovWebRequest* New(Managed::String* url, Managed::String* method, DownloadHandler* downloadHandler);
    // A GET into a new buffer handler.
    static VivovWebRequest* Get(Managed::String* url);

    // Sends the request. There is no operation object to yield, so the answer is always null; a
    // refused send raises the invalid-operation error with the engine's text.
    Managed::ManagedObject* StartRequest();
    void Abort();
    void Dispose();
    static void Finalize(VivovWebRequest* request);

    Managed::String* url();
    void set_url(Managed::String* value);
    void set_method(Managed::String* value);
    // Null without an error; an HTTP error as "HTTP/1.1 <code> <phrase>"; else the engine's text.
    Managed::String* error();
    int64_t responseCode();
    bool isModifiable();
    bool isDone();
    bool isNetworkError();
    bool isHttpError();
    // -1 before the request runs.
    float downloadProgress();
    DownloadHandler* downloadHandler() { return m_Downloader; }
    void set_downloadHandler(DownloadHandler* handler);
    // Null without response headers.
    Managed::Dictionary<Managed::String*, Managed::String*>* GetResponseHeaders();

    static Managed::String* GetWebErrorString(int32_t error);
    static Managed::String* GetHTTPStatusString(int64_t status);

    // The engine request; a released one raises the argument-null error for "_vivov_self".
    ::VivovWebRequest* Self() const;
};
} // namespace Networking

// The legacy download object: made for a URL, sent at once, done when its request is done.
class WWW : public PollingYieldInstruction
{
public:
    using Super = PollingYieldInstruction;
    Networking::VivovWebRequest* request = nullptr;
    Managed::Dictionary<Managed::String*, Managed::String*>* m_ResponseHeaders = nullptr;

    static WWW* New(Managed::String* url);

    bool stillWaiting() override;
    bool isDone();
    // Never below 0.
    float progress();
    Managed::String* url();
    // The body once done (a file download waits for it); empty on a network error or when read
    // too early (logged).
    Managed::ArrayOf<uint8_t> bytes();
    Managed::String* text();
    // Null until done and on success; "<code> <phrase>" for an HTTP error status.
    Managed::String* error();
    // Empty until done; then the response's headers with the status line under "STATUS".
    Managed::Dictionary<Managed::String*, Managed::String*>* responseHeaders();
    void Dispose();

private:
    Networking::VivovWebRequest* Request() const;
    bool WaitUntilDoneIfPossible();
};

// Defines the classes above (once).
void RegisterWebRequestScriptClasses();
} // namespace VivovEngine
