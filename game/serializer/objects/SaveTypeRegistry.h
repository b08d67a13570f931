#pragma once
// SaveTypeRegistry: the table of every type the save knows. For each saved type one SaveTypeEntry
// holds its object serializer (how its record header finds or creates the object), its body
// writer and reader, and its type id (the hash of its save name, stored in every record). The save
// context looks entries up by type, the load context by type id.
//
// The registry is filled from registration tables that each library hands over with explicit
// Register... calls at start-up (never static constructors), and is built once on a worker thread
// by EnsureBuilt: set-up routines first, then every body pair, then the later routines; after the
// build the registry is closed and only read, from the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/serializer/objects/SaveType.h"

class Object;
class SerializationContext;
class DeserializationContext;

// Writes the body of a record (tagged fields) for `target`.
using RecordBodyWriter = void (*)(Object* target, SerializationContext& context);
// Reads a record body from the reader's position up to the absolute position `end` into `target`.
using RecordBodyReader = void (*)(Object* target, DeserializationContext& context, int32_t end);

// Resolve flags handed to ObjectSerializer::Create.
enum ResolveFlags : int32_t
{
    kResolveLookupOnly = 1,      // return the entry's current object, create nothing
    kResolveTopLevel = 2,        // game objects are created inactive under the load root
    kResolveField = 4,           // set by every object-reference field
    kResolveMayCreateOwner = 8,  // a component being created may create its game object
};

// How a saved object is found or made again: writes the record header on saving, reads it back
// and produces the object on loading.
class ObjectSerializer
{
public:
    virtual ~ObjectSerializer() = default;
    virtual bool CanSerialize(const SaveType& type) const = 0;
    // Rank: the registry takes the first serializer, in ascending order, that accepts a type.
    virtual int32_t Order() const = 0;
    // Reads the header at the reader's position; returns the object or null, and whether a body
    // follows.
    virtual Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) = 0;
    // Writes the header; `full` is true for objects of the scanned hierarchies. Returns whether a
    // body follows.
    virtual bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) = 0;
};

struct SaveTypeEntry
{
    RecordBodyWriter writer = nullptr;
    RecordBodyReader reader = nullptr;
    ObjectSerializer* serializer = nullptr;
    int32_t typeId = 0;
    SaveType type;
};

// One row of a registration table: the saved type by its save name (assembly simple name and
// full type name, as the engine and the script runtime register them) and its body pair. A row
// without writer and reader registers the type alone (Register); a row with only one of them is an
// error of the build.
struct SaveTypeRegistration
{
    const char* assembly;
    const char* fullName;
    RecordBodyWriter writer;
    RecordBodyReader reader;
};

namespace SaveTypeRegistry
{
// ---- start-up (before EnsureBuilt) ---------------------------------------------------------------
// Hands over a table (kept, not copied: it must live for the process).
void AddTable(const SaveTypeRegistration* rows, size_t count);
// An object serializer; the registry owns it.
void AddObjectSerializer(std::unique_ptr<ObjectSerializer> serializer);
// A set-up routine (run before any pair is registered) and a later routine (after all of them);
// either may be null.
void AddRoutines(void (*setup)(), void (*later)());

// The first call starts the build on a worker thread; with wait, blocks until it has ended.
void EnsureBuilt(bool wait);
bool IsBuilt();

// ---- lookups (after EnsureBuilt(true)) -----------------------------------------------------------
const SaveTypeEntry* Get(const SaveType& type);
const SaveTypeEntry* GetById(int32_t typeId);

// ---- used by the build and by set-up routines ----------------------------------------------------
void RegisterPair(RecordBodyWriter writer, RecordBodyReader reader, const SaveType& type);
// A type without body pair. A closed registry logs and changes nothing; the first registration of
// a type wins.
void Register(const SaveType& type);
// The first serializer in ascending order that accepts the type; null (after an error log) when
// none does.
ObjectSerializer* FindSerializer(const SaveType& type);

// The save name of a type: assembly simple name followed by the full type name ("VivovEngine.
// Physics2DModule" + "VivovEngine.Rigidbody2D"; "VivovGame" + "VivovSample.Greeter").
std::string GetSaveName(const SaveType& type);
int32_t GetTypeId(const SaveType& type);
// The type a save name names, or none.
SaveType FindType(const char* assembly, const char* fullName);

// Forgets everything (tests only): tables, serializers, entries; the next EnsureBuilt builds again.
void ResetForTests();
} // namespace SaveTypeRegistry
