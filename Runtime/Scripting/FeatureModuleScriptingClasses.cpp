#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"

#include "Runtime/Mono/MonoManager.h"
#include "platform/managed/Metadata.h"

namespace
{
const ScriptingClassEntryDesc kAudioDescs[] = {
#define VIVOV_AUDIO_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_AudioTable = {kAudioModuleAssembly, kAudioDescs, kAudioScriptingClassCount, nullptr};
void FillAudioScriptingClasses()
{
    FillScriptingClassTable(g_AudioTable);
}
void FreeAudioScriptingClasses()
{
    FreeScriptingClassTable(g_AudioTable);
}
void** GetAudioBlock()
{
    return GetScriptingClassTable(g_AudioTable, &FillAudioScriptingClasses, &FreeAudioScriptingClasses);
}
bool IsAudioBuilt()
{
    return g_AudioTable.current != nullptr;
}

const ScriptingClassEntryDesc kUIDescs[] = {
#define VIVOV_UI_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_UITable = {kUIModuleAssembly, kUIDescs, kUIScriptingClassCount, nullptr};
void FillUIScriptingClasses()
{
    FillScriptingClassTable(g_UITable);
}
void FreeUIScriptingClasses()
{
    FreeScriptingClassTable(g_UITable);
}
void** GetUIBlock()
{
    return GetScriptingClassTable(g_UITable, &FillUIScriptingClasses, &FreeUIScriptingClasses);
}
bool IsUIBuilt()
{
    return g_UITable.current != nullptr;
}

const ScriptingClassEntryDesc kIMGUIDescs[] = {
#define VIVOV_IMGUI_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_IMGUITable = {kIMGUIModuleAssembly, kIMGUIDescs, kIMGUIScriptingClassCount, nullptr};
void FillIMGUIScriptingClasses()
{
    FillScriptingClassTable(g_IMGUITable);
}
void FreeIMGUIScriptingClasses()
{
    FreeScriptingClassTable(g_IMGUITable);
}
void** GetIMGUIBlock()
{
    return GetScriptingClassTable(g_IMGUITable, &FillIMGUIScriptingClasses, &FreeIMGUIScriptingClasses);
}
bool IsIMGUIBuilt()
{
    return g_IMGUITable.current != nullptr;
}

const ScriptingClassEntryDesc kPhysicsDescs[] = {
#define VIVOV_PHYSICS_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_PhysicsTable = {kPhysicsModuleAssembly, kPhysicsDescs, kPhysicsScriptingClassCount, nullptr};
void FillPhysicsScriptingClasses()
{
    FillScriptingClassTable(g_PhysicsTable);
}
void FreePhysicsScriptingClasses()
{
    FreeScriptingClassTable(g_PhysicsTable);
}
void** GetPhysicsBlock()
{
    return GetScriptingClassTable(g_PhysicsTable, &FillPhysicsScriptingClasses, &FreePhysicsScriptingClasses);
}
bool IsPhysicsBuilt()
{
    return g_PhysicsTable.current != nullptr;
}

const ScriptingClassEntryDesc kTextRenderingDescs[] = {
#define VIVOV_TEXTRENDERING_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_TextRenderingTable = {kTextRenderingModuleAssembly, kTextRenderingDescs, kTextRenderingScriptingClassCount, nullptr};
void FillTextRenderingScriptingClasses()
{
    FillScriptingClassTable(g_TextRenderingTable);
}
void FreeTextRenderingScriptingClasses()
{
    FreeScriptingClassTable(g_TextRenderingTable);
}
void** GetTextRenderingBlock()
{
    return GetScriptingClassTable(g_TextRenderingTable, &FillTextRenderingScriptingClasses, &FreeTextRenderingScriptingClasses);
}
bool IsTextRenderingBuilt()
{
    return g_TextRenderingTable.current != nullptr;
}

const ScriptingClassEntryDesc kVivovWebRequestDescs[] = {
#define VIVOV_WEBREQUEST_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_VivovWebRequestTable = {kWebRequestModuleAssembly, kVivovWebRequestDescs, kVivovWebRequestScriptingClassCount, nullptr};
void FillVivovWebRequestScriptingClasses()
{
    FillScriptingClassTable(g_VivovWebRequestTable);
}
void FreeVivovWebRequestScriptingClasses()
{
    FreeScriptingClassTable(g_VivovWebRequestTable);
}
void** GetVivovWebRequestBlock()
{
    return GetScriptingClassTable(g_VivovWebRequestTable, &FillVivovWebRequestScriptingClasses, &FreeVivovWebRequestScriptingClasses);
}
bool IsVivovWebRequestBuilt()
{
    return g_VivovWebRequestTable.current != nullptr;
}

const ScriptingClassEntryDesc kAIDescs[] = {
#define VIVOV_AI_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_AITable = {kAIModuleAssembly, kAIDescs, kAIScriptingClassCount, nullptr};
void FillAIScriptingClasses()
{
    FillScriptingClassTable(g_AITable);
}
void FreeAIScriptingClasses()
{
    FreeScriptingClassTable(g_AITable);
}
void** GetAIBlock()
{
    return GetScriptingClassTable(g_AITable, &FillAIScriptingClasses, &FreeAIScriptingClasses);
}
bool IsAIBuilt()
{
    return g_AITable.current != nullptr;
}

const ScriptingClassEntryDesc kAssetBundleDescs[] = {
#define VIVOV_ASSETBUNDLE_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_AssetBundleTable = {kAssetBundleModuleAssembly, kAssetBundleDescs, kAssetBundleScriptingClassCount, nullptr};
void FillAssetBundleScriptingClasses()
{
    FillScriptingClassTable(g_AssetBundleTable);
}
void FreeAssetBundleScriptingClasses()
{
    FreeScriptingClassTable(g_AssetBundleTable);
}
void** GetAssetBundleBlock()
{
    return GetScriptingClassTable(g_AssetBundleTable, &FillAssetBundleScriptingClasses, &FreeAssetBundleScriptingClasses);
}
bool IsAssetBundleBuilt()
{
    return g_AssetBundleTable.current != nullptr;
}

const ScriptingClassEntryDesc kVivovAnalyticsDescs[] = {
#define VIVOV_ANALYTICS_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_VivovAnalyticsTable = {kAnalyticsModuleAssembly, kVivovAnalyticsDescs, kVivovAnalyticsScriptingClassCount, nullptr};
void FillVivovAnalyticsScriptingClasses()
{
    FillScriptingClassTable(g_VivovAnalyticsTable);
}
void FreeVivovAnalyticsScriptingClasses()
{
    FreeScriptingClassTable(g_VivovAnalyticsTable);
}
void** GetVivovAnalyticsBlock()
{
    return GetScriptingClassTable(g_VivovAnalyticsTable, &FillVivovAnalyticsScriptingClasses, &FreeVivovAnalyticsScriptingClasses);
}
bool IsVivovAnalyticsBuilt()
{
    return g_VivovAnalyticsTable.current != nullptr;
}

const ScriptingClassEntryDesc kVideoDescs[] = {
#define VIVOV_VIDEO_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_VideoTable = {kVideoModuleAssembly, kVideoDescs, kVideoScriptingClassCount, nullptr};
void FillVideoScriptingClasses()
{
    FillScriptingClassTable(g_VideoTable);
}
void FreeVideoScriptingClasses()
{
    FreeScriptingClassTable(g_VideoTable);
}
void** GetVideoBlock()
{
    return GetScriptingClassTable(g_VideoTable, &FillVideoScriptingClasses, &FreeVideoScriptingClasses);
}
bool IsVideoBuilt()
{
    return g_VideoTable.current != nullptr;
}

const ScriptingClassEntryDesc kAnimationDescs[] = {
#define VIVOV_ANIMATION_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_AnimationTable = {kAnimationModuleAssembly, kAnimationDescs, kAnimationScriptingClassCount, nullptr};
void FillAnimationScriptingClasses()
{
    FillScriptingClassTable(g_AnimationTable);
}
void FreeAnimationScriptingClasses()
{
    FreeScriptingClassTable(g_AnimationTable);
}
void** GetAnimationBlock()
{
    return GetScriptingClassTable(g_AnimationTable, &FillAnimationScriptingClasses, &FreeAnimationScriptingClasses);
}
bool IsAnimationBuilt()
{
    return g_AnimationTable.current != nullptr;
}

const ScriptingClassEntryDesc kXRDescs[] = {
#define VIVOV_XR_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/FeatureModuleScriptingClasses.def"
};
ScriptingClassTable g_XRTable = {kXRModuleAssembly, kXRDescs, kXRScriptingClassCount, nullptr};
void FillXRScriptingClasses()
{
    FillScriptingClassTable(g_XRTable);
}
void FreeXRScriptingClasses()
{
    FreeScriptingClassTable(g_XRTable);
}
void** GetXRBlock()
{
    return GetScriptingClassTable(g_XRTable, &FillXRScriptingClasses, &FreeXRScriptingClasses);
}
bool IsXRBuilt()
{
    return g_XRTable.current != nullptr;
}

const FeatureModuleScriptingTable kFeatureTables[kFeatureModuleScriptingTableCount] = {
    {"AudioScriptingClasses", kAudioModuleAssembly, kAudioScriptingClassCount, kAudioDescs, &GetAudioBlock, &FillAudioScriptingClasses, &IsAudioBuilt},
    {"UIScriptingClasses", kUIModuleAssembly, kUIScriptingClassCount, kUIDescs, &GetUIBlock, &FillUIScriptingClasses, &IsUIBuilt},
    {"IMGUIScriptingClasses", kIMGUIModuleAssembly, kIMGUIScriptingClassCount, kIMGUIDescs, &GetIMGUIBlock, &FillIMGUIScriptingClasses, &IsIMGUIBuilt},
    {"PhysicsScriptingClasses", kPhysicsModuleAssembly, kPhysicsScriptingClassCount, kPhysicsDescs, &GetPhysicsBlock, &FillPhysicsScriptingClasses, &IsPhysicsBuilt},
    {"TextRenderingScriptingClasses", kTextRenderingModuleAssembly, kTextRenderingScriptingClassCount, kTextRenderingDescs, &GetTextRenderingBlock, &FillTextRenderingScriptingClasses, &IsTextRenderingBuilt},
    {"VivovWebRequestScriptingClasses", kWebRequestModuleAssembly, kVivovWebRequestScriptingClassCount, kVivovWebRequestDescs, &GetVivovWebRequestBlock, &FillVivovWebRequestScriptingClasses, &IsVivovWebRequestBuilt},
    {"AIScriptingClasses", kAIModuleAssembly, kAIScriptingClassCount, kAIDescs, &GetAIBlock, &FillAIScriptingClasses, &IsAIBuilt},
    {"AssetBundleScriptingClasses", kAssetBundleModuleAssembly, kAssetBundleScriptingClassCount, kAssetBundleDescs, &GetAssetBundleBlock, &FillAssetBundleScriptingClasses, &IsAssetBundleBuilt},
    {"VivovAnalyticsScriptingClasses", kAnalyticsModuleAssembly, kVivovAnalyticsScriptingClassCount, kVivovAnalyticsDescs, &GetVivovAnalyticsBlock, &FillVivovAnalyticsScriptingClasses, &IsVivovAnalyticsBuilt},
    {"VideoScriptingClasses", kVideoModuleAssembly, kVideoScriptingClassCount, kVideoDescs, &GetVideoBlock, &FillVideoScriptingClasses, &IsVideoBuilt},
    {"AnimationScriptingClasses", kAnimationModuleAssembly, kAnimationScriptingClassCount, kAnimationDescs, &GetAnimationBlock, &FillAnimationScriptingClasses, &IsAnimationBuilt},
    {"XRScriptingClasses", kXRModuleAssembly, kXRScriptingClassCount, kXRDescs, &GetXRBlock, &FillXRScriptingClasses, &IsXRBuilt},
};
} // namespace

AudioScriptingClasses& GetAudioScriptingClasses()
{
    return *reinterpret_cast<AudioScriptingClasses*>(GetAudioBlock());
}

UIScriptingClasses& GetUIScriptingClasses()
{
    return *reinterpret_cast<UIScriptingClasses*>(GetUIBlock());
}

IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    return *reinterpret_cast<IMGUIScriptingClasses*>(GetIMGUIBlock());
}

PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return *reinterpret_cast<PhysicsScriptingClasses*>(GetPhysicsBlock());
}

TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    return *reinterpret_cast<TextRenderingScriptingClasses*>(GetTextRenderingBlock());
}

VivovWebRequestScriptingClasses& GetVivovWebRequestScriptingClasses()
{
    return *reinterpret_cast<VivovWebRequestScriptingClasses*>(GetVivovWebRequestBlock());
}

AIScriptingClasses& GetAIScriptingClasses()
{
    return *reinterpret_cast<AIScriptingClasses*>(GetAIBlock());
}

AssetBundleScriptingClasses& GetAssetBundleScriptingClasses()
{
    return *reinterpret_cast<AssetBundleScriptingClasses*>(GetAssetBundleBlock());
}

VivovAnalyticsScriptingClasses& GetVivovAnalyticsScriptingClasses()
{
    return *reinterpret_cast<VivovAnalyticsScriptingClasses*>(GetVivovAnalyticsBlock());
}

VideoScriptingClasses& GetVideoScriptingClasses()
{
    return *reinterpret_cast<VideoScriptingClasses*>(GetVideoBlock());
}

AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return *reinterpret_cast<AnimationScriptingClasses*>(GetAnimationBlock());
}

XRScriptingClasses& GetXRScriptingClasses()
{
    return *reinterpret_cast<XRScriptingClasses*>(GetXRBlock());
}

const FeatureModuleScriptingTable* GetFeatureModuleScriptingTables()
{
    return kFeatureTables;
}

uint32_t BuildFeatureModuleScriptingClasses()
{
    uint32_t built = 0;
    for (const FeatureModuleScriptingTable& table : kFeatureTables)
    {
        if (Managed::OpenAssembly(table.assembly) == nullptr)
            continue;
        table.get();
        ++built;
    }
    return built;
}

// ---- invokers -----------------------------------------------------------------------------------

namespace
{
// Prepares the invocation on a table's method; false when the entry stayed null.
bool PrepareFeatureCall(ScriptingInvocation& invocation, Scripting::MethodPtr method, Scripting::ObjectPtr* exception)
{
    invocation.method = method;
    if (exception != nullptr)
    {
        *exception = nullptr;
        invocation.logException = false;
    }
    return method != nullptr;
}

Scripting::ObjectPtr RunFeatureCall(ScriptingInvocation& invocation, Scripting::ObjectPtr* exception)
{
    Scripting::ObjectPtr local = nullptr;
    return invocation.Invoke(exception != nullptr ? exception : &local);
}

// A method without arguments and without a result.
void CallPlain(Scripting::MethodPtr method, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (PrepareFeatureCall(invocation, method, exception))
        RunFeatureCall(invocation, exception);
}
} // namespace

void InvokeOnAudioManagerUpdate(Scripting::ObjectPtr* exception)
{
    CallPlain(GetAudioScriptingClasses().GetMethod(kAudio_AudioSettings_InvokeOnAudioManagerUpdate), exception);
}

void InvokeOnAudioSourcePlay(Scripting::ObjectPtr source, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetAudioScriptingClasses().GetMethod(kAudio_AudioSettings_InvokeOnAudioSourcePlay), exception))
        return;
    invocation.arguments.AddObject(source);
    RunFeatureCall(invocation, exception);
}

void Internal_MakeMasterEventCurrent(int32_t displayIndex, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetIMGUIScriptingClasses().GetMethod(kIMGUI_Event_Internal_MakeMasterEventCurrent), exception))
        return;
    invocation.arguments.AddInt(displayIndex);
    RunFeatureCall(invocation, exception);
}

void CallWindowDelegate(Scripting::ObjectPtr callback, int32_t id, int32_t instanceID, Scripting::ObjectPtr skin, int32_t forceRect,
                        float width, float height, Scripting::ObjectPtr style, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUI_CallWindowDelegate), exception))
        return;
    invocation.arguments.AddObject(callback);
    invocation.arguments.AddInt(id);
    invocation.arguments.AddInt(instanceID);
    invocation.arguments.AddObject(skin);
    invocation.arguments.AddInt(forceRect);
    invocation.arguments.AddFloat(width);
    invocation.arguments.AddFloat(height);
    invocation.arguments.AddObject(style);
    RunFeatureCall(invocation, exception);
}

