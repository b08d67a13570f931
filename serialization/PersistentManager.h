#pragma once
// The persistent manager: the single owner of serialized files. It numbers every file path it is
// told about (a stream), opens a stream's SerializedFile on first use, turns the file-local
// references stored in objects (file ID, path ID) into instance IDs and back, and loads objects:
// produce, read, then integrate (enter in the instance-ID map and awaken). Objects read on a
// loading thread wait in the activation queue until the main thread integrates them.
//
// Locks, always taken in this order: the main lock (streams, tables, remapper, every object read),
// the integration lock (activation queue), then the registry lock of the instance-ID map.
// Operations take a held-locks argument (kMainLockHeld, kIntegrationLockHeld) and take only the
// locks the caller does not hold yet.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/ActivationQueue.h"
#include "serialization/AwakeFromLoadQueue.h"
#include "serialization/InstanceIDRemapper.h"
#include "serialization/SerializedFile.h"

class Object;
struct TypeRecord;
class TypeTree;

enum PersistentManagerLockFlags : uint32_t
{
    kNoLocksHeld = 0,
    kMainLockHeld = 1,
    kIntegrationLockHeld = 2,
};

// Block sizes of the file reader: ordinary reads, and bulk loads of whole files (read-ahead on).
inline constexpr size_t kSerializedFileBlockSize = 7168;
inline constexpr size_t kBulkLoadBlockSize = 1048576;
// Objects stored in at most this many bytes are read with the integration lock held throughout.
inline constexpr size_t kHoldIntegrationLockBytes = 65536;

// A file-local object reference as stored in object data.
struct LocalReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

// Progress of a list load: output written as current x scale / total.
struct LoadProgress
{
    typedef void (*ObjectCallback)(Object* object, void* userData);
    struct Callback
    {
        ObjectCallback function;
        void* userData;
    };

    float* output = nullptr;
    float scale = 1.0f;
    int32_t total = 0;
    float current = 0.0f;
    dynamic_array<Callback> callbacks{kMemTempAlloc};

    void Step(Object* loaded);
};

// What a script component needs when it is produced from a file: the instance ID of its script and
// the script object when it is already loaded (or null). Installed by the script layer, which then
// rebuilds the component's script instance.
typedef void (*ScriptReferenceHook)(Object& object, int32_t scriptInstanceID, Object* script);
void SetScriptReferenceHook(ScriptReferenceHook hook);
ScriptReferenceHook GetScriptReferenceHook();
// The class name of a script component's script, or null when not known (for layout errors).
typedef const char* (*ScriptNameHook)(Object& object);
void SetScriptNameHook(ScriptNameHook hook);
ScriptNameHook GetScriptNameHook();
// The instance ID of a script component's script (0 for none), so that a written file gives each
// script class a type entry of its own. Installed by the script layer.
typedef int32_t (*ScriptInstanceIDHook)(Object& object);
void SetScriptInstanceIDHook(ScriptInstanceIDHook hook);
ScriptInstanceIDHook GetScriptInstanceIDHook();

class PersistentManager : public IPersistentManager
{
public:
    explicit PersistentManager(MemLabelId label = kMemManager);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ---- streams and paths (named by the concrete manager) ----

    int32_t GetStreamIndexForPath(const core::string& path, uint32_t flags) { return GetStreamIndex(path, (flags & 1) != 0); }
    virtual int32_t GetStreamIndex(const core::string& path, bool create) = 0;
    virtual core::string GetStreamPath(int32_t index) const = 0;
    // The external entry that names a stream: its path, type 0, zero GUID.
    virtual SerializedExternal GetExternalForStream(int32_t index) const;

    // The open file of the stream (opened on first use), or null when it cannot be opened.
    SerializedFile* GetStreamFile(int32_t index, uint32_t lockFlags = kNoLocksHeld);
    SerializedFile* GetStreamFileForPath(const core::string& path, uint32_t lockFlags = kNoLocksHeld);
    // Result of the stream's last open (0 until it was tried).
    int32_t GetStreamOpenResult(int32_t index);
    bool IsStreamLoaded(const core::string& path);
    bool LoadStreamFromContainer(const core::string& streamPath, const core::string& filePath, uint32_t openFlags,
                                 uint64_t baseOffset, int64_t size);
    void CloseStream(const core::string& path, bool freeDestroyedList = true);
    bool IsExplicitStream(const core::string& path);
    // Closes every open stream that was not opened explicitly and has no destroyed objects.
    void UnloadUnusedStreams();
    // A non-empty target redirects the path (first target wins); an empty one removes the entry.
    void SetPathRedirection(const core::string& path, const core::string& target);
    // The folder relative stream paths are opened in (empty: the file system's current folder).
    // Files name each other by paths relative to it; paths named inside files cannot leave it.
    void SetDataFolder(const core::string& folder);
    const core::string& GetDataFolder() const { return m_DataFolder; }
    // Where the stream's file is: its redirection target, or the path inside the data folder.
    core::string ResolveStreamPath(const core::string& path);

