#include "game/interaction/InteractionRegistration.h"

#include <mutex>

#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/FrameworkRegistration.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/InteractableTarget.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/sound/AudioController.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Transform.h"
#include "game/framework/core/GenericClasses.h"
#include "game/framework/core/SpriteSnapshot.h"
#include "game/services/core/DeferredAsset.h"
#include "scripting/engine/Sprite.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Clickable.h"
#include "game/interaction/Draggable.h"
#include "game/interaction/InteractionServices.h"
#include "game/interaction/RoomTable.h"
#include "game/interaction/RoomContent.h"
#include "game/interaction/RoomButton.h"
#include "game/services/ServicesRegistration.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Managed;

namespace GameFramework
{
void InstallInteractionBridge();

InteractionServices& Interaction()
{
    static InteractionServices s_Services;
    return s_Services;
}

namespace
{
bool g_SortingMissing = false;

// Runs a sorting step; a player without sorting groups raises "not supported": from then on the
// steps are skipped.
template<class F>
bool WithSorting(F&& f)
{
    if (g_SortingMissing)
        return false;
    try
    {
        f();
        return true;
    }
    catch (const Managed::ManagedThrow& e)
    {
        if (e.GetException()->GetClass()->GetFullName() != "System.NotSupportedException")
            throw;
        g_SortingMissing = true;
        GameLog::LogWarning(std::string("Interaction: no sorting groups in this player; objects are not sorted"));
        return false;
    }
}
} // namespace

int32_t SortingOrderOf(Interactable* c)
{
    int32_t order = 0;
    WithSorting([&] { order = c->SortingOrder(); });
    return order;
}

void SetSortingOf(Interactable* c, int32_t order, int32_t layer)
{
    WithSorting([&] { c->SetSorting(order, layer); });
}

void SetSortingOrderOf(Interactable* c, int32_t order)
{
    WithSorting([&] { c->SetSortingOrder(order); });
}

bool IsInFrontOf(Interactable* a, Interactable* b)
{
    bool front = false;
    WithSorting([&] { front = HierarchyUtils::IsDrawnAbove(a->SortingGroup(), b->SortingGroup()); });
    return front;
}

namespace
{
constexpr const char* kNamespace = "";

void RegisterApp(Image* image)
{
    DefineClass<DelayedCall>(image, kNamespace, "DelayedCall")
        .Field("Interval", &DelayedCall::Interval)
        .Field("DueTime", &DelayedCall::DueTime)
        .Field("Handler", &DelayedCall::Handler);
    DefineClass<DelayedCallList>(image, kNamespace, "DelayedCallList")
        .Field("Entries", &DelayedCallList::Entries)
        .Field("PendingRemovals", &DelayedCallList::PendingRemovals);
    RegisterClosedBase<MonoSingleton<AppManager>>(image, "MonoSingleton", "AppManager");
    auto app = DefineClass<AppManager>(image, kNamespace, "AppManager");
    app.Field("cover", &AppManager::cover)
        .Field("worldKey", &AppManager::worldKey)
        .Field("listeners", &AppManager::listeners)
        .Field("renderCamera", &AppManager::renderCamera)
        .Field("savingEnabled", &AppManager::savingEnabled)
        .Method("Awake", &AppManager::Awake)
        .Method("Start", &AppManager::Start)
        .Method("Update", &AppManager::Update)
        .Method("OnDestroy", &AppManager::OnDestroy)
        .Method("NotifyListeners3", &AppManager::NotifyListeners3)
        .Method("NotifyListeners4", &AppManager::NotifyListeners4)
        .Method("SaveWorld", &AppManager::SaveWorld)
        .Method("Resume", &AppManager::Resume)
        .Method("ResetWorld", &AppManager::ResetWorld);
    DefineClass<AppPauseRelay>(image, kNamespace, "AppPauseRelay")
        .Field("paused", &AppPauseRelay::paused)
        .Field("resumed", &AppPauseRelay::resumed)
        .Method("OnApplicationPause", &AppPauseRelay::OnApplicationPause);
    DefineClass<FlyToPoint>(image, kNamespace, "FlyToPoint")
        .Field("target", &FlyToPoint::target)
        .Field("stepPerFrame", &FlyToPoint::stepPerFrame)
        .Method("Start", &FlyToPoint::Start);
    DefineClass<ContactLogger>(image, kNamespace, "ContactLogger")
        .Field("pinZ", &ContactLogger::pinZ)
        .Method("Start", &ContactLogger::Start)
        .Method("OnTriggerEnter2D", &ContactLogger::OnContactA)
        .Method("OnTriggerExit2D", &ContactLogger::OnContactB)
        .Method("OnCollisionEnter2D", &ContactLogger::OnContactC)
        .Method("OnCollisionExit2D", &ContactLogger::OnContactD)
        .Method("Update", &ContactLogger::Update);
}

void RegisterRooms(Image* image)
{
    DefineClass<Room>(image, kNamespace, "Room")
        .Serializable()
        .Field("Name", &Room::Name)
        .Field("FixedCamera", &Room::FixedCamera)
        .Field("MinX", &Room::MinX)
        .Field("MaxX", &Room::MaxX)
        .Field("CameraX", &Room::CameraX)
        .Field("Content", &Room::Content);
    DefineClass<AmbienceLayer>(image, kNamespace, "AmbienceLayer")
        .Serializable()
        .Field("Clip", &AmbienceLayer::Clip)
        .Field("From", &AmbienceLayer::From)
        .Field("To", &AmbienceLayer::To);
    DefineClass<AmbienceMix>(image, kNamespace, "AmbienceMix")
        .Serializable()
        .Field("volume", &AmbienceMix::volume)
        .Field("Layers", &AmbienceMix::Layers);
    DefineClass<RoomContent>(image, kNamespace, "RoomContent")
        .Field("Room", &RoomContent::RoomRef)
        .Field("BackRoom", &RoomContent::BackRoom)
        .Field("ContentRoot", &RoomContent::ContentRoot)
        .Field("AmbienceA", &RoomContent::AmbienceA)
        .Field("AmbienceB", &RoomContent::AmbienceB)
        .Field("spriteSnapshot", &RoomContent::spriteSnapshot)
        .Field("roomAssets", &RoomContent::roomAssets)
        .Field("Ambience", &RoomContent::Ambience)
        .Method("Awake", &RoomContent::Awake)
        .Method("OnEnable", &RoomContent::OnEnable)
        .Method("OnDisable", &RoomContent::OnDisable)
        .Method("OnDestroy", &RoomContent::OnDestroy);
    RegisterClosedBase<Singleton<RoomTable>>(image, "Singleton", "RoomTable");
    auto table = DefineClass<RoomTable>(image, kNamespace, "RoomTable");
    table.Field("startRoom", &RoomTable::startRoom)
        .Field("firstIdleDelay", &RoomTable::firstIdleDelay)
        .Field("idleRepeat", &RoomTable::idleRepeat)
        .Field("rooms", &RoomTable::rooms);
    Singleton<RoomTable>::RegisterMessages(table);
}

void RegisterCamera(Image* image)
{
    DefineClass<TouchRecord>(image, kNamespace, "TouchRecord")
        .Field("PointerId", &TouchRecord::PointerId)
        .Field("Target", &TouchRecord::Target)
        .Field("Point", &TouchRecord::Point);
    RegisterClosedBase<MonoSingleton<CameraRig>>(image, "MonoSingleton", "CameraRig");
    auto rig = DefineClass<CameraRig>(image, kNamespace, "CameraRig");
    rig.Field("camera", &CameraRig::camera).Method("Start", &CameraRig::Start);
    MonoSingleton<CameraRig>::RegisterMessages(rig);
    RegisterClosedBase<Singleton<BRCameraManager>>(image, "Singleton", "BRCameraManager");
    auto cm = DefineClass<BRCameraManager>(image, kNamespace, "BRCameraManager");
    cm.Field("pickLayerMask", &BRCameraManager::pickLayerMask)
        .Field("edgeScrollSpeed", &BRCameraManager::edgeScrollSpeed)
        .Field("touches", &BRCameraManager::touches)
        .Field("panFingers", &BRCameraManager::panFingers)
        // Run-time state, never read from the scene: a stored default room (zero-wide) would make
        // panning pin the camera to the clamp's ends before any room is entered.
        .Field("currentRoom", &BRCameraManager::currentRoom, kFieldPrivate)
        .Field("pendingRoom", &BRCameraManager::pendingRoom, kFieldPrivate)
        .Field("cameraRig", &BRCameraManager::cameraRig)
        .Field("cameraTransform", &BRCameraManager::cameraTransform)
        .Field("camera", &BRCameraManager::camera);
    Singleton<BRCameraManager>::RegisterMessages(cm);
}

void RegisterPointerTargets(Image* image)
{
    DefineClass<Clickable>(image, kNamespace, "Clickable")
        .Field("pressSound", &Clickable::pressSound)
        .Field("pressVolume", &Clickable::pressVolume)
        .Field("releaseSound", &Clickable::releaseSound)
        .Field("releaseVolume", &Clickable::releaseVolume)
        .Field("holdSound", &Clickable::holdSound)
        .Field("holdVolume", &Clickable::holdVolume)
        .Field("delayPress", &Clickable::delayPress)
        .Field("holdController", &Clickable::holdController)
        .Field("collider", &Clickable::collider)
        .Field("rigidbody", &Clickable::rigidbody)
        .Field("fsm", &Clickable::fsm)
        .Method("Awake", &Clickable::Awake);
    DefineClass<RoomButton>(image, kNamespace, "RoomButton")
        .Field("Frames", &RoomButton::Frames)
        .Field("FadeTime", &RoomButton::FadeTime)
        .Field("TargetRoom", &RoomButton::TargetRoom)
        .Field("frameRenderer", &RoomButton::frameRenderer)
        .Field("TargetPosition", &RoomButton::TargetPosition)
        .Field("KeepPosition", &RoomButton::KeepPosition)
        .Field("IgnoreDrags", &RoomButton::IgnoreDrags)
        .Field("UseSavedCamera", &RoomButton::UseSavedCamera)
        .Constructor(&RoomButton::Construct)
        .Method("GoToRoom", &RoomButton::GoToRoom)
        .Method("EnableCollider", &RoomButton::EnableCollider)
        .Method("ShowFrame0", &RoomButton::ShowFrame0)
        .Method("ShowFrame1", &RoomButton::ShowFrame1)
        .Method("OnEnable", &RoomButton::OnEnable)
        .Method("OnDisable", &RoomButton::OnDisable);
    DefineClass<BRPhysics>(image, kNamespace, "BRPhysics")
        .Field("collisionMask", &BRPhysics::collisionMask)
        .Field("castShape", &BRPhysics::castShape)
        .Field("boxSize", &BRPhysics::boxSize)
        .Field("boxOffset", &BRPhysics::boxOffset)
        .Field("boundsRoot", &BRPhysics::boundsRoot)
        .Field("body", &BRPhysics::body)
        .Field("triggerCollider", &BRPhysics::triggerCollider)
        .Field("solidCollider", &BRPhysics::solidCollider)
        .Field("ignoredLayers", &BRPhysics::ignoredLayers)
        .Method("Awake", &BRPhysics::Awake)
        .Method("Start", &BRPhysics::Start);
    DefineClass<SoundSetting>(image, kNamespace, "SoundSetting").Serializable().Field("clip", &SoundSetting::clip).Field("volume", &SoundSetting::volume);
    DefineClass<Draggable>(image, kNamespace, "Draggable")
        .Field("DragOffset", &Draggable::DragOffset)
        .Field("DragScalePercent", &Draggable::DragScalePercent)
        .Field("DragAngle", &Draggable::DragAngle)
        .Field("DropAngle", &Draggable::DropAngle)
        .Field("RefitCollider", &Draggable::RefitCollider)
        .Field("SoundCategory", &Draggable::SoundCategory)
        .Field("Pitch", &Draggable::Pitch)
        .Field("PickUpSound", &Draggable::PickUpSound)
        .Field("DropSound", &Draggable::DropSound)
        .Field("SocketSlots", &Draggable::SocketSlots)
        .Field("TargetSlots", &Draggable::TargetSlots)
        .Field("HomePosition", &Draggable::HomePosition)
        .Field("StartSocketKey", &Draggable::StartSocketKey)
        .Field("StayInPlace", &Draggable::StayInPlace)
        .Field("HoldDelay", &Draggable::HoldDelay)
        .Field("physics", &Draggable::physics)
        .Field("IgnoredColliders", &Draggable::IgnoredColliders)
        .Field("CurrentHolder", &Draggable::CurrentHolder)
        .Field("Socket", &Draggable::CurrentSocket)
        .Field("SocketSlot", &Draggable::CurrentSocketSlot)
        .Field("HoveredTarget", &Draggable::HoveredTarget)
        .Field("HoveredDropZone", &Draggable::HoveredDropZone)
        .Field("fsm", &Draggable::fsm)
        .Method("Start", &Draggable::Start)
        .Method("SnapToStartSocket", &Draggable::SnapToStartSocket)
        .Method("DropToLevel", &Draggable::DropToLevel)
        .Method("OnTriggerEnter2D", &Draggable::OnTriggerEnter2D)
        .Method("OnTriggerStay2D", &Draggable::OnTriggerStay2D)
        .Method("OnCollisionEnter2D", &Draggable::OnCollisionEnter2D)
        .Method("OnCollisionStay2D", &Draggable::OnCollisionStay2D);
}
} // namespace

void RegisterInteractionClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        RegisterFrameworkClasses();
        // Room contents hold the services' deferred assets.
        GameServices::RegisterServicesClasses();
        Image* image = CreateImage(kGameAssembly);
        RegisterApp(image);
        RegisterRooms(image);
        RegisterCamera(image);
        RegisterPointerTargets(image);
        InstallInteractionBridge();
    });
}
} // namespace GameFramework
