// Message slots whose delivery belongs to optional modules: the state-machine behaviour slots
// 21-27 of the animator, and the camera, audio, physics and GUI entries a module fills.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptModuleHooks.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"

namespace
{
// C++ stand-ins for the animation module's script types; their class slots point at the engine
// classes (stubs when the module's classes are not registered).
struct AnimatorRef : Managed::ManagedObject
{
};
struct StateInfoRef : Managed::ManagedObject
{
};
struct ControllerPlayableRef : Managed::ManagedObject
{
};
struct RenderTextureRef : Managed::ManagedObject
{
};

const Managed::Class* EnsureEngineClass(const char* nameSpace, const char* name, const Managed::Class* parent)
{
    Managed::Image* image = Managed::CreateImage(kCoreModuleAssembly);
    if (const Managed::Class* c = image->FindClass(nameSpace, name))
        return c;
    return Managed::DefineStubClass(image, nameSpace, name, parent);
}

void EnsureAnimationClasses()
{
    const Managed::Class* object = Managed::GetCorlibClasses().object;
    EnsureEngineClass("VivovEngine", "StateMachineBehaviour", GetScriptableObjectScriptClass());
    EnsureEngineClass("VivovEngine", "SharedBetweenAnimatorsAttribute", Managed::GetCorlibClasses().attribute);
    Managed::ClassSlot<AnimatorRef>::s_Class = EnsureEngineClass("VivovEngine", "Animator", object);
    Managed::ClassSlot<StateInfoRef>::s_Class = EnsureEngineClass("VivovEngine", "AnimatorStateInfo", object);
    Managed::ClassSlot<ControllerPlayableRef>::s_Class = EnsureEngineClass("VivovEngine.Animations", "AnimatorControllerPlayable", object);
    Managed::ClassSlot<RenderTextureRef>::s_Class = EnsureEngineClass("VivovEngine", "RenderTexture", object);
}

class StateScript : public EngineObjectWrapper
{
public:
    void OnStateEnter(AnimatorRef*, StateInfoRef*, int32_t) {}
    void OnStateExit(AnimatorRef*, StateInfoRef*, int32_t, ControllerPlayableRef*) {}
    // An accepted count with other types counts as absent.
    void OnStateUpdate(int32_t, int32_t, int32_t) {}
    // Another count is taken as found.
    void OnStateMove() {}
    void OnStateMachineEnter(AnimatorRef*, int32_t) {}
    void OnStateMachineExit(AnimatorRef*, int32_t, ControllerPlayableRef*) {}
};

// The engine base class declares every message; only overrides below it count.
class StateBase : public EngineObjectWrapper
{
public:
    void OnStateIK(AnimatorRef*, StateInfoRef*, int32_t) {}
};

const Managed::Class* StateScriptClass()
{
    static const Managed::Class* c = [] {
        EnsureAnimationClasses();
        Managed::Image* image = Managed::CreateImage(kCoreModuleAssembly);
        const Managed::Class* smb = image->FindClass("VivovEngine", "StateMachineBehaviour");
        Managed::Class* base = const_cast<Managed::Class*>(smb);
        Managed::Detail::AddCallable(base, "OnStateIK", &StateBase::OnStateIK, Managed::kMethodPublic);
        return DefineTestScript<StateScript>("StateScript", smb)
            .Method("OnStateEnter", &StateScript::OnStateEnter)
            .Method("OnStateExit", &StateScript::OnStateExit)
            .Method("OnStateUpdate", &StateScript::OnStateUpdate)
            .Method("OnStateMove", &StateScript::OnStateMove)
            .Method("OnStateMachineEnter", &StateScript::OnStateMachineEnter)
            .Method("OnStateMachineExit", &StateScript::OnStateMachineExit)
            .Get();
    }();
    return c;
}

class ModuleScript : public EngineObjectWrapper
{
public:
    void OnRenderImage(RenderTextureRef* source, RenderTextureRef*) { ScriptCalls().push_back(source == nullptr ? "image null" : "image"); }
    void OnAudioFilterRead(Managed::ArrayOf<float>, int32_t) {}
    void OnGUI() { ScriptCalls().push_back("gui"); }
    void OnCollisionEnter(Managed::ManagedObject* collision) { ScriptCalls().push_back(collision != nullptr ? "collision" : "no collision"); }
};

const Managed::Class* ModuleScriptClass()
{
    static const Managed::Class* c = [] {
        EnsureAnimationClasses();
        return DefineTestScript<ModuleScript>("ModuleScript")
            .Method("OnRenderImage", &ModuleScript::OnRenderImage)
            .Method("OnAudioFilterRead", &ModuleScript::OnAudioFilterRead)
            .Method("OnGUI", &ModuleScript::OnGUI)
            .Method("OnCollisionEnter", &ModuleScript::OnCollisionEnter)
            .Get();
    }();
    return c;
}

std::vector<std::string>& HookCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
int g_Dsp = 0;
int g_GuiState = 0;
} // namespace

