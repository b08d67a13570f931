#include "serialization/scripting/ManagedCommands.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializedScriptFields.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Runtime.h"
#include "serialization/TransferFlags.h"
#include "serialization/scripting/ScriptFieldCommands.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/scripting/ScriptWrappedValues.h"

using Scripting::ClassPtr;
using Scripting::FieldPtr;
using Scripting::MethodPtr;
using Scripting::ObjectPtr;

namespace
{
// ---- table registry ----

constexpr int kKindCount = 10;
std::atomic<ManagedTransferTable*> g_Tables[kKindCount];
std::atomic<bool> g_TablesBuilt{false};
std::mutex g_BuildTablesMutex;
std::mutex g_RegistryMutex;

ClassPtr EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

ManagedTransferTable* NewTable(void (*fill)(ManagedTransferTable&))
{
    ManagedTransferTable* table = new ManagedTransferTable();
    fill(*table);
    return table;
}

// ---- hooks ----

std::mutex g_HookMutex;
std::vector<ManagedCommandListHook>* g_Hooks = nullptr;

std::vector<ManagedCommandListHook> CopyHooks()
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    return g_Hooks != nullptr ? *g_Hooks : std::vector<ManagedCommandListHook>();
}

void AddJsonCommandLists(ClassPtr klass, ManagedCommandCache& cache, bool& depthWarningGiven)
{
    BuildManagedCommandListForKey(kManagedKeyJsonRead, klass, cache, depthWarningGiven);
    BuildManagedCommandListForKey(kManagedKeyJsonWrite, klass, cache, depthWarningGiven);
}

// ---- building ----

struct BuildContext
{
    ClassPtr klass;
    ClassPtr root;
    int32_t depth;
    ManagedTransferKey key;
    const ManagedTransferTable* table;
};

bool IsListClass(ClassPtr klass)
{
    return klass != nullptr && klass->IsGenericInstance() && klass->GetGenericDefinition() == Managed::GetCorlibClasses().listDefinition;
}

bool IsDictionaryClass(ClassPtr klass)
{
    ClassPtr dictionary = Managed::GetCorlibClasses().dictionaryDefinition;
    return klass != nullptr && dictionary != nullptr && (klass == dictionary || klass->GetGenericDefinition() == dictionary);
}

ClassPtr ElementClassOf(ClassPtr klass)
{
    if (klass->IsArray())
        return klass->GetElementClass();
    if (IsListClass(klass) && !klass->GetGenericArguments().empty())
        return klass->GetGenericArguments()[0];
    return nullptr;
}

bool IsEngineObjectClass(ClassPtr klass)
{
    ClassPtr object = EngineClass("Object");
    return object != nullptr && klass != nullptr && !klass->IsValueType() && !klass->IsArray() && klass->IsSubclassOf(object, false);
}

// A base class whose fields belong to the engine (or the runtime), not to the script.
bool StopsBaseWalk(ClassPtr base)
{
    if (base->GetImage() == Managed::GetCorlibImage())
        return true;
    for (const char* name : {"MonoBehaviour", "ScriptableObject", "Object"})
        if (base == EngineClass(name))
            return true;
    return IsDictionaryClass(base);
}

// The receiver interface is looked for in the interface lists of the class and its bases.
bool ImplementsReceiver(ClassPtr klass, ClassPtr receiver)
{
    if (klass->IsSubclassOf(receiver, true))
        return true;
    for (ClassPtr c = klass; c != nullptr; c = c->GetParent())
        for (ClassPtr i : c->GetInterfaces())
            if (i == receiver || (i != nullptr && i->IsSubclassOf(receiver, false)))
                return true;
    return false;
}

MethodPtr FindCallbackMethod(ClassPtr klass, const char* name)
{
    ClassPtr receiver = EngineClass("ISerializationCallbackReceiver");
    if (receiver == nullptr || klass == nullptr || klass == receiver || !ImplementsReceiver(klass, receiver))
        return nullptr;
    for (ClassPtr c = klass; c != nullptr && c != receiver; c = c->GetParent())
        if (MethodPtr m = c->FindMethod(name, 0))
            if (!m->IsStatic() && !m->IsAbstract())
                return m;
    return nullptr;
}

void AddCallbackCommand(ClassPtr klass, const char* name, const ManagedTransferTable& table, ManagedCommandList& list, bool before)
{
    MethodPtr method = FindCallbackMethod(klass, name);
    if (method == nullptr)
        return;
    ManagedCommand c;
    c.fn = table.callbackCommand;
    c.data.method = method;
    c.data.isBeforeSerialize = before ? 1 : 0;
    c.data.isAfterDeserialize = before ? 0 : 1;
    list.commands.push_back(c);
}

