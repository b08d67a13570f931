// State changes reaching script behaviours: an animator playing a controller tells the behaviours
// attached to its states when a state is entered, updated and left, and `Play` from a script
// switches the state; the argument forms, disabled behaviours, exceptions and an animator
// destroyed from inside a message.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptModuleHooks.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/EngineApi.h"
#include "tests/support/TestStartup.h"

namespace
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

VivovEngine::Animator* g_DestroyFrom = nullptr;

// Records every message with the state's short name hash and the layer.
class RecordingState : public VivovEngine::StateMachineBehaviour
{
public:
    using Super = VivovEngine::StateMachineBehaviour;
    Managed::String* Tag = nullptr;
    bool ThrowOnEnter = false;

    std::string Name() const { return Tag != nullptr ? Managed::ToUTF8(Tag) : std::string("?"); }
    void OnStateEnter(VivovEngine::Animator* animator, VivovEngine::AnimatorStateInfo info, int32_t layer)
    {
        Calls().push_back(Name() + " enter " + std::to_string(info.shortNameHash()) + " " + std::to_string(layer) +
                          (animator != nullptr ? "" : " no animator"));
        if (ThrowOnEnter)
            Managed::RaiseInvalidOperation("thrown on enter");
        if (g_DestroyFrom != nullptr)
        {
            VivovEngine::Animator* victim = g_DestroyFrom;
            g_DestroyFrom = nullptr;
            DestroyWithoutChecks(GetCachedPtrFromScriptingWrapper(victim));
        }
    }
    // The long form receives the controller playable as well.
    void OnStateExit(VivovEngine::Animator*, VivovEngine::AnimatorStateInfo info, int32_t layer,
                     VivovEngine::Animations::AnimatorControllerPlayable)
    {
        Calls().push_back(Name() + " exit " + std::to_string(info.shortNameHash()) + " " + std::to_string(layer) + " +playable");
    }
    void OnStateUpdate(VivovEngine::Animator*, VivovEngine::AnimatorStateInfo info, int32_t)
    {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", info.normalizedTime());
        Calls().push_back(Name() + " update " + time);
    }
};

class StateMessageEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindTagManagerClass();
            BindInputManagerClass();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindAnimatorClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        RegisterStateMachineBehaviourMessageSlots();
        VivovEngine::RegisterEngineApiClasses();
        Managed::DefineClass<RecordingState>(Managed::CreateImage("VivovGame.dll"), "Tests", "RecordingState")
            .Field("Tag", &RecordingState::Tag)
            .Field("ThrowOnEnter", &RecordingState::ThrowOnEnter)
            .Method("OnStateEnter", &RecordingState::OnStateEnter)
            .Method("OnStateExit", &RecordingState::OnStateExit)
            .Method("OnStateUpdate", &RecordingState::OnStateUpdate);
        RegisterMonoScriptClasses();
        const char* argv[] = {"animation_script_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterAnimatorInternalCalls();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new StateMessageEnvironment);

class StateMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        Calls().clear();
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Controller->Reset();
        m_Controller->AddLayer("Base Layer");
        m_Controller->AddState(0, "Idle");
        m_Controller->AddState(0, "Run", 2.0f);
        m_Objects.push_back(m_Controller->GetInstanceID());
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        TestLog::Close();
    }
    RecordingState* Attach(const char* state, const char* tag)
    {
        RecordingState* s = VivovEngine::ScriptableObject::CreateInstance<RecordingState>();
        s->Tag = Managed::String::New(tag);
        MonoBehaviour* native = static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(s));
        m_Objects.push_back(native->GetInstanceID());
        m_Controller->AddStateBehaviour(0, state, PPtr<MonoBehaviour>(native));
        return s;
    }
    Animator* MakePlaying()
    {
        const char* names[] = {"Transform", "Animator", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags("animated", true, 0, names);
        m_Objects.push_back(go->GetInstanceID());
        Animator* a = go->QueryComponent<Animator>();
        a->SetController(m_Controller);
        return a;
    }
    static void Pass(float dt = 0.25f) { RunAnimatorStatePass(dt, dt); }
    static std::string Hash(const char* name) { return std::to_string(static_cast<int32_t>(AnimatorStringToHash(name))); }

    AnimatorController* m_Controller = nullptr;
    std::vector<int32_t> m_Objects;
};
} // namespace

TEST_F(StateMessageTest, PlayFromAScriptSwitchesStateAndBehavioursHearExitEnterAndUpdates)
{
    Attach("Idle", "idle");
    Attach("Run", "run");
    Animator* native = MakePlaying();
    auto* animator = static_cast<VivovEngine::Animator*>(Scripting::ScriptingWrapperFor(native));
    ASSERT_NE(animator, nullptr);

    Pass();
    Pass();
    // Play by name from the script side: the switch is reported at the next pass.
    animator->Play(Managed::String::New("Run"));
    EXPECT_EQ(native->GetControllerPlayable()->GetCurrentState(0), 1);
    Pass();
    Pass();
    // Playing the current state again with the default time changes nothing.
    animator->Play(Managed::String::New("Run"));
    Pass();
    const std::vector<std::string> expected = {"idle enter " + Hash("Idle") + " 0",
                                               "idle update 0.25",
                                               "idle exit " + Hash("Idle") + " 0 +playable",
                                               "run enter " + Hash("Run") + " 0",
                                               "run update 0.50",
                                               "run update 1.00"};
    EXPECT_EQ(Calls(), expected);
    VivovEngine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName(Managed::String::New("Base Layer.Run")));
    EXPECT_TRUE(info.IsName(Managed::String::New("Run")));
}

