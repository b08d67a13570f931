// Start-up of the save manager: its classes, the saved object's record, and the app manager's
// save driver filled with this manager.

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/GenericClasses.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/interaction/SmallPlaceBehaviours.h"
#include "game/framework/save/ObjectRegistry.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/framework/save/SavedObjectLink.h"
#include "game/framework/save/SignalComponents.h"
#include "game/framework/save/SettingsStore.h"
#include "game/framework/save/SavedObject.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/InteractionRegistration.h"
#include "game/serializer/ManagedSaveFields.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "game/services/core/StorageInfo.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "statemachine/actions/SharedContainer.h"

namespace GameFramework
{
namespace
{
constexpr int32_t kOriginAppTag = static_cast<int32_t>(0x5A0C1E01u);
constexpr int32_t kOwnerAppTag = static_cast<int32_t>(0x5A0C1E02u);
constexpr int32_t kLocalIdTag = static_cast<int32_t>(0x5A0C1E03u);
constexpr int32_t kUniqueIdTag = static_cast<int32_t>(0x5A0C1E04u);
constexpr int32_t kSizeTag = static_cast<int32_t>(0x5A0C1E05u);

SavedObject* SavedObjectOf(Object* target)
{
    auto* behaviour = dynamic_cast<::MonoBehaviour*>(target);
    auto* component = behaviour != nullptr
                          ? static_cast<SavedObject*>(Managed::IsInstanceOf(behaviour->GetInstance(), Managed::ManagedClassOf<SavedObject>::Get()))
                          : nullptr;
    if (component == nullptr)
        throw std::logic_error("SavedObject record: the target is not a saved object");
    return component;
}

void WriteSavedObject(Object* target, SerializationContext& context)
{
    SavedObject* o = SavedObjectOf(target);
    TaggedBinaryWriter& w = context.GetWriter();
    if (o->Identity == nullptr)
        return;
    WriteString(w, kOriginAppTag, o->Identity->OriginApp);
    WriteString(w, kOwnerAppTag, o->Identity->OwnerApp);
    w.WriteInt(kLocalIdTag, o->Identity->LocalId);
    w.WriteInt(kUniqueIdTag, o->Identity->UniqueId);
    w.WriteFloat(kSizeTag, o->Identity->Size);
}

void ReadSavedObject(Object* target, DeserializationContext& context, int32_t end)
{
    SavedObject* o = SavedObjectOf(target);
    if (o->Identity == nullptr)
        o->Identity = SaveIdentity::New();
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kOriginAppTag)
            o->Identity->OriginApp = ReadStringField(r);
        else if (tag == kOwnerAppTag)
            o->Identity->OwnerApp = ReadStringField(r);
        else if (tag == kLocalIdTag)
            o->Identity->LocalId = r.ReadIntField();
        else if (tag == kUniqueIdTag)
            o->Identity->UniqueId = r.ReadIntField();
        else if (tag == kSizeTag)
            o->Identity->Size = r.ReadFloatField();
        else
            r.SkipField();
    }
}

// The registry id component: its id and flags (the registered state is the running world's).
constexpr int32_t kRegistryIdTag = static_cast<int32_t>(0x5A0C1E11u);
constexpr int32_t kRegistryFlagsTag = static_cast<int32_t>(0x5A0C1E12u);

RegisteredObject* RegisteredObjectOf(Object* target)
{
    auto* behaviour = dynamic_cast<::MonoBehaviour*>(target);
    auto* component = behaviour != nullptr ? static_cast<RegisteredObject*>(Managed::IsInstanceOf(
                                                 behaviour->GetInstance(), Managed::ManagedClassOf<RegisteredObject>::Get()))
                                           : nullptr;
    if (component == nullptr)
        throw std::logic_error("RegisteredObject record: the target is not a registered object");
    return component;
}

void WriteRegisteredObject(Object* target, SerializationContext& context)
{
    RegisteredObject* o = RegisteredObjectOf(target);
    context.GetWriter().WriteInt(kRegistryIdTag, o->Id);
    context.GetWriter().WriteByteField(kRegistryFlagsTag, o->Flags);
}

void ReadRegisteredObject(Object* target, DeserializationContext& context, int32_t end)
{
    RegisteredObject* o = RegisteredObjectOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kRegistryIdTag)
            o->Id = r.ReadIntField();
        else if (tag == kRegistryFlagsTag)
            o->Flags = r.ReadByteField();
        else
            r.SkipField();
    }
}

// The saved counter: its value as one untagged int32, nothing else.
SavedCounter* SavedCounterOf(Object* target)
{
    auto* behaviour = dynamic_cast<::MonoBehaviour*>(target);
    auto* component = behaviour != nullptr
                          ? static_cast<SavedCounter*>(Managed::IsInstanceOf(behaviour->GetInstance(), Managed::ManagedClassOf<SavedCounter>::Get()))
                          : nullptr;
    if (component == nullptr)
        throw std::logic_error("SavedCounter record: the target is not a saved counter");
    return component;
}