// The handler row of a field's (or element's) class. A 64-bit enum is reported and has none
// (*unsupported is set then).
const ManagedTypeHandler* FindHandler(const ManagedTransferTable& table, ClassPtr klass, FieldPtr field, bool* unsupported)
{
    *unsupported = false;
    if (klass->IsEnum())
    {
        ClassPtr underlying = klass->GetElementClass();
        const uint8_t code = underlying != nullptr ? underlying->GetTypeCode() : static_cast<uint8_t>(Managed::kTypeI4);
        if (code == Managed::kTypeI8 || code == Managed::kTypeU8)
        {
            *unsupported = true;
            ErrorString(FormatUnsupportedEnumFieldMessage(field).c_str());
            return nullptr;
        }
        klass = underlying != nullptr ? underlying : Managed::GetCorlibClasses().int32;
    }
    for (const ManagedTypeHandler& h : table.handlers)
        if (h.klass != nullptr && h.klass == klass)
            return &h;
    if (IsEngineObjectClass(klass))
        return &table.objectReferenceHandler;
    return nullptr;
}

const char* InternedClassName(ClassPtr klass)
{
    return ScriptClassTypeName(klass);
}

void BuildClass(const BuildContext& context, ManagedCommandList& list, bool isBaseLevel, std::vector<FieldPtr>& path);

void FillFieldData(ManagedCommandData& d, FieldPtr field, ClassPtr fieldClass)
{
    d.field = field;
    d.fieldName = field->GetName().c_str();
    d.fieldClassName = InternedClassName(fieldClass);
    d.fieldClass = fieldClass;
    d.fieldTypeCode = field->GetType().GetTypeCode();
    d.fieldOffset = static_cast<int32_t>(field->GetOffset());
    d.fieldIsValueType = fieldClass->IsValueType() ? 1 : 0;
}

// The commands of a nested plain class, built at depth + 1. False when the references-only key
// leaves it empty (nothing is added then).
bool BuildChild(const BuildContext& context, ClassPtr klass, FieldPtr field, ManagedCommandList& list, std::vector<FieldPtr>& path,
                ManagedCommandList& child)
{
    BuildContext nested = context;
    nested.klass = klass;
    nested.root = klass;
    nested.depth = context.depth + 1;
    child.depthWarningGiven = list.depthWarningGiven;
    path.push_back(field);
    BuildClass(nested, child, false, path);
    path.pop_back();
    list.depthWarningGiven = list.depthWarningGiven || child.depthWarningGiven;
    return !(IsReferencesOnlyKey(context.key) && child.commands.empty());
}