TEST_F(StateMessageTest, ParametersAnswerWithTheirTypesAndAnimatorsWithoutControllerAnswerZero)
{
    m_Controller->AddParameter("speed", kAnimatorParameterFloat, 1.5f);
    m_Controller->AddParameter("open", kAnimatorParameterBool);
    m_Controller->AddParameter("jump", kAnimatorParameterTrigger);
    m_Controller->AddParameter("count", kAnimatorParameterInt, 0.0f, 7);
    Animator* native = MakePlaying();
    auto* animator = static_cast<VivovEngine::Animator*>(Scripting::ScriptingWrapperFor(native));
    EXPECT_EQ(animator->GetFloat(Managed::String::New("speed")), 1.5f);
    EXPECT_EQ(animator->GetInteger(Managed::String::New("count")), 7);
    animator->SetBool(Managed::String::New("open"), true);
    animator->SetTrigger(Managed::String::New("jump"));
    EXPECT_TRUE(animator->GetBool(Managed::String::New("open")));
    EXPECT_TRUE(animator->GetBool(Managed::String::New("jump")));
    animator->ResetTrigger(Managed::String::New("jump"));
    EXPECT_FALSE(animator->GetBool(Managed::String::New("jump")));

    struct Case
    {
        int32_t result;
        int32_t expected;
    };
    float f = 9.0f;
    const Case cases[] = {
        {AnimatorSetFloat(*native, AnimatorStringToHash("speed"), 2.0f), kParameterSuccess},
        {AnimatorSetFloat(*native, AnimatorStringToHash("open"), 2.0f), kParameterTypeMismatch},
        {AnimatorSetFloat(*native, AnimatorStringToHash("missing"), 2.0f), kParameterUnknown},
        {AnimatorSetBool(*native, AnimatorStringToHash("jump"), true), kParameterSuccess},
        {AnimatorGetFloat(*native, AnimatorStringToHash("count"), f), kParameterTypeMismatch},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << i;
    EXPECT_EQ(f, 0.0f); // a failed get writes 0

    // Without a controller nothing is bound: 64, and the getters answer 0.
    native->SetController(nullptr);
    EXPECT_EQ(AnimatorSetFloat(*native, AnimatorStringToHash("speed"), 2.0f), kParameterNoBoundOutput);
    EXPECT_EQ(animator->GetFloat(Managed::String::New("speed")), 0.0f);
    EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
    EXPECT_EQ(animator->layerCount(), 0);
    EXPECT_EQ(VivovEngine::Animator::StringToHash(Managed::String::New("")), 0);
    EXPECT_EQ(VivovEngine::Animator::StringToHash(nullptr), 0);
}

TEST_F(StateMessageTest, DisabledOrThrowingBehavioursDoNotStopTheOthers)
{
    RecordingState* thrower = Attach("Idle", "first");
    thrower->ThrowOnEnter = true;
    RecordingState* disabled = Attach("Idle", "second");
    static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(disabled))->SetEnabled(false);
    Attach("Idle", "third");
    MakePlaying();
    Pass();
    const std::vector<std::string> expected = {"first enter " + Hash("Idle") + " 0", "third enter " + Hash("Idle") + " 0"};
    EXPECT_EQ(Calls(), expected);
    size_t exceptions = 0;
    for (const TestLogEntry& e : TestLog::Entries())
        if (e.exceptionClass.find("InvalidOperationException") != std::string::npos || e.message.find("thrown on enter") != std::string::npos)
            ++exceptions;
    EXPECT_EQ(exceptions, 1u) << "the exception is logged";
}

TEST_F(StateMessageTest, UnknownMessageIdsWarnOncePerBehaviourAndCallNothing)
{
    Attach("Idle", "a");
    Attach("Idle", "b");
    Animator* native = MakePlaying();
    AnimatorStateInfo info;
    ASSERT_TRUE(native->GetControllerPlayable()->GetCurrentStateInfo(0, info));
    for (int32_t id : {3, 128})
        EXPECT_FALSE(SendStateMessage(*native, *native->GetControllerPlayable(), info, 0, id));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(TestLog::Count("Unknow Message ID: 3"), 2u);
    EXPECT_EQ(TestLog::Count("Unknow Message ID: 80"), 2u);
}

TEST_F(StateMessageTest, DestroyingTheAnimatorInsideAMessageStopsDelivery)
{
    Attach("Idle", "first");
    Attach("Idle", "second");
    Animator* native = MakePlaying();
    g_DestroyFrom = static_cast<VivovEngine::Animator*>(Scripting::ScriptingWrapperFor(native));
    Pass();
    const std::vector<std::string> expected = {"first enter " + Hash("Idle") + " 0"};
    EXPECT_EQ(Calls(), expected);
    Pass(); // the destroyed animator left the pass
}
