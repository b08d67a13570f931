#pragma once
// The serialized fields of script objects under every transfer kind. A script class's fields are
// chosen by the script field rules (Runtime/Mono/SerializedScriptFields.h) and compiled, once per
// class and transfer kind, into a command list (ManagedCommands.h) that these entry points run over a
// managed instance: binary write and read, type-tree build, reference remap, converting read, and
// the JSON writer and reader. Nested plain objects, arrays and lists of them, engine value types,
// wrapped engine values (curves, gradients, rectangle offsets, GUI styles), fixed-size buffers,
// references to engine objects and the serialization callbacks (OnBeforeSerialize before an
// object's fields are written, OnAfterDeserialize after they are read) are commands of their own.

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

// Each runs the class's command list for the kind over the instance. With a script cache of the class
// its cached list is used; without one a list is built for this call and dropped afterwards. A null
// instance transfers nothing except for the type-tree build, which describes the layout on a blank
// value.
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
