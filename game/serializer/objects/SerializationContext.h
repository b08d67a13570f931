#pragma once
// SerializationContext: the state of one save. It writes one chunk per savable root: the root's
// instance id, a record count, then one record per object (instance id, type id, length, header
// written by the type's object serializer, body written by its body writer). The hierarchy of the
// root is scanned depth first (a game object, its children's subtrees, then its own components);
// objects that record writers refer to are queued and written after it, each once per chunk.
// Objects whose hide flags hold all of 0x34 are left out with everything below them, and
// references to them are written as id 0.

#include <cstdint>
#include <deque>
#include <vector>

#include "game/serializer/NativeHashTables.h"
#include "game/serializer/TaggedBinaryWriter.h"

class AssetBlobStore;
class GameObject;
class Object;
class Transform;
struct SaveTypeEntry;

namespace VivovEngine
{
class Object;
}

class SerializationContext
{
public:
    // Both are kept, not owned; a null store raises std::invalid_argument ("store").
    SerializationContext(TaggedBinaryWriter& writer, AssetBlobStore* store);
    ~SerializationContext();
    SerializationContext(const SerializationContext&) = delete;
    SerializationContext& operator=(const SerializationContext&) = delete;

    TaggedBinaryWriter& GetWriter() { return m_Writer; }
    AssetBlobStore& GetStore() { return *m_Store; }

    // One chunk for `root`: its instance id, then its records with their count.
    void WriteGameObject(GameObject& root);
    // The records of one root (or of the first n roots) with a written set of `capacity` slots;
    // with writeCount a record count word precedes the records.
    void WriteObject(GameObject& root, int32_t capacity, bool writeCount);
    void WriteObjects(const std::vector<GameObject*>& roots, int32_t n, int32_t capacity, bool writeCount);

    // A reference field: tag, 4, the object's instance id (0 for null, destroyed or not saved);
    // an object met for the first time is queued, with the hint's entry when one is given.
    void WriteObjectReference(int32_t tag, Object* object, const SaveTypeEntry* hint = nullptr);
    void WriteObjectReference(int32_t tag, VivovEngine::Object* object, const SaveTypeEntry* hint = nullptr);
    // Queues a non-null object for a record without writing a field; its instance id, or 0 when
    // it is not saved.
    int32_t Track(Object* object);
    // Adds the id to the written set; true when it was new.
    bool MarkWritten(int32_t instanceId);
    // Queues {object, entry, id}.
    void Enqueue(Object* object, const SaveTypeEntry* entry, int32_t instanceId);
    // Finds the entry of the object's exact type and queues it; objects of unknown types are left
    // out (components and game objects silently unless scanning).
    void EnqueueObject(Object* object, int32_t instanceId, bool scanMode);
    void AddHierarchy(Transform& transform);

    // The engine object behind a script handle, or null when there is none (null or destroyed).
    static Object* NativeOf(VivovEngine::Object* object);
    // Saveable: not null and not marked DontSave.
    static bool IsSaveable(const Object* object);

private:
    struct Pending
    {
        Object* object;
        const SaveTypeEntry* entry;
        int32_t id;
    };
    void WriteRecords(int32_t scanned, bool writeCount, int32_t countAt);

    TaggedBinaryWriter& m_Writer;
    AssetBlobStore* m_Store;
    NativeIntSet m_Written;
    std::deque<Pending> m_Pending;
};
