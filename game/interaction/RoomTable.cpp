// vivov: own unit
#include "game/interaction/RoomTable.h"
#include "game/interaction/RoomContent.h"

#include "game/framework/sound/BRSoundManager.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/PlayerPrefs.h"
#include "scripting/engine/Screen.h"

using Managed::String;

namespace GameFramework
{
namespace
{
constexpr int32_t kEscapeKey = 27;

bool NamesEqual(const String* a, const String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->View() == b->View();
}
} // namespace

Room* Room::New(const char* name, float minX, float maxX, bool fixedCamera)
{
    auto* r = Managed::New<Room>();
    r->Name = String::New(name);
    r->MinX = minX;
    r->MaxX = maxX;
    r->FixedCamera = fixedCamera;
    return r;
}

bool Room::SameName(const Room* other) const { return other != nullptr && NamesEqual(Name, other->Name); }

Room* RoomTable::FindRoom(Room* room)
{
    if (room == nullptr)
        Managed::RaiseNullReference();
    return FindRoomByName(room->Name);
}

Room* RoomTable::FindRoomByName(String* name)
{
    for (int32_t i = 0; rooms != nullptr && i < rooms->GetLength(); ++i)
    {
        Room* r = rooms->GetUnchecked(i);
        if (r != nullptr && NamesEqual(r->Name, name))
            return r;
    }
    return nullptr;
}

Room* RoomTable::FindRoomByName(const char* name) { return FindRoomByName(String::New(name)); }

bool RoomTable::IsFirstRoom(Room* room)
{
    if (room == nullptr || rooms == nullptr || rooms->GetLength() == 0)
        return false;
    return room->SameName(rooms->GetUnchecked(0));
}

void RoomTable::SetFrameRate() { VivovEngine::Application::set_targetFrameRate(30); }

void RoomTable::BecomeInstance()
{
    Super::BecomeInstance();
    VivovEngine::Screen::set_sleepTimeout(-1);
    SetFrameRate();
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
    {
        // The asset may start more than once (enabled, then the manager's awake): one subscription.
        app->remove_Restoring(InteractionHandler::Create(this, &RoomTable::OnRestoring));
        app->remove_Resetting(InteractionHandler::Create(this, &RoomTable::MarkReset));
        app->add_Restoring(InteractionHandler::Create(this, &RoomTable::OnRestoring));
        app->add_Resetting(InteractionHandler::Create(this, &RoomTable::MarkReset));
    }
}

void RoomTable::Shutdown()
{
    Super::Shutdown();
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
    {
        app->remove_Restoring(InteractionHandler::Create(this, &RoomTable::OnRestoring));
        app->remove_Resetting(InteractionHandler::Create(this, &RoomTable::MarkReset));
    }
}

void RoomTable::OnRestoring(Managed::ManagedObject*)
{
    if (BRCameraManager* cm = BRCameraManager::Instance(); VivovEngine::Object::op_Implicit(cm) && startRoom != nullptr)
        cm->MoveToRoom(startRoom, 0.5f, 0.0f);
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
    {
        // One idle entry per world: the entry of an earlier restore is replaced, so the idle
        // spawns keep their pace however often the world is restored.
        InteractionHandler* idle = InteractionHandler::Create(this, &RoomTable::OnIdle);
        app->DelayedCalls()->Remove(idle);
        app->DelayedCalls()->Add(idle, false, firstIdleDelay);
    }
    String* key = String::New(kResetMarkerKey);
    if (VivovEngine::PlayerPrefs::HasKey(key))
    {
        if (BRSoundManager* sm = BRSoundManager::Instance(); sm != nullptr)
            sm->PlayNamed(String::New(kResetSound));
        VivovEngine::PlayerPrefs::DeleteKey(key);
    }
}

void RoomTable::MarkReset(Managed::ManagedObject*) { VivovEngine::PlayerPrefs::SetInt(String::New(kResetMarkerKey), 0); }

void RoomTable::OnIdle(Managed::ManagedObject*)
{
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
        app->DelayedCalls()->SetInterval(InteractionHandler::Create(this, &RoomTable::OnIdle), idleRepeat);
    if (spawnCareSpots != nullptr)
        spawnCareSpots();
}

void RoomTable::Tick()
{
    Super::Tick();
    if (!VivovEngine::Input::GetKeyDown(kEscapeKey))
        return;
    BRCameraManager* cm = BRCameraManager::Instance();
    if (!VivovEngine::Object::op_Implicit(cm))
        return;
    Room* current = cm->get_CurrentRoom();
    if (IsFirstRoom(current))
    {
        if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
            app->SaveWorld();
        if (quit != nullptr)
            quit();
        else
            VivovEngine::Application::Quit();
        return;
    }
    Managed::List<RoomContent*>* contents = RoomContent::All();
    for (int32_t i = 0; current != nullptr && i < contents->GetCount(); ++i)
    {
        RoomContent* c = contents->Get(i);
        if (c != nullptr && c->RoomRef != nullptr && c->RoomRef->SameName(current))
        {
            cm->MoveToRoom(c->BackRoom, -0.1f, 0.0f);
            return;
        }
    }
}
} // namespace GameFramework
