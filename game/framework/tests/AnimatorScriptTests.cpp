// vivov: own unit
// The framework's animator scripts: the sequence that plays one state on three animators in turn
// while an object is hidden, and the carrier's run state with its sounds, its cargo and its end.
// The animators are plain stand-in components here; their Play calls are recorded with the clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/Hash.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/CarrierRunState.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/interaction/SmallPlaceBehaviours.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/tests/DropTargetTestSupport.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/Audio.h"

using namespace GameFramework;
using VivovEngine::Vector3;

namespace
{
class AnimatorStandIn : public Behaviour
{
public:
    explicit AnimatorStandIn(MemLabelId label) : Behaviour(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Animator; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Animator; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Bound before main, so before the test environment registers the class table.
const bool g_AnimatorBound = [] {
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<AnimatorStandIn>;
    b.size = sizeof(AnimatorStandIn);
    BindNativeClass(NativeType::Animator, b);
    return true;
}();

struct PlayCall
{
    Managed::ManagedObject* animator;
    int32_t hash;
    double at;
};
std::vector<PlayCall> g_Plays;

int32_t FakeStringToHash(Managed::String* name)
{
    const std::string text = name != nullptr ? Managed::ToUTF8(name) : std::string();
    return text.empty() ? 0 : static_cast<int32_t>(ComputeCRC32(text.data(), text.size()));
}
void FakePlay(Managed::ManagedObject* self, int32_t hash, int32_t, float) { g_Plays.push_back({self, hash, FrameworkTest::Now()}); }
float FakeTime() { return static_cast<float>(FrameworkTest::Now()); }

class AnimatorScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropTest::Install();
        Neighbours() = NeighbourServices();
        Managed::AddInternalCall("VivovEngine.Animator::StringToHash", reinterpret_cast<const void*>(&FakeStringToHash));
        Managed::AddInternalCall("VivovEngine.Animator::Play", reinterpret_cast<const void*>(&FakePlay));
        Managed::AddInternalCall("VivovEngine.Time::get_time", reinterpret_cast<const void*>(&FakeTime));
        g_Plays.clear();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyWorldObject(*it);
        m_Objects.clear();
    }
    VivovEngine::GameObject* Make(const char* name, VivovEngine::GameObject* parent = nullptr, bool active = true)
    {
        GameObject* go = MakeWorldObject(name, active);
        if (parent == nullptr)
            m_Objects.push_back(go);
        VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
        if (parent != nullptr)
            g->transform()->SetParent(parent->transform());
        return g;
    }
    template<class T>
    T* AddScript(VivovEngine::GameObject* g)
    {
        return static_cast<T*>(
            AddWorldScript(*static_cast<GameObject*>(g->GetNativePointer()), Managed::ManagedClassOf<T>::Get())->GetInstance());
    }
    VivovEngine::Animator* MakeAnimator(const char* name)
    {
        VivovEngine::GameObject* g = Make(name);
        g->AddComponent<VivovEngine::Animator>();
        return g->GetComponent<VivovEngine::Animator>();
    }
    void Pump(int n, double dt)
    {
        for (int i = 0; i < n; ++i)
            FrameworkTest::Frame(frames, dt);
    }
    WorldFrames frames;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(AnimatorScriptTest, SequencePlaysThreeAnimatorsAtItsWaitsWhileTheObjectIsHidden)
{
    VivovEngine::Animator* animators[] = {MakeAnimator("a"), MakeAnimator("b"), MakeAnimator("c")};
    auto* hidden = AddScript<InteractiveBehaviour>(Make("hidden"));
    auto* sequence = AddScript<AnimatorSequence>(Make("sequence"));
    sequence->animators = Managed::ArrayOf<VivovEngine::Animator*>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        sequence->animators[i] = animators[i];
    sequence->hiddenObject = hidden;

    const double start = FrameworkTest::Now();
    sequence->StartCoroutine(sequence->PlaySequence());
    EXPECT_FALSE(hidden->gameObject()->activeSelf()) << "hidden at once";
    EXPECT_TRUE(g_Plays.empty()) << "the first animator waits for the end of the frame";
    Pump(30, 0.1);
    ASSERT_EQ(g_Plays.size(), 3u);
    const double expected[] = {0.1, 1.1, 1.6};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(g_Plays[i].animator, animators[i]) << i;
        EXPECT_EQ(g_Plays[i].hash, static_cast<int32_t>(ComputeCRC32(AnimatorSequence::kStateName, 4))) << i;
        EXPECT_NEAR(g_Plays[i].at - start, expected[i], 0.11) << i;
    }
    EXPECT_TRUE(hidden->gameObject()->activeSelf()) << "shown again after the last wait";
}

namespace
{
// A carrier: the animator's object with its sound set and effect, a socket child, and under the
// socket the cargo with its part (holding a socket) and, optionally, the marker that makes the part
// drop its load.
struct Carrier
{
    VivovEngine::Animator* animator = nullptr;
    CarrierSounds* sounds = nullptr;
    ParticleEffect* effect = nullptr;
    Socket* socket = nullptr;
    CarrierCargo* cargo = nullptr;
    Socket* partSocket = nullptr;
    CarrierRunState* state = nullptr;
    VivovEngine::AudioSource* Source(AudioController* c) { return c->Source(); }
};
} // namespace

TEST_F(AnimatorScriptTest, CarrierRunPlaysItsSoundsByPositionAndReleasesTheCargoAtTheEnd)
{
    Carrier c;
    c.animator = MakeAnimator("carrier");
    VivovEngine::GameObject* carrierObject = c.animator->gameObject();
    c.sounds = carrierObject->AddComponent<CarrierSounds>();
    AudioController** slots[] = {&c.sounds->A, &c.sounds->B, &c.sounds->C};
    const char* names[] = {"soundA", "soundB", "soundC"};
    for (int i = 0; i < 3; ++i)
    {
        VivovEngine::GameObject* s = Make(names[i], carrierObject);
        s->AddComponent<VivovEngine::AudioSource>();
        *slots[i] = s->AddComponent<AudioController>();
    }
    c.effect = AddScript<ParticleEffect>(Make("effect", carrierObject));
    c.socket = DropTest::MakeSocket("carrierSocket", "Hand", 0, 0, 1, 1);
    c.socket->transform()->SetParent(carrierObject->transform());
    VivovEngine::GameObject* cargoObject = Make("cargo", c.socket->gameObject());
    c.cargo = cargoObject->AddComponent<CarrierCargo>();
    c.partSocket = DropTest::MakeSocket(CarrierRunState::kCargoPartName, "Hand", 0, 0, 1, 1);
    c.partSocket->transform()->SetParent(cargoObject->transform());
    AddScript<MarkerBehaviour>(Make("marker", cargoObject));
    c.state = VivovEngine::ScriptableObject::CreateInstance<CarrierRunState>();
    VivovEngine::GameObject* physicsObject = Make("physics", c.socket->gameObject());
    auto* mainCollider = physicsObject->AddComponent<VivovEngine::BoxCollider2D>();
    mainCollider->set_enabled(false);
    static VivovEngine::Collider2D* s_Main = nullptr;
    s_Main = mainCollider;
    Neighbours().physicsMainColliderUnder = [](VivovEngine::Component*) { return s_Main; };

    VivovEngine::AnimatorStateInfo info;
    Pump(1, 0.1);
    // The run's cooldowns are clock times: the run starts at time 0 (the clock moves on afterwards).
    const double clockBefore = FrameworkTest::Now();
    FrameworkTest::Now() = 0.0;
    c.state->OnStateEnter(c.animator, info, 0);
    EXPECT_EQ(c.state->CarrierSocket, c.socket);
    EXPECT_EQ(c.state->Cargo, c.cargo);
    EXPECT_EQ(c.state->Particles, c.effect);
    EXPECT_FALSE(c.partSocket->enabled()) << "the part takes nothing while the carrier moves";
    EXPECT_NEAR(c.state->NextC, 3.5, 1e-4);

    // One update per row: the socket's local x and the sounds that start (A, B, C play counts).
    struct Step
    {
        double dt;
        float x;
        int a, b, c;
        bool passed;
    };
    const Step steps[] = {
        {0.0, 1.0f, 0, 0, 0, false},  // A's first play waits for time 0.7
        {0.8, 1.0f, 1, 0, 0, false},  // A plays, next at now + 0.9
        {0.5, 2.0f, 1, 0, 0, false},  // still cooling down
        {0.5, 3.2f, 1, 0, 0, true},   // past the first mark: A stops, B waits for 3.0
        {1.5, 5.0f, 1, 1, 0, true},   // B plays
        {1.0, 8.0f, 1, 1, 1, true},   // past the second mark (B stops); C's first repeat
    };
    int row = 0;
    for (const Step& s : steps)
    {
        Pump(1, s.dt);
        c.socket->transform()->set_localPosition(Vector3{s.x, 0, 0});
        c.state->OnStateUpdate(c.animator, info, 0);
        EXPECT_EQ(FrameworkTest::Source(c.Source(c.sounds->A)).playCalls, s.a) << row;
        EXPECT_EQ(FrameworkTest::Source(c.Source(c.sounds->B)).playCalls, s.b) << row;
        EXPECT_EQ(FrameworkTest::Source(c.Source(c.sounds->C)).playCalls, s.c) << row;
        EXPECT_EQ(c.state->PassedFirstMark, s.passed) << row;
        ++row;
    }
    EXPECT_FALSE(FrameworkTest::Source(c.Source(c.sounds->A)).playing);
    EXPECT_FALSE(FrameworkTest::Source(c.Source(c.sounds->B)).playing);

    c.state->OnStateExit(c.animator, info, 0);
    EXPECT_TRUE(c.partSocket->enabled());
    EXPECT_EQ(c.effect->PlayCount, 1);
    EXPECT_TRUE(mainCollider->enabled()) << "the marked cargo's physics collider is switched on";
    EXPECT_EQ(c.cargo->State, 1);
    EXPECT_EQ(c.cargo->ForcedSets, 1);
    EXPECT_FALSE(FrameworkTest::Source(c.Source(c.sounds->C)).playing);
    FrameworkTest::Now() += clockBefore;
}
