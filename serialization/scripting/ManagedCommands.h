#pragma once
// Script classes have no compiled field-transfer routine: the first time a class is transferred
// with a transfer kind, its serializable fields are walked once and compiled into a flat list of
// commands (one per field, plus the commands of nested plain objects and of the serialization
// callbacks). The list is cached per class and key and replayed for every later instance: running it
// calls each command with the instance and the transfer.
//
// Each transfer kind has a table of type handlers (which command reads, writes, describes or remaps a
// field of which managed type) and its generic commands (array wrapper, nested object and array,
// serialization callback, object references).

#include <cstdint>
#include <vector>

#include "Runtime/Scripting/ScriptingRuntime.h"

struct MonoScriptCache;

// Low byte: transfer kind code; high byte: option byte (1 = references only).
typedef uint16_t ManagedTransferKey;
enum : ManagedTransferKey
{
    kManagedKeyBinaryRead = 0x0001,
    kManagedKeyBinaryWrite = 0x0003,
    kManagedKeyConvertingRead = 0x0005,
    kManagedKeyTypeTreeBuild = 0x0006,
    kManagedKeyRemap = 0x0107,
    kManagedKeyJsonWrite = 0x0008,
    kManagedKeyJsonRead = 0x0009,
};
inline uint8_t ManagedTransferKindOf(ManagedTransferKey key)
{
    return static_cast<uint8_t>(key & 0xff);
}
inline bool IsReferencesOnlyKey(ManagedTransferKey key)
{
    return (key >> 8) == 1;
}

struct ManagedCommandData;
struct ManagedTransferTarget;
typedef void (*ManagedCommandFn)(const ManagedCommandData& data, ManagedTransferTarget& target);

struct ManagedTypeHandler
{
    Scripting::ClassPtr klass = nullptr;
    ManagedCommandFn singleCommand = nullptr;
    ManagedCommandFn arrayCommand = nullptr;
    // Only primitive rows have one.
    ManagedCommandFn fixedBufferCommand = nullptr;
    uint32_t metaFlags = 0;
    uint8_t holdsReferences = 0;
};

struct ManagedTransferTable
{
    // 31 rows in a fixed order, plus the GUI style row when its class exists; searched linearly.
    std::vector<ManagedTypeHandler> handlers;
    ManagedCommandFn callbackCommand = nullptr;
    ManagedCommandFn arrayCommand = nullptr;
    // Embedded plain objects (class null): single and array commands.
    ManagedTypeHandler nestedHandler;
    // References to engine objects (class VivovEngine.Object).
    ManagedTypeHandler objectReferenceHandler;
};

struct ManagedCommandData
{
    Scripting::FieldPtr field = nullptr;
    const char* fieldName = nullptr;
    const char* fieldClassName = nullptr;
    Scripting::ClassPtr fieldClass = nullptr;
    int32_t fieldTypeCode = 0;
    // Measured from the start of a boxed object (header included).
    int32_t fieldOffset = 0;
    uint32_t metaFlags = 0;
    // The element class for array commands, the field's class otherwise.
    Scripting::ClassPtr valueClass = nullptr;
    int32_t valueTypeCode = 0;
    const char* elementClassName = nullptr;
    ManagedCommandFn elementArrayCommand = nullptr;
    // Commands that follow this one and belong to it (nested object and nested array commands).
    int32_t childCount = 0;
    uint8_t fieldIsValueType = 0;
    Scripting::MethodPtr method = nullptr;
    uint8_t isBeforeSerialize = 0;
    uint8_t isAfterDeserialize = 0;
};

struct ManagedCommand
{
    ManagedCommandFn fn = nullptr;
    ManagedCommandData data;
};

struct ManagedCommandList
{
    std::vector<ManagedCommand> commands;
    bool depthWarningGiven = false;
};

