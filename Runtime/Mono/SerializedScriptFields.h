#pragma once
// Which fields of a script class are saved and loaded with its host, how deep nested serializable
// classes may go, and the per-class lists of field transfer steps cached on the class's
// MonoScriptCache (built once, installed lock-free, shared by every behaviour of the class).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"

// One step of a class's field transfer list.
struct ScriptTransferCommand
{
    enum Kind : uint8_t
    {
        kBuiltin = 0,     // a field with a built-in transfer (primitive, string, enum, engine object)
        kArray = 1,       // an array or list; its element steps follow when the element is nested
        kBeginNested = 2, // a serializable class or value type; its steps follow until kEndNested
        kEndNested = 3,
        kFixedBuffer = 4,
    };
    Kind kind;
    Scripting::FieldPtr field;
    Scripting::ClassPtr klass; // the built-in or element class
    int32_t depth;
};

struct ScriptTransferCommandList
{
    std::vector<ScriptTransferCommand> commands;
    // Set once the depth warning was given for this list. The lists of one class share the flag
    // while its command cache is built, so the class warns once, not once per list.
    bool depthWarningGiven = false;
};

struct ScriptTransferCommandCache
{
    static constexpr int kSlotCount = 9;
    struct Slot
    {
        uint16_t code = 0;
        uint8_t flags = 0; // 1 when the depth warning had been given once this list was built
        ScriptTransferCommandList list;
    };
    Slot slots[kSlotCount];
};

// The five transfer-kind codes, in build order.
inline constexpr uint16_t kScriptTransferCodes[5] = {1, 3, 6, 263, 5};
inline constexpr int32_t kSerializationDepthLimit = 7;

// The list for a kind code, building and installing the class's command cache on first use;
// null for a null cache or an unknown code. `flags` (may be null) is the caller's depth-warning
// flag: a set flag keeps the build quiet, and a warning given while building sets it.
const ScriptTransferCommandList* GetScriptTransferCommands(MonoScriptCache* cache, uint16_t code, uint8_t* flags);

typedef void (*TransferCommandExtension)(Scripting::ClassPtr klass, ScriptTransferCommandCache& cache, uint8_t& flags);
void RegisterTransferCommandExtension(TransferCommandExtension extension);
void UnregisterTransferCommandExtension(TransferCommandExtension extension);

// The field rules. `path` holds the enclosing fields, outermost first (for the depth message).
bool ShouldSerializeField(ScriptTransferCommandList& list, Scripting::ClassPtr declaringClass, int32_t depth,
                          Scripting::FieldPtr field, const std::vector<Scripting::FieldPtr>& path);
bool IsSerializableScriptClass(Scripting::ClassPtr klass);
// Builds the list of a class (its serializable bases first, then its own fields).
void BuildScriptTransferCommands(Scripting::ClassPtr klass, ScriptTransferCommandList& list);
// "Namespace::Class.field" or "Class.field".
std::string ScriptFieldPathText(Scripting::FieldPtr field);
// Frees a command cache (with its MonoScriptCache, or a copy that lost the race to install),
// calling the destroy hook first.
void DestroyScriptTransferCommandCache(ScriptTransferCommandCache* cache);
// A library that keeps data of its own beside a class's command cache (keyed by the cache's
// address) frees it here: the hook is called just before a command cache is freed, so nothing
// kept for a dead cache is found again under a reused address. One hook; null removes it.
typedef void (*ScriptTransferCommandCacheDestroyHook)(const ScriptTransferCommandCache* cache);
void SetScriptTransferCommandCacheDestroyHook(ScriptTransferCommandCacheDestroyHook hook);
