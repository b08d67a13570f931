#pragma once
// SaveGameManager: the one object that writes the play world to files and reads it back. It owns
// the save folder layout under the save root R (R/<app id>/ for this app, R/shared/ for the
// series), the asset store with its cross-process lock at R, the identity sets of the objects
// present in and kept by this app, one object file per room content, and the events through
// which other scripts take part in a save or a load.
//
// A save stages every file through one file transaction and replaces the final files only once
// the whole save has been written. A load that meets a damaged file logs it, sets the app's save
// files aside (renamed with the ".broken" suffix, never deleted) and restarts the scene, so a
// broken save never replaces or removes the user's data and the world starts fresh.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/interaction/NamedEntry.h"

class AssetBlobStore;
class SerializationContext;
struct SceneAssetEntry;

namespace VivovEngine
{
class MonoBehaviour;
class Object;
} // namespace VivovEngine

namespace GameServices
{
class SaveFileTransaction;
}

namespace GameFramework
{
class RoomContent;
class SavedObject;
class SaveIdentity;

// One identity as the set files hold it.
struct IdentityRecord
{
    std::string originApp;
    std::string ownerApp;
    int32_t localId = -1;
    int32_t uniqueId = 0;
    float size = 0.0f;

    int32_t Key() const { return uniqueId != 0 ? uniqueId : localId; }
    static IdentityRecord From(const SaveIdentity* identity);
    // The equality of SaveIdentity.
    bool Matches(const IdentityRecord& other) const;
};

// A set of identities, stored as JSON ({"Entries":[{"OriginApp":..,"OwnerApp":..,"LocalId":..,
// "UniqueId":..,"Size":..}]}), sorted by key on demand.
class IdentitySet
{
public:
    IdentitySet() = default;
    // The identities of the registered, not destroyed objects of the list, sorted.
    explicit IdentitySet(Managed::List<SavedObject*>* objects);

    // The set in the file; empty when the file is missing or empty; a damaged file is logged and
    // read as empty.
    static IdentitySet Load(const std::string& path);
    static bool Parse(const std::string& json, IdentitySet& out, std::string& error);
    std::string ToJson() const;

