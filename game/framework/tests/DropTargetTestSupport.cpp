// The drop target tests' doubles and world builders.

#include "game/framework/tests/DropTargetTestSupport.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "game/framework/core/GenericClasses.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace GameFramework;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace DropTest
{
std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

std::string TestDraggable::Name() { return Managed::ToUTF8(gameObject()->name()); }

SocketSlot* TestDraggable::SlotFor(NamedEntry* tag)
{
    for (int32_t i = 0; slots != nullptr && tag != nullptr && i < slots->GetCount(); ++i)
    {
        if (Managed::ToUTF8(slots->Get(i)->Key->Name) == Managed::ToUTF8(tag->Name))
            return slots->Get(i);
    }
    return nullptr;
}

Managed::MulticastDelegate*& TestDraggable::Event(DraggableEvent e)
{
    if (events == nullptr)
        events = Managed::ArrayOf<Managed::MulticastDelegate*>::New(kDraggableEventCount);
    return events->GetUnchecked(static_cast<int32_t>(e));
}

Managed::MulticastDelegate*& TestClickable::Event(ClickableEvent e)
{
    if (events == nullptr)
        events = Managed::ArrayOf<Managed::MulticastDelegate*>::New(kClickableEventCount);
    return events->GetUnchecked(static_cast<int32_t>(e));
}

namespace
{
TestDraggable* AsDraggable(Managed::ManagedObject* o)
{
    return static_cast<TestDraggable*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<TestDraggable>::Get()));
}
TestPhysics* AsPhysics(Managed::ManagedObject* o)
{
    return static_cast<TestPhysics*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<TestPhysics>::Get()));
}
std::string NameOf(Interactable* d) { return d != nullptr ? Managed::ToUTF8(d->gameObject()->name()) : "none"; }
} // namespace

bool TestBridge::IsDraggable(VivovEngine::Component* c) { return AsDraggable(c) != nullptr; }
bool TestBridge::IsExactlyDraggable(VivovEngine::Component* c)
{
    return c != nullptr && c->GetClass() == Managed::ManagedClassOf<TestDraggable>::Get();
}
bool TestBridge::IsClickable(VivovEngine::Component* c)
{
    return Managed::IsInstanceOf(c, Managed::ManagedClassOf<TestClickable>::Get()) != nullptr;
}
Interactable* TestBridge::GetDraggable(VivovEngine::GameObject* g) { return g != nullptr ? g->GetComponent<TestDraggable>() : nullptr; }
Interactable* TestBridge::GetDraggableInChildren(VivovEngine::GameObject* g)
{
    return g != nullptr ? g->GetComponentInChildren<TestDraggable>(false) : nullptr;
}
Interactable* TestBridge::GetDraggableInParent(VivovEngine::GameObject* g)
{
    return g != nullptr ? g->GetComponentInParent<TestDraggable>() : nullptr;
}
Managed::MulticastDelegate** TestBridge::DraggableEventField(Interactable* d, DraggableEvent e)
{
    TestDraggable* t = AsDraggable(d);
    return t != nullptr ? &t->Event(e) : nullptr;
}
Managed::MulticastDelegate** TestBridge::ClickableEventField(Interactable* c, ClickableEvent e)
{
    auto* t = static_cast<TestClickable*>(Managed::IsInstanceOf(c, Managed::ManagedClassOf<TestClickable>::Get()));
    return t != nullptr ? &t->Event(e) : nullptr;
}
SocketSlot* TestBridge::GetSocketSlot(Interactable* d, NamedEntry* tag)
{
    TestDraggable* t = AsDraggable(d);
    return t != nullptr ? t->SlotFor(tag) : nullptr;
}
bool TestBridge::HasDropZoneEntry(Interactable* d, NamedEntry* tag)
{
    TestDraggable* t = AsDraggable(d);
    for (int32_t i = 0; t != nullptr && t->zoneTags != nullptr && tag != nullptr && i < t->zoneTags->GetCount(); ++i)
        if (Managed::ToUTF8(t->zoneTags->Get(i)) == Managed::ToUTF8(tag->Name))
            return true;
    return false;
}
bool TestBridge::SocketFiltersExclude(Interactable* d, Socket* s)
{
    TestDraggable* t = AsDraggable(d);
    return t != nullptr && t->socketFilters != nullptr && t->socketFilters->Any(s);
}
void TestBridge::AttachToSocket(Interactable* d, Socket* s, SocketSlot*)
{
    AsDraggable(d)->socket = s;
    Log().push_back("attach " + NameOf(d));
}
void TestBridge::SetSocket(Interactable* d, Socket* s, SocketSlot*, bool fx)
{
    AsDraggable(d)->socket = s;
    Log().push_back("set " + NameOf(d) + (fx ? " fx" : ""));
}
Socket* TestBridge::GetSocket(Interactable* d) { return AsDraggable(d)->socket; }
void TestBridge::StoreSocket(Interactable* d, Socket* s) { AsDraggable(d)->socket = s; }
void TestBridge::RaiseDetachedFromSocket(Interactable* d, Socket*) { Log().push_back("detached " + NameOf(d)); }
ItemVisual* TestBridge::GetVisual(Interactable* d) { return AsDraggable(d)->visual; }
void TestBridge::ResetScale(Interactable* d)
{
    d->transform()->set_localScale(Vector3{1, 1, 1});
    Log().push_back("reset " + NameOf(d));
}
void TestBridge::Drop(Interactable* d) { Log().push_back("drop " + NameOf(d)); }
float TestBridge::RestAngle(Interactable* d) { return AsDraggable(d)->restAngle; }
VivovEngine::Component* TestBridge::GetPhysics(Interactable* d)
{
    TestDraggable* t = AsDraggable(d);
    return t != nullptr ? t->physics : nullptr;
}
VivovEngine::Collider2D* TestBridge::MainCollider(VivovEngine::Component* p)
{
    TestPhysics* t = AsPhysics(p);
    return t != nullptr ? t->main : nullptr;
}
VivovEngine::Collider2D* TestBridge::SolidCollider(VivovEngine::Component* p)
{
    TestPhysics* t = AsPhysics(p);
    return t != nullptr ? t->solid : nullptr;
}
VivovEngine::Rigidbody2D* TestBridge::Body(VivovEngine::Component* p)
{
    TestPhysics* t = AsPhysics(p);
    return t != nullptr ? t->body : nullptr;
}
void TestBridge::StopBody(VivovEngine::Component* p, int32_t bodyType)
{
    TestPhysics* t = AsPhysics(p);
    t->body->set_velocity(Vector2{0, 0});
    t->body->set_bodyType(bodyType);
}
TargetShape TestBridge::GetTargetShape(VivovEngine::Component* p)
{
    TestPhysics* t = AsPhysics(p);
    TargetShape s;
    if (t != nullptr)
    {
        s.kind = t->shape;
        s.boxSize = t->boxSize;
        s.boxOffset = t->boxOffset;
    }
    return s;
}

