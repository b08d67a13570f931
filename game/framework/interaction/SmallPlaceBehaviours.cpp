#include "game/framework/interaction/SmallPlaceBehaviours.h"

#include <cmath>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Mathf.h"

using VivovEngine::Object;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
ClassWideRef<Managed::List<AlignmentGuide*>> g_Guides;

void ShowObject(VivovEngine::GameObject* g, bool on)
{
    Managed::CheckNotNull(g)->SetActive(on);
}

void LinkRoomChanged(RoomChangedHandler* handler, bool subscribe)
{
    if (Neighbours().linkRoomChanged != nullptr)
        Neighbours().linkRoomChanged(handler, subscribe);
}

void LinkPressed(Interactable* button, Managed::Delegate* handler, bool subscribe)
{
    if (!Object::op_Implicit(button))
        return;
    Managed::MulticastDelegate** field = Draggables().ClickableEventField(button, ClickableEvent::Pressed);
    if (field == nullptr)
        return;
    if (subscribe)
        Managed::EventAdd(*field, handler);
    else
        Managed::EventRemove(*field, handler);
}
} // namespace

// Sliding doors -----------------------------------------------------------------------------------

void SocketDoors::Start()
{
    LeftDoorCollider = Managed::CheckNotNull(LeftDoor)->GetComponent<VivovEngine::Collider2D>();
    RightDoorCollider = Managed::CheckNotNull(RightDoor)->GetComponent<VivovEngine::Collider2D>();
    ShowObject(OpenIndicator, false);
    GameFramework::Socket* s = Managed::CheckNotNull(Socket);
    s->add_DraggableEntered(SocketHoverHandler::Create(this, &SocketDoors::HandleDragEntered));
    s->add_DraggableExited(SocketHoverHandler::Create(this, &SocketDoors::HandleDragExited));
    LinkButtons(true);
    LeftClosedX = LeftDoor->transform()->position().x;
    RightClosedX = RightDoor->transform()->position().x;
}

void SocketDoors::OnDestroy()
{
    if (Object::op_Implicit(Socket))
    {
        Socket->remove_DraggableEntered(SocketHoverHandler::Create(this, &SocketDoors::HandleDragEntered));
        Socket->remove_DraggableExited(SocketHoverHandler::Create(this, &SocketDoors::HandleDragExited));
    }
    LinkButtons(false);
}

void SocketDoors::LinkButtons(bool subscribe)
{
    LinkPressed(ButtonA, PointerEventHandler::Create(this, &SocketDoors::HandleButtonPressed), subscribe);
    LinkPressed(ButtonB, PointerEventHandler::Create(this, &SocketDoors::HandleButtonPressed), subscribe);
}

void SocketDoors::HandleDragEntered(ManagedObject*, ManagedObject*, Vector2)
{
    HoverCount += 1;
    if (HoverCount != 1)
        return;
    StopAllCoroutines();
    ShowObject(ClosedIndicator, false);
    ShowObject(OpenIndicator, true);
    StartCoroutine(Open(false));
}

void SocketDoors::HandleDragExited(ManagedObject*, ManagedObject*, Vector2)
{
    HoverCount -= 1;
    if (HoverCount > 0)
        return;
    HoverCount = 0;
    StopAllCoroutines();
    StartCoroutine(Close());
}

void SocketDoors::HandleButtonPressed(ManagedObject*, Vector2)
{
    StopAllCoroutines();
    ShowObject(ClosedIndicator, false);
    ShowObject(OpenIndicator, true);
    StartCoroutine(Open(true));
}

void SocketDoors::PlayFlat(VivovEngine::AudioClip* clip)
{
    if (BRSoundManager* manager = BRSoundManager::Instance())
        manager->Play(clip, false, false, nullptr, false, false, 1.0f, 0.0f, 1.0f);
}

void SocketDoors::SlideTo(VivovEngine::GameObject* leaf, float x)
{
    const Vector3 p = leaf->transform()->position();
    SlideMotion::MoveTo(leaf, Vector3{x, p.y, p.z}, kSlideSeconds);
}

Managed::ScriptCoroutine SocketDoors::Open(bool autoClose)
{
    if (!IsOpen)
    {
        Managed::CheckNotNull(LeftDoorCollider)->set_enabled(false);
        Managed::CheckNotNull(RightDoorCollider)->set_enabled(false);
        PlayFlat(OpenSound);
        SlideTo(LeftDoor, LeftClosedX - OpenDistance);
        SlideTo(RightDoor, RightClosedX + OpenDistance);
        IsOpen = true;
    }
    if (autoClose)
    {
        co_yield VivovEngine::WaitForSeconds::Create(2.0f);
        StartCoroutine(Close());
    }
}

