#include "Runtime/Mono/SerializedScriptFields.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"

using namespace Scripting;

namespace
{
std::mutex g_ExtensionMutex;
std::mutex g_BuildMutex;
std::vector<TransferCommandExtension>* g_Extensions = nullptr;
std::atomic<ScriptTransferCommandCacheDestroyHook> g_DestroyHook{nullptr};

ClassPtr EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

bool IsEngineObjectClass(ClassPtr klass)
{
    ClassPtr object = EngineClass("Object");
    return klass != nullptr && object != nullptr && klass->IsSubclassOf(object, false);
}

bool IsGenericInstanceOf(ClassPtr klass, ClassPtr definition)
{
    return klass != nullptr && definition != nullptr && klass->GetGenericDefinition() == definition;
}

bool IsListClass(ClassPtr klass)
{
    return IsGenericInstanceOf(klass, Managed::GetCorlibClasses().listDefinition);
}

ClassPtr ElementOf(ClassPtr klass)
{
    if (klass->IsArray())
        return klass->GetElementClass();
    if (IsListClass(klass) && !klass->GetGenericArguments().empty())
        return klass->GetGenericArguments()[0];
    return nullptr;
}

// True when a class is transferred by one built-in step; an unsupported enum is reported.
bool HasBuiltinTransfer(ClassPtr klass, FieldPtr field, bool* unsupported)
{
    *unsupported = false;
    if (klass == nullptr)
        return false;
    if (klass->IsEnum())
    {
        ClassPtr underlying = klass->GetElementClass();
        const uint8_t code = underlying != nullptr ? underlying->GetTypeCode() : static_cast<uint8_t>(Managed::kTypeI4);
        if (code == Managed::kTypeI8 || code == Managed::kTypeU8)
        {
            *unsupported = true;
            ErrorString(FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", klass->GetFullName().c_str(),
                                     field->GetName().c_str(), field->GetDeclaringClass()->GetName().c_str())
                            .c_str());
            return false;
        }
        return true;
    }
    const uint8_t code = klass->GetTypeCode();
    if ((code >= Managed::kTypeBoolean && code <= Managed::kTypeR8) || code == Managed::kTypeString)
        return true;
    return IsEngineObjectClass(klass);
}

void AddClassFields(ClassPtr klass, int32_t depth, ScriptTransferCommandList& list, std::vector<FieldPtr>& path);

// The steps of one value of a class nested at depth + 1; false when it has none.
bool AddNested(ScriptTransferCommandList& list, ClassPtr klass, int32_t depth, std::vector<FieldPtr>& path)
{
    const size_t before = list.commands.size();
    AddClassFields(klass, depth + 1, list, path);
    return list.commands.size() > before;
}

void AddField(ClassPtr declaring, FieldPtr field, int32_t depth, ScriptTransferCommandList& list, std::vector<FieldPtr>& path)
{
    if (!ShouldSerializeField(list, declaring, depth, field, path))
        return;
    ClassPtr klass = field->GetType().GetClass();
    if (klass == nullptr)
        return;
    bool unsupported = false;
    path.push_back(field);
    if (ClassPtr element = ElementOf(klass))
    {
        if (HasBuiltinTransfer(element, field, &unsupported))
            list.commands.push_back({ScriptTransferCommand::kArray, field, element, depth});
        else if (!unsupported && (element->IsValueType() || IsSerializableScriptClass(element)))
        {
            list.commands.push_back({ScriptTransferCommand::kArray, field, element, depth});
            AddNested(list, element, depth, path);
        }
    }
    else if (HasBuiltinTransfer(klass, field, &unsupported))
        list.commands.push_back({ScriptTransferCommand::kBuiltin, field, klass, depth});
    else if (!unsupported && (klass->IsValueType() || IsSerializableScriptClass(klass) ||
                              IsGenericInstanceOf(klass, EngineClass("ExposedReference`1"))))
    {
        // An empty nest is kept: no field of this system asks for empty entries to be skipped.
        list.commands.push_back({ScriptTransferCommand::kBeginNested, field, klass, depth});
        AddNested(list, klass, depth, path);
        list.commands.push_back({ScriptTransferCommand::kEndNested, field, klass, depth});
    }
    path.pop_back();
}

