#include "game/framework/FrameworkRegistration.h"

#include <mutex>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/GenericClasses.h"
#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/core/ObjectLinks.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/core/SerializableDictionary.h"
#include "game/framework/core/SpriteSnapshot.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "game/framework/interaction/CarrierRunState.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/DropZoneTracker.h"
#include "game/framework/interaction/IdFilters.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/InteractableTarget.h"
#include "game/framework/interaction/InteractionListener.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/interaction/SocketAnchor.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/interaction/SmallPlaceBehaviours.h"
#include "game/framework/interaction/SmallTimers.h"
#include "game/framework/interaction/StatusPanel.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/RectTransform.h"
#include "game/framework/core/LoadingScreen.h"
#include "game/framework/core/LocalizedTexts.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "game/services/proxies/UiEventProxies.h"
#include "scripting/engine/UI/EventDispatch.h"
#include "scripting/engine/UI/Selectable.h"
#include "scripting/engine/UI/UIPackage.h"

using namespace Managed;

namespace GameFramework
{
namespace
{
constexpr const char* kNamespace = "";

template<class D>
void RegisterDictionary(Image* image, const char* name)
{
    using Base = typename D::Super;
    EnsureGenericClass<Base>("SerializableDictionary`2");
    DefineClass<D>(image, kNamespace, name)
        .Field("keys", &D::keys)
        .Field("values", &D::values)
        .Method("OnBeforeSerialize", &D::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &D::OnAfterDeserialize);
}

void RegisterCore(Image* image)
{
    DefineClass<InteractiveBehaviour>(image, kNamespace, "InteractiveBehaviour").Field("Detached", &InteractiveBehaviour::Detached);
    DefineClass<RegisteredObject>(image, kNamespace, "RegisteredObject")
        .Field("Id", &RegisteredObject::Id)
        .Field("Flags", &RegisteredObject::Flags)
        .Field("IsRegistered", &RegisteredObject::IsRegistered)
        .Method("OnDestroy", &RegisteredObject::OnDestroy);
    DefineClass<IdRecord>(image, kNamespace, "IdRecord").Field("Id", &IdRecord::Id);
    DefineClass<ObjectLink>(image, kNamespace, "ObjectLink").Field("target", &ObjectLink::target);
    DefineClass<ComponentRef>(image, kNamespace, "ComponentRef")
        .Field("typeName", &ComponentRef::typeName)
        .Field("component", &ComponentRef::component);
    RegisterDictionary<StringBoolDictionary>(image, "StringBoolDictionary");
    RegisterDictionary<StringIntDictionary>(image, "StringIntDictionary");
    RegisterDictionary<StringStringDictionary>(image, "StringStringDictionary");
    RegisterDictionary<StringFloatDictionary>(image, "StringFloatDictionary");
}

void RegisterInteraction(Image* image)
{
    DefineClass<Interactable>(image, kNamespace, "Interactable").Field("sortingGroup", &Interactable::sortingGroup);
    DefineClass<ItemVisual>(image, kNamespace, "ItemVisual")
        .Field("mainRenderer", &ItemVisual::mainRenderer)
        .Field("originalColors", &ItemVisual::originalColors)
        .Field("renderers", &ItemVisual::renderers)
        .Method("Awake", &ItemVisual::Awake);
    DefineClass<NamedEntry>(image, kNamespace, "NamedEntry").Field("Name", &NamedEntry::Name);
    DefineClass<NamedEntryGroup>(image, kNamespace, "NamedEntryGroup")
        .Field("Flag", &NamedEntryGroup::Flag)
        .Field("Name", &NamedEntryGroup::Name)
        .Field("Entries", &NamedEntryGroup::Entries)
        .Field("Kind", &NamedEntryGroup::Kind);
    DefineClass<TrackedObject>(image, kNamespace, "TrackedObject")
        .Method("OnEnable", &TrackedObject::OnEnable)
        .Method("OnDisable", &TrackedObject::OnDisable);
    DefineClass<RendererLookup>(image, kNamespace, "RendererLookup").Method("GetRenderer", &RendererLookup::GetRenderer);
    DefineClass<AnimatorSequence>(image, kNamespace, "AnimatorSequence")
        .Field("animators", &AnimatorSequence::animators)
        .Field("hiddenObject", &AnimatorSequence::hiddenObject)
        .Method("PlaySequence", &AnimatorSequence::PlaySequence);
    DefineClass<NamedGroupAsset>(image, kNamespace, "NamedGroupAsset")
        .Field("groups", &NamedGroupAsset::groups)
        .Constructor(&NamedGroupAsset::Construct)
        .Method("EnsureDefaults", &NamedGroupAsset::EnsureDefaults);
    DefineClass<MarkerAttribute>(image, kNamespace, "MarkerAttribute");
    DefineClass<InspectorNoteAttribute>(image, kNamespace, "InspectorNoteAttribute");
    DefineClass<InspectorRangeAttribute>(image, kNamespace, "InspectorRangeAttribute")
        .Field("Min", &InspectorRangeAttribute::Min)
        .Field("Max", &InspectorRangeAttribute::Max);
    DefineClass<IndexAttribute>(image, kNamespace, "IndexAttribute").Field("Index", &IndexAttribute::Index);
    DefineClass<TypeAttribute>(image, kNamespace, "TypeAttribute").Field("Type", &TypeAttribute::Type);
    DefineClass<ConditionList>(image, kNamespace, "ConditionList").Field("Conditions", &ConditionList::Conditions);
    const Class* ordered = DefineClass<OrderedCallbackList>(image, kNamespace, "OrderedCallbackList")
                               .Field("Entries", &OrderedCallbackList::Entries)
                               .Get();
    DefineNestedClass<OrderedCallbackList::Entry>(ordered, "Entry")
        .Field("Priority", &OrderedCallbackList::Entry::Priority)
        .Field("Callback", &OrderedCallbackList::Entry::Callback);
}

void RegisterTargets(Image* image)
{
    DefineEnum<FlipMode>(image, kNamespace, "FlipMode")
        .Value("None", FlipMode::None)
        .Value("Horizontal", FlipMode::Horizontal)
        .Value("Vertical", FlipMode::Vertical)
        .Value("Both", FlipMode::Both);
    DefineEnum<TargetShapeKind>(image, kNamespace, "TargetShapeKind")
        .Value("ColliderBounds", TargetShapeKind::ColliderBounds)
        .Value("CirclePosition", TargetShapeKind::CirclePosition)
        .Value("CirclePoint", TargetShapeKind::CirclePoint)
        .Value("Box", TargetShapeKind::Box);
    DefineClass<HoverRecord>(image, kNamespace, "HoverRecord")
        .Field("Anchor", &HoverRecord::Anchor)
        .Field("Time", &HoverRecord::Time)
        .Field("Position", &HoverRecord::Position);
    DefineClass<SocketSlot>(image, kNamespace, "SocketSlot")
        .Field("Key", &SocketSlot::Key)
        .Field("Position", &SocketSlot::Position)
        .Field("Angle", &SocketSlot::Angle)
        .Field("Flip", &SocketSlot::Flip)
        .Field("Flag", &SocketSlot::Flag)
        .Field("KeepPhysics", &SocketSlot::KeepPhysics)
        .Field("Clip", &SocketSlot::Clip);
    DefineClass<PlacementHandle>(image, kNamespace, "PlacementHandle")
        .Field("Host", &PlacementHandle::Host)
        .Field("Routine", &PlacementHandle::Routine);
    DefineClass<SocketAnchor>(image, kNamespace, "SocketAnchor")
        .Field("Kinds", &SocketAnchor::Kinds)
        .Field("AnimatePlacement", &SocketAnchor::AnimatePlacement)
        .Field("HeightOffset", &SocketAnchor::HeightOffset)
        .Field("Radius", &SocketAnchor::Radius)
        .Method("Start", &SocketAnchor::Start);
    DefineClass<InteractableTarget>(image, kNamespace, "InteractableTarget")
        .Field("HoverRecords", &InteractableTarget::HoverRecords)
        .Field("Anchors", &InteractableTarget::Anchors)
        .Field("Filters", &InteractableTarget::Filters)
        .Constructor(&InteractableTarget::Construct)
        .Method("OnEnable", &InteractableTarget::OnEnable);
    DefineClass<Socket>(image, kNamespace, "Socket")
        .Field("Marker", &Socket::Marker)
        .Field("ItemAdded", &Socket::ItemAdded)
        .Field("ItemReceived", &Socket::ItemReceived)
        .Field("ItemRemoved", &Socket::ItemRemoved)
        .Field("ItemReleased", &Socket::ItemReleased)
        .Field("ItemReleasing", &Socket::ItemReleasing)
        .Field("DraggableEntered", &Socket::DraggableEntered)
        .Field("DraggableHovering", &Socket::DraggableHovering)
        .Field("DraggableTapped", &Socket::DraggableTapped)
        .Field("DraggableExited", &Socket::DraggableExited)
        .Field("DraggableDropped", &Socket::DraggableDropped)
        .Field("PositionFilter", &Socket::PositionFilter)
        .Field("Tag", &Socket::Tag)
        .Field("Capacity", &Socket::Capacity)
        .Field("ReplaceLast", &Socket::ReplaceLast)
        .Field("Animate", &Socket::Animate)
        .Field("SnapX", &Socket::SnapX)
        .Field("SnapY", &Socket::SnapY)
        .Field("AlignBottom", &Socket::AlignBottom)
        .Field("PlaceSpeed", &Socket::PlaceSpeed)
        .Field("MustFit", &Socket::MustFit)
        .Field("ClampToMarker", &Socket::ClampToMarker)
        .Field("CentreInMarker", &Socket::CentreInMarker)
        .Field("ToggleMarker", &Socket::ToggleMarker)
        .Field("ApproachFromAbove", &Socket::ApproachFromAbove)
        .Field("ShrinkOnEnter", &Socket::ShrinkOnEnter)
        .Field("ApproachHeight", &Socket::ApproachHeight)
        .Field("ArrangeSlots", &Socket::ArrangeSlots)
        .Field("ReceiveClip", &Socket::ReceiveClip)
        .Field("ReceiveVolume", &Socket::ReceiveVolume)
        .Field("LastReceiveWithEffects", &Socket::LastReceiveWithEffects, kFieldPrivate)
        .Field("ReceiveSound", &Socket::ReceiveSound, kFieldPrivate)
        .Field("Items", &Socket::Items, kFieldPrivate)
        .Field("Initialised", &Socket::Initialised, kFieldPrivate)
        .Field("arrangeRoutine", &Socket::arrangeRoutine, kFieldPrivate)
        .Constructor(&Socket::Construct)
        .Method("OnEnable", &Socket::OnEnable)
        .Method("Start", &Socket::Start);
    DefineClass<DropZone>(image, kNamespace, "DropZone")
        .Field("DraggableHovering", &DropZone::DraggableHovering)
        .Field("Tag", &DropZone::Tag)
        .Field("DraggableDropped", &DropZone::DraggableDropped)
        .Field("DraggableTapped", &DropZone::DraggableTapped)
        .Field("DraggableEntered", &DropZone::DraggableEntered)
        .Field("DraggableExited", &DropZone::DraggableExited);
    DefineClass<ObjectHolder>(image, kNamespace, "ObjectHolder")
        .Field("Collided", &ObjectHolder::Collided)
        .Field("ItemReceived", &ObjectHolder::ItemReceived)
        .Field("Sorted", &ObjectHolder::Sorted)
        .Field("TargetSocket", &ObjectHolder::TargetSocket)
        .Field("collider", &ObjectHolder::collider, kFieldPrivate)
        .Field("sortingGroup", &ObjectHolder::sortingGroup, kFieldPrivate)
        .Field("CreateMissingSlot", &ObjectHolder::CreateMissingSlot)
        .Field("SortByHeight", &ObjectHolder::SortByHeight)
        .Field("QueryOrigin", &ObjectHolder::QueryOrigin, kFieldPrivate)
        .Field("QueryHit", &ObjectHolder::QueryHit, kFieldPrivate)
        .Field("QueryCollider", &ObjectHolder::QueryCollider, kFieldPrivate)
        .Method("OnEnable", &ObjectHolder::OnEnable)
        .Method("OnDisable", &ObjectHolder::OnDisable)
        .Method("OnCollisionEnter2D", &ObjectHolder::OnCollisionEnter2D);
    DefineClass<InteractionListener>(image, kNamespace, "InteractionListener")
        .Field("InteractableCache", &InteractionListener::InteractableCache, kFieldPrivate)
        .Method("OnEnable", &InteractionListener::OnEnable)
        .Method("OnDisable", &InteractionListener::OnDisable);
    DefineClass<DropZoneTracker>(image, kNamespace, "DropZoneTracker")
        .Field("Probe", &DropZoneTracker::Probe)
        .Field("ProbeRadius", &DropZoneTracker::ProbeRadius)
        .Field("CurrentZone", &DropZoneTracker::CurrentZone)
        .Field("Entered", &DropZoneTracker::Entered)
        .Field("Exited", &DropZoneTracker::Exited)
        .Field("Hovering", &DropZoneTracker::Hovering)
        .Field("Dropped", &DropZoneTracker::Dropped)
        .Field("hoverTime", &DropZoneTracker::hoverTime, kFieldPrivate);
    DefineClass<TimedWait>(image, kNamespace, "TimedWait")
        .Field("endTime", &TimedWait::endTime, kFieldPrivate)
        .Field("condition", &TimedWait::condition, kFieldPrivate);
    DefineClass<IndexStepper>(image, kNamespace, "IndexStepper")
        .Field("Tag", &IndexStepper::Tag)
        .Field("Changed", &IndexStepper::Changed)
        .Field("Clicked", &IndexStepper::Clicked)
        .Field("count", &IndexStepper::count)
        .Field("rect", &IndexStepper::rect, kFieldPrivate)
        .Field("index", &IndexStepper::index)
        .Implements(VivovEngine::EventSystems::EventDispatch::HandlerInterface(VivovEngine::EventSystems::HandlerKind::PointerClick))
        .Method("Awake", &IndexStepper::Awake)
        .Method("OnPointerClick", &IndexStepper::OnPointerClick);
    DefineClass<SocketDoors>(image, kNamespace, "SocketDoors")
        .Field("Socket", &SocketDoors::Socket)
        .Field("OpenIndicator", &SocketDoors::OpenIndicator)
        .Field("ClosedIndicator", &SocketDoors::ClosedIndicator)
        .Field("LeftDoor", &SocketDoors::LeftDoor)
        .Field("RightDoor", &SocketDoors::RightDoor)
        .Field("ButtonA", &SocketDoors::ButtonA)
        .Field("ButtonB", &SocketDoors::ButtonB)
        .Field("OpenSound", &SocketDoors::OpenSound)
        .Field("CloseSound", &SocketDoors::CloseSound)
        .Field("HoverCount", &SocketDoors::HoverCount)
        .Field("LeftDoorCollider", &SocketDoors::LeftDoorCollider)
        .Field("RightDoorCollider", &SocketDoors::RightDoorCollider)
        .Field("LeftClosedX", &SocketDoors::LeftClosedX)
        .Field("RightClosedX", &SocketDoors::RightClosedX)
        .Field("IsOpen", &SocketDoors::IsOpen)
        .Field("OpenDistance", &SocketDoors::OpenDistance)
        .Method("Start", &SocketDoors::Start)
        .Method("OnDestroy", &SocketDoors::OnDestroy);
    DefineClass<SlideMotion>(image, kNamespace, "SlideMotion")
        .Field("From", &SlideMotion::From)
        .Field("To", &SlideMotion::To)
        .Field("Duration", &SlideMotion::Duration)
        .Field("Elapsed", &SlideMotion::Elapsed)
        .Method("Update", &SlideMotion::Update);
    DefineClass<LoopingMover>(image, kNamespace, "LoopingMover")
        .Field("Mover", &LoopingMover::Mover)
        .Field("EndPosition", &LoopingMover::EndPosition)
        .Field("TripDuration", &LoopingMover::TripDuration)
        .Field("StartPosition", &LoopingMover::StartPosition)
        .Field("Room", &LoopingMover::Room)
        .Field("Running", &LoopingMover::Running)
        .Method("Start", &LoopingMover::Start)
        .Method("OnDestroy", &LoopingMover::OnDestroy);
    DefineClass<BagLocationButton>(image, kNamespace, "BagLocationButton")
        .Field("LocationKind", &BagLocationButton::LocationKind)
        .Field("LocationSlot", &BagLocationButton::LocationSlot)
        .Method("Activate", &BagLocationButton::Activate)
        .Field("linked", &BagLocationButton::linked, kFieldPrivate)
        .Method("OnEnable", &BagLocationButton::OnEnable)
        .Method("OnDestroy", &BagLocationButton::OnDestroy);
    DefineClass<AlignmentGuide>(image, kNamespace, "AlignmentGuide")
        .Field("CompanionCache", &AlignmentGuide::CompanionCache, kFieldPrivate)
        .Field("Mode", &AlignmentGuide::Mode)
        .Method("Awake", &AlignmentGuide::Awake)
        .Method("OnDestroy", &AlignmentGuide::OnDestroy);
    DefineClass<PressSoundChooser>(image, kNamespace, "PressSoundChooser")
        .Field("Button", &PressSoundChooser::Button)
        .Field("Indicator", &PressSoundChooser::Indicator)
        .Field("ControllerA", &PressSoundChooser::ControllerA)
        .Field("ControllerB", &PressSoundChooser::ControllerB)
        .Field("ClipA", &PressSoundChooser::ClipA)
        .Field("ClipB", &PressSoundChooser::ClipB)
        .Method("Start", &PressSoundChooser::Start)
        .Method("OnDestroy", &PressSoundChooser::OnDestroy);
    DefineClass<TiltParallax>(image, kNamespace, "TiltParallax")
        .Field("Layers", &TiltParallax::Layers)
        .Field("Tilt", &TiltParallax::Tilt)
        .Field("Active", &TiltParallax::Active)
        .Method("Start", &TiltParallax::Start)
        .Method("Update", &TiltParallax::Update)
        .Method("OnDestroy", &TiltParallax::OnDestroy);
    DefineClass<SavedCounter>(image, kNamespace, "SavedCounter").Field("Value", &SavedCounter::Value);
    DefineClass<CarrierSounds>(image, kNamespace, "CarrierSounds")
        .Field("A", &CarrierSounds::A)
        .Field("B", &CarrierSounds::B)
        .Field("C", &CarrierSounds::C);
    DefineClass<CarrierCargo>(image, kNamespace, "CarrierCargo")
        .Field("State", &CarrierCargo::State)
        .Method("SetState", &CarrierCargo::SetState);
    DefineClass<ParticleEffect>(image, kNamespace, "ParticleEffect").Method("Play", &ParticleEffect::Play);
    DefineClass<CarrierRunState>(image, kNamespace, "CarrierRunState")
        .Field("Threshold", &CarrierRunState::Threshold)
        .Field("IntervalA", &CarrierRunState::IntervalA)
        .Field("IntervalB", &CarrierRunState::IntervalB)
        .Field("IntervalC", &CarrierRunState::IntervalC)
        .Method("OnStateEnter", &CarrierRunState::OnStateEnter)
        .Method("OnStateUpdate", &CarrierRunState::OnStateUpdate)
        .Method("OnStateExit", &CarrierRunState::OnStateExit);
    DefineClass<DontSaveMarker>(image, kNamespace, "DontSaveMarker").Method("Awake", &DontSaveMarker::Awake);
    DefineClass<MarkerBehaviour>(image, kNamespace, "MarkerBehaviour")
        .Method("Start", &MarkerBehaviour::Start)
        .Method("Update", &MarkerBehaviour::Update);
    DefineClass<AllowedIdsFilter>(image, kNamespace, "AllowedIdsFilter")
        .Field("AllowedIds", &AllowedIdsFilter::AllowedIds)
        .Field("Target", &AllowedIdsFilter::Target)
        .Method("Start", &AllowedIdsFilter::Start);
    DefineClass<IdMatchedPlacementCheck>(image, kNamespace, "IdMatchedPlacementCheck").Field("RequiredId", &IdMatchedPlacementCheck::RequiredId);
    DefineClass<SocketListener>(image, kNamespace, "SocketListener")
        .Field("SocketCache", &SocketListener::SocketCache, kFieldPrivate)
        .Method("OnEnable", &SocketListener::OnEnable)
        .Method("OnDisable", &SocketListener::OnDisable);
}

void RegisterSound(Image* image)
{
    DefineClass<AudioController>(image, kNamespace, "AudioController")
        .Field("DestroyAfterPlay", &AudioController::DestroyAfterPlay)
        .Field("source", &AudioController::source, kFieldPrivate)
        .Field("volume", &AudioController::volume, kFieldPrivate)
        .Field("fresh", &AudioController::fresh, kFieldPrivate)
        .Field("loop", &AudioController::loop, kFieldPrivate)
        .Field("PlayId", &AudioController::PlayId)
        .Method("Awake", &AudioController::Awake)
        .Method("OnDestroy", &AudioController::OnDestroy);
    DefineClass<SoundEntry>(image, kNamespace, "SoundEntry")
        .Field("Id", &SoundEntry::Id)
        .Field("Clip", &SoundEntry::Clip)
        .Field("Volume", &SoundEntry::Volume);
    DefineClass<KeyedSound>(image, kNamespace, "KeyedSound")
        .Field("Key", &KeyedSound::Key)
        .Field("Clip", &KeyedSound::Clip)
        .Field("Volume", &KeyedSound::Volume);
    RegisterClosedBase<Singleton<BRSoundManager>>(image, "Singleton", "BRSoundManager");
    auto manager = DefineClass<BRSoundManager>(image, kNamespace, "BRSoundManager");
    manager.Field("IntroClip", &BRSoundManager::IntroClip)
        .Field("SoundsById", &BRSoundManager::SoundsById)
        .Field("SoundsByKey", &BRSoundManager::SoundsByKey)
        .Field("NamedSounds", &BRSoundManager::NamedSounds);
    Singleton<BRSoundManager>::RegisterMessages(manager);
}
// The state machines' click proxies reach a button's click event through this binding.
void AddButtonClickListener(VivovEngine::Component* control, Managed::Delegate* listener)
{
    static_cast<VivovEngine::UI::Button*>(control)->onClick()->AddListener(Managed::DelegateOf<void()>::From(listener));
}

void RemoveButtonClickListener(VivovEngine::Component* control, Managed::Delegate* listener)
{
    static_cast<VivovEngine::UI::Button*>(control)->onClick()->RemoveListener(Managed::DelegateOf<void()>::From(listener));
}
} // namespace

void RegisterFrameworkClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        InitializeRuntime();
        // The UI package's classes first: framework components implement its handler interfaces
        // and derive from its controls.
        VivovEngine::UI::RegisterUIPackageClasses();
        GameServices::RegisterUiControlBinding({"VivovEngine.UI.Button", &AddButtonClickListener, &RemoveButtonClickListener});
        Image* image = CreateImage(kGameAssembly);
        RegisterCore(image);
        RegisterInteraction(image);
        RegisterTargets(image);
        RegisterSound(image);
        RegisterSpriteSnapshotClasses(image);
        RegisterLoadingScreenClass(image);
        RegisterLocalizedTextClasses(image);
        RegisterStatusPanelClass(image);
    });
}
} // namespace GameFramework
