// The per-class transfer registry, the root protocol and the whole-object operations built on it.
#include "serialization/ObjectTransfer.h"

#include <mutex>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "serialization/ConvertingRead.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

namespace
{
std::mutex s_Mutex;

std::unordered_map<const TypeRecord*, ObjectTransferFunctions>& Registry()
{
    static auto* s_Registry = new std::unordered_map<const TypeRecord*, ObjectTransferFunctions>();
    return *s_Registry;
}

const ObjectTransferFunctions* FunctionsOf(Object& object)
{
    const TypeRecord* type = object.GetTypeVirtual();
    const ObjectTransferFunctions* f = FindObjectTransferFunctions(type);
    if (f == nullptr)
    {
        core::string message("No serialization is registered for class ", kMemTempAlloc);
        message += type != nullptr ? type->className : "?";
        ErrorStringObject(message.c_str(), object.GetInstanceID());
    }
    return f;
}

const char* ClassNameOf(Object& object)
{
    const TypeRecord* type = object.GetTypeVirtual();
    return type != nullptr ? type->className : "Object";
}
} // namespace

void RegisterObjectTransferFunctions(const TypeRecord* type, const ObjectTransferFunctions& functions)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    Registry()[type] = functions;
}

const ObjectTransferFunctions* FindObjectTransferFunctions(const TypeRecord* type)
{
    // Asked twice for every object read or written. Entries are never removed and the map's nodes
    // never move, so a pointer found once stays valid: each thread keeps the last ones it found
    // and takes the registry's lock only on a miss (a class not registered yet is not kept).
    struct CachedFunctions
    {
        const TypeRecord* type;
        const ObjectTransferFunctions* functions;
    };
    // Two ways per set, so that two classes read in turn (a game object and its transform) never
    // evict each other.
    static thread_local CachedFunctions s_Cache[32][2];
    CachedFunctions* set = s_Cache[(reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 59];
    if (set[0].type == type && set[0].functions != nullptr)
        return set[0].functions;
    if (set[1].type == type && set[1].functions != nullptr)
        return set[1].functions;
    std::lock_guard<std::mutex> lock(s_Mutex);
    auto& registry = Registry();
    auto it = registry.find(type);
    if (it == registry.end())
        return nullptr;
    set[1] = set[0]; // the older way goes
    set[0] = CachedFunctions{type, &it->second};
    return &it->second;
}

bool IsObjectTransferRegistered(const TypeRecord* type)
{
    return FindObjectTransferFunctions(type) != nullptr;
}

void TransferObject(Object& object, BinaryWriteTransfer& transfer)
{
    if (const ObjectTransferFunctions* f = FunctionsOf(object))
        f->binaryWrite(object, transfer);
}

void TransferObject(Object& object, BinaryReadTransfer& transfer)
{
    if (const ObjectTransferFunctions* f = FunctionsOf(object))
        f->binaryRead(object, transfer);
}

void TransferObject(Object& object, PPtrRemapTransfer& transfer)
{
    if (const ObjectTransferFunctions* f = FunctionsOf(object))
        f->remap(object, transfer);
}

void TransferObject(Object& object, TypeTreeBuildTransfer& transfer)
{
    const ObjectTransferFunctions* f = FunctionsOf(object);
    transfer.BeginTransfer(CommonName(kCommonString_Base), ClassNameOf(object), nullptr, 0);
    if (f != nullptr)
        f->typeTree(object, transfer);
    transfer.EndTransfer();
}

void TransferObject(Object& object, ConvertingReadTransfer& transfer)
{
    const ObjectTransferFunctions* f = FunctionsOf(object);
    transfer.BeginTransfer(CommonName(kCommonString_Base), ClassNameOf(object), nullptr, true);
    if (f != nullptr)
        f->convertingRead(object, transfer);
    transfer.EndTransfer();
}

void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t options, const void* managedInstance, size_t managedSize)
{
    tree = TypeTree(kMemTypeTree);
    const TypeRecord* type = object.GetTypeVirtual();
    size_t size = type != nullptr && type->size != kUndefinedInstanceSize ? type->size : 0;
    TypeTreeBuildTransfer transfer(tree, options, &object, size, managedInstance, managedSize);
    TransferObject(object, transfer);
}

void WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& data, uint32_t options)
{
    data.clear_dealloc();
    MemoryCacheWriter writer(data);
    BinaryWriteTransfer transfer(options);
    transfer.BeginWriting(&writer);
    TransferObject(object, transfer);
    size_t end = transfer.GetCachedWriter().GetPosition();
    if (!transfer.FinishWriting() || data.size() != end)
        ErrorString("Error while writing serialized data.");
}

bool ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& data, uint32_t options)
{
    MemoryCacheReader reader(data);
    BinaryReadTransfer transfer(options, object.GetMemoryLabel());
    transfer.BeginReading(&reader, 0, data.size());
    TransferObject(object, transfer);
    size_t end = transfer.FinishReading();
    bool ok = !transfer.DidReadFail();
    if (static_cast<uint32_t>(end) > static_cast<uint32_t>(data.size()))
    {
        ErrorString("Error while reading serialized data.");
        ok = false;
    }
    return ok;
}

void CopyObjectFields(Object& source, Object& destination)
{
    if (source.GetTypeVirtual() != destination.GetTypeVirtual())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    if (source.IsScriptObject())
    {
        TypeTree a(kMemTempAlloc);
        TypeTree b(kMemTempAlloc);
        BuildObjectTypeTree(source, a, kSkipSceneLinks);
        BuildObjectTypeTree(destination, b, kSkipSceneLinks);
        if (!IsTypeTreeEqual(a, b))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(source, data, kSkipSceneLinks);
    ReadObjectFromMemory(destination, data, kSkipSceneLinks);
    destination.CheckConsistency();
    destination.AwakeAfterLoad(0);
}
