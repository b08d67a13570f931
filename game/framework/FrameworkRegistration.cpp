#include "game/framework/FrameworkRegistration.h"

#include <mutex>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/GenericClasses.h"
#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/core/SerializableDictionary.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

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
        .Field("IsRegistered", &RegisteredObject::IsRegistered);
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
    DefineClass<NamedGroupAsset>(image, kNamespace, "NamedGroupAsset")
        .Field("groups", &NamedGroupAsset::groups)
        .Constructor(&NamedGroupAsset::Construct)
        .Method("EnsureDefaults", &NamedGroupAsset::EnsureDefaults);
    DefineClass<MarkerAttribute>(image, kNamespace, "MarkerAttribute");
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
} // namespace

void RegisterFrameworkClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        InitializeRuntime();
        Image* image = CreateImage(kGameAssembly);
        RegisterCore(image);
        RegisterInteraction(image);
        RegisterSound(image);
    });
}
} // namespace GameFramework
