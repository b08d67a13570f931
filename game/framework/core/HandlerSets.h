#pragma once
// Small generic building blocks shared by the framework and the play-world scripts: predicate
// sets through which other scripts veto or claim something, callback lists kept in priority
// order, pooled component searches that allocate nothing once the pool is warm, and comparers.

#include <cstdint>

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/GenericClasses.h"
#include "game/services/core/ComponentCollectionAccess.h"
#include "game/services/core/Pools.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/GameObject.h"

namespace GameFramework
{
// A set of predicates; Any answers whether one of them holds for the argument(s).
template<class... A>
class HandlerSet : public Managed::ManagedObject
{
public:
    using Predicate = Managed::DelegateOf<bool(A...)>;

    static HandlerSet* New()
    {
        EnsureGenericClass<HandlerSet>(sizeof...(A) == 1 ? "HandlerSet`1" : "HandlerSet`2");
        auto* s = Managed::New<HandlerSet>();
        s->handlers = Managed::List<Managed::MulticastDelegate*>::New();
        return s;
    }
    // Adds the predicate unless an equal one (same target and method) is present; returns the set.
    HandlerSet* AddUnique(Predicate* predicate)
    {
        if (IndexOf(predicate) < 0)
            handlers->Add(predicate);
        return this;
    }
    // Removes the first equal predicate, if any; returns the set.
    HandlerSet* Remove(Predicate* predicate)
    {
        const int32_t i = IndexOf(predicate);
        if (i >= 0)
            handlers->RemoveAt(i);
        return this;
    }
    // Predicates in the order added; the first true ends the walk. The count is read once.
    bool Any(A... args)
    {
        const int32_t count = handlers->GetCount();
        for (int32_t i = 0; i < count; ++i)
        {
            if (static_cast<Predicate*>(handlers->Get(i))->Invoke(args...))
                return true;
        }
        return false;
    }
    int32_t Count() const { return handlers->GetCount(); }

    // The predicates (each a Predicate), in the order added.
    Managed::List<Managed::MulticastDelegate*>* handlers = nullptr;

private:
    int32_t IndexOf(Predicate* predicate) const
    {
        for (int32_t i = 0; i < handlers->GetCount(); ++i)
        {
            if (handlers->Get(i)->SameCallable(predicate))
                return i;
        }
        return -1;
    }
};

// Callbacks with one argument, kept in ascending priority; equal priorities keep their order.
template<class T>
class PriorityCallbackList : public Managed::ManagedObject
{
public:
    using Callback = Managed::DelegateOf<void(T)>;
    struct Entry : public Managed::ManagedObject
    {
        int32_t priority = 0;
        Callback* callback = nullptr;
    };

    static PriorityCallbackList* New()
    {
        EnsureGenericClass<PriorityCallbackList>("PriorityCallbackList`1");
        EnsureGenericClass<Entry>("PriorityCallbackList`1+Entry");
        auto* l = Managed::New<PriorityCallbackList>();
        l->entries = Managed::List<Entry*>::New();
        return l;
    }
    void Add(int32_t priority, Callback* callback)
    {
        auto* e = Managed::New<Entry>();
        e->priority = priority;
        e->callback = callback;
        for (int32_t i = 0; i < entries->GetCount(); ++i)
        {
            if (entries->Get(i)->priority > priority)
            {
                entries->Insert(i, e);
                return;
            }
        }
        entries->Add(e);
    }
    void Remove(Callback* callback)
    {
        for (int32_t i = 0; i < entries->GetCount(); ++i)
        {
            Callback* c = entries->Get(i)->callback;
            if (c != nullptr && callback != nullptr && c->SameCallable(callback))
            {
                entries->RemoveAt(i);
                return;
            }
        }
    }
    // Every callback in list order, skipping empty ones; changing the list meanwhile is an
    // invalid-operation error.
    void Invoke(T argument)
    {
        const int32_t count = entries->GetCount();
        for (int32_t i = 0; i < entries->GetCount(); ++i)
        {
            if (Callback* c = entries->Get(i)->callback)
                c->Invoke(argument);
            if (entries->GetCount() != count)
                Managed::RaiseInvalidOperation("Collection was modified; enumeration operation may not execute.");
        }
    }

