#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>

#include "Modules/VivovWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/Public/WebRequestErrors.h"
#include "Modules/VivovWebRequest/Scripting/WebRequestUtils.h"
#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"

using Managed::String;

namespace VivovEngine
{
namespace
{
using HeaderDictionary = Managed::Dictionary<String*, String*>;

std::string HttpErrorText(int64_t code)
{
    return "HTTP/1.1 " + std::to_string(code) + " " + GetHTTPStatusString(code);
}

Managed::ArrayOf<uint8_t> EmptyBytes()
{
    return Managed::ArrayOf<uint8_t>::New(0);
}
} // namespace

namespace Networking
{
// ---- download handlers ---------------------------------------------------------------------------

String* DownloadHandler::GetText()
{
    Managed::ArrayOf<uint8_t> bytes = GetData();
    if (bytes == nullptr || bytes.GetLength() == 0)
        return String::Empty();
    return String::New(std::string_view(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength())));
}

void DownloadHandler::Dispose()
{
    if (m_NativePtr == nullptr)
        return;
    Native()->Release();
    m_NativePtr = nullptr;
}

void DownloadHandler::Finalize(DownloadHandler* handler)
{
    handler->Dispose();
}

Managed::ArrayOf<uint8_t> DownloadHandler::InternalGetByteArray(DownloadHandler* handler)
{
    if (handler == nullptr || handler->Native() == nullptr)
        Managed::RaiseNullReference("DownloadHandler has already been destroyed");
    const std::vector<uint8_t> body = handler->Native()->CopyData();
    auto bytes = Managed::ArrayOf<uint8_t>::New(static_cast<int32_t>(body.size()));
    std::copy(body.begin(), body.end(), bytes.GetData());
    return bytes;
}

DownloadHandlerBuffer* DownloadHandlerBuffer::New()
{
    auto* handler = Managed::New<DownloadHandlerBuffer>();
    handler->m_NativePtr = ::DownloadHandlerBuffer::Create();
    return handler;
}

// ---- the request ---------------------------------------------------------------------------------

namespace
{
void Guarded(int32_t result)
{
    if (result != kWebErrorOK)
        Managed::RaiseInvalidOperation(::GetWebErrorString(result));
}

void RequireModifiable(VivovWebRequest* r, const char* what)
{
    if (!r->isModifiable())
        Managed::RaiseInvalidOperation((std::string("VivovWebRequest has already been sent; its ") + what + " cannot be changed").c_str());
}
} // namespace

::VivovWebRequest* VivovWebRequest::Self() const
{
    if (m_NativePtr == nullptr)
        Managed::RaiseArgumentNull("_vivov_self");
    return static_cast<::VivovWebRequest*>(m_NativePtr);
}

VivovWebRequest* VivovWebRequest::New(String* url, String* method, DownloadHandler* downloadHandler)
{
    auto* r = Managed::New<VivovWebRequest>();
    r->m_NativePtr = ::VivovWebRequest::Create();
    r->set_url(url);
    r->set_method(method);
    if (downloadHandler != nullptr)
        r->set_downloadHandler(downloadHandler);
    return r;
}

VivovWebRequest* VivovWebRequest::Get(String* url)
{
    return New(url, String::New("GET"), DownloadHandlerBuffer::New());
}

Managed::ManagedObject* VivovWebRequest::StartRequest()
{
    ::VivovWebRequest* self = Self();
    if (!self->IsModifiable())
        Managed::RaiseInvalidOperation("VivovWebRequest has already been sent; cannot begin sending the request again");
    const int32_t result = self->Send();
    if (!IsWebErrorSuccess(result) && result != kWebErrorAborted)
        Managed::RaiseInvalidOperation(::GetWebErrorString(result));
    return nullptr;
}

void VivovWebRequest::Abort()
{
    Self()->Abort();
}

void VivovWebRequest::Dispose()
{
    if (ownsDownloadHandler && m_Downloader != nullptr)
        m_Downloader->Dispose();
    if (m_NativePtr != nullptr)
    {
        ::VivovWebRequest* self = static_cast<::VivovWebRequest*>(m_NativePtr);
        self->Abort();
        self->Release();
        m_NativePtr = nullptr;
    }
}

void VivovWebRequest::Finalize(VivovWebRequest* request)
{
    request->Dispose();
}

String* VivovWebRequest::url()
{
    return String::New(Self()->GetUrl());
}

void VivovWebRequest::set_url(String* value)
{
    RequireModifiable(this, "URL");
    Guarded(Self()->SetUrl(Managed::ToUTF8(value)));
}

void VivovWebRequest::set_method(String* value)
{
    if (value == nullptr || value->GetLength() == 0)
        Managed::RaiseArgument("Cannot set a VivovWebRequest's method to an empty or null string");
    std::string verb = value->ToUTF8();
    std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    RequireModifiable(this, "method");
    static const char* const kMethods[] = {"GET", "POST", "PUT", "HEAD"};
    for (int32_t i = 0; i < 4; ++i)
        if (verb == kMethods[i])
        {
            Guarded(Self()->SetMethod(i));
            return;
        }
    Guarded(Self()->SetCustomMethod(verb));
}

String* VivovWebRequest::error()
{
    if (isHttpError())
        return String::New(HttpErrorText(responseCode()));
    if (!isNetworkError())
        return nullptr;
    const char* text = ::GetWebErrorString(Self()->GetResult());
    return String::New(text != nullptr ? text : "");
}

int64_t VivovWebRequest::responseCode()
{
    return Self()->GetResponseCode();
}
bool VivovWebRequest::isModifiable()
{
    return Self()->IsModifiable();
}
bool VivovWebRequest::isDone()
{
    return Self()->IsDone();
}
bool VivovWebRequest::isNetworkError()
{
    return Self()->IsNetworkError();
}
bool VivovWebRequest::isHttpError()
{
    return Self()->IsHttpError();
}

float VivovWebRequest::downloadProgress()
{
    ::VivovWebRequest* self = Self();
    if (!self->IsExecuting() && !self->IsDone())
        return -1.0f;
    return self->GetDownloadProgress();
}

void VivovWebRequest::set_downloadHandler(DownloadHandler* handler)
{
    RequireModifiable(this, "download handler");
    Guarded(Self()->SetDownloadHandler(handler != nullptr ? handler->Native() : nullptr));
    m_Downloader = handler;
}

HeaderDictionary* VivovWebRequest::GetResponseHeaders()
{
    const WebRequestHeaders headers = Self()->GetResponseHeaders();
    if (headers.Empty())
        return nullptr;
    auto* result = HeaderDictionary::New(static_cast<int32_t>(headers.Entries().size()));
    for (const auto& [name, value] : headers.Entries())
        result->Add(String::New(name), String::New(value));
    return result;
}

String* VivovWebRequest::GetWebErrorString(int32_t error)
{
    const char* text = ::GetWebErrorString(error);
    return text != nullptr ? String::New(text) : nullptr;
}

String* VivovWebRequest::GetHTTPStatusString(int64_t status)
{
    return String::New(::GetHTTPStatusString(status));
}
} // namespace Networking

