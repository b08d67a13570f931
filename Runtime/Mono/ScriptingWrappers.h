#pragma once
// Managed wrappers of engine objects beyond Scripting::ScriptingWrapperFor: binding a wrapper made
// by script code, wrappers by instance ID, construction with logged exceptions, and wrappers of
// native records that are not engine objects.

#include <cstdint>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

// The wrapper bound afterwards: an existing live wrapper wins and the given one stays unbound.
Scripting::ObjectPtr ConnectScriptingWrapperToObject(Scripting::ObjectPtr wrapper, Object* object);
// 0 gives null; otherwise the object (loaded when needed) and its wrapper.
Scripting::ObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID);
// With the transfer flag 0x800000 the in-memory lookup and the wrapper creation run under the
// registry lock; an object not in memory is read by the persistent manager.
Scripting::ObjectPtr InstanceIDToScriptingObject(int32_t instanceID, Scripting::ClassPtr klass, uint32_t flags);
// New object with its constructor run; an exception is logged and the object still returned.
Scripting::ObjectPtr CreateScriptingObjectAndLogException(Scripting::ClassPtr klass);
// The wrapper of a native record held through a handle holder; made (without constructor) when
// the holder has none alive, with the holder's address in its first field.
Scripting::ObjectPtr ScriptingObjectForHandle(ScriptingGCHandle& holder, Scripting::ClassPtr klass);