    // ---- references ----

    int32_t ReferenceToInstanceID(int32_t fileIndex, const LocalReference& reference, uint32_t lockFlags = kNoLocksHeld);
    // The reference for an object in the file being written; appends externals as needed.
    LocalReference ReferenceForInstanceID(int32_t instanceID);
    int32_t InstanceIDForPath(const core::string& path, int64_t pathID);
    void SetWritingFileIndex(int32_t index) { m_WritingFileIndex = index; }
    int32_t GetWritingFileIndex() const { return m_WritingFileIndex; }
    int32_t GetLoadingFileIndex() const { return m_LoadingFileIndex; }

    // ---- queries ----

    const TypeRecord* GetStoredClassOfInstanceID(int32_t instanceID, uint32_t lockFlags = kNoLocksHeld);
    const TypeRecord* GetStoredClassForPath(const core::string& path, int64_t pathID);
    // Path IDs of the producible objects of the file, without destroyed ones; classes in parallel.
    void GetPathIDsOfFile(const core::string& path, dynamic_array<int64_t>& pathIDs,
                          dynamic_array<const TypeRecord*>* classes = nullptr);
    bool IsStoredObjectAvailable(int32_t instanceID);
    core::string GetPathOfInstanceID(int32_t instanceID);
    bool ForgetFileInstanceIDs(const core::string& path);
    void GetLoadedInstanceIDsOfFile(const core::string& path, std::set<int32_t>& ids);
    void MakeObjectNonPersistent(int32_t instanceID, int mode);

    // ---- loading ----

    // Main-thread entry behind reference dereferencing.
    Object* LoadObjectByInstanceID(int32_t instanceID) override;
    void LoadObjectList(const int32_t* instanceIDs, int count, LoadProgress* progress, bool sort,
                        uint32_t lockFlags = kNoLocksHeld);
    // Reads all (count -1) or the listed objects of one file. modeFlags 1: preallocated IDs and
    // non-persistent objects. True when the file could not be opened.
    bool LoadFileObjects(const core::string& path, const int64_t* pathIDs, int count, uint32_t modeFlags,
                         LoadProgress* progress, uint32_t lockFlags = kNoLocksHeld);
    // Loads every object of the file and integrates them. 0 on success, else the open result.
    int32_t LoadWholeFile(const core::string& path);
    // registryChecked: the caller has just looked the ID up among the live objects (and holds the
    // main lock since), so the lookup is not repeated.
    Object* ProducePlaceholder(int32_t instanceID, uint32_t lockFlags = kNoLocksHeld, bool registryChecked = false);
    Object* GetQueuedObject(int32_t instanceID);
    Object* GetCompletedQueuedObject(int32_t instanceID);
    void IntegrateAll(uint32_t lockFlags = kNoLocksHeld);
    // Moves every queued object into its awake queue and appends their IDs to `integrationList`.
    void CollectForIntegration(dynamic_array<int32_t>& integrationList, uint32_t lockFlags = kNoLocksHeld);
    // Main thread, integration lock taken by the caller with TryLockIntegration: integrates one
    // complete entry, releases the integration lock, awakens the object.
    void IntegrateOne(int32_t instanceID);
    void TakeQueuedObjects(const int32_t* instanceIDs, int count, AwakeFromLoadQueue& queues, uint32_t lockFlags);
    bool ReloadFromDisk(Object& object);
    size_t GetActivationQueueSize();

    bool TryLockIntegration() { return m_IntegrationLock.TryLock(); }
    void UnlockIntegration() { m_IntegrationLock.Unlock(); }

    // ---- writing ----

    // Writes the objects to `path` as one serialized file (path IDs 1..N in the order given unless
    // the objects are already stored in that file) and enters them in the remapper as objects of
    // that file, so that later files refer to them. False when an object cannot be written.
    bool WriteFile(const core::string& path, Object* const* objects, int count);

