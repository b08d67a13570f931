#pragma once
// Small building blocks of the game's scripts: ListPool (the process-wide pool of result lists of
// the framework's component queries), IntRange (two integer bounds with four inclusion rules) and
// TextList (a list of texts read from JSON, asked whether it holds a text).

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/GameObject.h"

namespace GameServices
{
struct ListPool
{
    using ComponentList = Managed::List<VivovEngine::Component*>;

    // The most recently released list, or a new empty one of capacity 32.
    static ComponentList* Get();
    // Empties the list and pushes it; the stack starts at 32 entries and doubles when full. A null
    // list is an argument-null error and changes nothing.
    static void Release(ComponentList* list);
    // Forgets every free list; the stack keeps its capacity.
    static void Clear();

    static int32_t FreeCount();
    static int32_t StackCapacity();
};

enum class RangeInclusion : int32_t
{
    IncludeMin = 0, // [min, max)
    IncludeMax = 1, // (min, max]
    Exclusive = 2,  // (min, max)
    Inclusive = 3,  // [min, max]
};

class IntRange : public Managed::ManagedObject
{
public:
    int32_t min = 0;
    int32_t max = 1;
    Managed::String* label = nullptr;

    // Equal bounds are an argument error; min above max is allowed.
    static IntRange* New(int32_t min = 0, int32_t max = 1, Managed::String* label = nullptr);

    int32_t get_Min() const { return min; }
    int32_t get_Max() const { return max; }
    Managed::String* get_Label() const { return label; }
    void set_Label(Managed::String* value) { label = value; }

    bool Contains(int32_t value) const { return min <= value && value <= max; }
    // An inclusion outside 0-3 is an argument error.
    bool Contains(int32_t value, RangeInclusion inclusion) const;
    // Every integer from the smaller to the larger bound.
    Managed::ArrayOf<int32_t> ToArray() const;
    Managed::String* ToString() override;
};

class TextList : public Managed::ManagedObject
{
public:
    Managed::List<Managed::String*>* items = nullptr;

    static TextList* New();
    void Construct();
    void Add(Managed::String* text);
    // Ordinal, case-sensitive; a null text matches only a null item.
    bool Contains(Managed::String* text) const;
};

void RegisterPools(Managed::Image* image);
} // namespace GameServices
