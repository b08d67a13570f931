#pragma once
// What the object model needs of the subsystems built above it: the persistent manager (objects
// that live in files) and the script runtime (the managed wrapper of an engine object). Both are
// installed at start-up by their subsystems; until then the defaults here stand in: no files are
// known, and script handles are plain bookkeeping without a runtime behind them.

#include <cstdint>

class Object;

// The loader and remapper of objects stored in files. Every call site tests
// GetPersistentManagerPtr() for null and then behaves as if no file knew the ID.
class IPersistentManager
{
public:
    virtual ~IPersistentManager() = default;

    // Returns the loaded object, loading it from its file when needed; null when no file has it.
    virtual Object* LoadObjectByInstanceID(int32_t instanceID) = 0;
    // File and path ID of an ID in the file being written; (0, 0) when unknown.
    virtual void InstanceIDToFileAndPathID(int32_t instanceID, int32_t* fileID, int64_t* pathID) = 0;
    // Instance ID for a reference read from a file; 0 when it cannot be resolved.
    virtual int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) = 0;
    // Drops the link between the ID and its file entry. mode 1: the object is being destroyed.
    virtual void MakeObjectUnpersistent(int32_t instanceID, int mode) = 0;
    // Instance ID of (file path, local identifier in file); the object need not be loaded.
    virtual int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localIdentifier) = 0;
    // Lookup under the registry mutex, else read without awakening (loading threads).
    virtual Object* ReadObjectThreaded(int32_t instanceID) = 0;
    // An object created by a running load but not yet integrated; never loads.
    virtual Object* FindCreatedObject(int32_t instanceID) = 0;
    // The ID maps to an entry of a known file whose class is registered and not abstract.
    virtual bool IsInstanceIDInFilesAndProducible(int32_t instanceID) = 0;
    // Loads every listed object in one batch.
    virtual void LoadObjects(const int32_t* instanceIDs, int count) = 0;
    // Loads every object of the file; 0 on success.
    virtual int LoadFileCompletely(const char* path) = 0;
};

// Null until the serialization subsystem installs its manager.
IPersistentManager* GetPersistentManagerPtr();
void SetPersistentManager(IPersistentManager* manager);

// The link from an engine object to its managed wrapper.
enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleNone = 0,
    kGCHandleWeak = 1,
    kGCHandleStrongCached = 2,
};

struct ScriptingGCHandle
{
    int64_t handle = -1;
    int32_t weakness = kGCHandleNone;
    void* cachedObject = nullptr;

    bool HasTarget() const { return handle != -1; }
    // A strong handle that also caches the wrapper pointer.
    void AcquireStrong(void* wrapper);
    // Frees a held handle and resets to (-1, none, null).
    void Release();
    // The wrapper the handle keeps alive: the cached pointer when strong, else the runtime's answer.
    void* Resolve() const;
};

// Functions the script runtime installs. A null entry keeps the stand-in behaviour: handles are
// numbered locally, resolving an uncached handle gives null, and wrappers are not touched.
struct ScriptingObjectHooks
{
    int64_t (*newStrongHandle)(void* wrapper) = nullptr;
    void (*freeHandle)(int64_t handle) = nullptr;
    void* (*resolveHandle)(int64_t handle) = nullptr;
    // Stores the native pointer (or null) in the wrapper's m_CachedPtr.
    void (*setCachedPtrOnWrapper)(void* wrapper, Object* native) = nullptr;
};

void SetScriptingObjectHooks(const ScriptingObjectHooks& hooks);
const ScriptingObjectHooks& GetScriptingObjectHooks();
void SetCachedPtrOnScriptingWrapper(void* wrapper, Object* native);