// ---- the legacy download object --------------------------------------------------------------------

WWW* WWW::New(String* url)
{
    auto* w = Managed::New<WWW>();
    w->request = Networking::VivovWebRequest::Get(url);
    w->request->StartRequest();
    return w;
}

Networking::VivovWebRequest* WWW::Request() const
{
    if (request == nullptr)
        Managed::RaiseNullReference();
    return request;
}

bool WWW::stillWaiting()
{
    return request != nullptr && !request->isDone();
}

bool WWW::isDone()
{
    return Request()->isDone();
}

float WWW::progress()
{
    const float p = Request()->downloadProgress();
    return p > 0.0f ? p : 0.0f;
}

String* WWW::url()
{
    return Request()->url();
}

bool WWW::WaitUntilDoneIfPossible()
{
    Networking::VivovWebRequest* r = Request();
    if (r->isDone())
        return true;
    const std::string address = Managed::ToUTF8(r->url());
    if (address.size() >= 7 && std::equal(address.begin(), address.begin() + 7, "file://",
                                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    {
        // The engine finishes a file request on its own worker; this thread only waits for it.
        while (!r->isDone())
            std::this_thread::yield();
        return true;
    }
    Debug::LogError(String::New("You are trying to load data from a www stream which has not completed the download yet.\n"
                                "You need to yield the download or wait until isDone returns true."));
    return false;
}

Managed::ArrayOf<uint8_t> WWW::bytes()
{
    if (!WaitUntilDoneIfPossible())
        return EmptyBytes();
    Networking::VivovWebRequest* r = Request();
    if (r->isNetworkError() || r->downloadHandler() == nullptr)
        return EmptyBytes();
    return r->downloadHandler()->data();
}

String* WWW::text()
{
    if (!WaitUntilDoneIfPossible())
        return String::Empty();
    Networking::VivovWebRequest* r = Request();
    if (r->isNetworkError() || r->downloadHandler() == nullptr)
        return String::Empty();
    return r->downloadHandler()->text();
}

String* WWW::error()
{
    Networking::VivovWebRequest* r = Request();
    if (!r->isDone())
        return nullptr;
    if (r->isNetworkError())
        return r->error();
    const int64_t code = r->responseCode();
    if (code >= 400)
        return String::New(std::to_string(code) + " " + GetHTTPStatusString(code));
    return nullptr;
}

HeaderDictionary* WWW::responseHeaders()
{
    Networking::VivovWebRequest* r = Request();
    if (!r->isDone())
        return HeaderDictionary::New();
    if (m_ResponseHeaders != nullptr)
        return m_ResponseHeaders;
    m_ResponseHeaders = r->GetResponseHeaders();
    if (m_ResponseHeaders == nullptr)
    {
        m_ResponseHeaders = HeaderDictionary::New();
        return m_ResponseHeaders;
    }
    m_ResponseHeaders->Set(String::New("STATUS"), String::New(HttpErrorText(r->responseCode())));
    return m_ResponseHeaders;
}

void WWW::Dispose()
{
    if (request == nullptr)
        return;
    request->Dispose();
    request = nullptr;
}

// ---- registration -----------------------------------------------------------------------------------

void RegisterWebRequestScriptClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        using namespace Managed;
        using Networking::DownloadHandler;
        using Networking::DownloadHandlerBuffer;
        using Networking::VivovWebRequest;
        Image* image = CreateImage(kWebRequestModuleAssembly);
        RegisterWebRequestUtilityClasses(image);
        DefineClass<DownloadHandler>(image, "VivovEngine.Networking", "DownloadHandler")
            .Field("m_NativePtr", &DownloadHandler::m_NativePtr, kFieldPrivate)
            .Finalizer(&DownloadHandler::Finalize)
            .Method("Dispose", &DownloadHandler::Dispose)
            .Method("get_data", &DownloadHandler::data)
            .Method("get_text", &DownloadHandler::text);
        DefineClass<DownloadHandlerBuffer>(image, "VivovEngine.Networking", "DownloadHandlerBuffer").Sealed();
        DefineClass<VivovWebRequest>(image, "VivovEngine.Networking", "VivovWebRequest")
            .Field("m_NativePtr", &VivovWebRequest::m_NativePtr, kFieldPrivate)
            .Field("m_DownloadHandler", &VivovWebRequest::m_Downloader, kFieldPrivate)
            .Field("ownsDownloadHandler", &VivovWebRequest::ownsDownloadHandler)
            .Finalizer(&VivovWebRequest::Finalize)
            .StaticMethod("Get", &VivovWebRequest::Get)
            .Method("SendWebRequest", &VivovWebRequest::StartRequest)
            .Method("Abort", &VivovWebRequest::Abort)
            .Method("Dispose", &VivovWebRequest::Dispose)
            .Method("get_url", &VivovWebRequest::url)
            .Method("set_url", &VivovWebRequest::set_url)
            .Method("set_method", &VivovWebRequest::set_method)
            .Method("get_error", &VivovWebRequest::error)
            .Method("get_responseCode", &VivovWebRequest::responseCode)
            .Method("get_isModifiable", &VivovWebRequest::isModifiable)
            .Method("get_isDone", &VivovWebRequest::isDone)
            .Method("get_isNetworkError", &VivovWebRequest::isNetworkError)
            .Method("get_isHttpError", &VivovWebRequest::isHttpError)
            .Method("get_downloadProgress", &VivovWebRequest::downloadProgress)
            .Method("get_downloadHandler", &VivovWebRequest::downloadHandler)
            .Method("set_downloadHandler", &VivovWebRequest::set_downloadHandler)
            .Method("GetResponseHeaders", &VivovWebRequest::GetResponseHeaders);
        Image* www = CreateImage("VivovEngine.VivovWebRequestWWWModule.dll");
        DefineClass<WWW>(www, "VivovEngine", "WWW")
            .Field("_uwr", &WWW::request, kFieldPrivate)
            .Field("_responseHeaders", &WWW::m_ResponseHeaders, kFieldPrivate)
            .StaticMethod("New", &WWW::New)
            .Method("get_isDone", &WWW::isDone)
            .Method("get_progress", &WWW::progress)
            .Method("get_url", &WWW::url)
            .Method("get_bytes", &WWW::bytes)
            .Method("get_text", &WWW::text)
            .Method("get_error", &WWW::error)
            .Method("get_responseHeaders", &WWW::responseHeaders)
            .Method("Dispose", &WWW::Dispose);
    });
}
} // namespace VivovEngine
