#pragma once
// The internal-call bodies that this library provides, as the rows of InternalCalls.def name them.
// Every body follows the conventions of BindingConventions.h.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

namespace VivovEngineObjectBindings
{
int32_t GetHideFlags(Scripting::ObjectPtr self);
void SetHideFlags(Scripting::ObjectPtr self, int32_t flags);
int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
Scripting::StringPtr GetName(Scripting::ObjectPtr self);
void SetName(Scripting::ObjectPtr self, Scripting::StringPtr name);
Scripting::StringPtr ToString(Scripting::ObjectPtr object);
bool DoesObjectWithInstanceIDExist(int32_t instanceID);
} // namespace VivovEngineObjectBindings

namespace Application_Bindings
{
bool GetIsPlaying();
Scripting::StringPtr GetVivovVersion();
void SetLogCallbackDefined(bool defined);
int32_t GetStackTraceLogType(int32_t logType);
void SetStackTraceLogType(int32_t logType, int32_t stackTraceType);
} // namespace Application_Bindings

namespace NoAllocHelpersBindings
{
Scripting::ObjectPtr ExtractArrayFromList(Scripting::ObjectPtr list);
} // namespace NoAllocHelpersBindings