int32_t GetGUITargetAttrValue(Scripting::ObjectPtr klass, const char* methodName, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUITargetAttribute_GetGUITargetAttrValue),
                            exception))
        return 0;
    invocation.arguments.AddObject(klass);
    invocation.arguments.AddString(methodName != nullptr ? methodName : "");
    Scripting::ObjectPtr local = nullptr;
    return invocation.InvokeInt(exception != nullptr ? exception : &local);
}

bool EndGUIFromException(Scripting::ObjectPtr scriptException, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUIUtility_EndGUIFromException), exception))
        return false;
    invocation.arguments.AddObject(scriptException);
    Scripting::ObjectPtr local = nullptr;
    return invocation.InvokeBoolean(exception != nullptr ? exception : &local);
}

void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUIUtility_BeginGUI), exception))
        return;
    invocation.arguments.AddInt(skinMode);
    invocation.arguments.AddInt(instanceID);
    invocation.arguments.AddInt(useGUILayout);
    RunFeatureCall(invocation, exception);
}

void EndGUI(int32_t layoutType, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUIUtility_EndGUI), exception))
        return;
    invocation.arguments.AddInt(layoutType);
    RunFeatureCall(invocation, exception);
}

void MarkGUIChanged(Scripting::ObjectPtr* exception)
{
    CallPlain(GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUIUtility_MarkGUIChanged), exception);
}