void AddClassFields(ClassPtr klass, int32_t depth, ScriptTransferCommandList& list, std::vector<FieldPtr>& path)
{
    // Bases first; the engine's own classes and the core library hold no script fields.
    std::vector<ClassPtr> chain;
    for (ClassPtr c = klass; c != nullptr; c = c->GetParent())
    {
        if (c->GetImage() == Managed::GetCorlibImage() || c->GetNamespace() == "VivovEngine")
            break;
        chain.push_back(c);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const Managed::Field* f : (*it)->GetFields())
            AddField(*it, f, depth, list, path);
}

std::string HierarchyText(FieldPtr field, const std::vector<FieldPtr>& path, int32_t depth)
{
    std::string text;
    int32_t level = depth;
    text += FormatString("%i: %s\n", level--, ScriptFieldPathText(field).c_str()).c_str();
    for (auto it = path.rbegin(); it != path.rend() && level >= 0; ++it)
        text += FormatString("%i: %s\n", level--, ScriptFieldPathText(*it).c_str()).c_str();
    return text;
}
} // namespace

std::string ScriptFieldPathText(FieldPtr field)
{
    ClassPtr c = field->GetDeclaringClass();
    if (c->GetNamespace().empty())
        return c->GetName() + "." + field->GetName();
    return c->GetNamespace() + "::" + c->GetName() + "." + field->GetName();
}

bool IsSerializableScriptClass(ClassPtr klass)
{
    if (klass == nullptr || !klass->IsSerializable() || klass->IsAbstract() || klass->IsInterface() || klass->IsGenericDefinition())
        return false;
    if (klass->GetImage() == Managed::GetCorlibImage())
        return false;
    MonoManager* manager = GetMonoManager();
    if (manager == nullptr || manager->GetAssemblyCount() == 0)
        return true; // no assembly list yet: every script image counts
    return manager->GetAssemblyIndex(klass->GetImage()) >= 0;
}

bool ShouldSerializeField(ScriptTransferCommandList& list, ClassPtr declaringClass, int32_t depth, FieldPtr field,
                          const std::vector<FieldPtr>& path)
{
    const uint32_t flags = field->GetFlags();
    if ((flags & (Managed::kFieldStatic | Managed::kFieldInitOnly | Managed::kFieldNotSerialized | Managed::kFieldLiteral)) != 0)
        return false;
    ClassPtr klass = field->GetType().GetClass();
    if (IsGenericInstanceOf(klass, Managed::GetCorlibClasses().dictionaryDefinition))
        return false;
    const bool classType = klass != nullptr && !klass->IsValueType() && klass->GetTypeCode() != Managed::kTypeString && !klass->IsArray();
    if (classType)
    {
        ClassPtr multicast = Managed::GetCorlibClasses().multicastDelegate;
        if (multicast != nullptr && klass->IsSubclassOf(multicast, false))
            return false;
        if (klass == declaringClass && !IsEngineObjectClass(klass))
            return false;
    }
    if (depth > kSerializationDepthLimit && klass != nullptr && (classType || klass->IsArray() || IsListClass(klass)))
    {
        if (!list.depthWarningGiven)
        {
            list.depthWarningGiven = true;
            core::string text = FormatString(
                "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your "
                "serialized classes.\n\nSerialization hierarchy:\n%s",
                kSerializationDepthLimit, ScriptFieldPathText(field).c_str(), HierarchyText(field, path, depth).c_str());
            int32_t context = 0;
            if (MonoManager* manager = CurrentThread::IsMainThread() ? GetMonoManager() : nullptr)
                if (MonoScript* script = manager->FindMonoScriptForClass(field->GetDeclaringClass()))
                    context = script->GetInstanceID();
            WarningStringObject(text.c_str(), context);
        }
        return false;
    }
    if (field->GetName().find('.') != std::string::npos)
        return false;
    if ((flags & Managed::kFieldAccessMask) == Managed::kFieldPublic)
        return true;
    ClassPtr privateVariables = EngineClass("SerializePrivateVariables");
    if (privateVariables != nullptr && declaringClass != nullptr && declaringClass->HasAttribute(privateVariables))
        return true;
    ClassPtr serializeField = EngineClass("SerializeField");
    return serializeField != nullptr && field->HasAttribute(serializeField);
}