void AddFieldCommands(const BuildContext& context, FieldPtr field, ManagedCommandList& list, std::vector<FieldPtr>& path)
{
    const ManagedTransferTable& table = *context.table;
    const bool referencesOnly = IsReferencesOnlyKey(context.key);
    ClassPtr fieldClass = field->GetType().GetClass();
    if (fieldClass == nullptr)
        return;
    ManagedCommand command;
    FillFieldData(command.data, field, fieldClass);
    bool unsupported = false;

    if (ClassPtr element = ElementClassOf(fieldClass))
    {
        command.data.valueClass = element;
        command.data.valueTypeCode = element->GetTypeCode();
        command.fn = table.arrayCommand;
        if (const ManagedTypeHandler* h = FindHandler(table, element, field, &unsupported))
        {
            command.data.metaFlags |= h->metaFlags;
            if (h->arrayCommand == nullptr || (referencesOnly && h->holdsReferences == 0))
                return;
            command.data.elementArrayCommand = h->arrayCommand;
            list.commands.push_back(command);
            return;
        }
        if (unsupported || element->IsArray() || ElementClassOf(element) != nullptr || !IsSerializableScriptClass(element))
            return;
        ManagedCommandList child;
        if (!BuildChild(context, element, field, list, path, child))
            return;
        command.data.elementArrayCommand = table.nestedHandler.arrayCommand;
        command.data.childCount = static_cast<int32_t>(child.commands.size());
        command.data.elementClassName = InternedClassName(element);
        list.commands.push_back(command);
        list.commands.insert(list.commands.end(), child.commands.begin(), child.commands.end());
        return;
    }

    // A fixed-size buffer inside a struct: a primitive row's buffer command. At the top level of the
    // transferred class, and for element types without a row, nothing.
    static ClassPtr fixedBuffer = FindCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    if (fieldClass->IsValueType() && fixedBuffer != nullptr && field->HasAttribute(fixedBuffer))
    {
        FieldPtr elementField = path.empty() ? nullptr : fieldClass->GetFieldByName("FixedElementField");
        ClassPtr element = elementField != nullptr ? elementField->GetType().GetClass() : nullptr;
        for (const ManagedTypeHandler& h : table.handlers)
        {
            if (element == nullptr || h.klass != element || h.fixedBufferCommand == nullptr)
                continue;
            command.fn = h.fixedBufferCommand;
            command.data.valueClass = fieldClass;
            command.data.valueTypeCode = fieldClass->GetTypeCode();
            command.data.metaFlags = h.metaFlags | kFixedBufferFlag;
            list.commands.push_back(command);
            break;
        }
        return;
    }

    command.data.valueClass = fieldClass;
    command.data.valueTypeCode = command.data.fieldTypeCode;
    const ManagedTypeHandler* h = FindHandler(table, fieldClass, field, &unsupported);
    if (unsupported)
        return;
    if (h != nullptr)
        command.data.metaFlags |= h->metaFlags;
    if (h != nullptr && h->singleCommand != nullptr)
    {
        if (referencesOnly && h->holdsReferences == 0)
            return;
        command.fn = h->singleCommand;
        list.commands.push_back(command);
        return;
    }
    ClassPtr exposedReference = EngineClass("ExposedReference`1");
    const bool isClass = !fieldClass->IsValueType() && !fieldClass->IsArray() && fieldClass->GetTypeCode() != Managed::kTypeString &&
                         !fieldClass->IsGenericInstance();
    const bool isExposedReference = exposedReference != nullptr && fieldClass->IsGenericInstance() &&
                                    fieldClass->GetGenericDefinition() != nullptr &&
                                    fieldClass->GetGenericDefinition()->GetName() == exposedReference->GetName();
    if (!(fieldClass->IsValueType() || isClass || isExposedReference) || !IsSerializableScriptClass(fieldClass))
        return;
    ManagedCommandList child;
    if (!BuildChild(context, fieldClass, field, list, path, child))
        return;
    command.fn = table.nestedHandler.singleCommand;
    command.data.childCount = static_cast<int32_t>(child.commands.size());
    list.commands.push_back(command);
    list.commands.insert(list.commands.end(), child.commands.begin(), child.commands.end());
}

void BuildClass(const BuildContext& context, ManagedCommandList& list, bool isBaseLevel, std::vector<FieldPtr>& path)
{
    ClassPtr klass = context.klass;
    if (!isBaseLevel)
        AddCallbackCommand(klass, "OnBeforeSerialize", *context.table, list, true);
    ClassPtr base = klass->GetParent();
    if (base != nullptr && !StopsBaseWalk(base))
    {
        // A base class's fields carry no parent link: a depth report's chain ends at them.
        BuildContext baseContext = context;
        baseContext.klass = base;
        std::vector<FieldPtr> noParent;
        BuildClass(baseContext, list, true, noParent);
    }
    for (FieldPtr field : klass->GetFields())
    {
        ScriptTransferCommandList warning;
        warning.depthWarningGiven = list.depthWarningGiven;
        const bool serialized = ShouldSerializeField(warning, klass, context.depth, field, path);
        list.depthWarningGiven = warning.depthWarningGiven;
        if (serialized)
            AddFieldCommands(context, field, list, path);
    }
    if (!isBaseLevel)
        AddCallbackCommand(klass, "OnAfterDeserialize", *context.table, list, false);
}

// ---- the classes' caches ----

// A class's lists live beside the script cache's field steps: they are built when those are (under
// the same one-builder-at-a-time lock) and found again by the address of the installed steps, which
// stays fixed for the life of the script cache. The steps' destroy hook frees the lists with them,
// so a later set of steps at the same address never finds the lists of a dead class.
std::shared_mutex g_CacheMutex;
std::unordered_map<const void*, std::unique_ptr<ManagedCommandCache> >* g_Caches = nullptr;

ManagedCommandCache* CreateManagedCommandCache(ClassPtr klass, bool& depthWarningGiven)
{
    ManagedCommandCache* cache = new ManagedCommandCache();
    for (ManagedTransferKey key :
         {kManagedKeyBinaryRead, kManagedKeyBinaryWrite, kManagedKeyTypeTreeBuild, kManagedKeyRemap, kManagedKeyConvertingRead})
        BuildManagedCommandListForKey(key, klass, *cache, depthWarningGiven);
    for (ManagedCommandListHook hook : CopyHooks())
        hook(klass, *cache, depthWarningGiven);
    return cache;
}

