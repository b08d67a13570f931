#include "game/framework/interaction/NamedEntry.h"

#include <string>

#include "game/framework/core/ClassWideRef.h"

using Managed::String;

namespace GameFramework
{
namespace
{
const char* const kKindNames[kSocketTagKindCount] = {"Any", "Shelf", "Table", "Hook", "Plate", "Cup", "Bed", "Seat",
                                                     "Hand", "Head", "Bag", "Box", "Oven", "Sink", "Pot", "Door"};
const char* const kKindBNames[kSocketTagKindBCount] = {"Small", "Large"};

std::string TagName(const char* prefix, const char* member) { return std::string(prefix) + member; }

bool HasGroupNamed(Managed::List<NamedEntryGroup*>* groups, const char* name)
{
    for (int32_t i = 0; groups != nullptr && i < groups->GetCount(); ++i)
    {
        NamedEntryGroup* g = groups->Get(i);
        if (g != nullptr && Managed::ToUTF8(g->Name) == name && g->Name != nullptr)
            return true;
    }
    return false;
}

NamedEntryGroup* MakeDefaultGroup(const char* name, const char* const* members, int32_t count, int32_t kind)
{
    NamedEntryGroup* g = NamedEntryGroup::New();
    g->Flag = false;
    g->Name = String::New(name);
    g->Entries = Managed::List<NamedEntry*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        g->Entries->Add(NamedEntry::New(String::New(members[i])));
    g->Kind = kind;
    return g;
}
} // namespace

const char* SocketTagKindName(SocketTagKind kind)
{
    const int32_t i = static_cast<int32_t>(kind);
    return i >= 0 && i < kSocketTagKindCount ? kKindNames[i] : "";
}
const char* SocketTagKindBName(SocketTagKindB kind)
{
    const int32_t i = static_cast<int32_t>(kind);
    return i >= 0 && i < kSocketTagKindBCount ? kKindBNames[i] : "";
}

NamedEntry* NamedEntry::New(String* name)
{
    auto* e = Managed::New<NamedEntry>();
    e->Name = name;
    return e;
}

bool NamedEntry::Is(SocketTagKind kind) const
{
    return Name != nullptr && Managed::ToUTF8(Name) == TagName(kTagPrefixA, SocketTagKindName(kind));
}
bool NamedEntry::IsKindB(SocketTagKindB kind) const
{
    return Name != nullptr && Managed::ToUTF8(Name) == TagName(kTagPrefixB, SocketTagKindBName(kind));
}
String* NamedEntry::Assign(SocketTagKind kind)
{
    Name = String::New(TagName(kTagPrefixA, SocketTagKindName(kind)));
    return Name;
}
String* NamedEntry::AssignKindB(SocketTagKindB kind)
{
    Name = String::New(TagName(kTagPrefixB, SocketTagKindBName(kind)));
    return Name;
}

bool NamedEntry::Equals(Managed::ManagedObject* other)
{
    if (other == this)
        return true;
    auto* entry = static_cast<NamedEntry*>(Managed::IsInstanceOf(other, Managed::ManagedClassOf<NamedEntry>::Get()));
    return entry != nullptr && Managed::StringEquals(Name, entry->Name);
}

int32_t NamedEntry::GetHashCode() { return Name != nullptr ? Name->GetHashCode() : 0; }

String* NamedEntry::ToString()
{
    if (Name == nullptr)
        Managed::RaiseNullReference();
    return Name;
}

bool NamedEntry::op_Equality(const NamedEntry* a, const NamedEntry* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return Managed::StringEquals(a->Name, b->Name);
}

NamedEntryGroup* NamedEntryGroup::New()
{
    auto* g = Managed::New<NamedEntryGroup>();
    g->Flag = true;
    return g;
}

Managed::List<NamedEntryGroup*>* DefaultGroups(Managed::List<NamedEntryGroup*>* groups)
{
    auto* produced = Managed::List<NamedEntryGroup*>::New();
    if (!HasGroupNamed(groups, kDefaultGroupA))
        produced->Add(MakeDefaultGroup(kDefaultGroupA, kKindNames, kSocketTagKindCount, 0));
    if (!HasGroupNamed(groups, kDefaultGroupB))
        produced->Add(MakeDefaultGroup(kDefaultGroupB, kKindBNames, kSocketTagKindBCount, 1));
    return produced;
}

Managed::List<TrackedObject*>* TrackedObject::All()
{
    static ClassWideRef<Managed::List<TrackedObject*>> s_All;
    if (s_All.Get() == nullptr)
        s_All.Set(Managed::List<TrackedObject*>::New());
    return s_All.Get();
}

void TrackedObject::OnEnable() { All()->Add(this); }
void TrackedObject::OnDisable() { All()->Remove(this); }

ConditionList* ConditionList::New()
{
    auto* l = Managed::New<ConditionList>();
    l->Conditions = Managed::List<Managed::MulticastDelegate*>::New();
    return l;
}

ConditionList* ConditionList::Add(Condition* condition)
{
    for (int32_t i = 0; i < Conditions->GetCount(); ++i)
    {
        if (Conditions->Get(i)->SameCallable(condition))
            return this;
    }
    Conditions->Add(condition);
    return this;
}

ConditionList* ConditionList::Remove(Condition* condition)
{
    for (int32_t i = 0; i < Conditions->GetCount(); ++i)
    {
        if (Conditions->Get(i)->SameCallable(condition))
        {
            Conditions->RemoveAt(i);
            break;
        }
    }
    return this;
}

bool ConditionList::AnyTrue()
{
    for (int32_t i = 0; i < Conditions->GetCount(); ++i)
    {
        if (static_cast<Condition*>(Conditions->Get(i))->Invoke())
            return true;
    }
    return false;
}

OrderedCallbackList* OrderedCallbackList::New()
{
    auto* l = Managed::New<OrderedCallbackList>();
    l->Entries = Managed::List<Entry*>::New();
    return l;
}

void OrderedCallbackList::Add(int32_t priority, PlainCallback* callback)
{
    auto* e = Managed::New<Entry>();
    e->Priority = priority;
    e->Callback = callback;
    for (int32_t i = 0; i < Entries->GetCount(); ++i)
    {
        if (Entries->Get(i)->Priority > priority)
        {
            Entries->Insert(i, e);
            return;
        }
    }
    Entries->Add(e);
}

void OrderedCallbackList::Remove(PlainCallback* callback)
{
    for (int32_t i = 0; i < Entries->GetCount(); ++i)
    {
        PlainCallback* c = Entries->Get(i)->Callback;
        if (c != nullptr && callback != nullptr && c->SameCallable(callback))
        {
            Entries->RemoveAt(i);
            return;
        }
    }
}

void OrderedCallbackList::InvokeAll()
{
    for (int32_t i = 0; i < Entries->GetCount(); ++i)
    {
        if (PlainCallback* c = Entries->Get(i)->Callback)
            c->Invoke();
    }
}
} // namespace GameFramework