Interactable* TestBridge::GetClickable(VivovEngine::GameObject* g) { return g != nullptr ? g->GetComponent<TestClickable>() : nullptr; }
DragPose TestBridge::GetDragPose(Interactable* d)
{
    TestDraggable* t = AsDraggable(d);
    DragPose p;
    p.isDragging = t->isDragging;
    p.pickUpPosition = t->pickUpPosition;
    p.releasePosition = t->releasePosition;
    p.pickUpScalePercent = t->pickUpScalePercent;
    p.pickUpAngle = t->pickUpAngle;
    p.normalAngle = t->normalAngle;
    return p;
}
bool TestBridge::KeepDropSorting(Interactable* d) { return AsDraggable(d)->keepDropSorting; }
void TestBridge::ClearKeepDropSorting(Interactable* d) { AsDraggable(d)->keepDropSorting = false; }
float TestBridge::DropSortingLineY(Interactable* d) { return AsDraggable(d)->dropSortingLineY; }
ObjectHolder* TestBridge::CurrentHolder(Interactable* d) { return AsDraggable(d)->currentHolder; }
void TestBridge::SetCurrentHolder(Interactable* d, ObjectHolder* h)
{
    AsDraggable(d)->currentHolder = h;
    Log().push_back("holder " + NameOf(d) + " " + (h != nullptr ? Managed::ToUTF8(h->gameObject()->name()) : "none"));
}
void TestBridge::ClearRoutine(Interactable* d, DraggableRoutine r)
{
    static const char* const s_Names[] = {"settle", "pickup", "restore"};
    Log().push_back(std::string("end ") + s_Names[static_cast<int>(r)] + " " + NameOf(d));
}
Managed::MulticastDelegate** TestBridge::NoticeField(Interactable* d, DraggableNotice n)
{
    TestDraggable* t = AsDraggable(d);
    if (t->notices == nullptr)
        t->notices = Managed::ArrayOf<Managed::MulticastDelegate*>::New(2);
    return &t->notices->GetUnchecked(static_cast<int32_t>(n));
}

int32_t TestBridge::GroundLayers(VivovEngine::Component* p)
{
    TestPhysics* t = AsPhysics(p);
    return t != nullptr ? t->groundLayers : 0;
}
void TestBridge::CheckHolderFit(VivovEngine::Component* p, ObjectHolder* holder)
{
    if (onCheckHolderFit != nullptr)
        onCheckHolderFit(p, holder);
}

TestBridge& Bridge()
{
    static TestBridge s_Bridge;
    return s_Bridge;
}