void RemoveCapture(Scripting::ObjectPtr* exception)
{
    CallPlain(GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUIUtility_RemoveCapture), exception);
}

void TakeCapture(Scripting::ObjectPtr* exception)
{
    CallPlain(GetIMGUIScriptingClasses().GetMethod(kIMGUI_GUIUtility_TakeCapture), exception);
}

void CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                             Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation,
                            GetVivovAnalyticsScriptingClasses().GetMethod(kAnalytics_AnalyticsSessionInfo_CallSessionStateChanged), exception))
        return;
    invocation.arguments.AddEnum(sessionState);
    invocation.arguments.AddInt64(sessionId);
    invocation.arguments.AddInt64(sessionElapsedTime);
    invocation.arguments.AddBoolean(sessionChanged);
    RunFeatureCall(invocation, exception);
}

void RemoteSettingsBeforeFetchFromServer(Scripting::ObjectPtr* exception)
{
    CallPlain(GetVivovAnalyticsScriptingClasses().GetMethod(kAnalytics_RemoteSettings_RemoteSettingsBeforeFetchFromServer), exception);
}

void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetVivovAnalyticsScriptingClasses().GetMethod(kAnalytics_RemoteSettings_RemoteSettingsUpdateCompleted),
                            exception))
        return;
    invocation.arguments.AddBoolean(wasUpdatedFromServer);
    invocation.arguments.AddBoolean(settingsChanged);
    invocation.arguments.AddInt(serverResponse);
    RunFeatureCall(invocation, exception);
}

