#pragma once
// The two built-in resource assets of the state-machine runtime: FsmGlobals (the global variables
// and the names of the global events, shared by every machine) and StateKitPrefs (the handler
// switches and the state colours). Each is loaded once by its fixed resource path; a missing asset
// is not an error, a fresh one with defaults is used instead.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Resources.h"

namespace StateKit
{
class FsmVariables;

class FsmGlobals : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;

    // Stored fields.
    FsmVariables* m_Variables = nullptr;
    Managed::List<Managed::String*>* m_Events = nullptr;

    // A new object starts with an empty set and an empty list.
    FsmGlobals();

    // Resource path of the stored asset.
    static constexpr const char* kResourcePath = "StateKitGlobals";

    static FsmGlobals* get_Instance();
    static void Initialize();
    static void InitSwitches();
    static void AddGlobalEvent(Managed::String* name);
    static void RemoveGlobalEvent(Managed::String* name);
    // Appends the name to this object's list, then takes (or makes) the registered event and makes
    // it global.
    class FsmEvent* AddEvent(Managed::String* name);
    static void ResetInstance() { s_Instance = nullptr; }
    static void ResetStaticState()
    {
        s_Initialized = false;
        s_Instance = nullptr;
    }

    static bool s_Initialized;
    static bool s_IsPlayingInEditor;
    static bool s_IsPlaying;
    static bool s_IsEditor;
    static bool s_ForcePlayingMode;
    static FsmGlobals* s_Instance;
};

class StateKitPrefs : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    static constexpr int32_t kColorCount = 24;

    bool m_LogPerformanceWarnings = true;
    bool m_ShowEventHandlerComponents = false;
    Managed::ArrayOf<VivovEngine::Color> m_Colors = nullptr;
    Managed::ArrayOf<Managed::String*> m_ColorNames = nullptr;
    VivovEngine::Color m_ExtraColor1{2.0f / 255.0f, 105.0f / 255.0f, 251.0f / 255.0f, 1.0f};
    VivovEngine::Color m_ExtraColor2{253.0f / 255.0f, 150.0f / 255.0f, 4.0f / 255.0f, 1.0f};

    // A new object gets the default palette and names.
    StateKitPrefs();
    void ResetDefaultColors();

    static constexpr const char* kResourcePath = "StateKitPrefs";
    static StateKitPrefs* get_Instance();
    static bool get_LogPerformanceWarnings() { return get_Instance()->m_LogPerformanceWarnings; }
    static void set_LogPerformanceWarnings(bool v) { get_Instance()->m_LogPerformanceWarnings = v; }
    static bool get_ShowEventHandlerComponents() { return get_Instance()->m_ShowEventHandlerComponents; }
    static void set_ShowEventHandlerComponents(bool v) { get_Instance()->m_ShowEventHandlerComponents = v; }
    static Managed::ArrayOf<VivovEngine::Color> get_Colors() { return get_Instance()->m_Colors; }
    static void set_Colors(Managed::ArrayOf<VivovEngine::Color> v) { get_Instance()->m_Colors = v; }
    static Managed::ArrayOf<VivovEngine::Color> get_FadedColors();
    static void UpdateFadedColors();
    // The eight default colours and names.
    static VivovEngine::Color DefaultColor(int32_t index);
    static const char* DefaultColorName(int32_t index);

    static StateKitPrefs* s_Instance;
    static Managed::ArrayOf<VivovEngine::Color> s_FadedColors;
};

} // namespace StateKit