void BuildScriptTransferCommands(ClassPtr klass, ScriptTransferCommandList& list)
{
    std::vector<FieldPtr> path;
    if (klass != nullptr)
        AddClassFields(klass, 0, list, path);
}

void RegisterTransferCommandExtension(TransferCommandExtension extension)
{
    std::lock_guard<std::mutex> lock(g_ExtensionMutex);
    if (g_Extensions == nullptr)
        g_Extensions = new std::vector<TransferCommandExtension>();
    if (std::find(g_Extensions->begin(), g_Extensions->end(), extension) == g_Extensions->end())
        g_Extensions->push_back(extension);
}

void UnregisterTransferCommandExtension(TransferCommandExtension extension)
{
    std::lock_guard<std::mutex> lock(g_ExtensionMutex);
    if (g_Extensions == nullptr)
        return;
    g_Extensions->erase(std::remove(g_Extensions->begin(), g_Extensions->end(), extension), g_Extensions->end());
    if (g_Extensions->empty())
    {
        delete g_Extensions;
        g_Extensions = nullptr;
    }
}

void SetScriptTransferCommandCacheDestroyHook(ScriptTransferCommandCacheDestroyHook hook)
{
    g_DestroyHook.store(hook, std::memory_order_release);
}

void DestroyScriptTransferCommandCache(ScriptTransferCommandCache* cache)
{
    if (cache == nullptr)
        return;
    if (ScriptTransferCommandCacheDestroyHook hook = g_DestroyHook.load(std::memory_order_acquire))
        hook(cache);
    delete cache;
}

const ScriptTransferCommandList* GetScriptTransferCommands(MonoScriptCache* cache, uint16_t code, uint8_t* flags)
{
    if (cache == nullptr)
        return nullptr;
    uint8_t localFlags = 0;
    uint8_t& outFlags = flags != nullptr ? *flags : localFlags;
    while (cache->transferCommands.load(std::memory_order_acquire) == nullptr)
    {
        // Building walks class metadata that fills lazily and is not safe to fill from two threads
        // at once: builders take turns, and a later one usually finds the list already installed.
        std::lock_guard<std::mutex> buildLock(g_BuildMutex);
        if (cache->transferCommands.load(std::memory_order_acquire) != nullptr)
            break;
        ScriptTransferCommandCache* built = new ScriptTransferCommandCache();
        for (int i = 0; i < 5; ++i)
        {
            // Each list starts with the flag so far and hands it on: the five lists walk the same
            // fields, and a cycle in them is worth one warning per class.
            ScriptTransferCommandCache::Slot& slot = built->slots[i];
            slot.code = kScriptTransferCodes[i];
            slot.list.depthWarningGiven = outFlags != 0;
            BuildScriptTransferCommands(cache->klass, slot.list);
            slot.flags = slot.list.depthWarningGiven ? 1 : 0;
            outFlags |= slot.flags;
        }
        std::vector<TransferCommandExtension> extensions;
        {
            std::lock_guard<std::mutex> lock(g_ExtensionMutex);
            if (g_Extensions != nullptr)
                extensions = *g_Extensions;
        }
        for (TransferCommandExtension e : extensions)
            e(cache->klass, *built, outFlags);
        ScriptTransferCommandCache* expected = nullptr;
        if (!cache->transferCommands.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            DestroyScriptTransferCommandCache(built); // another thread installed its copy first
    }
    ScriptTransferCommandCache* installed = cache->transferCommands.load(std::memory_order_acquire);
    for (ScriptTransferCommandCache::Slot& slot : installed->slots)
        if (slot.code == code && code != 0)
            return &slot.list;
    return nullptr;
}