    Managed::List<Entry*>* entries = nullptr;
};

// The component lists of the queries below are borrowed from the services' ListPool.
using ComponentListPool = GameServices::ListPool;

// The queries fill their lists through the services' component collection access (with recursive,
// the object's descendants too; with includeInactive, inactive ones as well).
using GameServices::ComponentCollectionAccess;

// A borrowed list of the components of type T of one object. Callers Dispose on every path.
template<class T>
struct PooledComponentList
{
    ComponentListPool::ComponentList* list = nullptr;

    void Fill(VivovEngine::GameObject* gameObject, bool recursive, bool includeInactive, bool reverse)
    {
        if (gameObject == nullptr)
            Managed::RaiseArgumentNull("gameObject");
        list = ComponentListPool::Get();
        Search(gameObject, recursive, includeInactive, reverse);
    }
    void Fill(VivovEngine::Component* component, bool recursive, bool includeInactive, bool reverse)
    {
        if (component == nullptr)
            Managed::RaiseArgumentNull("component");
        Fill(component->gameObject(), recursive, includeInactive, reverse);
    }
    void Refill(VivovEngine::GameObject* gameObject, bool recursive, bool includeInactive, bool reverse)
    {
        if (gameObject == nullptr)
            Managed::RaiseArgumentNull("gameObject");
        if (list == nullptr)
            list = ComponentListPool::Get();
        Search(gameObject, recursive, includeInactive, reverse);
    }
    void Refill(VivovEngine::Component* component, bool recursive, bool includeInactive, bool reverse)
    {
        if (component == nullptr)
            Managed::RaiseArgumentNull("component");
        Refill(component->gameObject(), recursive, includeInactive, reverse);
    }
    int32_t Count() const { return list != nullptr ? list->GetCount() : 0; }
    T* operator[](int32_t index) const
    {
        return static_cast<T*>(Managed::IsInstanceOf(list->Get(index), Managed::ManagedClassOf<T>::Get()));
    }
    int32_t IndexOf(T* item) const
    {
        for (int32_t i = 0; list != nullptr && i < list->GetCount(); ++i)
        {
            if (list->Get(i) == item)
                return i;
        }
        return -1;
    }
    void Clear()
    {
        if (list != nullptr)
            list->Clear();
    }
    void Dispose()
    {
        if (list != nullptr)
            ComponentListPool::Release(list);
        list = nullptr;
    }

private:
    void Search(VivovEngine::GameObject* gameObject, bool recursive, bool includeInactive, bool reverse)
    {
        ComponentCollectionAccess::Collect(gameObject, Managed::ManagedClassOf<T>::Get()->GetTypeObject(), recursive, includeInactive, reverse,
                                           list);
    }
};

// Appends the components of type T found on objects to a caller's result list.
template<class T>
struct ComponentQuery
{
    ComponentListPool::ComponentList* buffer = nullptr;
    Managed::List<T*>* results = nullptr;
    Managed::ManagedObject* type = nullptr;

    explicit ComponentQuery(Managed::List<T*>* resultList)
        : buffer(ComponentListPool::Get()), results(resultList), type(Managed::ManagedClassOf<T>::Get()->GetTypeObject())
    {
    }
    void Fill(VivovEngine::GameObject* gameObject, bool recursive, bool includeInactive, bool reverse)
    {
        if (gameObject == nullptr)
            Managed::RaiseArgumentNull("gameObject");
        ComponentCollectionAccess::Collect(gameObject, type, recursive, includeInactive, reverse, buffer);
        for (int32_t i = 0; i < buffer->GetCount(); ++i)
        {
            if (VivovEngine::Component* c = buffer->Get(i))
                results->Add(static_cast<T*>(c));
        }
    }
    void Fill(VivovEngine::Component* component, bool recursive, bool includeInactive, bool reverse)
    {
        if (component == nullptr)
            Managed::RaiseArgumentNull("component");
        Fill(component->gameObject(), recursive, includeInactive, reverse);
    }
};

// Larger values first: -1 when y < x, 1 when y > x, 0 when equal.
struct DescendingIntComparer
{
    static int32_t Compare(int32_t x, int32_t y) { return y < x ? -1 : (y > x ? 1 : 0); }
};

// By object name; a null second name sorts first.
struct NameComparer
{
    static int32_t Compare(VivovEngine::Object* a, VivovEngine::Object* b);
};
} // namespace GameFramework
