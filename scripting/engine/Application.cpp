// Application state and notifications, and the frame clock.

#include "scripting/engine/Application.h"

#include <atomic>
#include <mutex>

#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

using Managed::String;

namespace VivovEngine
{
Application::LowMemoryCallback* Application::lowMemory = nullptr;
Application::LogCallback* Application::mainThreadLogHandlers = nullptr;
Application::LogCallback* Application::anyThreadLogHandlers = nullptr;
Application::FocusCallback* Application::focusChanged = nullptr;
Application::WantsToQuitCallback* Application::wantsToQuit = nullptr;
Application::QuittingCallback* Application::quitting = nullptr;
Application::LogCallback* Application::singleLogHandler = nullptr;
Managed::List<BeforeRenderHelper::OrderBlock>* BeforeRenderHelper::s_OrderBlocks = nullptr;

namespace
{
// Log handler lists are read on worker threads while the main thread replaces them.
template<class D>
D* LoadList(D*& field)
{
    return std::atomic_ref<D*>(field).load();
}

void SetLogCallbackDefined(bool defined)
{
    Bound<"VivovEngine.Application::SetLogCallbackDefined(System.Boolean)", void (*)(bool)>()(defined);
}

template<BindingName Name>
String* GetText()
{
    return Bound<Name, String* (*)()>()();
}

std::mutex& BeforeRenderLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}
} // namespace

void Application::Quit(int32_t exitCode)
{
    Bound<"VivovEngine.Application::Quit(System.Int32)", void (*)(int32_t)>()(exitCode);
}

bool Application::CanStreamedLevelBeLoaded(int32_t levelIndex)
{
    if (levelIndex < 0)
        return false;
    return levelIndex < Bound<"VivovEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings()", int32_t (*)()>()();
}

bool Application::CanStreamedLevelBeLoaded(String* levelName)
{
    return Bound<"VivovEngine.Application::CanStreamedLevelBeLoaded(System.String)", bool (*)(String*)>()(levelName);
}

bool Application::isPlaying() { return Bound<"VivovEngine.Application::get_isPlaying()", bool (*)()>()(); }
int32_t Application::platform() { return Bound<"VivovEngine.Application::get_platform()", int32_t (*)()>()(); }

bool Application::isMobilePlatform()
{
    int32_t p = platform();
    if (p == 18 || p == 19 || p == 20)
        return Bound<"VivovEngine.SystemInfo::GetDeviceType()", int32_t (*)()>()() == 1;
    return p == 8 || p == 11;
}

void Application::set_runInBackground(bool value)
{
    Bound<"VivovEngine.Application::set_runInBackground(System.Boolean)", void (*)(bool)>()(value);
}
String* Application::dataPath() { return GetText<"VivovEngine.Application::get_dataPath()">(); }
String* Application::streamingAssetsPath() { return GetText<"VivovEngine.Application::get_streamingAssetsPath()">(); }
String* Application::persistentDataPath() { return GetText<"VivovEngine.Application::get_persistentDataPath()">(); }
String* Application::temporaryCachePath() { return GetText<"VivovEngine.Application::get_temporaryCachePath()">(); }
String* Application::vivovVersion() { return GetText<"VivovEngine.Application::get_vivovVersion()">(); }
String* Application::identifier() { return GetText<"VivovEngine.Application::get_identifier()">(); }
void Application::OpenURL(String* url) { Bound<"VivovEngine.Application::OpenURL(System.String)", void (*)(String*)>()(url); }
int32_t Application::targetFrameRate() { return Bound<"VivovEngine.Application::get_targetFrameRate()", int32_t (*)()>()(); }
void Application::set_targetFrameRate(int32_t value)
{
    Bound<"VivovEngine.Application::set_targetFrameRate(System.Int32)", void (*)(int32_t)>()(value);
}
int32_t Application::systemLanguage() { return Bound<"VivovEngine.Application::get_systemLanguage()", int32_t (*)()>()(); }
int32_t Application::internetReachability()
{
    return Bound<"VivovEngine.Application::get_internetReachability()", int32_t (*)()>()();
}
int32_t Application::GetStackTraceLogType(LogType logType)
{
    return Bound<"VivovEngine.Application::GetStackTraceLogType(VivovEngine.LogType)", int32_t (*)(int32_t)>()(
        static_cast<int32_t>(logType));
}
void Application::SetStackTraceLogType(LogType logType, int32_t stackTraceType)
{
    Bound<"VivovEngine.Application::SetStackTraceLogType(VivovEngine.LogType,VivovEngine.StackTraceLogType)", void (*)(int32_t, int32_t)>()(
        static_cast<int32_t>(logType), stackTraceType);
}

