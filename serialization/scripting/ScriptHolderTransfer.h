#pragma once
// The script part of a script component's own transfer: its "m_Script" reference to the script
// asset, and the fields of its managed instance. The component's transfer calls each twice: first
// with scriptReferencePart set (inside its own fields), then with it clear (the instance's fields).
//
// A read "m_Script" that names the script already bound rebuilds nothing; a different one binds the
// new script (releasing the old instance first). Without an instance the fields part transfers and
// describes nothing.

class MonoBehaviour;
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
