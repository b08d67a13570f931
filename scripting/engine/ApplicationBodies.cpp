// Engine sides of the application calls: the player's folders, identifier, platform, language and
// reachability, the frame-rate target, quitting, and links handed to the host. Also the player's
// application events delivered to the script side (quit question, quit, focus, low memory).

#include <atomic>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Application/ApplicationInfo.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/ApplicationBodies.h"

namespace VivovEngine
{
namespace
{
// The platform code of this player (the phone's), so that scripts take their mobile branches.
constexpr int32_t kPlatformCode = 8;

std::atomic<ApplicationOpenURLHandler> g_OpenURLHandler{nullptr};

Scripting::StringPtr PathString(const core::string& path)
{
    return ScriptingStringNew(path.c_str());
}

void Application_Quit(int32_t exitCode)
{
    QuitApplication(exitCode);
}

int32_t Application_GetTargetFrameRate()
{
    return GetTargetFrameRate();
}
void Application_SetTargetFrameRate(int32_t rate)
{
    SetTargetFrameRate(rate);
}

Scripting::StringPtr Application_GetDataPath()
{
    return PathString(GetDataFolder());
}
Scripting::StringPtr Application_GetStreamingAssetsPath()
{
    return PathString(GetStreamingAssetsFolder());
}
Scripting::StringPtr Application_GetPersistentDataPath()
{
    return PathString(GetPersistentDataFolder());
}
Scripting::StringPtr Application_GetTemporaryCachePath()
{
    return PathString(GetTemporaryCacheFolder());
}
Scripting::StringPtr Application_GetIdentifier()
{
    return PathString(GetApplicationInfo().GetApplicationIdentifier());
}

// The link never reaches a shell here: it goes to the host's handler, which decides what it opens.
void Application_OpenURL(Scripting::StringPtr url)
{
    ScriptingStringArgument text(url);
    if (text.IsNull() || text.ToCoreString().empty())
    {
        ErrorString("Application.OpenURL was called with an empty link; nothing is opened.");
        return;
    }
    ApplicationOpenURLHandler handler = g_OpenURLHandler.load();
    if (handler == nullptr)
    {
        WarningString("Application.OpenURL: this player has no link handler; the link is not opened.");
        return;
    }
    handler(text.c_str());
}

void Application_SetRunInBackground(bool value)
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->runInBackground = value;
}

int32_t Application_GetInternetReachability()
{
    return GetInternetReachability();
}
int32_t Application_GetPlatform()
{
    return kPlatformCode;
}
int32_t Application_GetSystemLanguage()
{
    return GetSystemLanguage();
}

// ---- application events to scripts --------------------------------------------------------------

bool ScriptCallsSuppressed()
{
    return GetMonoManager() == nullptr;
}

bool AskScriptsWhetherToQuit()
{
    return Internal_ApplicationWantsToQuit();
}

void TellScriptsTheApplicationQuits()
{
    Internal_ApplicationQuit();
}

void TellScriptsTheFocusChanged(bool focused)
{
    InvokeFocusChanged(focused);
}

void TellScriptsMemoryIsLow()
{
    static const Managed::Method* s_Method = [] {
        const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
        const Managed::Class* k = image != nullptr ? image->FindClass("VivovEngine", "Application") : nullptr;
        return k != nullptr ? k->FindMethod("CallLowMemory", 0) : nullptr;
    }();
    if (s_Method == nullptr)
        return;
    Managed::ManagedObject* exception = nullptr;
    Managed::Invoke(s_Method, nullptr, nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0);
}

template<class F>
void Add(const char* name, F f)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(f));
}
} // namespace

void SetApplicationOpenURLHandler(ApplicationOpenURLHandler handler)
{
    g_OpenURLHandler.store(handler);
}

void RegisterApplicationInternalCalls()
{
    Add("VivovEngine.Application::Quit", &Application_Quit);
    Add("VivovEngine.Application::get_targetFrameRate", &Application_GetTargetFrameRate);
    Add("VivovEngine.Application::set_targetFrameRate", &Application_SetTargetFrameRate);
    Add("VivovEngine.Application::get_dataPath", &Application_GetDataPath);
    Add("VivovEngine.Application::get_streamingAssetsPath", &Application_GetStreamingAssetsPath);
    Add("VivovEngine.Application::get_persistentDataPath", &Application_GetPersistentDataPath);
    Add("VivovEngine.Application::get_temporaryCachePath", &Application_GetTemporaryCachePath);
    Add("VivovEngine.Application::get_identifier", &Application_GetIdentifier);
    Add("VivovEngine.Application::OpenURL", &Application_OpenURL);
    Add("VivovEngine.Application::set_runInBackground", &Application_SetRunInBackground);
    Add("VivovEngine.Application::get_internetReachability", &Application_GetInternetReachability);
    Add("VivovEngine.Application::get_platform", &Application_GetPlatform);
    Add("VivovEngine.Application::get_systemLanguage", &Application_GetSystemLanguage);

    PlayerApplicationScriptHooks& hooks = GetPlayerApplicationScriptHooks();
    hooks.wantsToQuit = &AskScriptsWhetherToQuit;
    hooks.applicationQuit = &TellScriptsTheApplicationQuits;
    hooks.focusChanged = &TellScriptsTheFocusChanged;
    hooks.lowMemory = &TellScriptsMemoryIsLow;
    hooks.scriptCallsSuppressed = &ScriptCallsSuppressed;
}

} // namespace VivovEngine
