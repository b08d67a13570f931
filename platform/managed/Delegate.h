#pragma once
// Delegates: a callable bound to an optional target, either a registered method (called through
// its invoker) or a C++ function or member function (called through a typed thunk). Combined
// delegates keep an invocation list and call its entries in the order of addition, returning the
// last result. Two delegates are equal when their target and callable are equal, which is what
// removal (`-=`) compares.

#include <atomic>
#include <cstring>
#include <type_traits>

#include "platform/managed/Exceptions.h"
#include "platform/managed/TypeTraits.h"

namespace Managed
{
// "System.Delegate".
class Delegate : public ManagedObject
{
public:
    ManagedObject* GetTarget() const { return m_Target; }
    // The registered method behind the delegate; null for a C++ callable.
    const Method* GetMethod() const { return m_Method; }
    // Same target and same callable (the class is not compared).
    bool SameCallable(const Delegate* other) const;
    bool Equals(ManagedObject* other) override;
    int32_t GetHashCode() override;

    // A delegate of the class bound to a registered method (instance methods need a target).
    static Delegate* CreateForMethod(const Class* delegateClass, ManagedObject* target, const Method* method);

    // Calls through the invoker with argument pointers (the runtime's invoke form); combined
    // delegates call every entry and return the last result.
    ManagedObject* DynamicInvoke(void** args);

    // The typed C++ thunk, or null for a method delegate; and the stored C++ callable.
    void* GetThunk() const { return m_Thunk; }
    const unsigned char* GetCallable() const { return m_Callable; }

protected:
    friend struct DelegateAccess;
    ManagedObject* m_Target = nullptr;
    const Method* m_Method = nullptr;
    void* m_Thunk = nullptr; // typed C++ thunk, or null for method delegates
    alignas(16) unsigned char m_Callable[16] = {};
};

// "System.MulticastDelegate": every delegate made here is one; a combined delegate holds its
// entries, each a single delegate.
class MulticastDelegate : public Delegate
{
public:
    using Super = Delegate;
    // Entries in call order: the delegate itself when it is single.
    int32_t GetInvocationCount() const { return m_List ? m_List->GetLength() : 1; }
    Delegate* GetInvocationEntry(int32_t i) { return m_List ? m_List->GetUnchecked(i) : this; }

protected:
    friend struct DelegateAccess;
    // Builds, in memory, an empty delegate of this one's own C++ type, so that a delegate combined
    // from typed ones is of their type too.
    virtual MulticastDelegate* ConstructSameKind(void* memory) const { return ::new (memory) MulticastDelegate(); }
    // Whether this object was built as a typed delegate (DelegateOf<F>) rather than a plain one.
    virtual bool IsTyped() const { return false; }
    // A new delegate of model's kind (C++ type) with the class, target and callable of source.
    static MulticastDelegate* NewRetyped(const MulticastDelegate* model, const Delegate* source);
    ArrayOf<Delegate*> m_List = nullptr;
};

// Combine(a, b): a followed by b; null operands give the other. Remove(source, value): removes
// the last occurrence of value's entries as a contiguous run; null when nothing remains.
Delegate* CombineDelegates(Delegate* a, Delegate* b);
Delegate* RemoveDelegate(Delegate* source, Delegate* value);

template<class Sig>
class DelegateOf;

// A typed delegate: DelegateOf<void(int32_t)>, DelegateOf<bool(String*)>. Its class is the one
// registered for this C++ type, or "System.MulticastDelegate" when none is.
template<class R, class... A>
class DelegateOf<R(A...)> : public MulticastDelegate
{
public:
    using Super = MulticastDelegate;
    using Thunk = R (*)(const Delegate* self, A... args);

    template<class T>
    static DelegateOf* Create(T* target, R (T::*function)(A...))
    {
        if (target == nullptr)
            RaiseArgumentNull("target");
        DelegateOf* d = Make();
        d->m_Target = target;
        StoreCallable(d, function, &MemberThunk<T>);
        return d;
    }
    static DelegateOf* Create(R (*function)(A...))
    {
        DelegateOf* d = Make();
        StoreCallable(d, function, &StaticThunk);
        return d;
    }
    static DelegateOf* CreateForMethod(ManagedObject* target, const Method* method)
    {
        DelegateOf* d = Make();
        d->m_Target = target;
        d->m_Method = method;
        d->m_Thunk = reinterpret_cast<void*>(&MethodThunk);
        return d;
    }

    // The delegate as this typed form. A delegate made from a registered method by the bridge or
    // reflection knows no C++ signature and is built plain; it is copied into this form (same class,
    // target and method) instead of being taken for one. Null gives null.
    static DelegateOf* From(Delegate* d)
    {
        if (d == nullptr)
            return nullptr;
        if (auto* typed = dynamic_cast<DelegateOf*>(d))
            return typed;
        static const DelegateOf s_Model;
        return static_cast<DelegateOf*>(NewRetyped(&s_Model, d));
    }
    // An argument the bridge passes where this typed form is declared.
    static DelegateOf* FromArgument(ManagedObject* o) { return From(static_cast<Delegate*>(o)); }
    // Entry i of the invocation list (entries of a typed delegate are of its type).
    DelegateOf* GetEntry(int32_t i) { return From(GetInvocationEntry(i)); }

