// vivov: own unit
#include "game/interaction/Clickable.h"

#include <cmath>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/StateKitFSM.h"

using VivovEngine::Time;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
bool Live(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
bool IsZero(Vector2 v) { return v.x == 0.0f && v.y == 0.0f; }
} // namespace

void SendFsmEvent(Managed::ManagedObject* fsm, const char* eventName)
{
    auto* m = static_cast<StateKit::StateKitFSM*>(fsm);
    if (Live(m))
        m->SendEvent(Managed::String::New(eventName));
}

Managed::ManagedObject* FindFsm(VivovEngine::Component* on)
{
    auto* m = on->GetComponent<StateKit::StateKitFSM>();
    return Live(m) ? m : nullptr;
}

void Clickable::Awake() { fsm = FindFsm(this); }

void Clickable::SendFsm(const char* eventName)
{
    if (fsm != nullptr)
        SendFsmEvent(fsm, eventName);
}

void Clickable::RaisePressed(Vector2 position)
{
    if (Pressed != nullptr)
        RaiseDynamic(Pressed, static_cast<Managed::ManagedObject*>(this), position);
    SendFsm(kPressEvent);
}

void Clickable::RaiseReleased(Vector2 position)
{
    if (Released != nullptr)
        RaiseDynamic(Released, static_cast<Managed::ManagedObject*>(this), position);
    SendFsm(kReleaseEvent);
}

VivovEngine::Collider2D* Clickable::get_Collider()
{
    if (!Live(collider))
        collider = GetComponent<VivovEngine::Collider2D>();
    return collider;
}

VivovEngine::Rigidbody2D* Clickable::get_Rigidbody()
{
    if (!Live(rigidbody))
        rigidbody = GetComponent<VivovEngine::Rigidbody2D>();
    return rigidbody;
}

AudioController* Clickable::get_HoldSound()
{
    if (Live(holdController))
        return holdController;
    if (holdSound == nullptr)
        return nullptr;
    BRSoundManager* sm = BRSoundManager::Instance();
    if (sm == nullptr)
        return nullptr;
    holdController = sm->Allocate(holdSound, true, true, transform());
    if (Live(holdController))
    {
        holdController->SetRegistered(true);
        holdController->SetSpatial(true);
        holdController->SetLoop(true);
    }
    return Live(holdController) ? holdController : nullptr;
}

void Clickable::PlacedSound(VivovEngine::AudioClip* clip, float volume, int32_t& playId)
{
    BRSoundManager* sm = BRSoundManager::Instance();
    if (sm == nullptr)
        return;
    AudioController* c = sm->Prepare(clip, false, false, nullptr, volume, 1.0f);
    if (!Live(c))
        return;
    // The same sound is never started over itself.
    if (sm->IsPlaying(clip, playId))
        return;
    c->SetSpatial(true);
    const Vector3 p = transform()->position();
    float z = p.z;
    if (CameraRig* rig = CameraRig::Instance(); Live(rig))
        z = rig->transform()->position().z;
    c->transform()->set_position(Vector3{p.x, p.y, z});
    c->Play();
    playId = c->PlayId;
}

void Clickable::PointerDown(Vector2 position)
{
    if (delayPress && IsZero(moveOffset))
    {
        pressPosition = position;
        downPosition = position;
        confirmTime = Time::time() + kConfirmDelay;
        return;
    }
    lastPointerPosition = position;
    isPressed = true;
    if (pressSound != nullptr)
        PlacedSound(pressSound, pressVolume, pressPlayId);
    if (AudioController* hold = get_HoldSound(); hold != nullptr && !hold->IsPlaying())
    {
        hold->Play();
        hold->SetVolume(1.0f);
    }
    RaisePressed(position);
}

bool Clickable::PointerUpdate(int32_t, Vector2 position)
{
    if (delayPress)
    {
        if (Time::time() < confirmTime)
            return true;
        if (IsZero(moveOffset))
        {
            moveOffset = Vector2{pressPosition.x - position.x, pressPosition.y - position.y};
            if (IsZero(moveOffset))
                moveOffset = Vector2{kSwipeDistance, kSwipeDistance};
        }
        // The marker of a finger that did not move sits on the threshold in each axis; it counts
        // as not moved, so a perfectly still finger is confirmed as a press.
        const bool marker = moveOffset.x == kSwipeDistance && moveOffset.y == kSwipeDistance;
        if (!marker && Length(moveOffset) > kSwipeDistance)
            return false;
        if (!isPressed)
        {
            PointerDown(position);
            return true;
        }
    }
    if (AudioController* hold = get_HoldSound(); hold != nullptr)
    {
        const float speed = Length(Vector2{lastPointerPosition.x - position.x, lastPointerPosition.y - position.y});
        float k = speed * 10.0f;
        k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
        hold->SetVolume(speed <= 0.001f ? 0.0f : holdVolume * k);
    }
    lastPointerPosition = position;
    if (Held != nullptr)
        RaiseDynamic(Held, static_cast<Managed::ManagedObject*>(this), position);
    return true;
}

void Clickable::PointerMoved(Vector2 position, Vector2 delta)
{
    if (delayPress && (Time::time() < confirmTime || Length(delta) > kSwipeDistance))
        return;
    if (Dragged != nullptr)
        RaiseDynamic(Dragged, static_cast<Managed::ManagedObject*>(this), position);
    SendFsm(kDragEvent);
}

void Clickable::PointerUp(Vector2 position)
{
    if (delayPress)
    {
        const bool marker = moveOffset.x == kSwipeDistance && moveOffset.y == kSwipeDistance;
        if (!marker && Length(moveOffset) > kSwipeDistance)
        {
            moveOffset = Vector2{0, 0};
            return;
        }
        if (!isPressed)
        {
            moveOffset = Vector2{1, 1};
            PointerDown(downPosition);
        }
        moveOffset = Vector2{0, 0};
    }
    lastPointerPosition = position;
    isPressed = false;
    if (releaseSound != nullptr)
        PlacedSound(releaseSound, releaseVolume, releasePlayId);
    if (AudioController* hold = get_HoldSound(); hold != nullptr && hold->IsPlaying())
        hold->Stop();
    RaiseReleased(position);
}
} // namespace GameFramework