Managed::ScriptCoroutine SocketDoors::Close()
{
    co_yield VivovEngine::WaitForSeconds::Create(2.0f);
    StartCoroutine(Blink());
    co_yield VivovEngine::WaitForSeconds::Create(1.0f);
    PlayFlat(CloseSound);
    SlideTo(LeftDoor, LeftClosedX);
    SlideTo(RightDoor, RightClosedX);
    ShowObject(ClosedIndicator, true);
    ShowObject(OpenIndicator, false);
    IsOpen = false;
    co_yield VivovEngine::WaitForSeconds::Create(0.6f);
    Managed::CheckNotNull(LeftDoorCollider)->set_enabled(true);
    Managed::CheckNotNull(RightDoorCollider)->set_enabled(true);
}

Managed::ScriptCoroutine SocketDoors::Blink()
{
    bool closedShown = true;
    for (int32_t step = 0; step < 5; ++step)
    {
        if (step > 0)
            co_yield VivovEngine::WaitForSeconds::Create(0.2f);
        else
            closedShown = true;
        ShowObject(ClosedIndicator, closedShown);
        ShowObject(OpenIndicator, !closedShown);
        closedShown = !closedShown;
    }
}

void SlideMotion::MoveTo(VivovEngine::GameObject* target, Vector3 position, float seconds)
{
    SlideMotion* m = Managed::CheckNotNull(target)->GetComponent<SlideMotion>();
    if (!Object::op_Implicit(m))
        m = target->AddComponent<SlideMotion>();
    if (m == nullptr)
        return;
    m->From = target->transform()->position();
    m->To = position;
    m->Duration = seconds;
    m->Elapsed = 0.0f;
    m->set_enabled(true);
}

void SlideMotion::Update()
{
    Elapsed += VivovEngine::Time::deltaTime();
    const float t = Duration > 0.0f ? VivovEngine::Mathf::Clamp01(Elapsed / Duration) : 1.0f;
    transform()->set_position(Vector3::Lerp(From, To, t));
    if (t >= 1.0f)
        set_enabled(false);
}

// Looping mover -----------------------------------------------------------------------------------

void LoopingMover::Start() { LinkRoomChanged(RoomChangedHandler::Create(this, &LoopingMover::HandleRoomChanged), true); }

void LoopingMover::OnDestroy() { LinkRoomChanged(RoomChangedHandler::Create(this, &LoopingMover::HandleRoomChanged), false); }

void LoopingMover::HandleRoomChanged(ManagedObject* room)
{
    Managed::String* roomName = Neighbours().roomName != nullptr ? Neighbours().roomName(room) : nullptr;
    const bool here = Room != nullptr && roomName != nullptr && Managed::ToUTF8(Room) == Managed::ToUTF8(roomName);
    if (!Running)
        return;
    if (here)
        StartCoroutine(Move());
    else
        StopAllCoroutines();
}

void LoopingMover::OnPressed(ManagedObject*, Vector2)
{
    if (Running)
    {
        Running = false;
        StopAllCoroutines();
    }
    else
    {
        Running = true;
        StartCoroutine(Move());
    }
}

Managed::ScriptCoroutine LoopingMover::Move()
{
    VivovEngine::Transform* t = Managed::CheckNotNull(Mover)->transform();
    const float full = std::fabs(EndPosition.x - StartPosition.x);
    // Start and end at the same x: nothing to travel (the speed would be undefined).
    if (full == 0.0f)
        co_return;
    while (Running)
    {
        const Vector3 from = t->position();
        const float duration = std::fabs(EndPosition.x - from.x) * TripDuration / full;
        float progress = 0.0f;
        while (progress <= 1.0f)
        {
            progress += duration > 0.0f ? VivovEngine::Time::deltaTime() / duration : 2.0f;
            t->set_position(Vector3::Lerp(from, EndPosition, progress));
            co_yield nullptr;
        }
        t->set_position(StartPosition);
    }
}

// Alignment guide ---------------------------------------------------------------------------------

Managed::List<AlignmentGuide*>* AlignmentGuide::All()
{
    if (g_Guides.Get() == nullptr)
        g_Guides.Set(Managed::List<AlignmentGuide*>::New());
    return g_Guides.Get();
}

void AlignmentGuide::Awake() { All()->Add(this); }
void AlignmentGuide::OnDestroy() { All()->Remove(this); }

bool AlignmentGuide::Accepts(Vector3 direction)
{
    if (Mode != 1)
        return true;
    return std::fabs(Vector3::Dot(direction, transform()->right())) > 0.7f;
}

VivovEngine::Component* AlignmentGuide::GetCompanion()
{
    if (CompanionCache == nullptr)
        CompanionCache = GetComponent<VivovEngine::Behaviour>();
    return CompanionCache;
}

// Press sound chooser -----------------------------------------------------------------------------

