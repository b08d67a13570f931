#pragma once
// The serialized fields of script objects under every transfer kind. A script class's fields are
// chosen once per class by the script field selection (Runtime/Mono/SerializedScriptFields.h), which
// flattens them into a list of steps; these entry points replay that list over a managed instance
// with one transfer: binary write and read, type-tree build, reference remap, converting read, and
// the JSON writer and reader. Nested plain objects, arrays and lists of them, references to engine
// objects and the serialization callbacks (OnBeforeSerialize before writing an object's fields,
// OnAfterDeserialize after reading them) are handled here.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class TypeTreeBuildTransfer;
class PPtrRemapTransfer;
class ConvertingReadTransfer;
class JsonWriteTransfer;
class JsonReadTransfer;
struct MonoScriptCache;

// Each runs the class's field list over the instance. With a script cache the class's cached list is
// used; without one a list is built for this call and dropped afterwards. A null instance transfers
// nothing except for the type-tree build, which describes the class's layout on a blank value.
void TransferScriptFields(BinaryWriteTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);
void TransferScriptFields(BinaryReadTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);
void TransferScriptFields(TypeTreeBuildTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);
void TransferScriptFields(PPtrRemapTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);
void TransferScriptFields(ConvertingReadTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);
void TransferScriptFields(JsonWriteTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);
void TransferScriptFields(JsonReadTransfer& transfer, Scripting::ObjectPtr instance, Scripting::ClassPtr klass, MonoScriptCache* cache);

// A class's name as a type name kept for the life of the process ("Generic Mono" for none).
const char* ScriptClassTypeName(Scripting::ClassPtr klass);

// The "PPtr<$Name>" type name of a reference to a script-visible engine class, kept for the life of
// the process (type trees keep the pointer).
const char* ScriptReferenceTypeName(Scripting::ClassPtr klass);
