#include "game/services/core/Pools.h"

#include <string>

#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/GameObject.h"

using Managed::String;

namespace GameServices
{
namespace
{
using PoolStack = Managed::ArrayOf<ListPool::ComponentList*>;

// The free lists, held through a strong handle so the collector keeps them; never freed, as the
// pool lives as long as the process.
struct PoolState
{
    uint32_t handle = Managed::kNoGCHandle;
    int32_t capacity = 0;
    int32_t count = 0;

    PoolStack Stack() const { return static_cast<PoolStack>(Managed::GetHandleTarget(handle)); }
    void SetStack(PoolStack stack)
    {
        const uint32_t old = handle;
        handle = Managed::NewStrongHandle(stack);
        Managed::FreeHandle(old);
    }
};

PoolState& Pool()
{
    static PoolState s_Pool;
    return s_Pool;
}

constexpr const char* kDefaultRangeLabel = "Range";
} // namespace

ListPool::ComponentList* ListPool::Get()
{
    PoolState& pool = Pool();
    if (pool.count == 0)
        return ComponentList::New(32);
    PoolStack stack = pool.Stack();
    pool.count -= 1;
    ComponentList* list = (*stack)[pool.count];
    (*stack)[pool.count] = nullptr;
    return list;
}

void ListPool::Release(ComponentList* list)
{
    if (list == nullptr)
        Managed::RaiseArgumentNull("list");
    PoolState& pool = Pool();
    if (pool.Stack() == nullptr)
    {
        pool.SetStack(PoolStack::New(32));
        pool.capacity = 32;
        pool.count = 0;
    }
    if (pool.count == pool.capacity)
    {
        PoolStack grown = PoolStack::New(pool.capacity * 2);
        PoolStack old = pool.Stack();
        for (int32_t i = 0; i < pool.count; ++i)
            (*grown)[i] = (*old)[i];
        pool.SetStack(grown);
        pool.capacity *= 2;
    }
    list->Clear();
    (*pool.Stack())[pool.count] = list;
    pool.count += 1;
}

void ListPool::Clear()
{
    PoolState& pool = Pool();
    if (PoolStack stack = pool.Stack())
    {
        for (int32_t i = 0; i < pool.count; ++i)
            (*stack)[i] = nullptr;
    }
    pool.count = 0;
}

int32_t ListPool::FreeCount() { return Pool().count; }
int32_t ListPool::StackCapacity() { return Pool().capacity; }

IntRange* IntRange::New(int32_t min, int32_t max, String* label)
{
    auto* r = Managed::New<IntRange>();
    r->max = 1;
    r->label = String::New(kDefaultRangeLabel);
    if (min == max)
        Managed::RaiseArgument("The range must not be empty: its bounds are equal.");
    r->min = min;
    r->max = max;
    if (label != nullptr)
        r->label = label;
    return r;
}

bool IntRange::Contains(int32_t value, RangeInclusion inclusion) const
{
    switch (inclusion)
    {
        case RangeInclusion::IncludeMin: return min <= value && value < max;
        case RangeInclusion::IncludeMax: return min < value && value <= max;
        case RangeInclusion::Exclusive: return min < value && value < max;
        case RangeInclusion::Inclusive: return min <= value && value <= max;
    }
    Managed::RaiseArgument("Unknown range inclusion.", "inclusion");
}

Managed::ArrayOf<int32_t> IntRange::ToArray() const
{
    const int64_t lo = min < max ? min : max;
    const int64_t hi = min < max ? max : min;
    if (hi - lo + 1 > INT32_MAX)
        Managed::RaiseOverflow();
    auto values = Managed::ArrayOf<int32_t>::New(static_cast<int32_t>(hi - lo + 1));
    for (int64_t v = lo; v <= hi; ++v)
        (*values)[static_cast<int32_t>(v - lo)] = static_cast<int32_t>(v);
    return values;
}

String* IntRange::ToString()
{
    return String::New("IntRange(min: " + std::to_string(min) + ", max: " + std::to_string(max) + ")");
}

TextList* TextList::New()
{
    auto* t = Managed::New<TextList>();
    t->Construct();
    return t;
}

void TextList::Construct() { items = Managed::List<String*>::New(); }

void TextList::Add(String* text) { Managed::CheckNotNull(items)->Add(text); }

bool TextList::Contains(String* text) const
{
    for (int32_t i = 0; items != nullptr && i < items->GetCount(); ++i)
    {
        String* item = items->Get(i);
        if (item == text || (item != nullptr && text != nullptr && item->View() == text->View()))
            return true;
    }
    return false;
}

void RegisterPools(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<IntRange>(image, "", "IntRange")
        .Field("min", &IntRange::min, kFieldPrivate)
        .Field("max", &IntRange::max, kFieldPrivate)
        .Field("label", &IntRange::label, kFieldPrivate)
        .Method("get_Min", &IntRange::get_Min)
        .Method("get_Max", &IntRange::get_Max)
        .Method("get_Label", &IntRange::get_Label)
        .Method("set_Label", &IntRange::set_Label)
        .Method("Contains", static_cast<bool (IntRange::*)(int32_t) const>(&IntRange::Contains))
        .Method("Contains", static_cast<bool (IntRange::*)(int32_t, RangeInclusion) const>(&IntRange::Contains))
        .Method("ToArray", &IntRange::ToArray)
        .VirtualMethod("ToString", &IntRange::ToString);
    DefineEnum<RangeInclusion>(image, "", "RangeInclusion")
        .Value("IncludeMin", RangeInclusion::IncludeMin)
        .Value("IncludeMax", RangeInclusion::IncludeMax)
        .Value("Exclusive", RangeInclusion::Exclusive)
        .Value("Inclusive", RangeInclusion::Inclusive);
    DefineClass<TextList>(image, "", "TextList")
        .Field("items", &TextList::items)
        .Constructor(&TextList::Construct)
        .Method("Add", &TextList::Add)
        .Method("Contains", &TextList::Contains);
}
} // namespace GameServices