void InstallCache(const void* steps, ManagedCommandCache* cache)
{
    std::unique_lock<std::shared_mutex> lock(g_CacheMutex);
    if (g_Caches == nullptr)
        g_Caches = new std::unordered_map<const void*, std::unique_ptr<ManagedCommandCache> >();
    (*g_Caches)[steps].reset(cache);
}

ManagedCommandCache* FindCache(const void* steps)
{
    std::shared_lock<std::shared_mutex> lock(g_CacheMutex);
    if (g_Caches == nullptr)
        return nullptr;
    auto found = g_Caches->find(steps);
    return found != g_Caches->end() ? found->second.get() : nullptr;
}

void OnScriptStepsBuilt(ClassPtr klass, ScriptTransferCommandCache& steps, uint8_t&)
{
    // The field steps were built just before and gave any depth warning already.
    bool warned = true;
    InstallCache(&steps, CreateManagedCommandCache(klass, warned));
}

void OnScriptStepsDestroyed(const ScriptTransferCommandCache* steps)
{
    std::unique_ptr<ManagedCommandCache> dead;
    {
        std::unique_lock<std::shared_mutex> lock(g_CacheMutex);
        if (g_Caches == nullptr)
            return;
        auto found = g_Caches->find(steps);
        if (found == g_Caches->end())
            return;
        dead = std::move(found->second);
        g_Caches->erase(found);
    }
}

[[maybe_unused]] const bool g_StepsHookRegistered =
    (RegisterTransferCommandExtension(&OnScriptStepsBuilt), SetScriptTransferCommandCacheDestroyHook(&OnScriptStepsDestroyed), true);
} // namespace

// ---- tables ----

void RegisterManagedTransferTable(uint8_t kind, ManagedTransferTable* table)
{
    if (kind >= kKindCount)
        return;
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    delete g_Tables[kind].exchange(table, std::memory_order_acq_rel);
}

void InitializeManagedTransferTables()
{
    if (g_TablesBuilt.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_BuildTablesMutex);
    if (g_TablesBuilt.load(std::memory_order_relaxed))
        return;
    RegisterScriptSerializedValueClasses();
    RegisterManagedTransferTable(1, NewTable(&BuildBinaryReadTransferTable));
    RegisterManagedTransferTable(3, NewTable(&BuildBinaryWriteTransferTable));
    RegisterManagedTransferTable(6, NewTable(&BuildTypeTreeTransferTable));
    RegisterManagedTransferTable(7, NewTable(&BuildRemapTransferTable));
    RegisterManagedTransferTable(5, NewTable(&BuildConvertingReadTransferTable));
    RegisterManagedTransferTable(9, NewTable(&BuildJsonReadHandlerTable));
    RegisterManagedTransferTable(8, NewTable(&BuildJsonWriteHandlerTable));
    AddManagedCommandListHook(&AddJsonCommandLists);
    g_TablesBuilt.store(true, std::memory_order_release);
}

void CleanupManagedTransferTables()
{
    std::lock_guard<std::mutex> lock(g_BuildTablesMutex);
    RemoveManagedCommandListHook(&AddJsonCommandLists);
    for (int kind = 0; kind < kKindCount; ++kind)
        RegisterManagedTransferTable(static_cast<uint8_t>(kind), nullptr);
    g_TablesBuilt.store(false, std::memory_order_release);
}

ManagedTransferTable* GetManagedTransferTable(ManagedTransferKey key)
{
    InitializeManagedTransferTables();
    const uint8_t kind = ManagedTransferKindOf(key);
    return kind < kKindCount ? g_Tables[kind].load(std::memory_order_acquire) : nullptr;
}

// ---- lists ----

void AddManagedCommandListHook(ManagedCommandListHook hook)
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    if (g_Hooks == nullptr)
        g_Hooks = new std::vector<ManagedCommandListHook>();
    auto at = std::lower_bound(g_Hooks->begin(), g_Hooks->end(), hook,
                               [](ManagedCommandListHook a, ManagedCommandListHook b) { return std::less<const void*>()(reinterpret_cast<const void*>(a), reinterpret_cast<const void*>(b)); });
    if (at == g_Hooks->end() || *at != hook)
        g_Hooks->insert(at, hook);
}

void RemoveManagedCommandListHook(ManagedCommandListHook hook)
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    if (g_Hooks != nullptr)
        g_Hooks->erase(std::remove(g_Hooks->begin(), g_Hooks->end(), hook), g_Hooks->end());
}