    bool IsEmpty() const { return m_Entries.empty(); }
    int32_t Count() const { return static_cast<int32_t>(m_Entries.size()); }
    const IdentityRecord& Get(int32_t i) const { return m_Entries[static_cast<size_t>(i)]; }
    void Add(const IdentityRecord& r);
    void AddRange(const IdentitySet& other);
    void RemoveAt(int32_t i);
    void RemoveRange(int32_t start, int32_t count);
    bool Contains(const IdentityRecord& x);
    static int Compare(const IdentityRecord& a, const IdentityRecord& b);

private:
    std::vector<IdentityRecord> m_Entries;
    bool m_Unsorted = true;
};

// One record of a shared index file: where a published bag item's graph lies in its data file and
// whose it is.
struct SharedIndexEntry
{
    std::string DataPath;
    int64_t Offset = 0;
    IdentityRecord Identity;
};

// The byte layouts of the series' shared files: strings as a 7-bit variable-length byte count and
// then UTF-8 (the platform binary writer's form), integers little-endian.
namespace SharedFiles
{
void WriteString(std::vector<uint8_t>& out, const std::string& text);
// False when the count runs past the end, takes more than five bytes or is larger than limit.
bool ReadString(const uint8_t* data, size_t size, size_t& position, std::string& text, size_t limit);
void WriteIndexRecord(std::vector<uint8_t>& out, int64_t offset, const IdentityRecord& identity);
// The records of an index file, in order. A record cut short or out of bounds ends the walk:
// false, with the records before it in out.
bool ParseIndex(const uint8_t* data, size_t size, const std::string& dataPath, std::vector<SharedIndexEntry>& out,
                std::string& error);
} // namespace SharedFiles

using SaveCallback = Managed::DelegateOf<void()>;
using SavingDataHandler = Managed::DelegateOf<void(GameServices::SaveFileTransaction*)>;
using HolderReloadQuery = Managed::DelegateOf<bool(RoomContent*)>;
using SavableCallback = Managed::DelegateOf<void(SavedObject*)>;

// Turns a scene's asset-list resource into its entries (set by the library that defines the list's
// class); null: scene asset lists are not read.
using SceneAssetListReader = std::vector<SceneAssetEntry> (*)(VivovEngine::Object* list);
SceneAssetListReader& SceneAssetLists();

class SaveGameManager
{
public:
    static constexpr const char* kPresentSetFile = "present.json";
    static constexpr const char* kKeptSetFile = "kept.json";
    static constexpr const char* kSharedFolder = "shared";
    static constexpr const char* kIncomingFolder = "incoming";
    static constexpr const char* kRoomExtension = ".room";
    static constexpr const char* kIncomingExtension = ".item";
    static constexpr const char* kBlobFile = "blobs.bin";
    // This app's shared files: "<app id>.bag" and "<app id>.bag.indx"; the index suffix is the
    // five characters that turn a data path into its index path.
    static constexpr const char* kSharedDataSuffix = ".bag";
    static constexpr const char* kSharedIndexSuffix = ".indx";
    // The longest app id a shared index record may carry.
    static constexpr size_t kMaxIndexText = 1024;
    static constexpr const char* kStoreDataFile = "assets.store";
    static constexpr const char* kStoreLockFile = "assets.lock";
    static constexpr const char* kSettingsFile = "settings.txt";
    static constexpr const char* kBrokenSuffix = ".broken";
    static constexpr const char* kSceneAssetPrefix = "SceneAssets/";
    static constexpr int32_t kWriterCapacity = 20480;
    // The largest save file the load reads into memory.
    static constexpr int64_t kMaxFileBytes = 256 * 1024 * 1024;
    // How long a save or load waits for another app's lock before it gives up (logged).
    static constexpr int32_t kLockWaitMs = 15;
    static constexpr int32_t kLockAttempts = 2000;

    static SaveGameManager& Instance();
    // The running app's folder name under the save root: the application identifier when it is a
    // plain name, else "app".
    static std::string AppId();
    static bool IsValidAppId(const std::string& id);
    // The save root the app manager chose (its save folder).
    static std::string SaveRoot();
    // Joins two path parts: an empty part gives the other, a rooted second part replaces the first.
    static std::string JoinPath(const std::string& a, const std::string& b);
    // A room content's file name: its room record's name, else its game object's name.
    static std::string RoomName(RoomContent* room);

    // ---- state -------------------------------------------------------------------------------
    bool initialized = false;
    std::string SaveFolder;
    std::string SharedFolder;
    std::string IncomingFolder;
    std::string PresentSetPath;
    std::string KeptSetPath;
    bool IsLoading = false;
    bool HasLoaded = false;
    bool IsRaisingSaving = false;
    bool IsSaving = false;

    AssetBlobStore* Store() { return m_Store.get(); }

    // ---- events --------------------------------------------------------------------------------
    void add_Saving(InteractionHandler* h);
    void remove_Saving(InteractionHandler* h);
    void add_SavingData(SavingDataHandler* h);
    void remove_SavingData(SavingDataHandler* h);
    void add_HolderReloadQuery(HolderReloadQuery* h);
    void remove_HolderReloadQuery(HolderReloadQuery* h);
    void add_LoadStarting(SaveCallback* h);
    void remove_LoadStarting(SaveCallback* h);
    void add_Loaded(SaveCallback* h);
    void remove_Loaded(SaveCallback* h);
    // Called before and after a room content is written.
    std::function<void(RoomContent*)> ContentSaving;
    std::function<void(RoomContent*)> ContentSaved;

    void Register(SavableCallback* callback);
    void Unregister(SavableCallback* callback);
    void NotifySavables(SavedObject* object);
    int32_t SavableCount();

