// The class-wide parts of the generic helpers: the shared shuffle generator, the component list
// pool and the component-search hook, and the name comparer.

#include <chrono>

#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/HandlerSets.h"

namespace GameFramework
{
SeededRandom& CollectionUtils::SharedRandom()
{
    static SeededRandom s_Random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return s_Random;
}

namespace
{
using PoolStack = Managed::List<ComponentListPool::ComponentList*>;

PoolStack* Pool()
{
    static ClassWideRef<PoolStack> s_Pool;
    if (s_Pool.Get() == nullptr)
        s_Pool.Set(PoolStack::New(32));
    return s_Pool.Get();
}
} // namespace

ComponentListPool::ComponentList* ComponentListPool::Take()
{
    PoolStack* pool = Pool();
    const int32_t n = pool->GetCount();
    if (n == 0)
        return ComponentList::New(32);
    ComponentList* top = pool->Get(n - 1);
    pool->RemoveAt(n - 1);
    return top;
}

void ComponentListPool::Give(ComponentList* list)
{
    if (list == nullptr)
        Managed::RaiseArgumentNull("list");
    list->Clear();
    Pool()->Add(list);
}

int32_t ComponentListPool::PooledCount() { return Pool()->GetCount(); }

void SearchComponents(VivovEngine::GameObject* gameObject, Managed::ManagedObject* type, bool recursive, bool includeInactive,
                      bool reverse, Managed::List<VivovEngine::Component*>* results)
{
    results->Clear();
    VivovEngine::ComponentLookup::GetComponentsInternal(gameObject, type, {false, recursive, includeInactive, reverse}, results);
}

int32_t NameComparer::Compare(VivovEngine::Object* a, VivovEngine::Object* b)
{
    Managed::String* na = a != nullptr ? a->name() : nullptr;
    Managed::String* nb = b != nullptr ? b->name() : nullptr;
    if (nb == nullptr)
        return na == nullptr ? 0 : 1;
    if (na == nullptr)
        return -1;
    const int c = na->View().compare(nb->View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace GameFramework
