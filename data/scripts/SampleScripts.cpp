#include "data/scripts/SampleScripts.h"

#include <mutex>
#include <string>

#include "Classes/engine/ScriptTouch.h"
#include "game/framework/FrameworkRegistration.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/interaction/InteractionRegistration.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "platform/managed/Collections.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Shader.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/SynchronizationContext.h"
#include "statemachine/runtime/FsmActionShape.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace VivovSample
{
namespace
{
const char* PhaseName(VivovEngine::TouchPhase phase)
{
    switch (phase)
    {
        case VivovEngine::TouchPhase::Began: return "began";
        case VivovEngine::TouchPhase::Moved: return "moved";
        case VivovEngine::TouchPhase::Stationary: return "stationary";
        case VivovEngine::TouchPhase::Ended: return "ended";
        case VivovEngine::TouchPhase::Canceled: return "canceled";
    }
    return "unknown";
}

// VivovSample.SayText, the sample machine's action: on enter it counts into an int variable (when
// one is given) and logs "Machine says <text> (<count>)", then finishes.
class SayText : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    StateKit::FsmStringVariable* text = nullptr;
    StateKit::FsmIntVariable* count = nullptr;
    static auto Declaration()
    {
        return StateKit::FsmActionTable<SayText>(StateKit::FsmConstant("text", &SayText::text, "Hello"),
                                                 StateKit::FsmNone("count", &SayText::count));
    }
    void Enter() override
    {
        std::string line = "Machine says " + Managed::ToUTF8(text != nullptr ? text->get_Value() : nullptr);
        if (count != nullptr && !count->IsNone())
        {
            count->set_Value(count->get_Value() + 1);
            line += " (" + std::to_string(count->get_Value()) + ")";
        }
        VivovEngine::MonoBehaviour::print(Managed::String::New(line));
        Finish();
    }
};

// VivovSample.TintSprite: on enter it gives the sprite renderer of the machine's own object the
// colour, then finishes; an object without a sprite renderer is left as it is.
class TintSprite : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    StateKit::FsmColorVariable* color = nullptr;
    static auto Declaration()
    {
        return StateKit::FsmActionTable<TintSprite>(StateKit::FsmConstant("color", &TintSprite::color, VivovEngine::Color{1, 1, 1, 1}));
    }
    void Enter() override
    {
        VivovEngine::GameObject* owner = get_OwnerGameObject();
        auto* renderer = owner != nullptr ? VivovEngine::GameObject::GetComponent<VivovEngine::SpriteRenderer>(owner) : nullptr;
        if (VivovEngine::Object::op_Implicit(renderer) && color != nullptr)
            renderer->set_color(color->get_Value());
        Finish();
    }
};

// The script side of VivovEngine.Input's touch members: internal calls resolved by name.
Managed::InternalCallSlot<int32_t (*)()> s_TouchCount(VivovEngine::kInputTouchCountCall);
Managed::InternalCallSlot<void (*)(int32_t, VivovEngine::Touch*)> s_GetTouch(VivovEngine::kInputGetTouchCall);

class Greeter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    void Start()
    {
        Log("Greeter started on " + Managed::ToUTF8(name()));
        if (VivovEngine::Shader* shader = VivovEngine::Shader::Find(Managed::String::New("Sprites/Default")))
            Log("Greeter found shader " + Managed::ToUTF8(shader->name()) + (VivovEngine::Shader::Find(Managed::String::New("No/Such Shader")) == nullptr ? " and no other" : ""));
        // The machine comes with the scene (written with its actions by the data writer).
        m_Machine = gameObject()->GetComponent<StateKit::StateKitFSM>();
        Log("Greeter says " + Managed::ToUTF8(greeting) + " (" + std::to_string(repeat) + " times)");
        if (VivovEngine::VivovSynchronizationContext* context = VivovEngine::VivovSynchronizationContext::Current())
            context->Post(VivovEngine::SendOrPostCallback::Create(this, &Greeter::PostedWork), nullptr);
        // A timed routine on the game's coroutine scheduler, under this object's tag.
        GameServices::CoroutineScheduler::RunCoroutine(Wave(), Managed::String::New("Greeter" + std::to_string(GetInstanceID())));
    }

    void Update()
    {
        ++m_Updates;
        const int32_t count = s_TouchCount.Get()();
        for (int32_t i = 0; i < count; ++i)
        {
            VivovEngine::Touch touch;
            s_GetTouch.Get()(i, &touch);
            if (touch.m_Phase == VivovEngine::TouchPhase::Stationary)
                continue;
            Log("Greeter update " + std::to_string(m_Updates) + ": touch " + std::to_string(touch.m_FingerId) + " " +
                PhaseName(touch.m_Phase));
            if (touch.m_Phase == VivovEngine::TouchPhase::Began)
                PlayChime();
            if (touch.m_Phase == VivovEngine::TouchPhase::Began && VivovEngine::Object::op_Implicit(m_Machine))
            {
                m_Machine->SendEvent(Managed::String::New("Touch"));
                Log("Greeter machine: " + Managed::ToUTF8(m_Machine->get_ActiveStateName()));
            }
        }
    }

    void OnApplicationFocus(bool focus) { Log(std::string("Greeter focus ") + (focus ? "true" : "false") + After()); }
    void OnApplicationPause(bool pause) { Log(std::string("Greeter pause ") + (pause ? "true" : "false") + After()); }

    void OnApplicationQuit() { Log("Greeter ran " + std::to_string(m_Updates) + " updates"); }

