#pragma once
// Versioned handles of playable graphs, graph nodes and graph outputs. A handle names a handle node
// and the version the node had when the handle was made; the node's version grows by 2 each time
// the object behind it goes away, so every copy of an old handle fails from that moment on, also
// after the node has been handed to a new object.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threads/AtomicContainers.h"

class Playable;
class PlayableGraph;
class PlayableOutput;

struct PlayableHandleNode
{
    AtomicNode link;         // used while the node sits on a free list
    int32_t version = 0;     // even; += 2 at every release or invalidation
    void* target = nullptr;  // the graph, node or output; null once released
};

// The form shared by the three handle kinds; the script values PlayableHandle, PlayableGraph and
// PlayableOutputHandle have the same layout (a pointer and an int32).
template<class T>
struct PlayableHandleOf
{
    PlayableHandleNode* node = nullptr;
    int32_t version = 0;

    // The node is set and its version equals the handle's version with bit 0 cleared.
    bool IsValid() const { return node != nullptr && node->version == (version & ~1); }
    bool IsNull() const { return node == nullptr && version == 0; }
    T* Resolve() const { return IsValid() ? static_cast<T*>(node->target) : nullptr; }

    friend bool operator==(const PlayableHandleOf& a, const PlayableHandleOf& b) { return a.node == b.node && a.version == b.version; }
    friend bool operator!=(const PlayableHandleOf& a, const PlayableHandleOf& b) { return !(a == b); }
};

using HPlayable = PlayableHandleOf<Playable>;
using HPlayableGraph = PlayableHandleOf<PlayableGraph>;
using HPlayableOutput = PlayableHandleOf<PlayableOutput>;

// {null, 0}: the handle of no object.
inline constexpr HPlayable kNullPlayableHandle{};
inline constexpr HPlayableOutput kNullPlayableOutputHandle{};

// Script-facing validity tests. Valid handles and the null handle pass; anything else fails and,
// when a slot is given, leaves an ArgumentException ("The Playable is invalid. It has either been
// Disposed or was never created.") in it. The second test then also fails the null handle, with an
// ArgumentNullException built from "The Playable is null.". The exceptions are created, not raised.
bool CheckPlayableHandle(const HPlayable& handle, Scripting::ObjectPtr* exception);
bool CheckPlayableHandleNotNull(const HPlayable& handle, Scripting::ObjectPtr* exception);

namespace PlayableHandleBindings
{
// The System.Type object of the node's script class, or null when a check fails.
Scripting::ObjectPtr GetPlayableType(const HPlayable& handle, Scripting::ObjectPtr* exception);
// The internal calls of the script value PlayableHandle: the second raises what the query leaves.
bool IsValid_Injected(const HPlayable* handle);
Scripting::ObjectPtr GetPlayableType_Injected(const HPlayable* handle);
} // namespace PlayableHandleBindings