void RemoteSettingsUpdated(bool wasLastUpdatedFromServer, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetVivovAnalyticsScriptingClasses().GetMethod(kAnalytics_RemoteSettings_RemoteSettingsUpdated), exception))
        return;
    invocation.arguments.AddBoolean(wasLastUpdatedFromServer);
    RunFeatureCall(invocation, exception);
}

void Internal_ClearManagedDescriptors(Scripting::ObjectPtr* exception)
{
    CallPlain(GetXRScriptingClasses().GetMethod(kXR_Internal_SubsystemDescriptors_Internal_ClearManagedDescriptors), exception);
}

void Internal_ClearManagedInstances(Scripting::ObjectPtr* exception)
{
    CallPlain(GetXRScriptingClasses().GetMethod(kXR_Internal_SubsystemInstances_Internal_ClearManagedInstances), exception);
}

// ---- module calls -------------------------------------------------------------------------------

void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    ScriptingInvocation invocation;
    if (!PrepareFeatureCall(invocation, GetAudioScriptingClasses().GetMethod(kAudio_AudioSettings_InvokeOnAudioConfigurationChanged), nullptr))
        return;
    invocation.arguments.AddBoolean(deviceWasChanged);
    RunFeatureCall(invocation, nullptr);
}

std::string WebRequestRedirectTo(const char* from, const char* to)
{
    ScriptingInvocation invocation;
    Scripting::ObjectPtr exception = nullptr;
    if (!PrepareFeatureCall(invocation, GetVivovWebRequestScriptingClasses().GetMethod(kWebRequest_WebRequestUtils_RedirectTo), &exception))
        return std::string();
    invocation.arguments.AddString(from != nullptr ? from : "");
    invocation.arguments.AddString(to != nullptr ? to : "");
    Scripting::StringPtr location = invocation.InvokeString(&exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, "VivovWebRequest redirect failed: ");
        return std::string();
    }
    core::string text = ScriptingStringToCoreString(location);
    return std::string(text.c_str(), text.size());
}