void Install()
{
    static bool s_Done = false;
    FrameworkTest::InstallFakes();
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("VivovGame.dll");
    EnsureGenericClass<HandlerSet<Socket*>>("HandlerSet`1");
    Managed::DefineClass<TestPhysics>(image, "DropTests", "TestPhysics")
        .Field("main", &TestPhysics::main)
        .Field("solid", &TestPhysics::solid)
        .Field("body", &TestPhysics::body)
        .Field("shape", &TestPhysics::shape)
        .Field("groundLayers", &TestPhysics::groundLayers);
    Managed::DefineClass<TestDraggable>(image, "DropTests", "TestDraggable")
        .Field("events", &TestDraggable::events)
        .Field("slots", &TestDraggable::slots)
        .Field("zoneTags", &TestDraggable::zoneTags)
        .Field("socket", &TestDraggable::socket)
        .Field("physics", &TestDraggable::physics)
        .Field("visual", &TestDraggable::visual)
        .Field("restAngle", &TestDraggable::restAngle)
        .Field("socketFilters", &TestDraggable::socketFilters)
        .Field("currentHolder", &TestDraggable::currentHolder)
        .Field("notices", &TestDraggable::notices);
    Managed::DefineClass<DerivedDraggable>(image, "DropTests", "DerivedDraggable");
    Managed::DefineClass<TestClickable>(image, "DropTests", "TestClickable").Field("events", &TestClickable::events);
    EnsureGenericClass<HandlerSet<Socket*>>("HandlerSet`1");
    InstallDraggableBridge(&Bridge());
}

template<class T>
T* MakeScript(const char* name, float x, float y)
{
    GameObject* go = MakeWorldObject(name);
    T* t = static_cast<T*>(AddWorldScript(*go, Managed::ManagedClassOf<T>::Get())->GetInstance());
    t->transform()->set_position(Vector3{x, y, 0});
    return t;
}
template TestDraggable* MakeScript<TestDraggable>(const char*, float, float);
template DerivedDraggable* MakeScript<DerivedDraggable>(const char*, float, float);
template TestClickable* MakeScript<TestClickable>(const char*, float, float);

VivovEngine::BoxCollider2D* AddBox(VivovEngine::Component* on, float w, float h, bool trigger)
{
    auto* box = on->gameObject()->AddComponent<VivovEngine::BoxCollider2D>();
    box->set_size(Vector2{w, h});
    box->set_isTrigger(trigger);
    return box;
}

TestDraggable* MakeItem(const char* name, float x, float y, float w, float h)
{
    TestDraggable* d = MakeScript<TestDraggable>(name, x, y);
    d->slots = Managed::List<SocketSlot*>::New();
    d->zoneTags = Managed::List<Managed::String*>::New();
    d->physics = static_cast<TestPhysics*>(
        AddWorldScript(*static_cast<GameObject*>(d->gameObject()->GetNativePointer()), Managed::ManagedClassOf<TestPhysics>::Get())
            ->GetInstance());
    d->physics->body = d->gameObject()->AddComponent<VivovEngine::Rigidbody2D>();
    d->physics->body->set_gravityScale(0.0f);
    d->physics->main = AddBox(d, w, h, true);
    // One box per object: the solid shape is a circle.
    auto* circle = d->gameObject()->AddComponent<VivovEngine::CircleCollider2D>();
    circle->set_radius(std::min(w, h) * 0.5f);
    d->physics->solid = circle;
    FrameworkTest::SyncPhysics();
    return d;
}

ItemVisual* AddVisual(TestDraggable* d)
{
    GameObject* go = MakeWorldObject("visual");
    auto* v = static_cast<ItemVisual*>(AddWorldScript(*go, Managed::ManagedClassOf<ItemVisual>::Get())->GetInstance());
    v->transform()->SetParent(d->transform(), false);
    d->visual = v;
    return v;
}

SocketSlot* AddSlot(TestDraggable* d, const char* tag, Vector2 position, float angle)
{
    SocketSlot* s = SocketSlot::New(Entry(tag), position, angle, false);
    d->slots->Add(s);
    return s;
}

NamedEntry* Entry(const char* name) { return NamedEntry::New(Managed::String::New(name)); }

Socket* MakeSocket(const char* name, const char* tag, float x, float y, float w, float h)
{
    GameObject* go = MakeWorldObject(name);
    VivovEngine::GameObject* g = FrameworkTest::WrapObject(go);
    g->transform()->set_position(Vector3{x, y, 0});
    auto* marker = g->AddComponent<VivovEngine::BoxCollider2D>();
    marker->set_size(Vector2{w, h});
    marker->set_isTrigger(true);
    auto* s = static_cast<Socket*>(AddWorldScript(*go, Managed::ManagedClassOf<Socket>::Get())->GetInstance());
    s->Tag = Entry(tag);
    FrameworkTest::SyncPhysics();
    return s;
}

void Destroy(VivovEngine::Component* c)
{
    // Items held by a socket went with it.
    if (VivovEngine::Object::op_Implicit(c))
        DestroyWorldObject(static_cast<Object*>(c->gameObject()->GetNativePointer()));
}
} // namespace DropTest
