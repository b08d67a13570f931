#pragma once
// VivovEngine.Application: the application's state, folders and settings, quitting, and the
// engine's application-level notifications (log messages on the main thread and on any thread,
// low memory, focus, the quit question and the quit itself, the moment before rendering).
// VivovEngine.Time: the engine's frame clock.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Debug.h"

namespace VivovEngine
{
class Application
{
public:
    using LowMemoryCallback = Managed::DelegateOf<void()>;
    using LogCallback = Managed::DelegateOf<void(Managed::String*, Managed::String*, LogType)>;
    using FocusCallback = Managed::DelegateOf<void(bool)>;
    using WantsToQuitCallback = Managed::DelegateOf<bool()>;
    using QuittingCallback = Managed::DelegateOf<void()>;

    // Static fields, empty at start.
    static LowMemoryCallback* lowMemory;
    static LogCallback* mainThreadLogHandlers;
    static LogCallback* anyThreadLogHandlers;
    static FocusCallback* focusChanged;
    static WantsToQuitCallback* wantsToQuit;
    static QuittingCallback* quitting;
    static LogCallback* singleLogHandler;

    static void Quit(int32_t exitCode);
    static void Quit() { Quit(0); }
    static bool CanStreamedLevelBeLoaded(int32_t levelIndex);
    static bool CanStreamedLevelBeLoaded(Managed::String* levelName);
    static bool isPlaying();
    static bool isEditor() { return false; }
    static int32_t platform();
    static bool isMobilePlatform();
    static void set_runInBackground(bool value);
    static Managed::String* dataPath();
    static Managed::String* streamingAssetsPath();
    static Managed::String* persistentDataPath();
    static Managed::String* temporaryCachePath();
    static Managed::String* vivovVersion();
    static Managed::String* identifier();
    static void OpenURL(Managed::String* url);
    static int32_t targetFrameRate();
    static void set_targetFrameRate(int32_t value);
    static int32_t systemLanguage();
    static int32_t internetReachability();
    static int32_t GetStackTraceLogType(LogType logType);
    static void SetStackTraceLogType(LogType logType, int32_t stackTraceType);

    // Adding a log handler asks the engine to forward log messages; removing never stops it.
    static void add_logMessageReceived(LogCallback* handler);
    static void remove_logMessageReceived(LogCallback* handler);
    static void add_logMessageReceivedThreaded(LogCallback* handler);
    static void remove_logMessageReceivedThreaded(LogCallback* handler);
    // Replaces the handler registered through this call before (removed from both lists).
    static void SetSingleLogHandler(LogCallback* handler, bool threaded);
    static void SetSingleLogHandlerThreaded(LogCallback* handler) { SetSingleLogHandler(handler, true); }

    // The engine's entry points.
    static void CallLogCallback(Managed::String* logString, Managed::String* stackTrace, LogType type, bool invokedOnMainThread);
    static void CallLowMemory();
    static void InvokeFocusChanged(bool focus);
    // True when nobody objects; the first handler answering false ends the question. A handler
    // that throws is logged and the question goes on.
    static bool Internal_ApplicationWantsToQuit();
    static void Internal_ApplicationQuit();
    static void InvokeOnBeforeRender();
};

// The callbacks run before each frame is rendered, in their list order.
class BeforeRenderHelper
{
public:
    using Callback = Managed::DelegateOf<void()>;
    struct OrderBlock
    {
        int32_t order;
        Callback* callback;
    };
    static Managed::List<OrderBlock>* s_OrderBlocks;
    static void Invoke();
};

class Time
{
public:
    static float time();
    static float timeSinceLevelLoad();
    static float deltaTime();
    static float unscaledTime();
    static float unscaledDeltaTime();
    static void set_fixedDeltaTime(float value);
    static float smoothDeltaTime();
    static float timeScale();
    static void set_timeScale(float value);
    static int32_t frameCount();
    static int32_t renderedFrameCount();
    static float realtimeSinceStartup();
};

void RegisterApplicationClasses(Managed::Image* image);

} // namespace VivovEngine