    // Calls every entry in order; returns the last result.
    R Invoke(A... args)
    {
        if (m_List == nullptr)
            return Call(this, args...);
        int32_t n = m_List->GetLength();
        for (int32_t i = 0; i + 1 < n; ++i)
        {
            Delegate* e = m_List->GetUnchecked(i);
            Call(e, args...);
        }
        return Call(m_List->GetUnchecked(n - 1), args...);
    }
    R operator()(A... args) { return Invoke(args...); }

    static const Class* GetDelegateClass()
    {
        const Class* c = ClassSlot<DelegateOf>::s_Class;
        return c ? c : ClassSlot<MulticastDelegate>::s_Class;
    }

private:
    bool IsTyped() const override { return true; }
    MulticastDelegate* ConstructSameKind(void* memory) const override
    {
        static_assert(sizeof(DelegateOf) == sizeof(MulticastDelegate), "delegates of every type share one size");
        return ::new (memory) DelegateOf();
    }
    static DelegateOf* Make()
    {
        void* memory = AllocateManagedMemory(sizeof(DelegateOf), false);
        auto* d = ::new (memory) DelegateOf();
        FinishManagedObject(d, GetDelegateClass());
        return d;
    }
    template<class F>
    static void StoreCallable(DelegateOf* d, F f, Thunk thunk)
    {
        static_assert(sizeof(F) <= sizeof(d->m_Callable), "callable storage");
        std::memcpy(d->m_Callable, &f, sizeof f);
        d->m_Thunk = reinterpret_cast<void*>(thunk);
    }
    static R Call(Delegate* e, A... args)
    {
        // Typed entries carry a thunk of this signature; an entry made from a method without one
        // (Delegate::CreateForMethod) is called through the method's invoker.
        void* thunk = e->GetThunk();
        if (thunk == nullptr)
            return MethodThunk(e, args...);
        return reinterpret_cast<Thunk>(thunk)(e, args...);
    }
    // The thunks read the entry through its base: a combined delegate's entries may be of any
    // delegate type with this signature.
    template<class T>
    static R MemberThunk(const Delegate* self, A... args)
    {
        R (T::*f)(A...);
        std::memcpy(&f, self->GetCallable(), sizeof f);
        return (static_cast<T*>(self->GetTarget())->*f)(args...);
    }
    static R StaticThunk(const Delegate* self, A... args)
    {
        R (*f)(A...);
        std::memcpy(&f, self->GetCallable(), sizeof f);
        return f(args...);
    }
    static R MethodThunk(const Delegate* self, A... args)
    {
        void* pointers[sizeof...(A) + 1] = {ArgumentPointer<A>(args)...};
        ManagedObject* exception = nullptr;
        ManagedObject* result = Managed::Invoke(self->GetMethod(), self->GetTarget(), pointers, &exception);
        if (exception)
            Raise(exception);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (IsManagedPointer<R>::value)
            return static_cast<R>(result);
        else
            return UnboxAs<R>(result);
    }
    template<class T>
    static void* ArgumentPointer(T& value)
    {
        if constexpr (IsManagedPointer<std::remove_cvref_t<T>>::value)
            return value;
        else
            return const_cast<void*>(static_cast<const void*>(&value));
    }
};

namespace Detail
{
// A combined value must be of the field's delegate class (when that class is registered).
template<class D>
D* CheckEventValue(Delegate* value)
{
    const Class* expected = ManagedClassOf<D>::Get();
    if (value && expected && !value->GetClass()->IsSubclassOf(expected, false))
        RaiseInvalidCast(value->GetClass(), expected);
    if constexpr (std::is_same_v<D, Delegate>)
        return value;
    else if constexpr (std::is_same_v<D, MulticastDelegate>)
        return static_cast<MulticastDelegate*>(value); // every delegate is built as one
    else
        return D::From(value);
}
} // namespace Detail

// Lock-free event add and remove on a delegate field: read, combine or remove,
// compare-and-exchange, retry when another thread changed the field meanwhile. A combined value
// of another delegate class raises "System.InvalidCastException".
template<class D>
void EventAdd(D*& field, Delegate* value)
{
    std::atomic_ref<D*> ref(field);
    D* current = ref.load();
    for (;;)
    {
        D* combined = Detail::CheckEventValue<D>(CombineDelegates(current, value));
        if (ref.compare_exchange_weak(current, combined))
            return;
    }
}
template<class D>
void EventRemove(D*& field, Delegate* value)
{
    std::atomic_ref<D*> ref(field);
    D* current = ref.load();
    for (;;)
    {
        D* removed = Detail::CheckEventValue<D>(RemoveDelegate(current, value));
        if (ref.compare_exchange_weak(current, removed))
            return;
    }
}

} // namespace Managed
