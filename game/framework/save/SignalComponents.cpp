#include "game/framework/save/SignalComponents.h"

#include <string>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/save/ObjectRegistry.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Clickable.h"
#include "game/interaction/Draggable.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"

namespace GameFramework
{
namespace
{
bool SignalAlive(VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

BRSoundManager* RequireSoundManager()
{
    BRSoundManager* sm = BRSoundManager::Instance();
    if (sm == nullptr)
        Managed::RaiseNullReference();
    return sm;
}

Managed::ArrayOf<VivovEngine::SpriteRenderer*> LightsOf(VivovEngine::Component* lights)
{
    if (lights == nullptr)
        Managed::RaiseNullReference();
    return lights->GetComponentsInChildren<VivovEngine::SpriteRenderer>(true);
}
} // namespace

// ---- spawner ------------------------------------------------------------------------------------

Managed::ManagedObject* ObjectSpawner::Spawn(VivovEngine::Vector2 point)
{
    ObjectRegistry* registry = ObjectRegistry::Instance();
    if (registry == nullptr)
        Managed::RaiseNullReference();
    Managed::List<VivovEngine::GameObject*>* found = registry->FindAvailableMany(itemIds, 1, nullptr);
    if (found->GetCount() == 0)
        return nullptr;
    VivovEngine::GameObject* go = found->Get(0);
    VivovEngine::Transform* t = go->transform();
    const VivovEngine::Vector3 p = t->position();
    t->set_position(VivovEngine::Vector3{point.x, point.y, p.z});
    go->SetActive(true);
    set_ItemCount(CountAvailable());
    Draggable* d = go->GetComponent<Draggable>();
    Managed::ManagedObject* announced = SignalAlive(d) ? static_cast<Managed::ManagedObject*>(d) : go;
    RaiseItemSignal(announced);
    return announced;
}

void ObjectSpawner::SpawnHere()
{
    const VivovEngine::Vector3 p = transform()->position();
    Spawn(VivovEngine::Vector2{p.x, p.y});
}

// ---- twinkle lights -----------------------------------------------------------------------------

AudioController* TwinkleLights::Take(AudioController*& slot, VivovEngine::AudioClip* clip)
{
    if (!SignalAlive(slot) && SignalAlive(clip))
        slot = RequireSoundManager()->Allocate(clip, true, true, transform());
    return slot;
}

AudioController* TwinkleLights::get_StartSound() { return Take(startSound, StartClip); }
AudioController* TwinkleLights::get_StopSound() { return Take(stopSound, StopClip); }

void TwinkleLights::Start()
{
    clickable = GetComponent<Clickable>();
    if (clickable == nullptr)
        Managed::RaiseNullReference();
    clickable->add_Released(PointerEventHandler::Create(this, &TwinkleLights::OnReleased));
    HideAll();
}

void TwinkleLights::OnReleased(Managed::ManagedObject*, VivovEngine::Vector2)
{
    if (isOff)
    {
        isOff = false;
        if (blinkNext)
        {
            Invoke(Managed::String::New("BlinkAll"), kBlinkDelay);
            blinkNext = false;
        }
        else
        {
            StartCoroutine(ChaseRoutine());
            blinkNext = true;
        }
        if (AudioController* s = get_StartSound(); SignalAlive(s))
            s->Play();
        return;
    }
    if (AudioController* s = get_StopSound(); SignalAlive(s))
        s->Play();
    isOff = true;
    StopAllCoroutines();
    CancelInvoke();
    HideAll();
}

Managed::ScriptCoroutine TwinkleLights::ChaseRoutine()
{
    co_yield VivovEngine::WaitForSeconds::Create(kChaseStep);
    Managed::ArrayOf<VivovEngine::SpriteRenderer*> lights = LightsOf(Lights);
    for (int32_t i = 0; i < lights->GetLength(); ++i)
    {
        VivovEngine::SpriteRenderer* light = lights->GetUnchecked(i);
        light->set_enabled(!light->enabled());
        co_yield VivovEngine::WaitForSeconds::Create(kChaseStep);
    }
    // Round after round until the lights are switched off.
    StartCoroutine(ChaseRoutine());
}

void TwinkleLights::BlinkAll()
{
    Managed::ArrayOf<VivovEngine::SpriteRenderer*> lights = LightsOf(Lights);
    for (int32_t i = 0; i < lights->GetLength(); ++i)
    {
        VivovEngine::SpriteRenderer* light = lights->GetUnchecked(i);
        light->set_enabled(!light->enabled());
    }
    Invoke(Managed::String::New("BlinkAll"), kBlinkPeriod);
}

void TwinkleLights::HideAll()
{
    Managed::ArrayOf<VivovEngine::SpriteRenderer*> lights = LightsOf(Lights);
    for (int32_t i = 0; i < lights->GetLength(); ++i)
        lights->GetUnchecked(i)->set_enabled(false);
}

void TwinkleLights::ForgetSounds()
{
    startSound = nullptr;
    stopSound = nullptr;
}

// ---- socket spawn trigger -----------------------------------------------------------------------

Managed::String* SocketSpawnTrigger::TagOf(Managed::ManagedObject* item)
{
    return Managed::String::New(std::string(kTagPrefix) + std::to_string(item != nullptr ? item->GetHashCode() : 0));
}

void SocketSpawnTrigger::Start()
{
    socket = GetComponent<Socket>();
    if (socket == nullptr || Spawner == nullptr)
        Managed::RaiseNullReference();
    Spawner->add_ItemSignal(ObjectEventHandler::Create(this, &SocketSpawnTrigger::OnSpawned));
    socket->add_ItemReceived(ObjectEventHandler::Create(this, &SocketSpawnTrigger::OnItemReceived));
    socket->add_ItemRemoved(ObjectEventHandler::Create(this, &SocketSpawnTrigger::OnItemRemoved));
    if (SignalAlive(SpawnClip))
    {
        sound = RequireSoundManager()->Allocate(SpawnClip, false, true, transform()->parent());
        sound->SetLoop(false);
        sound->SetRegistered(true);
        sound->SetVolume(1.0f);
    }
}

void SocketSpawnTrigger::OnItemRemoved(Managed::ManagedObject*, Managed::ManagedObject* item)
{
    GameServices::CoroutineScheduler::KillCoroutinesWithTag(TagOf(item));
    GameLog::Log("SocketSpawnTrigger: the item left the socket before its spawn");
}

void SocketSpawnTrigger::OnSpawned(Managed::ManagedObject*, Managed::ManagedObject* spawned)
{
    lastSpawned = static_cast<Draggable*>(Managed::IsInstanceOf(spawned, Managed::ManagedClassOf<Draggable>::Get()));
}

void SocketSpawnTrigger::OnItemReceived(Managed::ManagedObject*, Managed::ManagedObject* item)
{
    GameServices::CoroutineScheduler::RunCoroutine(ItemRoutine(item), TagOf(item));
}

GameServices::FloatRoutine SocketSpawnTrigger::ItemRoutine(Managed::ManagedObject* item)
{
    co_yield GameServices::CoroutineScheduler::WaitForSeconds(kSettleDelay);
    auto* held = static_cast<Interactable*>(Managed::IsInstanceOf(item, Managed::ManagedClassOf<Interactable>::Get()));
    if (!SignalAlive(held) || !SignalAlive(this))
        co_return;
    // Out of the socket's list without removal events: the socket no longer holds it, but nothing
    // that listens for removals hears of it.
    if (socket->Items != nullptr)
        socket->Items->Remove(held);
    HierarchyUtils::SetParent(held, transform()->parent());
    held->SetSorting(kHeldSortingOrder, SortingLayerName::Default);
    co_yield GameServices::CoroutineScheduler::WaitForSeconds(kSpawnDelay);
    if (!SignalAlive(held) || !SignalAlive(this) || held->transform()->parent() != transform()->parent())
        co_return;
    Spawner->SpawnHere();
    if (!SignalAlive(lastSpawned))
        co_return;
    if (BRPhysics* physics = lastSpawned->GetComponent<BRPhysics>(); SignalAlive(physics))
        if (VivovEngine::Collider2D* main = physics->get_MainCollider(); SignalAlive(main))
            main->set_enabled(false);
    PlaySound();
    const VivovEngine::Vector3 p = held->transform()->position();
    const float r = VivovEngine::Random::Range(-kSpawnJitter, kSpawnJitter);
    lastSpawned->transform()->set_position(VivovEngine::Vector3{p.x + r, p.y + kSpawnHeight, p.z});
}

void SocketSpawnTrigger::PlaySound()
{
    if (!SignalAlive(sound) || sound->IsPlaying())
        return;
    VivovEngine::AudioSource* source = sound->Source();
    if (!SignalAlive(source) || source->time() == 0.0f)
        sound->Play();
    else
        source->UnPause();
}

void SocketSpawnTrigger::StopSound()
{
    if (!SignalAlive(sound) || !sound->IsPlaying())
        return;
    if (VivovEngine::AudioSource* source = sound->Source(); SignalAlive(source))
        source->Stop();
}

// ---- delayed signal sound -----------------------------------------------------------------------

void DelayedSignalSound::Start()
{
    group = GetComponent<ItemGroup>();
    if (group == nullptr)
        Managed::RaiseNullReference();
    group->add_ItemSignal(ObjectEventHandler::Create(this, &DelayedSignalSound::OnSignal));
}

void DelayedSignalSound::OnSignal(Managed::ManagedObject*, Managed::ManagedObject*) { StartCoroutine(PlayAfterDelay()); }

Managed::ScriptCoroutine DelayedSignalSound::PlayAfterDelay()
{
    co_yield VivovEngine::WaitForSeconds::Create(Delay);
    RequireSoundManager()->PlayById(SoundId, false, false, nullptr, false, false, 1.0f, 0.0f, 1.0f);
}

// ---- registration -------------------------------------------------------------------------------

void RegisterSignalComponentClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<ItemGroup>(image, "", "ItemGroup")
        .Field("ItemSignal", &ItemGroup::ItemSignal)
        .Field("ItemPlaced", &ItemGroup::ItemPlaced)
        .Field("Emptied", &ItemGroup::Emptied)
        .Field("Filled", &ItemGroup::Filled)
        .Field("container", &ItemGroup::container)
        .Field("itemIds", &ItemGroup::itemIds)
        .Field("cachedCount", &ItemGroup::cachedCount);
    DefineClass<ObjectSpawner>(image, "", "ObjectSpawner")
        .Method("OnEnable", &ObjectSpawner::OnEnable)
        .Method("OnDisable", &ObjectSpawner::OnDisable);
    DefineClass<TwinkleLights>(image, "", "TwinkleLights")
        .Field("Lights", &TwinkleLights::Lights)
        .Field("StartClip", &TwinkleLights::StartClip)
        .Field("StopClip", &TwinkleLights::StopClip)
        .Field("startSound", &TwinkleLights::startSound, kFieldPrivate)
        .Field("stopSound", &TwinkleLights::stopSound, kFieldPrivate)
        .Field("isOff", &TwinkleLights::isOff, kFieldPrivate)
        .Field("blinkNext", &TwinkleLights::blinkNext, kFieldPrivate)
        .Field("clickable", &TwinkleLights::clickable, kFieldPrivate)
        .Method("Start", &TwinkleLights::Start)
        .Method("BlinkAll", &TwinkleLights::BlinkAll)
        .Method("HideAll", &TwinkleLights::HideAll)
        .Method("ForgetSounds", &TwinkleLights::ForgetSounds);
    DefineClass<SocketSpawnTrigger>(image, "", "SocketSpawnTrigger")
        .Field("Spawner", &SocketSpawnTrigger::Spawner)
        .Field("SpawnClip", &SocketSpawnTrigger::SpawnClip)
        .Field("socket", &SocketSpawnTrigger::socket, kFieldPrivate)
        .Field("lastSpawned", &SocketSpawnTrigger::lastSpawned, kFieldPrivate)
        .Field("sound", &SocketSpawnTrigger::sound, kFieldPrivate)
        .Method("Start", &SocketSpawnTrigger::Start);
    DefineClass<DelayedSignalSound>(image, "", "DelayedSignalSound")
        .Field("SoundId", &DelayedSignalSound::SoundId)
        .Field("Delay", &DelayedSignalSound::Delay)
        .Field("group", &DelayedSignalSound::group, kFieldPrivate)
        .Method("Start", &DelayedSignalSound::Start);
}
} // namespace GameFramework
