#include "game/framework/sound/BRSoundManager.h"

#include "game/framework/core/NeighbourServices.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Mathf.h"

using Managed::String;
using VivovEngine::AudioClip;
using VivovEngine::Object;
using VivovEngine::Transform;

namespace GameFramework
{
namespace
{
const char* const kSoundKeyNames[] = {"Tap", "Pop", "PickUp", "Drop", "Whoosh", "Sparkle"};

Transform* AppManagerTransform()
{
    return Neighbours().appManagerTransform != nullptr ? Neighbours().appManagerTransform() : nullptr;
}

} // namespace

const char* SoundKeyName(SoundKey key)
{
    const auto i = static_cast<size_t>(key);
    return i < sizeof(kSoundKeyNames) / sizeof(kSoundKeyNames[0]) ? kSoundKeyNames[i] : "";
}

VivovEngine::Component* BRSoundManager::GetListener()
{
    if (!Object::op_Implicit(listener))
        listener = Object::FindObjectOfType<VivovEngine::AudioListener>();
    return listener;
}

SoundEntry* BRSoundManager::FindById(int32_t id)
{
    for (int32_t i = 0; SoundsById != nullptr && i < SoundsById->GetLength(); ++i)
    {
        SoundEntry* e = SoundsById->GetUnchecked(i);
        if (e == nullptr)
            Managed::RaiseNullReference();
        if (e->Id == id)
            return e;
    }
    return nullptr;
}

KeyedSound* BRSoundManager::PickKeyed(Managed::ArrayOf<KeyedSound*> table, String* key)
{
    auto* matches = Managed::List<KeyedSound*>::New();
    for (int32_t i = 0; table != nullptr && i < table->GetLength(); ++i)
    {
        KeyedSound* e = table->GetUnchecked(i);
        if (e == nullptr)
            Managed::RaiseNullReference();
        if (Managed::StringEquals(e->Key, key))
            matches->Add(e);
    }
    if (matches->GetCount() == 0)
        return nullptr;
    return matches->Get(VivovEngine::Random::Range(0, matches->GetCount()));
}

AudioController* BRSoundManager::CreateController(AudioClip* clip)
{
    if (clip == nullptr)
        Managed::RaiseNullReference();
    if (!Object::op_Implicit(soundTemplate))
    {
        soundTemplate = VivovEngine::GameObject::Create(String::New(kTemplateName));
        soundTemplate->AddComponent<AudioController>();
        VivovEngine::AudioSource* s = soundTemplate->AddComponent<VivovEngine::AudioSource>();
        if (s != nullptr)
            s->set_dopplerLevel(0.0f);
        soundTemplate->transform()->SetParent(AppManagerTransform());
    }
    auto* clone = Object::Instantiate<VivovEngine::GameObject>(soundTemplate, AppManagerTransform());
    clone->set_name(String::New(std::string(kPooledPrefix) + Managed::ToUTF8(clip->name())));
    VivovEngine::GameObject::GetComponent<VivovEngine::AudioSource>(clone)->set_clip(clip);
    AudioController* controller = VivovEngine::GameObject::GetComponent<AudioController>(clone);
    if (!Object::op_Implicit(controller))
    {
        // A script component made at run time has no script asset the engine could clone it from;
        // the clone then gets a fresh controller with the template's setting.
        controller = clone->AddComponent<AudioController>();
        if (AudioController* model = VivovEngine::GameObject::GetComponent<AudioController>(soundTemplate))
            controller->DestroyAfterPlay = model->DestroyAfterPlay;
    }
    return controller;
}

BRSoundManager::ControllerList* BRSoundManager::PoolOf(AudioClip* clip)
{
    if (pools == nullptr)
        Managed::RaiseNullReference();
    ControllerList* pool = nullptr;
    pools->TryGetValue(clip, pool);
    return pool;
}

AudioController* BRSoundManager::CreatePooledController(AudioClip* clip)
{
    AudioController* controller = CreateController(clip);
    ControllerList* pool = PoolOf(clip);
    if (pool == nullptr)
    {
        pool = ControllerList::New();
        pools->Set(clip, pool);
    }
    pool->Add(controller);
    return controller;
}

void BRSoundManager::PurgePool(AudioClip* clip)
{
    ControllerList* pool = PoolOf(clip);
    for (int32_t i = 0; pool != nullptr && i < pool->GetCount();)
    {
        if (!Object::op_Implicit(pool->Get(i)))
            pool->RemoveAt(i);
        else
            ++i;
    }
}

AudioController* BRSoundManager::GetFreeController(AudioClip* clip)
{
    if (ControllerList* pool = PoolOf(clip))
    {
        PurgePool(clip);
        for (int32_t i = 0; i < pool->GetCount(); ++i)
        {
            if (!pool->Get(i)->IsPlaying())
                return pool->Get(i);
        }
    }
    return CreatePooledController(clip);
}

bool BRSoundManager::IsPlaying(AudioClip* clip, int32_t playId)
{
    if (clip == nullptr)
        return false;
    ControllerList* pool = PoolOf(clip);
    if (pool == nullptr)
        return false;
    PurgePool(clip);
    for (int32_t i = 0; i < pool->GetCount(); ++i)
    {
        if (pool->Get(i)->PlayId == playId)
            return pool->Get(i)->IsPlaying();
    }
    return false;
}

void BRSoundManager::Stop(AudioClip* clip, int32_t playId)
{
    if (clip == nullptr)
        return;
    ControllerList* pool = PoolOf(clip);
    if (pool == nullptr)
        return;
    PurgePool(clip);
    for (int32_t i = 0; i < pool->GetCount(); ++i)
    {
        AudioController* c = pool->Get(i);
        if (c->PlayId == playId && c->IsPlaying())
            c->Stop();
    }
}

void BRSoundManager::BecomeInstance()
{
    registered = ControllerList::New();
    pools = Managed::Dictionary<AudioClip*, ControllerList*>::New();
    Super::BecomeInstance();
}

void BRSoundManager::PlayIntro()
{
    listener = Object::FindObjectOfType<VivovEngine::AudioListener>();
    if (Neighbours().isCurrentRoomFirst == nullptr || !Neighbours().isCurrentRoomFirst())
        return;
    // A manager without an intro clip has nothing to play.
    if (!Object::op_Implicit(IntroClip))
        return;
    AudioController* c = Play(IntroClip, false, false, nullptr, false, false, 1.0f, 0.0f, 1.0f);
    if (c == nullptr)
        return;
    const float length = IntroClip->length();
    if (Neighbours().scheduleCallback != nullptr)
        Neighbours().scheduleCallback(InteractionHandler::Create(this, &BRSoundManager::OnIntroEnding), length - 0.1f);
    Object::Destroy(c, length);
}

void BRSoundManager::IntroEnding()
{
    if (Neighbours().cancelCallback != nullptr)
        Neighbours().cancelCallback(InteractionHandler::Create(this, &BRSoundManager::OnIntroEnding));
    if (Neighbours().raiseRoomChanged != nullptr)
        Neighbours().raiseRoomChanged();
}

void BRSoundManager::SyncRegisteredDepth()
{
    Transform* rig = Neighbours().cameraRigTransform != nullptr ? Neighbours().cameraRigTransform() : nullptr;
    if (rig == nullptr)
        Managed::RaiseNullReference();
    const float z = rig->position().z;
    for (int32_t i = 0; registered != nullptr && i < registered->GetCount();)
    {
        AudioController* c = registered->Get(i);
        if (!Object::op_Implicit(c))
        {
            registered->RemoveAt(i);
            continue;
        }
        c->SetPositionZ(z);
        ++i;
    }
}

AudioController* BRSoundManager::TakeController(AudioClip* clip)
{
    if (PoolOf(clip) == nullptr)
        CreatePooledController(clip);
    return GetFreeController(clip);
}

void BRSoundManager::PlaceAtListenerDepth(AudioController* controller, Transform* parent)
{
    controller->transform()->SetParent(parent);
    controller->transform()->set_localPosition(VivovEngine::Vector3::zero());
    VivovEngine::Component* l = GetListener();
    if (l == nullptr)
        Managed::RaiseNullReference();
    controller->SetPositionZ(l->transform()->position().z);
}

AudioController* BRSoundManager::Allocate(AudioClip* clip, bool removeFromPool, bool is3D, Transform* parent)
{
    if (clip == nullptr)
        return nullptr;
    AudioController* c = TakeController(clip);
    if (removeFromPool)
        PoolOf(clip)->Remove(c);
    if (!is3D)
        return c;
    c->SetSpatial(true);
    c->SetMinDistance(1.0f);
    c->SetMaxDistance(25.0f);
    c->SetRolloff(2);
    PlaceAtListenerDepth(c, parent);
    return c;
}

AudioController* BRSoundManager::Play(AudioClip* clip, bool loop, bool is3D, Transform* parent, bool fadeIn, bool fadeOut,
                                      float volume, float delay, float minDistance)
{
    if (clip == nullptr)
        return nullptr;
    AudioController* c = TakeController(clip);
    c->transform()->set_parent(AppManagerTransform());
    c->transform()->set_localPosition(VivovEngine::Vector3::zero());
    c->SetSpatial(is3D);
    if (is3D && parent != nullptr)
    {
        c->SetMaxDistance(30.0f);
        c->SetRolloff(2);
        PlaceAtListenerDepth(c, parent);
        c->SetMinDistance(minDistance);
        c->SetSpread(0.25f);
    }
    c->SetLoop(loop);
    c->SetVolume(volume);
    if (fadeIn == fadeOut)
        c->PlayDelayed(delay);
    else if (fadeIn)
        c->FadeIn(1.0f);
    else
        c->FadeOut(1.0f);
    return c;
}

AudioController* BRSoundManager::Prepare(AudioClip* clip, bool loop, bool is3D, Transform* parent, float volume, float minDistance)
{
    if (clip == nullptr)
        return nullptr;
    AudioController* c = TakeController(clip);
    c->transform()->set_parent(AppManagerTransform());
    c->transform()->set_localPosition(VivovEngine::Vector3::zero());
    if (is3D && parent != nullptr)
    {
        c->SetSpatial(true);
        c->SetMaxDistance(25.0f);
        c->SetRolloff(2);
        PlaceAtListenerDepth(c, parent);
        c->SetMinDistance(minDistance);
    }
    c->SetLoop(loop);
    c->SetVolume(volume);
    return c;
}

AudioController* BRSoundManager::PlayKeyed(SoundKey key, bool loop, bool is3D, Transform* parent, bool fadeIn, bool fadeOut,
                                           float volume, float delay, float minDistance)
{
    KeyedSound* entry = PickKeyed(SoundsByKey, String::New(SoundKeyName(key)));
    if (entry == nullptr)
        Managed::RaiseNullReference();
    return Play(entry->Clip, loop, is3D, parent, fadeIn, fadeOut, volume < 0.0f ? entry->Volume : volume, delay, minDistance);
}

AudioController* BRSoundManager::PlayById(int32_t id, bool loop, bool is3D, Transform* parent, bool fadeIn, bool fadeOut,
                                          float volume, float delay, float minDistance)
{
    SoundEntry* entry = FindById(id);
    if (entry == nullptr)
        Managed::RaiseNullReference();
    return Play(entry->Clip, loop, is3D, parent, fadeIn, fadeOut, volume < 0.0f ? entry->Volume : volume, delay, minDistance);
}

AudioController* BRSoundManager::PlayNamed(String* name)
{
    for (int32_t i = 0; NamedSounds != nullptr && i < NamedSounds->GetLength(); ++i)
    {
        KeyedSound* e = NamedSounds->GetUnchecked(i);
        if (e != nullptr && Managed::StringEquals(e->Key, name))
            return Play(e->Clip, false, false, nullptr, false, false, e->Volume, 0.0f, 1.0f);
    }
    return nullptr;
}
} // namespace GameFramework
