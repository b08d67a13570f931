#include "serialization/scripting/ScriptHolderTransfer.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "serialization/ConvertingRead.h"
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