void BuildManagedCommandList(ManagedTransferKey key, ClassPtr klass, ManagedCommandList& list)
{
    const ManagedTransferTable* table = GetManagedTransferTable(key);
    if (table == nullptr || klass == nullptr)
        return;
    BuildContext context{klass, klass, 0, key, table};
    std::vector<FieldPtr> path;
    BuildClass(context, list, false, path);
}

void BuildManagedCommandListForKey(ManagedTransferKey key, ClassPtr klass, ManagedCommandCache& cache, bool& depthWarningGiven)
{
    if (cache.count >= ManagedCommandCache::kSlotCount)
        return;
    ManagedCommandCache::Slot& slot = cache.slots[cache.count];
    slot.key = key;
    slot.list.commands.clear();
    slot.list.depthWarningGiven = depthWarningGiven;
    BuildManagedCommandList(key, klass, slot.list);
    depthWarningGiven = depthWarningGiven || slot.list.depthWarningGiven;
    ++cache.count;
}

const ManagedCommandList* GetManagedCommandList(MonoScriptCache* scriptCache, ManagedTransferKey key, bool& depthWarningGiven)
{
    if (scriptCache == nullptr || scriptCache->klass == nullptr)
        return nullptr;
    InitializeManagedTransferTables();
    GetScriptTransferCommands(scriptCache, kManagedKeyBinaryRead, nullptr);
    const void* steps = scriptCache->transferCommands.load(std::memory_order_acquire);
    if (steps == nullptr)
        return nullptr;
    ManagedCommandCache* cache = FindCache(steps);
    if (cache == nullptr)
    {
        // Steps installed before this library's hook existed: build the lists now, once.
        static std::mutex lateBuild;
        std::lock_guard<std::mutex> lock(lateBuild);
        cache = FindCache(steps);
        if (cache == nullptr)
        {
            cache = CreateManagedCommandCache(scriptCache->klass, depthWarningGiven);
            InstallCache(steps, cache);
        }
    }
    for (int i = 0; i < cache->count; ++i)
        if (cache->slots[i].key == key)
            return &cache->slots[i].list;
    return nullptr;
}

size_t GetManagedCommandCacheCount()
{
    std::shared_lock<std::shared_mutex> lock(g_CacheMutex);
    return g_Caches != nullptr ? g_Caches->size() : 0;
}

// ---- running ----

void RunManagedCommandRange(ManagedCommandCursor& cursor, ManagedTransferTarget& target)
{
    target.cursor = &cursor;
    cursor.next = cursor.begin;
    const ManagedCommand* command = cursor.begin;
    while (command != cursor.end)
    {
        cursor.next = command + 1;
        cursor.remaining = static_cast<int32_t>(cursor.end - cursor.next);
        command->fn(command->data, target);
        command = cursor.next;
    }
}

void RunManagedCommands(const ManagedCommandList& list, void* transfer, ManagedTransferTarget target)
{
    ManagedCommandCursor cursor;
    cursor.begin = list.commands.data();
    cursor.end = cursor.begin + list.commands.size();
    cursor.count = static_cast<int32_t>(list.commands.size());
    target.transfer = transfer;
    RunManagedCommandRange(cursor, target);
}

uint8_t* ManagedFieldAddress(const ManagedCommandData& data, const ManagedTransferTarget& target)
{
    if (target.instance == nullptr)
        return nullptr;
    uint8_t* base = reinterpret_cast<uint8_t*>(target.instance);
    if (target.isObject)
        return base + data.fieldOffset;
    return base + data.fieldOffset + target.offset - Managed::kObjectHeaderSize;
}

ManagedTransferTarget GetOrCreateFieldObject(const ManagedCommandData& data, const ManagedTransferTarget& target, bool store)
{
    ManagedTransferTarget result;
    result.transfer = target.transfer;
    if (target.instance == nullptr)
        return result;
    ObjectPtr* slot = reinterpret_cast<ObjectPtr*>(ManagedFieldAddress(data, target));
    ObjectPtr object = *slot;
    if (object == nullptr)
    {
        object = ScriptingObjectNew(data.fieldClass);
        if (object != nullptr)
            ScriptingObjectConstruct(object); // an exception is logged; the object is used as created
        if (store)
            *slot = object;
    }
    result.instance = object;
    result.klass = data.fieldClass;
    return result;
}

void CallInternalOnAfterDeserialize(ObjectPtr object)
{
    if (object == nullptr)
        return;
    MethodPtr method = nullptr;
    for (ClassPtr c = object->GetClass(); c != nullptr && method == nullptr; c = c->GetParent())
        method = c->FindMethod("InternalOnAfterDeserialize");
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(object, method);
    ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}
