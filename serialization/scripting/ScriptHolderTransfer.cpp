#include "serialization/scripting/ScriptHolderTransfer.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "serialization/ConvertingRead.h"
#include "serialization/PersistentManager.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "serialization/scripting/ScriptFieldSerialization.h"

namespace
{
// Binds the script with the instance ID; the one already bound rebuilds nothing (the owner only
// repeats its missing-script warning).
void BindScript(MonoBehaviour& owner, int32_t scriptID)
{
    owner.SetScript(scriptID);
}

template<class TF>
void TransferHolder(TF& transfer, MonoBehaviour& owner, bool scriptReferencePart)
{
    if (scriptReferencePart)
    {
        PPtr<MonoScript> script(owner.GetScriptInstanceID());
        transfer.Transfer(script, "m_Script");
        if constexpr (std::is_same_v<TF, BinaryReadTransfer>)
            BindScript(owner, script.GetInstanceID());
        else if constexpr (std::is_same_v<TF, ConvertingReadTransfer>)
        {
            // Data without "m_Script" keeps the current reference (which rebinds nothing).
            BindScript(owner, transfer.LastFieldFound() ? script.GetInstanceID() : owner.GetScriptInstanceID());
        }
        else if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
        {
            if (transfer.IsWritingBack())
                BindScript(owner, script.GetInstanceID());
        }
        return;
    }
    Scripting::ObjectPtr instance = owner.GetInstance();
    if (instance == nullptr)
        return;
    if constexpr (std::is_same_v<TF, ConvertingReadTransfer>)
        transfer.SetCurrentTypeName(ScriptClassTypeName(owner.GetClass()));
    TransferScriptFields(transfer, instance, owner.GetClass(), owner.GetScriptCache());
}
} // namespace

void TransferScriptHolder(BinaryWriteTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart)
{
    TransferHolder(transfer, owner, scriptReferencePart);
}

void TransferScriptHolder(BinaryReadTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart)
{
    TransferHolder(transfer, owner, scriptReferencePart);
}

void TransferScriptHolder(TypeTreeBuildTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart)
{
    TransferHolder(transfer, owner, scriptReferencePart);
}

void TransferScriptHolder(PPtrRemapTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart)
{
    TransferHolder(transfer, owner, scriptReferencePart);
}

void TransferScriptHolder(ConvertingReadTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart)
{
    TransferHolder(transfer, owner, scriptReferencePart);
}

void BindScriptOfProducedObject(Object& object, int32_t scriptInstanceID, Object* script)
{
    if (!IsObjectMonoBehaviour(&object))
        return;
    MonoScript* asset = script != nullptr && script->IsDerivedFrom(TypeOf<MonoScript>()) ? static_cast<MonoScript*>(script) : nullptr;
    static_cast<MonoBehaviour&>(object).BindProducedScript(scriptInstanceID, asset);
}

const char* ScriptClassNameOfObject(Object& object)
{
    if (!IsObjectMonoBehaviour(&object))
        return nullptr;
    const int32_t scriptID = static_cast<MonoBehaviour&>(object).GetScriptInstanceID();
    // Only a script that exists is named; nothing is loaded for a message.
    Object* script = nullptr;
    if (scriptID != 0)
    {
        Object::LockRegistry();
        script = InstanceIDMap::Find(scriptID);
        Object::UnlockRegistry();
    }
    if (script == nullptr || !script->IsDerivedFrom(TypeOf<MonoScript>()))
        return nullptr;
    return static_cast<MonoScript*>(script)->GetScriptClassName();
}

int32_t ScriptInstanceIDOfObject(Object& object)
{
    return IsObjectMonoBehaviour(&object) ? static_cast<MonoBehaviour&>(object).GetScriptInstanceID() : 0;
}

void InstallScriptHolderFileHooks()
{
    SetScriptReferenceHook(&BindScriptOfProducedObject);
    SetScriptNameHook(&ScriptClassNameOfObject);
    SetScriptInstanceIDHook(&ScriptInstanceIDOfObject);
}
