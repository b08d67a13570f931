#pragma once
// What script components need of modules the engine may run without: the camera's image filters
// ("OnRenderImage"), the audio module's filter DSPs ("OnAudioFilterRead"), the physics modules'
// collision objects (collision messages), the immediate-mode GUI driver ("OnGUI") and the
// animator's state-machine behaviour messages (slots 21 to 27). The message slots, their checks
// and texts live with the script cache; a module's start-up fills its entries here, and a null
// entry takes the path without the feature.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

class MonoBehaviour;
class Object;

struct ScriptModuleHooks
{
    // Camera: an image filter that calls the behaviour's "OnRenderImage". place: 0 opaque,
    // 1 default, 2 after scale.
    void (*addImageFilter)(Object* camera, MonoBehaviour* behaviour, bool transformsToLDR, int32_t place) = nullptr;
    void (*removeImageFilter)(Object* camera, MonoBehaviour* behaviour) = nullptr;
    // Audio: the DSP that feeds "OnAudioFilterRead", its bypass and its release.
    void* (*createAudioFilterDSP)(MonoBehaviour* behaviour) = nullptr;
    void (*setAudioFilterBypass)(void* dsp, bool bypass) = nullptr;
    void (*releaseAudioFilterDSP)(void* dsp) = nullptr;
    // 3D and 2D physics: the script collision object of a native collision record.
    Scripting::ObjectPtr (*convertCollision)(void* record) = nullptr;
    Scripting::ObjectPtr (*convertCollision2D)(void* record) = nullptr;
    // Immediate-mode GUI: runs the OnGUI method of the instance with the behaviour's GUI state
    // (created by the driver on first use) and frees that state with the behaviour.
    void (*runGUI)(Scripting::ObjectPtr instance, Scripting::MethodPtr onGUI, void** guiState, int32_t instanceID) = nullptr;
    void (*freeGUIState)(void* guiState) = nullptr;
};

// Main thread, at module start-up and shut-down.
void SetScriptModuleHooks(const ScriptModuleHooks& hooks);
const ScriptModuleHooks& GetScriptModuleHooks();

// The animator's state-machine behaviour messages: slots 21 "OnStateEnter", 22 "OnStateExit",
// 23 "OnStateUpdate", 24 "OnStateMove", 25 "OnStateIK" (Animator, AnimatorStateInfo, int[,
// AnimatorControllerPlayable]) and 26 "OnStateMachineEnter", 27 "OnStateMachineExit" (Animator,
// int[, AnimatorControllerPlayable]), each looked up on the class below StateMachineBehaviour; and
// the cache-created entry that marks state-machine behaviours and those shared between animators.
// The animation module calls this at start-up, before any cache is built. Idempotent.
void RegisterStateMachineBehaviourMessageSlots();
