#pragma once
// Native routines behind the script class Application and the engine's diagnostics: the version
// text, the log hook that forwards log records to the script-side log callback, the deliberate
// process endings, and the entry that registers all internal calls.

#include <cstdint>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

inline constexpr const char* kVivovVersion = "9.4.30f1";

// The log hook: calls Application.CallLogCallback (message, stack trace, log type, main thread)
// when a script manager exists and the calling thread is attached; an exception is logged with
// forwarding off, so that it does not come back here.
void ForwardLogMessageToScript(const LogEntryData& entry, LogType type, bool onMainThread);

// 0: SIGSEGV after a console line; 1: a fatal log record; 2: abort; 3: the pure-virtual-call
// handler. Any other value returns an ArgumentException "Invalid crash type: %d" in the slot.
void TriggerCrash(int32_t crashType, Scripting::ObjectPtr* exception);

// Where Application.CanStreamedLevelBeLoaded finds scenes: the build settings' index of a scene name
// (a name without '/' is compared with the listed file names, one with '/' with their paths; -1 when
// not listed) and, while an asset-bundle manager exists, whether it knows the scene and both files
// it gives for it are registered with the persistent manager. Installed by the player's start-up;
// without it no scene can be streamed.
struct StreamedLevelLookup
{
    int (*sceneIndexOfName)(const char* name) = nullptr;
    bool (*canLoadSceneFromAssetBundle)(const char* name) = nullptr;
};
void SetStreamedLevelLookup(const StreamedLevelLookup& lookup);

namespace Application_Bindings
{
bool CanStreamedLevelBeLoaded(const core::string& levelName);
}

// Registers every internal call (run by the script runtime's start-up).
void RegisterInternalCallsEntry();

// The profiler's thread registry (Runtime/Scripting/ProfilerThreadRegistry.h) does not exist in this
// player: native plug-ins asking for it get null and are never called back.
class ProfilerThreadRegistry;
ProfilerThreadRegistry* GetProfilerThreadRegistry();
