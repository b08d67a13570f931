#pragma once
// RoomContent: the root component of one room's objects. It links the room's record in the room
// table to the scene, plays the room's ambience on two looping sources and crossfades between the
// ambience layers as the camera slides across the room, lets the room's textures and deferred
// assets go while the room is not shown and takes them back when it is, and names the room the
// back key leads to. Every enabled room content is listed class-wide.

#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Collections.h"

namespace VivovEngine
{
class AudioClip;
class AudioSource;
class GameObject;
} // namespace VivovEngine

namespace GameServices
{
class DeferredAsset;
}

namespace GameFramework
{
class Room;
class SpriteSnapshot;

// One ambience loop and the stretch of the room it covers (0 = left edge, 1 = right edge).
class AmbienceLayer : public Managed::ManagedObject
{
public:
    VivovEngine::AudioClip* Clip = nullptr;
    float From = 0.0f;
    float To = 1.0f;

    static AmbienceLayer* New(VivovEngine::AudioClip* clip, float from, float to);
    // 0 inside the stretch; negative (x - From) before it, positive (x - To) after it.
    float DistanceOutside(float x) const;
};

class AmbienceMix : public Managed::ManagedObject
{
public:
    float volume = 0.0f;
    Managed::List<AmbienceLayer*>* Layers = nullptr;

    float get_Volume() const { return volume; }
    void set_Volume(float v);
    // Plays the layers on the two sources for the position t across the room.
    void Apply(VivovEngine::AudioSource* first, VivovEngine::AudioSource* second, float t);
};

class RoomContent : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    Room* RoomRef = nullptr;
    Room* BackRoom = nullptr;
    VivovEngine::GameObject* ContentRoot = nullptr;
    VivovEngine::AudioSource* AmbienceA = nullptr;
    VivovEngine::AudioSource* AmbienceB = nullptr;
    SpriteSnapshot* spriteSnapshot = nullptr;
    Managed::ArrayOf<GameServices::DeferredAsset*> roomAssets = nullptr;
    AmbienceMix* Ambience = nullptr;

    // Every enabled room content, in the order enabled.
    static Managed::List<RoomContent*>* All();

    void Awake();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    // Whether the room (or, for none, the camera manager's current room) is this one.
    bool IsCurrentRoom(Room* room);
    void OnRoomChanged(Managed::ManagedObject* room);
    void OnCameraMoved(float x);
    void UpdateAmbience(float x);
    void ApplyAmbience(float t);
    bool get_Muted();
    void set_Muted(bool muted);
    SpriteSnapshot* get_SpriteSnapshot();

private:
    float CameraX();
};
} // namespace GameFramework
