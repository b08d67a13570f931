#include "serialization/scripting/ScriptFieldSerialization.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "platform/managed/Runtime.h"
#include "serialization/ConvertingRead.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "serialization/scripting/ManagedCommands.h"

using Scripting::ClassPtr;
using Scripting::ObjectPtr;

namespace
{
const char* InternName(const std::string& name)
{
    static std::mutex mutex;
    static std::set<std::string>* names = new std::set<std::string>();
    std::lock_guard<std::mutex> lock(mutex);
    return names->insert(name).first->c_str();
}

// Runs the class's list for the key over the instance: the script cache's list when there is one,
// else a list built for this call. A type-tree build without an instance describes the layout on a
// zeroed stand-in (nothing is kept).
template<class TF>
void TransferManagedFields(TF& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache, ManagedTransferKey key)
{
    if (klass == nullptr && instance != nullptr)
        klass = instance->GetClass();
    if (klass == nullptr)
        return;
    std::vector<uint8_t> blank;
    if (instance == nullptr)
    {
        if constexpr (!std::is_same_v<TF, TypeTreeBuildTransfer>)
            return;
        blank.assign(std::max<size_t>(klass->GetInstanceSize(), Managed::kObjectHeaderSize), 0);
        Managed::ObjectAccess::SetClass(reinterpret_cast<ObjectPtr>(blank.data()), klass);
        instance = reinterpret_cast<ObjectPtr>(blank.data());
    }
    bool depthWarningGiven = false;
    const ManagedCommandList* list = nullptr;
    if (cache != nullptr && cache->klass == klass)
        list = GetManagedCommandList(cache, key, depthWarningGiven);
    ManagedCommandList temporary;
    if (list == nullptr)
    {
        BuildManagedCommandList(key, klass, temporary);
        list = &temporary;
    }
    ManagedTransferTarget target;
    target.instance = instance;
    target.klass = klass;
    RunManagedCommands(*list, &transfer, target);
}
} // namespace

const char* ScriptClassTypeName(ClassPtr klass)
{
    return klass != nullptr ? InternName(klass->GetName()) : "Generic Mono";
}

const char* ScriptReferenceTypeName(ClassPtr klass)
{
    return InternName("PPtr<$" + (klass != nullptr ? klass->GetName() : std::string()) + ">");
}

void TransferScriptFields(BinaryWriteTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyBinaryWrite);
}

void TransferScriptFields(BinaryReadTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyBinaryRead);
}

void TransferScriptFields(TypeTreeBuildTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyTypeTreeBuild);
}

void TransferScriptFields(PPtrRemapTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyRemap);
}

void TransferScriptFields(ConvertingReadTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyConvertingRead);
}

void TransferScriptFields(JsonWriteTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyJsonWrite);
}

void TransferScriptFields(JsonReadTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFields(transfer, instance, klass, cache, kManagedKeyJsonRead);
}
