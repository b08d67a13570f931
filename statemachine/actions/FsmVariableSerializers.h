#pragma once
// The save records of the state machines' game-object and object variables. A variable is saved
// like any record field (its value is an object reference); a variable whose name begins with "R_"
// and whose value carries a RegisteredObject also saves its registry id, so that when the reference
// cannot be resolved at load (a scene object the save does not contain) the variable is queued and
// found again through the scene's id map once the whole save has been read.
//
// Element payload: the registry id as a raw int32 (0 = none), then tagged fields: the value
// (game object 0xBA60A12B; object: type name 0x8D55292D, then value 0x54376399), the flag
// 0x8D59C9DC and the name 0x33F881D3.

#include <cstdint>

#include "game/framework/core/RegisteredObject.h"

class SerializationContext;
class DeserializationContext;

namespace StateKit
{
class FsmGameObjectVariable;
class FsmObjectVariable;
}

namespace FsmGameObjectVariableSerializer
{
void Write(StateKit::FsmGameObjectVariable* variable, SerializationContext& context);
// Reads into `variable`, or into a new one when it is null; returns it.
StateKit::FsmGameObjectVariable* Read(StateKit::FsmGameObjectVariable* variable, DeserializationContext& context, int32_t end);
// Gives every queued variable the game object of the component with its id; empties the queue.
void ResolvePending(const GameFramework::IntKeyMap<GameFramework::RegisteredObject>& ids);
int32_t PendingCount();
}

namespace FsmObjectVariableSerializer
{
void Write(StateKit::FsmObjectVariable* variable, SerializationContext& context);
StateKit::FsmObjectVariable* Read(StateKit::FsmObjectVariable* variable, DeserializationContext& context, int32_t end);
// Gives every queued variable the component of its object type on the object with its id.
void ResolvePending(const GameFramework::IntKeyMap<GameFramework::RegisteredObject>& ids);
int32_t PendingCount();
}