    // ---- IPersistentManager ----

    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t* fileID, int64_t* pathID) override;
    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override;
    void MakeObjectUnpersistent(int32_t instanceID, int mode) override { MakeObjectNonPersistent(instanceID, mode); }
    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localIdentifier) override;
    Object* ReadObjectThreaded(int32_t instanceID) override;
    // While this thread reads an object, a reference to a stored object not created yet gets a
    // placeholder (produced, read later in the same load), so direct pointers keep their target.
    Object* FindCreatedObject(int32_t instanceID) override;
    bool IsInstanceIDInFilesAndProducible(int32_t instanceID) override { return IsStoredObjectAvailable(instanceID); }
    void LoadObjects(const int32_t* instanceIDs, int count) override;
    int LoadFileCompletely(const char* path) override { return LoadWholeFile(core::string(path)); }

    InstanceIDRemapper& GetRemapper() { return m_Remapper; }
    Mutex& GetMainLock() { return m_MainLock; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    struct Stream
    {
        SerializedFile* file = nullptr;
        int64_t highestPathID = 0;
        std::unique_ptr<std::set<int64_t> > destroyed;
        // Objects whose data failed to read while the file is open: they are neither read nor
        // produced again, so that objects referring to each other cannot bring them back for ever.
        std::set<int64_t> unreadable;
        // The file's damage was reported: later failed reads end quietly, so it is reported once.
        bool damageReported = false;
        int32_t openResult = 0;
        // Created from a path named inside a file: confined to relative paths without "..".
        bool namedByFile = false;
        std::map<int32_t, int32_t> localToGlobal;
        std::map<int32_t, int32_t> globalToLocal;
    };

    // Appends an empty stream entry (concrete managers call this when they create a stream).
    void AddStreamEntry();
    size_t GetStreamCount() const { return m_Streams.size(); }

private:
    typedef ActivationQueue::Entry ActivationEntry;

    // Scoped locking honouring the held-locks flags.
    class LockScope;

    bool OpenStream(int32_t index);
    void BuildFileIndexTables(int32_t index, SerializedFile& file);
    void ReleaseStream(Stream& stream, bool freeDestroyedList);
    bool IsDestroyed(const Stream& stream, int64_t pathID) const;
    Object* ReadObject(int32_t instanceID, const SerializedObjectIdentity& identity, bool persistent, uint32_t lockFlags);
    Object* Produce(SerializedFile& file, int32_t fileIndex, int64_t pathID, int32_t instanceID);
    // False when the data could not be read completely (the object must not go live).
    bool ReadObjectData(SerializedFile& file, const SerializedObjectInfo& info, bool persistent, Object& object,
                        const TypeTree*& typeTree, bool& converted, bool reportCorruption = true);
    void LoadRemainingQueuedObjects(uint32_t lockFlags);
    void DiscardQueuedObject(int32_t instanceID);
    // Before an object that will never go live is freed: a component leaves the lists of the game
    // objects loaded with it, a game object stops being the owner of their components (integration
    // lock held).
    void UnlinkFromQueuedObjects(Object& object);
    void LogLayoutError(const TypeRecord* type, int64_t expected, int64_t read, Object& object);

    MemLabelId m_Label;
    // Lock order, everywhere: m_MainLock, then m_IntegrationLock, then the object registry lock
    // (Object::LockRegistry). Code holding the registry lock never calls into this manager; code
    // that must tell the manager about objects it unregisters (batched deletion) does so first.
    Mutex m_MainLock;
    Mutex m_IntegrationLock;
    Mutex m_ExplicitStreamLock;
    dynamic_array<std::unique_ptr<Stream> > m_Streams;
    InstanceIDRemapper m_Remapper;
    std::map<core::string, core::string> m_PathRedirections; // keys lower-cased
    std::set<core::string> m_ExplicitStreams;
    ActivationQueue m_ActivationQueue{kMemDefault};
    int32_t m_LoadingFileIndex = -1;
    // Set while the reading thread holds the integration lock through an object's read (reads of
    // at most kHoldIntegrationLockBytes); read only by that thread, under the main lock.
    bool m_ReadHoldsIntegrationLock = false;
    int32_t m_WritingFileIndex = -1;
    core::string m_DataFolder;
};

// Streams named by path; lookups ignore ASCII letter case, the path keeps its first spelling.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label = kMemManager) : PersistentManager(label) {}

    int32_t GetStreamIndex(const core::string& path, bool create) override;
    core::string GetStreamPath(int32_t index) const override;

private:
    std::unordered_map<std::string, int32_t> m_IndexByLowerPath;
    dynamic_array<core::string> m_Paths;
};

// The process-wide manager: created at start-up (and installed as the object model's persistent
// manager), destroyed at shutdown.
void CreatePersistentManager(MemLabelId label = kMemManager);
void DestroyPersistentManager();
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerIfExists();