void PressSoundChooser::Start()
{
    Button = Draggables().GetClickable(gameObject());
    if (Indicator == nullptr)
        Indicator = transform();
    if (BRSoundManager* manager = BRSoundManager::Instance())
    {
        ControllerA = manager->Allocate(ClipA, true, true, transform());
        ControllerB = manager->Allocate(ClipB, true, true, transform());
    }
    LinkPressed(Button, PointerEventHandler::Create(this, &PressSoundChooser::HandlePressed), true);
}

void PressSoundChooser::OnDestroy()
{
    if (Object::op_Implicit(Button))
        LinkPressed(Button, PointerEventHandler::Create(this, &PressSoundChooser::HandlePressed), false);
}

void PressSoundChooser::HandlePressed(ManagedObject*, Vector2)
{
    VivovEngine::Transform* t = Managed::CheckNotNull(Indicator)->transform();
    if (t->childCount() > 0 && t->GetChild(0)->gameObject()->activeInHierarchy())
        Managed::CheckNotNull(ControllerA)->Play();
    else if (t->childCount() > 5 && t->GetChild(5)->gameObject()->activeInHierarchy())
        Managed::CheckNotNull(ControllerB)->Play();
}

// Tilt parallax -----------------------------------------------------------------------------------

void TiltParallax::Start()
{
    LinkRoomChanged(RoomChangedHandler::Create(this, &TiltParallax::HandleRoomChanged), true);
    if (Neighbours().isLowEndDevice != nullptr && Neighbours().isLowEndDevice())
    {
        Active = false;
        Destroy(this);
    }
}

void TiltParallax::OnDestroy() { LinkRoomChanged(RoomChangedHandler::Create(this, &TiltParallax::HandleRoomChanged), false); }

void TiltParallax::HandleRoomChanged(ManagedObject* room)
{
    Active = Neighbours().isFirstRoom != nullptr && Neighbours().isFirstRoom(room);
}

void TiltParallax::Update()
{
    if (!Active || Layers == nullptr)
        return;
    const float dt = VivovEngine::Time::deltaTime();
    const float a = VivovEngine::Mathf::Clamp(VivovEngine::Input::acceleration().x, -0.4f, 0.4f);
    Tilt = VivovEngine::Mathf::Lerp(Tilt, a / 0.4f, dt * 6.0f);
    for (int32_t i = 0; i < Layers->GetCount(); ++i)
    {
        VivovEngine::Transform* t = Layers->Get(i)->transform();
        const Vector3 p = t->localPosition();
        t->set_localPosition(Vector3::Lerp(p, Vector3{static_cast<float>(i) * 0.2f * Tilt, p.y, p.z}, dt * 14.0f));
    }
}

// Bag location button ----------------------------------------------------------------------------

Managed::String* BagLocationButton::StorageKey()
{
    return Neighbours().storageKey != nullptr ? Neighbours().storageKey(LocationKind, LocationSlot) : nullptr;
}

bool BagLocationButton::HasStoredItems()
{
    Managed::String* key = StorageKey();
    return key != nullptr && Neighbours().bagHasLocation != nullptr && Neighbours().bagHasLocation(key);
}

void BagLocationButton::Refresh()
{
    const bool show = HasStoredItems();
    if (gameObject()->activeSelf() != show)
        gameObject()->SetActive(show);
}

void BagLocationButton::Activate()
{
    NeighbourServices& n = Neighbours();
    if (n.isCurrentRoomFirst != nullptr && n.isCurrentRoomFirst())
        return;
    SendMessageUpwards(Managed::String::New(kActivatedMessage));
    if (BRSoundManager* manager = BRSoundManager::Instance())
    {
        if (AudioController* c = manager->PlayNamed(Managed::String::New(kActivatedSound)))
            c->SetSpatial(false);
    }
    Managed::String* key = StorageKey();
    if (n.bagIsOpen != nullptr && n.bagIsOpen())
    {
        Managed::String* current = n.bagLocation != nullptr ? n.bagLocation() : nullptr;
        const bool same = current != nullptr && key != nullptr && Managed::ToUTF8(current) == Managed::ToUTF8(key);
        if (same)
        {
            if (n.bagSetOpen != nullptr)
                n.bagSetOpen(false);
        }
        else if (n.bagSwitchLocation != nullptr)
            n.bagSwitchLocation(key);
        return;
    }
    if (n.bagSetLocation != nullptr)
        n.bagSetLocation(key);
    if (n.bagOpen != nullptr)
        n.bagOpen();
}

void BagLocationButton::OnEnable()
{
    if (linked)
        return;
    linked = true;
    LinkRoomChanged(RoomChangedHandler::Create(this, &BagLocationButton::HandleRoomChanged), true);
}

void BagLocationButton::OnDestroy()
{
    if (linked)
        LinkRoomChanged(RoomChangedHandler::Create(this, &BagLocationButton::HandleRoomChanged), false);
    linked = false;
}

void DontSaveMarker::Awake() { gameObject()->set_hideFlags(kDontSave); }
} // namespace GameFramework
