#pragma once
// DeserializationContext: the state of one load. It indexes the records of a saved chunk (hopping
// from length word to length word), creates each saved object on demand through its type's object
// serializer the first time a root or a reference reaches it, lets the type's body reader fill it,
// matches saved components to the live components of their game objects, and runs the deferred
// actions (the activation of loaded game objects) once everything is in place.
//
// Saves are outside input: record lengths and counts are checked before anything is allocated or
// read, every body is read with the reader narrowed to its record, resolves nest to a bounded
// depth, and a malformed chunk raises SaveDataError. The load entry points catch it, log it,
// remove what the failed load created and give null; the save file itself is never touched here.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/serializer/NativeHashTables.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/objects/SaveType.h"

class AssetBlobStore;
class DeserializationContext;
class GameObject;
class Object;
struct SaveTypeEntry;

// An action queued during a load and run once at its end.
class DeferredAction
{
public:
    virtual ~DeferredAction() = default;
    virtual void Run() = 0;
};

// Activates a loaded game object at the end of the load.
class PendingActivation : public DeferredAction
{
public:
    explicit PendingActivation(GameObject& gameObject);
    void Run() override;

private:
    int32_t m_InstanceId;
};

struct ObjectEntry
{
    int32_t id = 0;
    int32_t position = 0;       // reader position of the record's length word
    Object* object = nullptr;   // none until resolved
    const SaveTypeEntry* type = nullptr;
    int32_t pendingBody = -1;   // start of a body still to be read
    int32_t bodyEnd = 0;        // one past the record
    bool resolved = false;

    // Creates the object and reads its body now.
    Object* Resolve(DeserializationContext& context, int32_t flags);
    // Creates the object and remembers its body.
    Object* ResolveDeferred(DeserializationContext& context, int32_t flags);
    void ReadPendingBody(DeserializationContext& context);

private:
    Object* Create(DeserializationContext& context, int32_t flags, bool deferBody);
};

class DeserializationContext
{
public:
    // Deepest nesting of resolves (a reference read while another record is being created).
    static constexpr int32_t kMaxResolveDepth = 1000;

    // Both are kept, not owned; a null store raises std::invalid_argument ("store").
    DeserializationContext(TaggedBinaryReader& reader, AssetBlobStore* store);
    ~DeserializationContext();
    DeserializationContext(const DeserializationContext&) = delete;
    DeserializationContext& operator=(const DeserializationContext&) = delete;

    TaggedBinaryReader& GetReader() { return m_Reader; }
    AssetBlobStore* GetStore() { return m_Store; }

    // Reads the record count and indexes every record up to the reader's Length.
    void ReadObjectTable();
    // Creates every unresolved entry whose type derives from `base`, then reads their bodies.
    void ResolveAll(const SaveType& base);
    // The object saved under the id (created and read on first use), or null.
    Object* ResolveById(int32_t instanceId, int32_t flags);
    // Reads an int field (tag already read) holding an object id and resolves it.
    Object* ReadReference(int32_t flags);

    void AddPendingActivation(std::unique_ptr<DeferredAction> action) { m_Pending.push_back(std::move(action)); }
    // Runs the deferred actions in order, also those queued while running.
    void RunPendingActions();

    // The used-component set: components already matched to a saved record.
    void BeginUsedComponents(int32_t capacity) { m_UsedComponents.Init(capacity); }
    void EndUsedComponents() { m_UsedComponents.Dispose(); }
    bool IsUsed(int32_t instanceId) const { return m_UsedComponents.Contains(instanceId); }
    void MarkUsed(int32_t instanceId) { m_UsedComponents.Add(instanceId); }

    // Records a game object this load created, so a failed load can remove it again.
    void NoteCreated(GameObject& gameObject);
    // Destroys the game objects this load created (after a failure).
    void DestroyCreated();
    // Forgets entries, created objects and deferred actions.
    void Clear();

    const std::vector<ObjectEntry>& GetEntries() const { return m_Entries; }
    int32_t GetDataLength() const { return m_DataLength; }

private:
    friend struct ObjectEntry;

    TaggedBinaryReader& m_Reader;
    AssetBlobStore* m_Store;
    int32_t m_DataLength = 0;
    int32_t m_Depth = 0;
    std::vector<ObjectEntry> m_Entries;
    std::unordered_map<int32_t, size_t> m_EntryById;
    std::vector<std::unique_ptr<DeferredAction>> m_Pending;
    NativeIntSet m_UsedComponents;
    std::vector<int32_t> m_Created;
};

// The load entry points: the load sequence for one root or several.
namespace TypedLoad
{
// Reads the table, resolves the root (top level) as `expected`, resolves every remaining
// component, runs the deferred actions and clears the entries. A root of another type, an id
// without a record, or a malformed chunk (logged) give null.
Object* LoadRoot(DeserializationContext& context, int32_t rootId, const SaveType& expected);
std::vector<Object*> LoadRoots(DeserializationContext& context, const std::vector<int32_t>& rootIds, const SaveType& expected);
} // namespace TypedLoad

namespace ChunkLoader
{
// Reads the chunk's root id from the reader and loads that root (a game object).
Object* LoadRoot(TaggedBinaryReader& reader, AssetBlobStore* store);
Object* LoadRootWith(DeserializationContext& context);
// Reads an int array field of root ids (length word first) and loads all of them.
std::vector<Object*> LoadRoots(TaggedBinaryReader& reader, AssetBlobStore* store);
} // namespace ChunkLoader
