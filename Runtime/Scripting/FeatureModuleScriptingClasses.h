#pragma once
// The class registries of the engine's feature modules (audio, UI, immediate-mode GUI, 3D physics,
// text rendering, web requests, navigation, asset bundles, analytics, video, animation, XR): per
// module a table of script classes it creates objects or arrays of and the script methods through
// which it raises script-side events, read by position, plus the invokers of those methods. The
// rows are in FeatureModuleScriptingClasses.def.

#include <cstdint>
#include <string>

#include "Runtime/Scripting/ScriptingClassRegistry.h"

// A resolved table: entries in row order, null where a lookup failed.
template<uint32_t N>
struct ModuleScriptingClasses
{
    void* entries[N];

    Scripting::ClassPtr GetClass(uint32_t i) const { return static_cast<Scripting::ClassPtr>(entries[i]); }
    Scripting::MethodPtr GetMethod(uint32_t i) const { return static_cast<Scripting::MethodPtr>(entries[i]); }
};
inline constexpr const char* kAudioModuleAssembly = "VivovEngine.AudioModule.dll";
enum AudioScriptingClassIndex : uint32_t
{
#define VIVOV_AUDIO_CLASS(kind, ident, ns, cls, method) kAudio_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kAudioScriptingClassCount
};
using AudioScriptingClasses = ModuleScriptingClasses<kAudioScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
AudioScriptingClasses& GetAudioScriptingClasses();
inline constexpr const char* kUIModuleAssembly = "VivovEngine.UIModule.dll";
enum UIScriptingClassIndex : uint32_t
{
#define VIVOV_UI_CLASS(kind, ident, ns, cls, method) kUI_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kUIScriptingClassCount
};
using UIScriptingClasses = ModuleScriptingClasses<kUIScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
UIScriptingClasses& GetUIScriptingClasses();
inline constexpr const char* kIMGUIModuleAssembly = "VivovEngine.IMGUIModule.dll";
enum IMGUIScriptingClassIndex : uint32_t
{
#define VIVOV_IMGUI_CLASS(kind, ident, ns, cls, method) kIMGUI_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kIMGUIScriptingClassCount
};
using IMGUIScriptingClasses = ModuleScriptingClasses<kIMGUIScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
IMGUIScriptingClasses& GetIMGUIScriptingClasses();
inline constexpr const char* kPhysicsModuleAssembly = "VivovEngine.PhysicsModule.dll";
enum PhysicsScriptingClassIndex : uint32_t
{
#define VIVOV_PHYSICS_CLASS(kind, ident, ns, cls, method) kPhysics_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kPhysicsScriptingClassCount
};
using PhysicsScriptingClasses = ModuleScriptingClasses<kPhysicsScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
PhysicsScriptingClasses& GetPhysicsScriptingClasses();
inline constexpr const char* kTextRenderingModuleAssembly = "VivovEngine.TextRenderingModule.dll";
enum TextRenderingScriptingClassIndex : uint32_t
{
#define VIVOV_TEXTRENDERING_CLASS(kind, ident, ns, cls, method) kTextRendering_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kTextRenderingScriptingClassCount
};
using TextRenderingScriptingClasses = ModuleScriptingClasses<kTextRenderingScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();
inline constexpr const char* kWebRequestModuleAssembly = "VivovEngine.VivovWebRequestModule.dll";
enum VivovWebRequestScriptingClassIndex : uint32_t
{
#define VIVOV_WEBREQUEST_CLASS(kind, ident, ns, cls, method) kWebRequest_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kVivovWebRequestScriptingClassCount
};
using VivovWebRequestScriptingClasses = ModuleScriptingClasses<kVivovWebRequestScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
VivovWebRequestScriptingClasses& GetVivovWebRequestScriptingClasses();
inline constexpr const char* kAIModuleAssembly = "VivovEngine.AIModule.dll";
enum AIScriptingClassIndex : uint32_t
{
#define VIVOV_AI_CLASS(kind, ident, ns, cls, method) kAI_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kAIScriptingClassCount
};
using AIScriptingClasses = ModuleScriptingClasses<kAIScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
AIScriptingClasses& GetAIScriptingClasses();
inline constexpr const char* kAssetBundleModuleAssembly = "VivovEngine.AssetBundleModule.dll";
enum AssetBundleScriptingClassIndex : uint32_t
{
#define VIVOV_ASSETBUNDLE_CLASS(kind, ident, ns, cls, method) kAssetBundle_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kAssetBundleScriptingClassCount
};
using AssetBundleScriptingClasses = ModuleScriptingClasses<kAssetBundleScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
AssetBundleScriptingClasses& GetAssetBundleScriptingClasses();
inline constexpr const char* kAnalyticsModuleAssembly = "VivovEngine.VivovAnalyticsModule.dll";
enum VivovAnalyticsScriptingClassIndex : uint32_t
{
#define VIVOV_ANALYTICS_CLASS(kind, ident, ns, cls, method) kAnalytics_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kVivovAnalyticsScriptingClassCount
};
using VivovAnalyticsScriptingClasses = ModuleScriptingClasses<kVivovAnalyticsScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
VivovAnalyticsScriptingClasses& GetVivovAnalyticsScriptingClasses();
inline constexpr const char* kVideoModuleAssembly = "VivovEngine.VideoModule.dll";
enum VideoScriptingClassIndex : uint32_t
{
#define VIVOV_VIDEO_CLASS(kind, ident, ns, cls, method) kVideo_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kVideoScriptingClassCount
};
using VideoScriptingClasses = ModuleScriptingClasses<kVideoScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
VideoScriptingClasses& GetVideoScriptingClasses();
inline constexpr const char* kAnimationModuleAssembly = "VivovEngine.AnimationModule.dll";
enum AnimationScriptingClassIndex : uint32_t
{
#define VIVOV_ANIMATION_CLASS(kind, ident, ns, cls, method) kAnimation_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kAnimationScriptingClassCount
};
using AnimationScriptingClasses = ModuleScriptingClasses<kAnimationScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
AnimationScriptingClasses& GetAnimationScriptingClasses();
inline constexpr const char* kXRModuleAssembly = "VivovEngine.XRModule.dll";
enum XRScriptingClassIndex : uint32_t
{
#define VIVOV_XR_CLASS(kind, ident, ns, cls, method) kXR_##ident,
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
    kXRScriptingClassCount
};
using XRScriptingClasses = ModuleScriptingClasses<kXRScriptingClassCount>;
// The current table, built on first use. Never null; entries may be.
XRScriptingClasses& GetXRScriptingClasses();
// One feature table as start-up and tests see it.
struct FeatureModuleScriptingTable
{
    const char* name; // "AudioScriptingClasses"
    const char* assembly;
    uint32_t count;
    const ScriptingClassEntryDesc* descs;
    void** (*get)(); // builds the table when none is current
    void (*fill)();  // resolves a new table (freeing the current one)
    bool (*isBuilt)();
};
inline constexpr uint32_t kFeatureModuleScriptingTableCount = 12;
// The twelve tables in module order.
const FeatureModuleScriptingTable* GetFeatureModuleScriptingTables();

