#pragma once
// The save records of the state-machine component, as the game's generated component serializers
// lay them out: the component's record holds its machine as a nested object (tag 0x7544D2B7), the
// machine's record its name, active state and its variable set (nested, tag 0x65CA1377), and the
// variable set one nested array per variable kind; the game-object and object variables use the
// serializers of FsmVariableSerializers.h. These are the machine's saved state only: its states,
// actions and transitions come from the scene and are not part of the record.
//
// On loading, the variable arrays are rebuilt from the record, and the machine returns to the saved
// active state once the whole save has been read (a machine that has not started yet starts there).

#include <cstdint>

class Object;
class SerializationContext;
class DeserializationContext;

namespace StateKitFSMSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// Hands the state machine's registration table to the save type registry. Call once at start-up
// with the game's script classes, before the registry is built.
void RegisterStateMachineSaveTypes();