    // ---- procedures ----------------------------------------------------------------------------
    void Init();
    void Save(Managed::ManagedObject* caller);
    void Load();
    void ResetSave();
    void LoadSceneAssetTable();
    // True once the object's file and the present sets are in place; false (logged) otherwise, and
    // the sender then keeps its object.
    bool SendToApp(SavedObject* object);

    // ---- files of this app ---------------------------------------------------------------------
    void SaveObjectFiles(GameServices::SaveFileTransaction* transaction, SerializationContext& context);
    void UpdateKeptSet(GameServices::SaveFileTransaction* transaction);
    void LoadRoomContents(std::vector<uint8_t>& buffer);
    void LoadIncoming(std::vector<uint8_t>& buffer);
    void ClearIncoming();
    void RemoveObjectsTakenElsewhere();
    std::vector<std::string> ListAppFolders(bool includeOwn);
    void RemoveFromPresentSets(const std::function<bool(const IdentityRecord&)>& predicate,
                               GameServices::SaveFileTransaction* transaction, bool includeOwn);
    void AddToPresentSet(const std::string& folder, const std::vector<SavedObject*>& objects);
    void SaveBlobs(GameServices::SaveFileTransaction* transaction);
    void LoadBlobs();

    // ---- bag items shared with the series --------------------------------------------------------
    // Publishes this app's bag items (objects in untouched stay as they are); returns the published.
    std::vector<SavedObject*> SaveSharedItems(GameServices::SaveFileTransaction* transaction, SerializationContext& context,
                                              const std::vector<SavedObject*>& untouched = {});
    // Re-creates, below the scene, the bag items other apps published that this world lacks.
    std::vector<VivovEngine::MonoBehaviour*> LoadSharedItems(std::vector<uint8_t>& buffer);
    void CompactSharedIndexes(const std::function<bool(const IdentityRecord&)>& predicate,
                              GameServices::SaveFileTransaction* transaction, bool includeOwn);
    // Index path and its records, in listing order.
    std::vector<std::pair<std::string, std::vector<SharedIndexEntry>>> ReadSharedIndexes(bool includeOwn);
    std::vector<std::string> ListSharedIndexFiles(const std::string& folder, bool includeOwn);
    std::string SharedDataPath() const;
    std::string SharedIndexPath() const { return SharedDataPath() + kSharedIndexSuffix; }

    // Sets this app's save files aside (renamed with the broken suffix); true when all went.
    bool SetAsideBrokenSave();


    // Where the host's answers come from; tests give their own.
    struct Host
    {
        std::string (*appIdentifier)() = nullptr;      // Application.identifier
        std::string (*temporaryCachePath)() = nullptr; // Application.temporaryCachePath
        void (*restartScene)() = nullptr;              // loads the active scene again
        VivovEngine::Object* (*loadResource)(const std::string& path) = nullptr; // Resources.Load
    };
    static Host& HostCalls();

    // Forgets all state (tests).
    void ResetForTests();

private:
    SaveGameManager() = default;
    // Takes the store's lock, waiting in 15 ms steps; false (logged) when it stays held.
    bool AcquireStore();
    void RaiseSaving();
    void RaiseSavingData(GameServices::SaveFileTransaction* transaction);
    void InvokeLoaded();
    void RestartScene();
    std::string RoomPath(RoomContent* room) const;

    std::unique_ptr<AssetBlobStore> m_Store;
    ClassWideRef<InteractionHandler> m_Saving;
    ClassWideRef<SavingDataHandler> m_SavingData;
    ClassWideRef<HolderReloadQuery> m_HolderReloadQuery;
    ClassWideRef<SaveCallback> m_LoadStarting;
    ClassWideRef<SaveCallback> m_Loaded;
    ClassWideRef<Managed::List<Managed::ManagedObject*>> m_Savables;
};

// The script classes of this library (saved objects, room contents), once.
void RegisterSaveManagerClasses();
// The classes, the saved object's record for the save type registry (before it is built) and the
// app manager's save driver filled with this manager. Called once from the player's start-up list.
void RegisterSaveManager();
} // namespace GameFramework