// Builds, on the calling (main) thread, every table whose script assembly is loaded, so that no
// table is first built from the audio thread or a completion handler; tables of modules whose
// assembly is absent stay unbuilt (their required entries would only log). Called at script
// runtime start, after the assemblies are loaded. Returns how many tables were built.
uint32_t BuildFeatureModuleScriptingClasses();

// ---- engine-to-script invokers ------------------------------------------------------------------
// With an exception slot the invocation does not log and the caller gets the exception; without
// one the invocation logs it. A method entry that stayed null is skipped and gives the empty result.

// Audio.
void InvokeOnAudioManagerUpdate(Scripting::ObjectPtr* exception = nullptr);
void InvokeOnAudioSourcePlay(Scripting::ObjectPtr source, Scripting::ObjectPtr* exception = nullptr);

// Immediate-mode GUI.
void Internal_MakeMasterEventCurrent(int32_t displayIndex, Scripting::ObjectPtr* exception = nullptr);
void CallWindowDelegate(Scripting::ObjectPtr callback, int32_t id, int32_t instanceID, Scripting::ObjectPtr skin, int32_t forceRect,
                        float width, float height, Scripting::ObjectPtr style, Scripting::ObjectPtr* exception = nullptr);
int32_t GetGUITargetAttrValue(Scripting::ObjectPtr klass, const char* methodName, Scripting::ObjectPtr* exception = nullptr);
bool EndGUIFromException(Scripting::ObjectPtr scriptException, Scripting::ObjectPtr* exception = nullptr);
void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, Scripting::ObjectPtr* exception = nullptr);
void EndGUI(int32_t layoutType, Scripting::ObjectPtr* exception = nullptr);
void MarkGUIChanged(Scripting::ObjectPtr* exception = nullptr);
void RemoveCapture(Scripting::ObjectPtr* exception = nullptr);
void TakeCapture(Scripting::ObjectPtr* exception = nullptr);

// Analytics.
void CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                             Scripting::ObjectPtr* exception = nullptr);
void RemoteSettingsBeforeFetchFromServer(Scripting::ObjectPtr* exception = nullptr);
void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                   Scripting::ObjectPtr* exception = nullptr);
void RemoteSettingsUpdated(bool wasLastUpdatedFromServer, Scripting::ObjectPtr* exception = nullptr);

// XR.
void Internal_ClearManagedDescriptors(Scripting::ObjectPtr* exception = nullptr);
void Internal_ClearManagedInstances(Scripting::ObjectPtr* exception = nullptr);

// ---- module calls that are not invokers ---------------------------------------------------------

// The audio configuration-change notice (the device-changed flag as its argument); logged.
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
// A web request's redirect: the script's answer to (from, to), or the empty text when the method is
// absent or raised (the exception is logged with the prefix "VivovWebRequest redirect failed: ").
std::string WebRequestRedirectTo(const char* from, const char* to);