struct ManagedCommandCursor
{
    const ManagedCommand* begin = nullptr;
    const ManagedCommand* next = nullptr;
    const ManagedCommand* end = nullptr;
    int32_t remaining = 0;
    int32_t count = 0;
};

// The array behind a T[] or List<T> field; length -1 = no array.
struct ManagedArrayHolder
{
    Scripting::ArrayPtr array = nullptr;
    int32_t length = -1;
};

// What a command works on. Field address: instance + field offset for an object, else instance +
// field offset + offset - 16 (a value embedded in other storage).
struct ManagedTransferTarget
{
    uint8_t isObject = 1;
    Scripting::ObjectPtr instance = nullptr;
    Scripting::ClassPtr klass = nullptr;
    int32_t offset = -1;
    ManagedCommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    ManagedArrayHolder* arrayHolder = nullptr;
};

// ---- tables ----

// Builds and registers the tables of every kind (1, 3, 6, 7, 5, then the JSON kinds 9 and 8), once;
// GetManagedTransferTable runs it on first use when start-up has not.
void InitializeManagedTransferTables();
// Frees every table (shut-down); the next use builds them again, with the classes known then. Lists
// already built keep working (they hold no pointer into a table).
void CleanupManagedTransferTables();
void RegisterManagedTransferTable(uint8_t kind, ManagedTransferTable* table);
// The table of the key's kind; null for a kind without one.
ManagedTransferTable* GetManagedTransferTable(ManagedTransferKey key);

// ---- lists ----

// A class's lists, at most nine keys.
struct ManagedCommandCache
{
    static constexpr int kSlotCount = 9;
    struct Slot
    {
        ManagedTransferKey key = 0;
        ManagedCommandList list;
    };
    int count = 0;
    Slot slots[kSlotCount];
};

// Called after a class's own lists were built, to add more (ordered by address, no duplicates).
typedef void (*ManagedCommandListHook)(Scripting::ClassPtr klass, ManagedCommandCache& cache, bool& depthWarningGiven);
void AddManagedCommandListHook(ManagedCommandListHook hook);
void RemoveManagedCommandListHook(ManagedCommandListHook hook);

// Builds the list of a class for a key and appends it to the cache's next free slot (nothing when
// the cache is full). The flag starts the list's depth-warning flag and receives it back.
void BuildManagedCommandListForKey(ManagedTransferKey key, Scripting::ClassPtr klass, ManagedCommandCache& cache,
                                   bool& depthWarningGiven);
// Builds a class's list for a key into list (a temporary list, or a test's).
void BuildManagedCommandList(ManagedTransferKey key, Scripting::ClassPtr klass, ManagedCommandList& list);
// The cached list of the script cache's class for the key, building every list of the class on first
// use (once, whichever thread comes first); null without a cache or for a key without a list.
const ManagedCommandList* GetManagedCommandList(MonoScriptCache* scriptCache, ManagedTransferKey key, bool& depthWarningGiven);
// The number of classes whose lists are held (they are freed with their script cache; tests).
size_t GetManagedCommandCacheCount();

// ---- running ----

void RunManagedCommands(const ManagedCommandList& list, void* transfer, ManagedTransferTarget target);
// Runs the commands of a cursor prepared by a nested command, from its beginning.
void RunManagedCommandRange(ManagedCommandCursor& cursor, ManagedTransferTarget& target);
// The storage of the command's field inside the target; null without an instance.
uint8_t* ManagedFieldAddress(const ManagedCommandData& data, const ManagedTransferTarget& target);
// The object in a class-typed field, a new constructed one when it is null (written into the field
// when store is set). Without an instance: {object, null, null, -1}.
ManagedTransferTarget GetOrCreateFieldObject(const ManagedCommandData& data, const ManagedTransferTarget& target, bool store);
// Calls the GUI style's "InternalOnAfterDeserialize" on the object (nothing for null).
void CallInternalOnAfterDeserialize(Scripting::ObjectPtr object);