void Application::add_logMessageReceived(LogCallback* handler)
{
    Managed::EventAdd(mainThreadLogHandlers, handler);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(LogCallback* handler)
{
    Managed::EventRemove(mainThreadLogHandlers, handler);
}

void Application::add_logMessageReceivedThreaded(LogCallback* handler)
{
    Managed::EventAdd(anyThreadLogHandlers, handler);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceivedThreaded(LogCallback* handler)
{
    Managed::EventRemove(anyThreadLogHandlers, handler);
}

void Application::SetSingleLogHandler(LogCallback* handler, bool threaded)
{
    if (LogCallback* previous = LoadList(singleLogHandler))
    {
        remove_logMessageReceived(previous);
        remove_logMessageReceivedThreaded(previous);
    }
    std::atomic_ref<LogCallback*>(singleLogHandler).store(handler);
    if (handler != nullptr)
    {
        if (threaded)
            add_logMessageReceivedThreaded(handler);
        else
            add_logMessageReceived(handler);
    }
}

void Application::CallLogCallback(String* logString, String* stackTrace, LogType type, bool invokedOnMainThread)
{
    if (invokedOnMainThread)
        if (LogCallback* handlers = LoadList(mainThreadLogHandlers))
            handlers->Invoke(logString, stackTrace, type);
    if (LogCallback* handlers = LoadList(anyThreadLogHandlers))
        handlers->Invoke(logString, stackTrace, type);
}

void Application::CallLowMemory()
{
    if (LowMemoryCallback* handlers = LoadList(lowMemory))
        handlers->Invoke();
}

void Application::InvokeFocusChanged(bool focus)
{
    if (FocusCallback* handlers = LoadList(focusChanged))
        handlers->Invoke(focus);
}

bool Application::Internal_ApplicationWantsToQuit()
{
    WantsToQuitCallback* handlers = LoadList(wantsToQuit);
    if (handlers == nullptr)
        return true;
    int32_t count = handlers->GetInvocationCount();
    for (int32_t i = 0; i < count; ++i)
    {
        auto* handler = handlers->GetEntry(i);
        try
        {
            if (!handler->Invoke())
                return false;
        }
        catch (const Managed::ManagedThrow& t)
        {
            Debug::LogException(t.GetException());
        }
    }
    return true;
}

void Application::Internal_ApplicationQuit()
{
    if (QuittingCallback* handlers = LoadList(quitting))
        handlers->Invoke();
}

void Application::InvokeOnBeforeRender()
{
    BeforeRenderHelper::Invoke();
}

void BeforeRenderHelper::Invoke()
{
    std::lock_guard<std::mutex> guard(BeforeRenderLock());
    if (s_OrderBlocks == nullptr)
        s_OrderBlocks = Managed::List<OrderBlock>::New();
    for (int32_t i = 0; i < s_OrderBlocks->GetCount(); ++i)
    {
        Callback* callback = s_OrderBlocks->Get(i).callback;
        if (callback != nullptr)
            callback->Invoke();
    }
}

float Time::time() { return Bound<"VivovEngine.Time::get_time()", float (*)()>()(); }
float Time::timeSinceLevelLoad() { return Bound<"VivovEngine.Time::get_timeSinceLevelLoad()", float (*)()>()(); }
float Time::deltaTime() { return Bound<"VivovEngine.Time::get_deltaTime()", float (*)()>()(); }
float Time::unscaledTime() { return Bound<"VivovEngine.Time::get_unscaledTime()", float (*)()>()(); }
float Time::unscaledDeltaTime() { return Bound<"VivovEngine.Time::get_unscaledDeltaTime()", float (*)()>()(); }
void Time::set_fixedDeltaTime(float value) { Bound<"VivovEngine.Time::set_fixedDeltaTime(System.Single)", void (*)(float)>()(value); }
float Time::smoothDeltaTime() { return Bound<"VivovEngine.Time::get_smoothDeltaTime()", float (*)()>()(); }
float Time::timeScale() { return Bound<"VivovEngine.Time::get_timeScale()", float (*)()>()(); }
void Time::set_timeScale(float value) { Bound<"VivovEngine.Time::set_timeScale(System.Single)", void (*)(float)>()(value); }
int32_t Time::frameCount() { return Bound<"VivovEngine.Time::get_frameCount()", int32_t (*)()>()(); }
int32_t Time::renderedFrameCount() { return Bound<"VivovEngine.Time::get_renderedFrameCount()", int32_t (*)()>()(); }
float Time::realtimeSinceStartup() { return Bound<"VivovEngine.Time::get_realtimeSinceStartup()", float (*)()>()(); }

void RegisterApplicationClasses(Managed::Image* image)
{
    using namespace Managed;
    Class* app = DefineStubClass(image, "VivovEngine", "Application", GetCorlibClasses().object);
    using AddFn = void (*)(Application::LogCallback*);
    Detail::AddCallable(app, "add_logMessageReceived", static_cast<AddFn>(&Application::add_logMessageReceived), kMethodPublic | kMethodStatic);
    Detail::AddCallable(app, "CallLogCallback", &Application::CallLogCallback, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(app, "CallLowMemory", &Application::CallLowMemory, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(app, "InvokeFocusChanged", &Application::InvokeFocusChanged, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(app, "Internal_ApplicationWantsToQuit", &Application::Internal_ApplicationWantsToQuit,
                        kMethodPrivate | kMethodStatic);
    Detail::AddCallable(app, "Internal_ApplicationQuit", &Application::Internal_ApplicationQuit, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(app, "InvokeOnBeforeRender", &Application::InvokeOnBeforeRender, kMethodPrivate | kMethodStatic);
    Class* beforeRender = DefineStubClass(image, "VivovEngine", "BeforeRenderHelper", GetCorlibClasses().object);
    DefineNestedValueType<BeforeRenderHelper::OrderBlock>(beforeRender, "OrderBlock", true)
        .Field("order", &BeforeRenderHelper::OrderBlock::order)
        .Field("callback", &BeforeRenderHelper::OrderBlock::callback);
    DefineStubClass(image, "VivovEngine", "Time", GetCorlibClasses().object);
}

} // namespace VivovEngine
