#pragma once
// Named entries and small framework records: NamedEntry (a one-string key compared by value;
// socket tags and the keys of socket slots and drop-zone entries), NamedEntryGroup with the
// default groups built from the tag enumerations, TrackedObject (enabled instances listed
// class-wide for managers to walk), ConditionList and OrderedCallbackList.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Collections.h"

namespace GameFramework
{
// The socket tag kinds, in value order; a tag name is kTagPrefixA followed by a member's name.
enum class SocketTagKind : int32_t
{
    Any, Shelf, Table, Hook, Plate, Cup, Bed, Seat, Hand, Head, Bag, Box, Oven, Sink, Pot, Door,
};
inline constexpr int32_t kSocketTagKindCount = 16;
enum class SocketTagKindB : int32_t
{
    Small, Large,
};
inline constexpr int32_t kSocketTagKindBCount = 2;

inline constexpr const char* kTagPrefixA = "Socket.";
inline constexpr const char* kTagPrefixB = "Size.";
inline constexpr const char* kDefaultGroupA = "Socket tags";
inline constexpr const char* kDefaultGroupB = "Size tags";

const char* SocketTagKindName(SocketTagKind kind);
const char* SocketTagKindBName(SocketTagKindB kind);

class NamedEntry : public Managed::ManagedObject
{
public:
    Managed::String* Name = nullptr;

    static NamedEntry* New(Managed::String* name);
    bool Is(SocketTagKind kind) const;
    bool IsKindB(SocketTagKindB kind) const;
    Managed::String* Assign(SocketTagKind kind);
    Managed::String* AssignKindB(SocketTagKindB kind);
    bool Equals(Managed::ManagedObject* other) override;
    int32_t GetHashCode() override;
    // The name; a none entry is a null-reference error.
    Managed::String* ToString() override;

    // Same reference (both none included), else both present with equal names.
    static bool op_Equality(const NamedEntry* a, const NamedEntry* b);
    static bool op_Inequality(const NamedEntry* a, const NamedEntry* b) { return !op_Equality(a, b); }
};

class NamedEntryGroup : public Managed::ManagedObject
{
public:
    bool Flag = true;
    Managed::String* Name = nullptr;
    Managed::List<NamedEntry*>* Entries = nullptr;
    int32_t Kind = 0;

    static NamedEntryGroup* New();
};

// The default groups not yet in the list (by name), produced in order: kind A, then kind B.
// Each test reads the list as it is when that step runs.
Managed::List<NamedEntryGroup*>* DefaultGroups(Managed::List<NamedEntryGroup*>* groups);

class TrackedObject : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    // Every enabled tracked object, in the order enabled.
    static Managed::List<TrackedObject*>* All();
    void OnEnable();
    void OnDisable();
};

using Condition = Managed::DelegateOf<bool()>;
using PlainCallback = Managed::DelegateOf<void()>;

class ConditionList : public Managed::ManagedObject
{
public:
    // Each a Condition.
    Managed::List<Managed::MulticastDelegate*>* Conditions = nullptr;

    static ConditionList* New();
    // Unless an equal callback (same target and method) is already in the list.
    ConditionList* Add(Condition* condition);
    ConditionList* Remove(Condition* condition);
    // The first condition that holds ends the walk; false for an empty list.
    bool AnyTrue();
};

class OrderedCallbackList : public Managed::ManagedObject
{
public:
    class Entry : public Managed::ManagedObject
    {
    public:
        int32_t Priority = 0;
        PlainCallback* Callback = nullptr;
    };
    Managed::List<Entry*>* Entries = nullptr;

    static OrderedCallbackList* New();
    // Before the first entry of greater priority; equal priorities keep the order of addition.
    void Add(int32_t priority, PlainCallback* callback);
    void Remove(PlainCallback* callback);
    void InvokeAll();
};
} // namespace GameFramework