private:
    void PostedWork(Managed::ManagedObject*) { Log("Greeter: posted work ran"); }

    GameServices::FloatRoutine Wave()
    {
        co_yield GameServices::CoroutineScheduler::WaitForSeconds(0.1f);
        Log("Greeter waved after a tenth of a second on the scheduler");
    }

    // The chime plays again on every touch, through the game's audio controller on this object.
    void PlayChime()
    {
        auto* sound = GetComponent<GameFramework::AudioController>();
        if (!VivovEngine::Object::op_Implicit(sound))
            return;
        sound->Play();
        Log("Greeter chime play " + std::to_string(sound->PlayId));
        // And once more from the game's pooled sound manager, made the first time it is needed.
        if (GameFramework::BRSoundManager::Instance() == nullptr)
            VivovEngine::ScriptableObject::CreateInstance<GameFramework::BRSoundManager>();
        GameFramework::BRSoundManager* manager = GameFramework::BRSoundManager::Instance();
        VivovEngine::AudioSource* source = sound->Source();
        if (manager == nullptr || source == nullptr)
            return;
        if (GameFramework::AudioController* pooled = manager->Play(source->clip(), false, false, nullptr, false, false, 0.5f, 0.0f, 1.0f))
            Log("Greeter pooled chime play " + std::to_string(pooled->PlayId));
    }

    std::string After() const { return " after update " + std::to_string(m_Updates); }
    static void Log(const std::string& text) { print(Managed::String::New(text)); }

    int32_t m_Updates = 0;
    StateKit::StateKitFSM* m_Machine = nullptr;

public:
    // Serialized fields, set by the level.
    Managed::String* greeting = nullptr;
    int32_t repeat = 1;
};

// VivovSample.Counter: settings of several kinds, one of them a reference to the greeter.
class Counter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    void Start()
    {
        std::string text = "Counter " + Managed::ToUTF8(label) + " counts by " + std::to_string(step) + " to";
        for (int32_t i = 0; limits != nullptr && i < limits->GetLength(); ++i)
            text += " " + std::to_string(limits->GetUnchecked(i));
        text += loud ? ", loudly" : ", quietly";
        text += ", next to " + (greeter != nullptr ? Managed::ToUTF8(greeter->greeting) : std::string("nobody"));
        print(Managed::String::New(text));
    }

    int32_t step = 1;
    Managed::String* label = nullptr;
    bool loud = false;
    Managed::ArrayOf<int32_t> limits = nullptr;
    Greeter* greeter = nullptr;
};
// VivovSample.SpriteChanger: in its first update of frame 2 or later, it gives the sprite renderer of
// its object the sprite, colour, mirroring and sorting order of its fields through the
// script API and logs "SpriteChanger changed <object name>".
class SpriteChanger : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    void Update()
    {
        if (m_Changed || VivovEngine::Time::frameCount() < 2)
            return;
        m_Changed = true;
        auto* renderer = GetComponent<VivovEngine::SpriteRenderer>();
        if (!VivovEngine::Object::op_Implicit(renderer))
            return;
        renderer->set_sprite(sprite);
        renderer->set_color(color);
        renderer->set_flipX(flipX);
        renderer->set_sortingOrder(sortingOrder);
        print(Managed::String::New("SpriteChanger changed " + Managed::ToUTF8(name())));
    }

    VivovEngine::Sprite* sprite = nullptr;
    VivovEngine::Color color{1, 1, 1, 1};
    bool flipX = false;
    int32_t sortingOrder = 0;

private:
    bool m_Changed = false;
};
} // namespace

void RegisterSampleScripts()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::InitializeRuntime();
        StateKit::RegisterStateMachineClasses();
        // The game framework's classes (the sample's scene carries its audio controller).
        GameFramework::RegisterFrameworkClasses();
        // The interaction layer's (the sample's scene carries the app manager, a clickable button
        // and a draggable toy).
        GameFramework::RegisterInteractionClasses();
        // The save manager's (the sample's scene carries a room content that the save writes).
        GameFramework::RegisterSaveManagerClasses();
        Managed::Image* image = Managed::CreateImage(kAssemblyName);
        StateKit::RegisterAction<SayText>(image, kNamespace, "SayText");
        StateKit::RegisterAction<TintSprite>(image, kNamespace, "TintSprite");
        Managed::DefineClass<Greeter>(image, kNamespace, kGreeterClassName)
            .Field("greeting", &Greeter::greeting)
            .Field("repeat", &Greeter::repeat)
            .Method("Start", &Greeter::Start)
            .Method("Update", &Greeter::Update)
            .Method("OnApplicationFocus", &Greeter::OnApplicationFocus)
            .Method("OnApplicationPause", &Greeter::OnApplicationPause)
            .Method("OnApplicationQuit", &Greeter::OnApplicationQuit);
        Managed::DefineClass<Counter>(image, kNamespace, kCounterClassName)
            .Field("step", &Counter::step)
            .Field("label", &Counter::label)
            .Field("loud", &Counter::loud)
            .Field("limits", &Counter::limits)
            .Field("greeter", &Counter::greeter)
            .Method("Start", &Counter::Start);
        Managed::DefineClass<SpriteChanger>(image, kNamespace, "SpriteChanger")
            .Field("sprite", &SpriteChanger::sprite)
            .Field("color", &SpriteChanger::color)
            .Field("flipX", &SpriteChanger::flipX)
            .Field("sortingOrder", &SpriteChanger::sortingOrder)
            .Method("Update", &SpriteChanger::Update);
    });
}
} // namespace VivovSample
