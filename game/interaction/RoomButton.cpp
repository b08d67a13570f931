#include "game/interaction/RoomButton.h"

#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/InteractionServices.h"
#include "game/interaction/RoomContent.h"
#include "game/interaction/RoomTable.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Transform.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"

namespace GameFramework
{
namespace
{
bool ButtonLive(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
} // namespace

void RoomButton::Construct() { Frames = Managed::List<VivovEngine::Sprite*>::New(); }

void RoomButton::GoToRoom(bool withFade, bool byDrag)
{
    if (byDrag && IgnoreDrags)
        return;
    VivovEngine::Collider2D* c = get_Collider();
    if (ButtonLive(c))
        c->set_enabled(false);
    // Leaving the first room is reported once per move (through the analytics layer, when on).
    if (Interaction().reportFirstRoomLeft != nullptr)
    {
        RoomContent* content = GetComponentInParent<RoomContent>();
        RoomTable* table = RoomTable::Instance();
        if (ButtonLive(content) && table != nullptr && table->IsFirstRoom(content->RoomRef))
            Interaction().reportFirstRoomLeft();
    }
    BRCameraManager* cm = BRCameraManager::Instance();
    bool moved = false;
    if (cm != nullptr && UseSavedCamera && Interaction().savedCameraRoom != nullptr)
    {
        Managed::String* name = nullptr;
        float position = 0.0f;
        if (Interaction().savedCameraRoom(name, position) && name != nullptr && name->GetLength() > 0)
            moved = cm->MoveToNamedRoom(name, position, 0.0f);
    }
    if (!moved && cm != nullptr)
    {
        if (KeepPosition)
        {
            Room* current = cm->get_CurrentRoom();
            if (current != nullptr)
                TargetPosition = VivovEngine::Mathf::InverseLerp(current->MinX, current->MaxX, current->CameraX);
        }
        cm->MoveToRoom(TargetRoom, TargetPosition, withFade ? FadeTime : 0.0f);
    }
    Invoke(Managed::String::New("EnableCollider"), kColliderRest);
    if (VivovEngine::Time::time() > NextUnloadTime)
    {
        NextUnloadTime += 1.0f;
        VivovEngine::Resources::UnloadUnusedAssets();
        Managed::CollectGarbage();
    }
}

void RoomButton::OnPressed(Managed::ManagedObject*, VivovEngine::Vector2)
{
    AppManager* app = AppManager::Instance();
    if (ButtonLive(app) && app->get_StateFlag())
        GoToRoom(true, false);
}

void RoomButton::EnableCollider()
{
    if (VivovEngine::Collider2D* c = get_Collider(); ButtonLive(c))
        c->set_enabled(true);
}

void RoomButton::ShowFrame0()
{
    if (Frames == nullptr || Frames->GetCount() < 1 || !ButtonLive(frameRenderer))
        return;
    frameRenderer->set_sprite(Frames->Get(0));
    Invoke(Managed::String::New("ShowFrame1"), kFrameTime);
}

void RoomButton::ShowFrame1()
{
    if (Frames == nullptr || Frames->GetCount() < 2 || !ButtonLive(frameRenderer))
        return;
    frameRenderer->set_sprite(Frames->Get(1));
    Invoke(Managed::String::New("ShowFrame0"), kFrameTime);
}

void RoomButton::OnEnable()
{
    if (!ButtonLive(frameRenderer))
        frameRenderer = GetComponent<VivovEngine::SpriteRenderer>();
    EnableCollider();
    add_Pressed(PointerEventHandler::Create(this, &RoomButton::OnPressed));
    if (ButtonLive(frameRenderer))
        ShowFrame0();
}

void RoomButton::OnDisable()
{
    CancelInvoke();
    remove_Pressed(PointerEventHandler::Create(this, &RoomButton::OnPressed));
}
} // namespace GameFramework
