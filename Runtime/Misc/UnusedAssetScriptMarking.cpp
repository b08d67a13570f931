#include "Runtime/Misc/UnusedAssetScriptMarking.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/UnusedAssets.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
// Wrappers reported in blocks of this many.
constexpr int32_t kReportBlock = 256;

void MarkReportedWrappers(Scripting::ObjectPtr* objects, int32_t count, void* userData)
{
    UnusedAssetMarker& marker = *static_cast<UnusedAssetMarker*>(userData);
    for (int32_t i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            marker.MarkInstanceID(GetInstanceIDFromScriptingWrapper(objects[i]));
}

// Marks the engine objects the managed graph below root references.
void MarkFromScriptRoot(Scripting::ObjectPtr root, UnusedAssetMarker& marker)
{
    ScriptingLivenessState* state =
        ScriptingLivenessBegin(GetEngineObjectScriptClass(), kReportBlock, &MarkReportedWrappers, &marker, nullptr, nullptr);
    if (root != nullptr)
        ScriptingLivenessScanFromRoot(root, state);
    else
        ScriptingLivenessScanStatics(state);
    ScriptingLivenessEnd(state);
}

// A script behaviour with an instance: its game object when persistent, its script and what its
// instance references. Without an instance (scripting not active for it) the generic walk runs.
bool WalkScriptBehaviour(Object& object, UnusedAssetMarker& marker)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
    Scripting::ObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || GetEngineObjectScriptClass() == nullptr)
        return false;
    if (behaviour.IsPersistent() && behaviour.GetGameObject() != nullptr)
        marker.MarkInstanceID(behaviour.GetGameObject()->GetInstanceID());
    marker.MarkInstanceID(behaviour.GetScriptInstanceID());
    MarkFromScriptRoot(instance, marker);
    return true;
}

void MarkScriptStatics(UnusedAssetMarker& marker)
{
    if (GetEngineObjectScriptClass() != nullptr)
        MarkFromScriptRoot(nullptr, marker);
}
} // namespace

void InstallUnusedAssetScriptMarking()
{
    SetUnusedAssetScriptBehaviourWalk(&WalkScriptBehaviour);
    CallbackArray<UnusedAssetMarker&>& roots = GetCollectUnusedAssetRootsCallbacks();
    if (!roots.IsRegistered(&MarkScriptStatics))
        roots.Register(&MarkScriptStatics);
}
