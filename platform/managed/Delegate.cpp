// Delegates: equality, combination, removal and dynamic invocation.

#include "platform/managed/Delegate.h"

#include <vector>

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"

namespace Managed
{
struct DelegateAccess
{
    static MulticastDelegate* NewLike(const Delegate* model)
    {
        void* memory = AllocateManagedMemory(sizeof(MulticastDelegate), false);
        // Every delegate made here is a multicast one (or a typed one derived from it).
        auto* d = static_cast<const MulticastDelegate*>(model)->ConstructSameKind(memory);
        FinishManagedObject(d, model->GetClass());
        CopyCallable(d, model);
        return d;
    }
    static void CopyCallable(Delegate* d, const Delegate* model)
    {
        d->m_Target = model->m_Target;
        d->m_Method = model->m_Method;
        d->m_Thunk = model->m_Thunk;
        std::memcpy(d->m_Callable, model->m_Callable, sizeof d->m_Callable);
    }
    static bool IsTyped(const Delegate* d) { return static_cast<const MulticastDelegate*>(d)->IsTyped(); }
    static MulticastDelegate* Retyped(const MulticastDelegate* kind, const Delegate* source)
    {
        return MulticastDelegate::NewRetyped(kind, source);
    }
    static ArrayOf<Delegate*> List(Delegate* d) { return static_cast<MulticastDelegate*>(d)->m_List; }
    static void SetList(Delegate* d, ArrayOf<Delegate*> list) { static_cast<MulticastDelegate*>(d)->m_List = list; }
};

namespace
{
void Flatten(Delegate* d, std::vector<Delegate*>& out)
{
    if (d == nullptr)
        return;
    ArrayOf<Delegate*> list = DelegateAccess::List(d);
    if (list == nullptr)
    {
        out.push_back(d);
        return;
    }
    for (Delegate* e : *list)
        out.push_back(e);
}

// The typed delegate among the entries, whose C++ type a combined delegate and its plain entries
// take; null when every entry is plain.
const MulticastDelegate* TypedKind(const std::vector<Delegate*>& entries)
{
    for (Delegate* e : entries)
    {
        if (DelegateAccess::IsTyped(e))
            return static_cast<const MulticastDelegate*>(e);
    }
    return nullptr;
}

Delegate* FromEntries(const Delegate* model, std::vector<Delegate*> entries)
{
    if (entries.empty())
        return nullptr;
    // Typed code calls a combined delegate and each of its entries through its typed form: an
    // entry made plain from a registered method is re-made as that form (same target and method).
    if (const MulticastDelegate* kind = TypedKind(entries))
    {
        for (Delegate*& e : entries)
        {
            if (!DelegateAccess::IsTyped(e))
                e = DelegateAccess::Retyped(kind, e);
        }
    }
    if (entries.size() == 1)
        return entries[0];
    MulticastDelegate* combined = DelegateAccess::NewLike(entries.back());
    ObjectAccess::SetClass(combined, model->GetClass());
    auto list = ArrayOf<Delegate*>::New(static_cast<int32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        list->GetUnchecked(static_cast<int32_t>(i)) = entries[i];
    DelegateAccess::SetList(combined, list);
    return combined;
}
} // namespace

MulticastDelegate* MulticastDelegate::NewRetyped(const MulticastDelegate* model, const Delegate* source)
{
    void* memory = AllocateManagedMemory(sizeof(MulticastDelegate), false);
    MulticastDelegate* d = model->ConstructSameKind(memory);
    FinishManagedObject(d, source->GetClass());
    DelegateAccess::CopyCallable(d, source);
    // A plain combined delegate's entries are retyped as they are called (GetEntry).
    DelegateAccess::SetList(d, DelegateAccess::List(const_cast<Delegate*>(source)));
    return d;
}

bool Delegate::SameCallable(const Delegate* other) const
{
    if (other == nullptr)
        return false;
    if (DelegateAccess::List(const_cast<Delegate*>(this)) || DelegateAccess::List(const_cast<Delegate*>(other)))
    {
        std::vector<Delegate*> a, b;
        Flatten(const_cast<Delegate*>(this), a);
        Flatten(const_cast<Delegate*>(other), b);
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (!a[i]->SameCallable(b[i]))
                return false;
        }
        return true;
    }
    return m_Target == other->m_Target && m_Method == other->m_Method && m_Thunk == other->m_Thunk &&
           std::memcmp(m_Callable, other->m_Callable, sizeof m_Callable) == 0;
}

bool Delegate::Equals(ManagedObject* other)
{
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    return SameCallable(static_cast<Delegate*>(other));
}

int32_t Delegate::GetHashCode()
{
    uintptr_t h = reinterpret_cast<uintptr_t>(m_Target) ^ reinterpret_cast<uintptr_t>(m_Method) ^
                  reinterpret_cast<uintptr_t>(m_Thunk);
    return static_cast<int32_t>(h ^ (h >> 32));
}

Delegate* Delegate::CreateForMethod(const Class* delegateClass, ManagedObject* target, const Method* method)
{
    if (method == nullptr)
        RaiseArgumentNull("method");
    if (method->IsInstance() && target == nullptr)
        RaiseArgument("Delegate to an instance method cannot have null 'this'.", "target");
    // A delegate class registered for a typed form allocates that form, so that typed code calls
    // the delegate as what it is; others are plain.
    MulticastDelegate* d = nullptr;
    if (delegateClass != nullptr && delegateClass->GetAllocator() != nullptr &&
        delegateClass->HasParent(GetCorlibClasses().multicastDelegate))
        d = static_cast<MulticastDelegate*>(delegateClass->GetAllocator()(delegateClass));
    else
    {
        void* memory = AllocateManagedMemory(sizeof(MulticastDelegate), false);
        d = ::new (memory) MulticastDelegate();
        FinishManagedObject(d, delegateClass ? delegateClass : GetCorlibClasses().multicastDelegate);
    }
    d->m_Target = target;
    d->m_Method = method;
    return d;
}

ManagedObject* Delegate::DynamicInvoke(void** args)
{
    std::vector<Delegate*> entries;
    Flatten(this, entries);
    ManagedObject* result = nullptr;
    for (Delegate* e : entries)
    {
        if (e->m_Method == nullptr)
            RaiseNotSupported("This delegate can only be called through its typed form.");
        ManagedObject* exception = nullptr;
        result = Managed::Invoke(e->m_Method, e->m_Target, args, &exception);
        if (exception)
            Raise(exception);
    }
    return result;
}

Delegate* CombineDelegates(Delegate* a, Delegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    if (a->GetClass() != b->GetClass())
        RaiseArgument("Delegates must be of the same type.");
    std::vector<Delegate*> entries;
    Flatten(a, entries);
    Flatten(b, entries);
    return FromEntries(a, entries);
}

Delegate* RemoveDelegate(Delegate* source, Delegate* value)
{
    if (source == nullptr || value == nullptr)
        return source;
    std::vector<Delegate*> all, remove;
    Flatten(source, all);
    Flatten(value, remove);
    if (remove.size() > all.size())
        return source;
    // The last occurrence of value's entries as a contiguous run.
    for (size_t start = all.size() - remove.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t k = 0; k < remove.size() && match; ++k)
            match = all[start + k]->SameCallable(remove[k]);
        if (!match)
            continue;
        all.erase(all.begin() + static_cast<ptrdiff_t>(start), all.begin() + static_cast<ptrdiff_t>(start + remove.size()));
        return FromEntries(source, all);
    }
    return source;
}

void RegisterDelegateClasses(Image* corlib)
{
    CorlibClasses& c = GetCorlibClassesForRegistration();
    c.delegate = DefineClass<Delegate>(corlib, "System", "Delegate")
                     .Abstract()
                     .Method("get_Target", &Delegate::GetTarget)
                     .Get();
    c.multicastDelegate = DefineClass<MulticastDelegate>(corlib, "System", "MulticastDelegate").Abstract().Get();
}

} // namespace Managed
