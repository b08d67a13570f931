#pragma once
// The playable handle as the script side holds it and the type query behind
// PlayableHandle.GetPlayableType. The playable graph itself belongs to the playables module: its
// nodes carry a version and a Playable, whose script class the query reports.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

// A playable of a graph. The playables module derives its playables from this class and answers
// the script class of each (a script playable: its script object's class; animation playables:
// their own classes).
class Playable
{
public:
    virtual ~Playable() = default;
    // The core class "VivovEngine.Playables.Playable" for a playable without a script object.
    virtual Scripting::ClassPtr GetPlayableScriptClass() const;
};

// A node of a playable graph: its current version (even) and its playable.
struct PlayableNode
{
    uint32_t version = 0;
    Playable* playable = nullptr;
};

// The script value PlayableHandle: a node and the version it was made for. (no node, 0) is null.
struct HPlayable
{
    PlayableNode* node = nullptr;
    uint32_t version = 0;
};

// The node is set and its version equals the handle's version with the lowest bit cleared.
bool IsPlayableHandleValid(const HPlayable& handle);

namespace PlayableHandleBindings
{
// The System.Type object of the playable's script class, or null. A failed check gives null and,
// when a slot is given, a created (not raised) exception in it: ArgumentNullException for the null
// handle, ArgumentException for a handle of a disposed or never created playable.
Scripting::ObjectPtr GetPlayableType(const HPlayable& handle, Scripting::ObjectPtr* exception);
} // namespace PlayableHandleBindings
