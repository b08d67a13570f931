#pragma once
// The script part of a script component's own transfer: its "m_Script" reference to the script
// asset, and the fields of its managed instance. The component's transfer calls each twice: first
// with scriptReferencePart set (inside its own fields), then with it clear (the instance's fields).
//
// A read "m_Script" that names the script already bound rebuilds nothing; a different one binds the
// new script (releasing the old instance first). Without an instance the fields part transfers and
// describes nothing.

#include <cstdint>

class MonoBehaviour;
class Object;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class TypeTreeBuildTransfer;
class PPtrRemapTransfer;
class ConvertingReadTransfer;

void TransferScriptHolder(BinaryWriteTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart);
void TransferScriptHolder(BinaryReadTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart);
void TransferScriptHolder(TypeTreeBuildTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart);
void TransferScriptHolder(PPtrRemapTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart);
void TransferScriptHolder(ConvertingReadTransfer& transfer, MonoBehaviour& owner, bool scriptReferencePart);

// Lets the persistent manager bind a script component to its script when the component is produced
// from a file (before its data is read, so the stored layout is compared with the script's fields),
// name the script in layout errors, and give each script class its own type entry when writing.
void InstallScriptHolderFileHooks();
// The hook bodies: the component's script asset (loaded or in the load, else only its instance ID)
// is bound without loading anything; the script's class name or null; the script's instance ID.
void BindScriptOfProducedObject(Object& object, int32_t scriptInstanceID, Object* script);
const char* ScriptClassNameOfObject(Object& object);
int32_t ScriptInstanceIDOfObject(Object& object);