void WriteSavedCounter(Object* target, SerializationContext& context) { context.GetWriter().WriteInt32(SavedCounterOf(target)->Value); }

void ReadSavedCounter(Object* target, DeserializationContext& context, int32_t end)
{
    SavedCounter* counter = SavedCounterOf(target);
    TaggedBinaryReader& r = context.GetReader();
    // A body too short for the value leaves the counter as the scene has it.
    if (end - r.GetPosition() >= 4)
        counter->Value = r.ReadInt32();
    else
        GameLog::LogError("Save: a saved counter's record is too short; its value is kept");
    if (r.GetPosition() < end)
        r.SetPosition(end);
}

const SaveTypeRegistration kSaveManagerRows[] = {
    {"VivovGame", "RegisteredObject", &WriteRegisteredObject, &ReadRegisteredObject},
    {"VivovGame", "SavedCounter", &WriteSavedCounter, &ReadSavedCounter},
    {"VivovGame", "SavedObject", &WriteSavedObject, &ReadSavedObject},
};

// The phone grants an app the container of its own group; this host keeps app-group containers
// as folders under the user root's "AppGroups" and makes the app's own group's folder on first
// use, so the series' shared save root is usable here as it is there.
void ProvideOwnGroupContainer()
{
    const char* library = GetLibraryPathText();
    if (library == nullptr)
        return;
    std::string root(library);
    root = root.substr(0, root.rfind('/'));
    const std::filesystem::path groups = std::filesystem::path(root) / "AppGroups";
    std::error_code ec;
    if (std::filesystem::is_directory(groups, ec))
        std::filesystem::create_directory(groups / SharedContainer::GetGroupIdentifier(), ec);
}

// The entries of a scene's asset list: each listed live asset with its key.
std::vector<SceneAssetEntry> ReadSceneAssetList(VivovEngine::Object* resource)
{
    std::vector<SceneAssetEntry> out;
    auto* list = dynamic_cast<SceneAssetList*>(resource);
    if (list == nullptr || list->Entries == nullptr)
        return out;
    for (int32_t i = 0; i < list->Entries->GetLength(); ++i)
    {
        SceneAssetListEntry* e = list->Entries->GetUnchecked(i);
        if (e == nullptr)
            continue;
        out.push_back(SceneAssetEntry{SerializationContext::NativeOf(e->Asset), e->Key});
    }
    return out;
}

Managed::String* SharedFolder(bool& failed)
{
    ProvideOwnGroupContainer();
    return Managed::String::New(SharedContainer::GetDataFolder(failed));
}

Managed::String* LocalFolder()
{
    try
    {
        return Managed::String::New(SharedContainer::GetLocalDataFolder());
    }
    catch (const std::exception& e)
    {
        GameLog::LogError(std::string("Save: no local save folder: ") + e.what());
        return nullptr;
    }
}
} // namespace

void RegisterSaveManagerClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        RegisterInteractionClasses();
        RegisterSavedObjectClasses(Managed::CreateImage(kGameAssembly));
        RegisterSettingsStoreClasses(Managed::CreateImage(kGameAssembly));
        RegisterObjectRegistry(Managed::CreateImage(kGameAssembly));
        RegisterSignalComponentClasses(Managed::CreateImage(kGameAssembly));
        Managed::DefineClass<SavedObjectLink>(Managed::CreateImage(kGameAssembly), "", "SavedObjectLink")
            .Field("target", &SavedObjectLink::target)
            .Field("key", &SavedObjectLink::key);
    });
}

void RegisterSaveManager()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        RegisterSaveManagerClasses();
        SaveTypeRegistry::AddTable(kSaveManagerRows, std::size(kSaveManagerRows));
        SceneAssetLists() = &ReadSceneAssetList;
        SaveDriver& d = Saves();
        d.init = [] { SaveGameManager::Instance().Init(); };
        d.save = [](Managed::ManagedObject* caller) { SaveGameManager::Instance().Save(caller); };
        d.load = [] { SaveGameManager::Instance().Load(); };
        d.deleteWorld = [] { SaveGameManager::Instance().ResetSave(); };
        d.isSaving = [] { return SaveGameManager::Instance().IsSaving; };
        d.isLoading = [] { return SaveGameManager::Instance().IsLoading; };
        d.addSaving = [](InteractionHandler* h) { SaveGameManager::Instance().add_Saving(h); };
        d.freeDiskSpaceMiB = [] { return static_cast<int64_t>(GameServices::NativeGetFreeSpaceMiB()); };
        d.sharedFolder = &SharedFolder;
        d.localFolder = &LocalFolder;
    });
}
} // namespace GameFramework