TEST(ModuleSlots, StateMachineBehaviourSlotsAreFilledByName)
{
    RegisterStateMachineBehaviourMessageSlots();
    const Managed::Class* klass = StateScriptClass();
    MonoScriptCache* cache = BuildScriptMethodCache(klass, nullptr, 0);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->scriptKind, kScriptScriptableObject);
    EXPECT_EQ(cache->isStateMachineBehaviour, 1);
    EXPECT_EQ(cache->sharedBetweenAnimators, 0);
    struct Slot
    {
        int32_t slot;
        int32_t params; // -1: empty
    };
    const Slot slots[] = {{21, 3}, {22, 4}, {23, -1}, {24, 0}, {25, -1}, {26, 2}, {27, 3}};
    for (const Slot& s : slots)
    {
        Scripting::MethodPtr m = cache->GetMethod(s.slot);
        if (s.params < 0)
            EXPECT_EQ(m, nullptr) << s.slot;
        else
        {
            ASSERT_NE(m, nullptr) << s.slot;
            EXPECT_EQ(m->GetParamCount(), s.params) << s.slot;
        }
    }
    MonoScriptCache::Release(cache);

    // A behaviour that is no state-machine behaviour gets no flag.
    MonoScriptCache* plain = BuildScriptMethodCache(ModuleScriptClass(), nullptr, 0);
    EXPECT_EQ(plain->isStateMachineBehaviour, 0);
    MonoScriptCache::Release(plain);
}

TEST(ModuleSlots, ModuleMessagesGoThroughTheHooks)
{
    ScriptFrameFixture frames;
    ScriptModuleHooks hooks;
    hooks.createAudioFilterDSP = [](MonoBehaviour*) -> void* {
        HookCalls().push_back("create dsp");
        return &g_Dsp;
    };
    hooks.setAudioFilterBypass = [](void*, bool bypass) { HookCalls().push_back(bypass ? "bypass on" : "bypass off"); };
    hooks.releaseAudioFilterDSP = [](void* dsp) { HookCalls().push_back(dsp == &g_Dsp ? "release dsp" : "release ?"); };
    hooks.convertCollision = [](void* record) -> Scripting::ObjectPtr {
        return record != nullptr ? Managed::BoxValue(Managed::GetCorlibClasses().int32, record) : nullptr;
    };
    hooks.runGUI = [](Scripting::ObjectPtr instance, Scripting::MethodPtr onGUI, void** state, int32_t) {
        *state = &g_GuiState;
        ScriptingInvocation(instance, onGUI).Invoke();
    };
    hooks.freeGUIState = [](void* state) { HookCalls().push_back(state == &g_GuiState ? "free gui" : "free ?"); };
    SetScriptModuleHooks(hooks);
    HookCalls().clear();

    GameObject* go = MakeGameObject("Modules");
    MonoBehaviour* b = AddScript(*go, ModuleScriptClass());
    ASSERT_NE(b, nullptr);
    for (int32_t slot : {kSlotRenderImage, kSlotOnGUI, kSlotAudioFilterRead})
        EXPECT_NE(b->GetMethod(slot), nullptr) << slot;
    ScriptCalls().clear();

    // Audio: the DSP is made once, bypassed while the behaviour is disabled and released with it.
    EXPECT_EQ(b->GetAudioFilterDSP(), &g_Dsp);
    EXPECT_EQ(b->GetAudioFilterDSP(), &g_Dsp);
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"create dsp", "bypass on", "bypass off"}));

    // Camera image filter callback, GUI pass and a converted collision.
    b->RenderImageFilter(nullptr, nullptr);
    b->DoGUI();
    int32_t record = 7;
    MessageArgument argument(&NativeType::Collision, &record);
    go->SendMessageAny(kOnCollisionEnter, argument);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"image null", "gui", "collision"}));

    Destroy(go);
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"create dsp", "bypass on", "bypass off", "bypass on", "release dsp", "free gui"}));
    SetScriptModuleHooks(ScriptModuleHooks());
}

TEST(ModuleSlots, WithoutModulesNothingIsDelivered)
{
    ScriptFrameFixture frames;
    SetScriptModuleHooks(ScriptModuleHooks());
    GameObject* go = MakeGameObject("NoModules");
    MonoBehaviour* b = AddScript(*go, ModuleScriptClass());
    ScriptCalls().clear();
    EXPECT_EQ(b->GetAudioFilterDSP(), nullptr);
    b->DoGUI();
    int32_t record = 7;
    MessageArgument argument(&NativeType::Collision, &record);
    // Without the physics module there is no collision object to pass: the method is not called.
    MonoLogCapture log;
    go->SendMessageAny(kOnCollisionEnter, argument);
    EXPECT_TRUE(ScriptCalls().empty());
    EXPECT_TRUE(log.Contains("Calling function OnCollisionEnter with no parameters but the function requires 1."));
    Destroy(go);
}
