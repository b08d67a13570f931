#pragma once
// The scene's rooms: the room records, the room table with its look-ups, the room shown after
// every restore, the back key and the repeating idle call.

#include <cstdint>

#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/core/Singletons.h"
#include "platform/managed/Collections.h"

namespace GameFramework
{
// A room of the play world: named and bounded in world x. Two rooms are the same room when their
// names are equal.
class Room : public Managed::ManagedObject
{
public:
    Managed::String* Name = nullptr;
    bool FixedCamera = false;
    float MinX = 0.0f;
    float MaxX = 0.0f;
    float CameraX = 0.0f;
    // The room's content root in the scene (a RoomContent), linked when the content wakes.
    Managed::ManagedObject* Content = nullptr;

    static Room* New(const char* name, float minX, float maxX, bool fixedCamera = false);
    bool SameName(const Room* other) const;
};

class RoomTable : public Singleton<RoomTable>
{
public:
    using Super = Singleton<RoomTable>;

    Room* startRoom = nullptr;
    float firstIdleDelay = 60.0f;
    float idleRepeat = 180.0f;
    Managed::ArrayOf<Room*> rooms = nullptr;

    static constexpr const char* kResetMarkerKey = "world_reset_marker";
    static constexpr const char* kResetSound = "reset";

    Room* FindRoom(Room* room);
    Room* FindRoomByName(Managed::String* name);
    Room* FindRoomByName(const char* name);
    bool IsFirstRoom(Room* room);

    void BecomeInstance() override;
    void Shutdown() override;
    void Tick() override;
    void SetFrameRate();

    void OnRestoring(Managed::ManagedObject* sender);
    void MarkReset(Managed::ManagedObject* sender);
    void OnIdle(Managed::ManagedObject* sender);

    // Called by the back key in the first room after the save (tests replace it).
    static inline void (*quit)() = nullptr;
    // The care place's spawn, run by the idle call; empty: nothing spawns.
    static inline void (*spawnCareSpots)() = nullptr;
};
} // namespace GameFramework
