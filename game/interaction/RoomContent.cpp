#include "game/interaction/RoomContent.h"

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/SpriteSnapshot.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/RoomTable.h"
#include "game/services/core/DeferredAsset.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Transform.h"

namespace GameFramework
{
namespace
{
bool ContentLive(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }

float ClampUnit(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Plays the clip on the source at the mix volume: the clip changed (and the source restarted)
// only when it differs, started when it does not play.
void PlayLayerFully(VivovEngine::AudioSource* source, VivovEngine::AudioClip* clip, float volume)
{
    if (source->clip() != clip)
    {
        if (source->isPlaying())
            source->Stop();
        source->set_clip(clip);
        source->Play();
    }
    source->set_volume(volume);
    if (!source->isPlaying())
        source->Play();
}

void SilenceSource(VivovEngine::AudioSource* source)
{
    if (source->isPlaying())
        source->Stop();
    source->set_volume(0.0f);
    source->set_clip(nullptr);
}

bool AmbienceAppRuns()
{
    AppManager* app = AppManager::Instance();
    return ContentLive(app) && app->get_StateFlag();
}
} // namespace

AmbienceLayer* AmbienceLayer::New(VivovEngine::AudioClip* clip, float from, float to)
{
    auto* l = Managed::New<AmbienceLayer>();
    l->Clip = clip;
    l->From = from;
    l->To = to;
    return l;
}

float AmbienceLayer::DistanceOutside(float x) const
{
    if (x < From)
        return x - From;
    if (x > To)
        return x - To;
    return 0.0f;
}

void AmbienceMix::set_Volume(float v) { volume = ClampUnit(v); }

void AmbienceMix::Apply(VivovEngine::AudioSource* first, VivovEngine::AudioSource* second, float t)
{
    const int32_t count = Layers != nullptr ? Layers->GetCount() : 0;
    if (count == 0)
        return;
    if (count == 1)
    {
        AmbienceLayer* only = Layers->Get(0);
        if (!ContentLive(only->Clip))
            return;
        if (!first->isPlaying())
        {
            first->set_clip(only->Clip);
            first->Play();
        }
        first->set_clip(only->Clip);
        first->set_volume(volume);
        return;
    }
    t = ClampUnit(t);
    for (int32_t k = 1; k < count; ++k)
    {
        AmbienceLayer* l0 = Layers->Get(k - 1);
        AmbienceLayer* l1 = Layers->Get(k);
        const float d0 = l0->DistanceOutside(t);
        const float d1 = l1->DistanceOutside(t);
        if (d1 == 0.0f && d0 != 0.0f)
        {
            PlayLayerFully(second, l1->Clip, volume);
            SilenceSource(first);
        }
        if (d0 == 0.0f)
        {
            if (ContentLive(l0->Clip))
            {
                PlayLayerFully(first, l0->Clip, volume);
                SilenceSource(second);
            }
        }
        else if (d0 > 0.0f && d1 < 0.0f)
        {
            // In the gap between the two stretches: each fades with its distance.
            const float gap = l1->From - l0->To;
            PlayLayerFully(first, l0->Clip, (1.0f - d0 / gap) * volume);
            PlayLayerFully(second, l1->Clip, (1.0f + d1 / gap) * volume);
        }
    }
}

Managed::List<RoomContent*>* RoomContent::All()
{
    static ClassWideRef<Managed::List<RoomContent*>> s_All;
    if (s_All.Get() == nullptr)
        s_All.Set(Managed::List<RoomContent*>::New());
    return s_All.Get();
}

void RoomContent::Awake()
{
    if (RoomRef == nullptr)
        RoomRef = Managed::New<Room>();
    RoomTable* table = RoomTable::Instance();
    Room* record = table != nullptr ? table->FindRoom(RoomRef) : nullptr;
    RoomRef->Content = this;
    if (record != nullptr)
        record->Content = this;
    AmbienceA = gameObject()->AddComponent<VivovEngine::AudioSource>();
    AmbienceB = gameObject()->AddComponent<VivovEngine::AudioSource>();
    roomAssets = gameObject()->GetComponentsInChildren<GameServices::DeferredAsset>(true);
    for (VivovEngine::AudioSource* s : {AmbienceA, AmbienceB})
    {
        if (!ContentLive(s))
            continue;
        s->set_spatialBlend(0.0f);
        s->set_loop(true);
    }
    if (BRCameraManager* cm = BRCameraManager::Instance(); cm != nullptr)
    {
        cm->add_RoomChanged(RoomChangedHandler::Create(this, &RoomContent::OnRoomChanged));
        cm->add_CameraMoved(CameraMovedHandler::Create(this, &RoomContent::OnCameraMoved));
    }
}

void RoomContent::OnEnable() { All()->Add(this); }

void RoomContent::OnDisable() { All()->Remove(this); }

void RoomContent::OnDestroy()
{
    if (BRCameraManager* cm = BRCameraManager::Instance(); cm != nullptr)
    {
        cm->remove_RoomChanged(RoomChangedHandler::Create(this, &RoomContent::OnRoomChanged));
        cm->remove_CameraMoved(CameraMovedHandler::Create(this, &RoomContent::OnCameraMoved));
    }
}

bool RoomContent::IsCurrentRoom(Room* room)
{
    BRCameraManager* cm = BRCameraManager::Instance();
    Room* current = cm != nullptr ? cm->get_CurrentRoom() : nullptr;
    if (room == nullptr)
        room = current;
    if (current == nullptr || room == nullptr)
        return false;
    return RoomRef != nullptr && room->SameName(RoomRef);
}

float RoomContent::CameraX()
{
    AppManager* app = AppManager::Instance();
    if (!ContentLive(app) || !ContentLive(app->renderCamera))
        return 0.0f;
    return app->renderCamera->transform()->position().x;
}

void RoomContent::OnRoomChanged(Managed::ManagedObject* roomObject)
{
    if (!AmbienceAppRuns())
        return;
    auto* room = static_cast<Room*>(Managed::IsInstanceOf(roomObject, Managed::ManagedClassOf<Room>::Get()));
    const int32_t assets = roomAssets != nullptr ? roomAssets->GetLength() : 0;
    if (!IsCurrentRoom(room))
    {
        if (ContentLive(AmbienceA))
            AmbienceA->set_volume(0.0f);
        if (ContentLive(AmbienceB))
            AmbienceB->set_volume(0.0f);
        for (int32_t i = 0; i < assets; ++i)
            if (ContentLive(roomAssets->GetUnchecked(i)))
                roomAssets->GetUnchecked(i)->Release();
        get_SpriteSnapshot()->Release();
        return;
    }
    ApplyAmbience(VivovEngine::Mathf::InverseLerp(RoomRef->MinX, RoomRef->MaxX, CameraX()));
    for (int32_t i = 0; i < assets; ++i)
        if (ContentLive(roomAssets->GetUnchecked(i)))
            roomAssets->GetUnchecked(i)->Acquire();
    get_SpriteSnapshot()->Restore();
}

void RoomContent::OnCameraMoved(float) { UpdateAmbience(CameraX()); }

void RoomContent::UpdateAmbience(float x)
{
    if (!AmbienceAppRuns() || !IsCurrentRoom(nullptr))
        return;
    Room* current = BRCameraManager::Instance()->get_CurrentRoom();
    ApplyAmbience(VivovEngine::Mathf::InverseLerp(current->MinX, current->MaxX, x));
}

void RoomContent::ApplyAmbience(float t)
{
    if (Ambience != nullptr && ContentLive(AmbienceA) && ContentLive(AmbienceB))
        Ambience->Apply(AmbienceA, AmbienceB, t);
}

bool RoomContent::get_Muted() { return AmbienceA->mute() && AmbienceB->mute(); }

void RoomContent::set_Muted(bool muted)
{
    AmbienceB->set_mute(muted);
    AmbienceA->set_mute(muted);
}

SpriteSnapshot* RoomContent::get_SpriteSnapshot()
{
    if (spriteSnapshot == nullptr)
    {
        Managed::ArrayOf<RendererLookup*> lookups = gameObject()->GetComponentsInChildren<RendererLookup>(true);
        const int32_t count = lookups != nullptr ? lookups->GetLength() : 0;
        auto renderers = Managed::ArrayOf<VivovEngine::SpriteRenderer*>::New(count);
        for (int32_t i = 0; i < count; ++i)
            renderers->GetUnchecked(i) = static_cast<VivovEngine::SpriteRenderer*>(
                Managed::IsInstanceOf(lookups->GetUnchecked(i)->GetRenderer(), Managed::ManagedClassOf<VivovEngine::SpriteRenderer>::Get()));
        spriteSnapshot = SpriteSnapshot::New(renderers);
    }
    return spriteSnapshot;
}
} // namespace GameFramework
