#include "game/framework/save/ObjectRegistry.h"

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/framework/save/SavedObject.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Draggable.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Audio.h"

namespace GameFramework
{
namespace
{

bool Alive(VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

int32_t CompareEntries(const RegistryEntry& a, const RegistryEntry& b)
{
    return RegistryEntryComparer::Compare(a, b);
}

VivovEngine::Transform* VisualTransform(Draggable* d)
{
    if (auto* v = d->GetComponentInChildren<ItemVisual>(true); Alive(v))
        return v->transform();
    return nullptr;
}

void SetVisualScale2D(VivovEngine::Transform* t, VivovEngine::Vector2 s)
{
    const VivovEngine::Vector3 l = t->localScale();
    t->set_localScale(VivovEngine::Vector3{s.x, s.y, l.z});
}

// A handler subscribed by the registry's start-up, kept to be removed by its shutdown.
ClassWideRef<InteractionHandler>& SavingHandler()
{
    static ClassWideRef<InteractionHandler> s_Handler;
    return s_Handler;
}
ClassWideRef<SaveCallback>& LoadStartingHandler()
{
    static ClassWideRef<SaveCallback> s_Handler;
    return s_Handler;
}
} // namespace

// ---- reappearance -----------------------------------------------------------------------------

Reappearance* Reappearance::New(Draggable* draggable)
{
    auto* r = Managed::New<Reappearance>();
    r->StartTime = VivovEngine::Time::time();
    r->draggable = draggable;
    if (VivovEngine::Transform* visual = VisualTransform(draggable))
    {
        SetVisualScale2D(visual, VivovEngine::Vector2{kHiddenScale, kHiddenScale});
        visual->gameObject()->SetActive(false);
    }
    BRPhysics* physics = draggable->get_Physics();
    if (Alive(physics))
    {
        VivovEngine::Collider2D* main = physics->get_MainCollider();
        if (Alive(main) && main->enabled())
            r->RestoreCollider = main;
    }
    if (r->RestoreCollider != nullptr)
        r->RestoreCollider->set_enabled(false);
    return r;
}

bool Reappearance::Step()
{
    VivovEngine::Transform* visual = VisualTransform(draggable);
    if (VivovEngine::Time::time() < StartTime + kHiddenSeconds)
    {
        if (visual != nullptr)
            SetVisualScale2D(visual, VivovEngine::Vector2{kHiddenScale, kHiddenScale});
        return false;
    }
    if (visual == nullptr)
    {
        Finish();
        return true;
    }
    if (!visual->gameObject()->activeSelf())
        visual->gameObject()->SetActive(true);
    Progress += VivovEngine::Time::deltaTime() * kGrowthPerSecond;
    const VivovEngine::Vector3 l = visual->localScale();
    const VivovEngine::Vector2 grown = VivovEngine::Vector2::MoveTowards(VivovEngine::Vector2{l.x, l.y}, VivovEngine::Vector2{1.0f, 1.0f}, Progress);
    SetVisualScale2D(visual, grown);
    if (grown == VivovEngine::Vector2{1.0f, 1.0f})
    {
        Finish();
        return true;
    }
    return false;
}

void Reappearance::Finish()
{
    if (Alive(RestoreCollider))
        RestoreCollider->set_enabled(true);
    BRPhysics* physics = draggable->GetComponent<BRPhysics>();
    if (Alive(physics) && draggable->RefitCollider)
    {
        if (VivovEngine::Transform* visual = VisualTransform(draggable))
        {
            const VivovEngine::Vector3 kept = visual->localScale();
            SetVisualScale2D(visual, VivovEngine::Vector2{1.0f, 1.0f});
            physics->RebuildCollider();
            visual->set_localScale(kept);
        }
        else
            physics->RebuildCollider();
    }
}

// ---- registry -----------------------------------------------------------------------------------

void ObjectRegistry::Construct() { EnsureLists(); }

void ObjectRegistry::EnsureLists()
{
    if (Entries == nullptr)
        Entries = Managed::List<RegistryEntry>::New();
    if (Reappearing == nullptr)
        Reappearing = Managed::List<Reappearance*>::New();
    if (ReleaseFilters == nullptr)
        ReleaseFilters = Managed::List<Managed::MulticastDelegate*>::New();
    if (EntryComparer == nullptr)
        EntryComparer = Managed::New<RegistryEntryComparer>();
}

void ObjectRegistry::BecomeInstance()
{
    ObjectRegistry* previous = Instance();
    if (previous != nullptr)
    {
        Entries = Managed::List<RegistryEntry>::New();
        EntriesUnsorted = false;
        if (previous != this)
            previous->Shutdown();
    }
    Super::BecomeInstance();
    ReleaseFilters = Managed::List<Managed::MulticastDelegate*>::New();
    EntryComparer = Managed::New<RegistryEntryComparer>();
    EnsureLists();
    SaveGameManager& saves = SaveGameManager::Instance();
    auto* saving = InteractionHandler::Create(this, &ObjectRegistry::OnSaving);
    auto* loadStarting = SaveCallback::Create(this, &ObjectRegistry::CompleteReappearing);
    saves.add_Saving(saving);
    saves.add_LoadStarting(loadStarting);
    SavingHandler().Set(saving);
    LoadStartingHandler().Set(loadStarting);
}

void ObjectRegistry::Shutdown()
{
    Super::Shutdown();
    SaveGameManager& saves = SaveGameManager::Instance();
    if (InteractionHandler* h = SavingHandler().Get(); h != nullptr && h->GetTarget() == this)
    {
        saves.remove_Saving(h);
        SavingHandler().Set(nullptr);
    }
    if (SaveCallback* h = LoadStartingHandler().Get(); h != nullptr && h->GetTarget() == this)
    {
        saves.remove_LoadStarting(h);
        LoadStartingHandler().Set(nullptr);
    }
}

void ObjectRegistry::SortIfNeeded()
{
    EnsureLists();
    if (!EntriesUnsorted)
        return;
    Entries->Sort([](const RegistryEntry& a, const RegistryEntry& b) { return CompareEntries(a, b) < 0; });
    EntriesUnsorted = false;
}

void ObjectRegistry::Register(RegisteredObject* object)
{
    if (object == nullptr)
        Managed::RaiseNullReference();
    EnsureLists();
    Entries->Add(RegistryEntry{object->Id, object});
    EntriesUnsorted = true;
}

void ObjectRegistry::Unregister(RegisteredObject* object)
{
    if (object == nullptr)
        Managed::RaiseNullReference();
    SortIfNeeded();
    // Plain identity: the destroy message arrives while the object is being destroyed.
    auto accept = [object](const RegistryEntry& e) { return e.Object == object; };
    CollectionUtils::RemoveInEqualRange(Entries, RegistryEntry{object->Id, nullptr}, &CompareEntries, &accept, true);
}

Managed::List<RegistryEntry>* ObjectRegistry::FindEntries(int32_t id)
{
    SortIfNeeded();
    return CollectionUtils::FindEqualRange(Entries, RegistryEntry{id, nullptr}, &CompareEntries);
}

VivovEngine::GameObject* ObjectRegistry::FindAvailable(int32_t id)
{
    Managed::List<RegistryEntry>* matches = FindEntries(id);
    for (int32_t i = 0; i < matches->GetCount(); ++i)
    {
        RegisteredObject* r = matches->Get(i).Object;
        if (!Alive(r))
            continue;
        const bool travels = r->HasFlags(RegisteredObject::kCarriesSavedObject);
        if (r->Id != id)
            continue;
        VivovEngine::GameObject* go = r->gameObject();
        if (go->activeSelf())
            continue;
        if (travels)
        {
            auto* saved = r->GetComponent<SavedObject>();
            if (!Alive(saved) || !saved->IsOriginHere())
                continue;
        }
        return go;
    }
    return nullptr;
}

Managed::List<VivovEngine::GameObject*>* ObjectRegistry::FindAvailableMany(Managed::ArrayOf<int32_t> ids, int32_t max, ReleaseFilter* filter)
{
    auto* result = Managed::List<VivovEngine::GameObject*>::New();
    for (int32_t k = 0; ids != nullptr && k < ids->GetLength(); ++k)
    {
        if (max != 0 && result->GetCount() >= max)
            break;
        VivovEngine::GameObject* go = FindAvailable(ids->GetUnchecked(k));
        if (go != nullptr && (filter == nullptr || filter->Invoke(go)))
            result->Add(go);
    }
    return result;
}

Managed::List<VivovEngine::GameObject*>* ObjectRegistry::FindChildrenByIds(Managed::ArrayOf<int32_t> ids, VivovEngine::Transform* parent, int32_t max,
                                                             ReleaseFilter* filter)
{
    if (ids == nullptr || parent == nullptr)
        Managed::RaiseNullReference();
    auto* collected = Managed::List<RegisteredObject*>::New();
    const int32_t children = parent->childCount();
    for (int32_t i = 0; i < children; ++i)
    {
        auto* r = parent->GetChild(i)->GetComponent<RegisteredObject>();
        if (Alive(r))
            collected->Add(r);
    }
    auto* result = Managed::List<VivovEngine::GameObject*>::New(max != 0 ? max : ids->GetLength());
    for (int32_t k = 0; k < ids->GetLength(); ++k)
    {
        const int32_t id = ids->GetUnchecked(k);
        const int32_t at = collected->FindIndex([id](RegisteredObject* r) { return r->Id == id; });
        if (at < 0)
            continue;
        RegisteredObject* r = collected->Get(at);
        if (filter != nullptr && !filter->Invoke(r))
            continue;
        result->Add(r->gameObject());
        collected->RemoveAt(at);
        if (max != 0 && result->GetCount() == max)
            return result;
    }
    return result;
}

VivovEngine::GameObject* ObjectRegistry::FindChildById(int32_t id, VivovEngine::Transform* parent)
{
    if (parent == nullptr)
        Managed::RaiseNullReference();
    const int32_t children = parent->childCount();
    for (int32_t i = 0; i < children; ++i)
    {
        auto* r = parent->GetChild(i)->GetComponent<RegisteredObject>();
        if (Alive(r) && r->Id == id)
            return r->gameObject();
    }
    return nullptr;
}

void ObjectRegistry::AddReleaseFilter(ReleaseFilter* filter)
{
    EnsureLists();
    ReleaseFilters->Add(filter);
}

bool ObjectRegistry::RemoveReleaseFilter(ReleaseFilter* filter)
{
    EnsureLists();
    for (int32_t i = 0; i < ReleaseFilters->GetCount(); ++i)
    {
        Managed::MulticastDelegate* f = ReleaseFilters->Get(i);
        if (f != nullptr && filter != nullptr && f->SameCallable(filter))
        {
            ReleaseFilters->RemoveAt(i);
            return true;
        }
    }
    return false;
}

void ObjectRegistry::DetachForeignItems(VivovEngine::GameObject* go, Managed::String* origin)
{
    // Each pass takes out at most one item and then starts again from fresh socket lists, since
    // detaching releases the item and may change any socket. An item that its socket does not
    // let go is left in place, so the walk always ends.
    auto* skipped = Managed::List<Interactable*>::New();
    for (;;)
    {
        bool removed = false;
        Managed::ArrayOf<Socket*> sockets = go->GetComponentsInChildren<Socket>(false);
        for (int32_t s = 0; !removed && sockets != nullptr && s < sockets->GetLength(); ++s)
        {
            Socket* socket = sockets->GetUnchecked(s);
            for (int32_t i = 0; i < socket->Count(); ++i)
            {
                Interactable* item = socket->GetItem(i);
                if (!Alive(item) || skipped->Contains(item))
                    continue;
                auto* saved = item->GetComponent<SavedObject>();
                if (!Alive(saved) || saved->Identity == nullptr)
                    continue;
                if (Managed::StringEquals(saved->Identity->OriginApp, origin))
                    continue;
                if (!socket->RemoveItem(item))
                {
                    skipped->Add(item);
                    continue;
                }
                item->DetachFromInteraction();
                removed = true;
                break;
            }
        }
        if (!removed)
            return;
    }
}

void ObjectRegistry::Release(VivovEngine::Component* component)
{
    if (!Alive(component))
        return;
    EnsureLists();
    bool mayTravel = true;
    for (int32_t i = 0; i < ReleaseFilters->GetCount();)
    {
        auto* f = static_cast<ReleaseFilter*>(ReleaseFilters->Get(i));
        if (f == nullptr)
        {
            ReleaseFilters->RemoveAt(i);
            continue;
        }
        mayTravel = f->Invoke(component) && mayTravel;
        ++i;
    }
    VivovEngine::GameObject* go = component->gameObject();
    auto* saved = go->GetComponent<SavedObject>();
    AppManager* app = AppManager::Instance();
    const bool sharedSaving = Alive(app) && app->savingEnabled;
    if (mayTravel && sharedSaving && Alive(saved) && !saved->IsOriginHere() && SendObjectHome != nullptr)
    {
        DetachForeignItems(go, saved->Identity != nullptr ? saved->Identity->OriginApp : nullptr);
        if (SendObjectHome(saved))
        {
            VivovEngine::Object::Destroy(go);
            return;
        }
        GameLog::LogWarning(Managed::String::New("ObjectRegistry: a visiting object could not be sent home; it stays here"), go);
    }
    auto* draggable = go->GetComponent<Draggable>();
    if (Alive(draggable))
    {
        StartReappearing(draggable);
        return;
    }
    go->SetActive(false);
}

void ObjectRegistry::StartReappearing(Draggable* draggable)
{
    if (!Alive(draggable) || !draggable->gameObject()->activeInHierarchy())
        return;
    EnsureLists();
    draggable->SnapToStartSocket(true);
    Reappearing->Add(Reappearance::New(draggable));
}

void ObjectRegistry::UpdateReappearing()
{
    EnsureLists();
    for (int32_t i = 0; i < Reappearing->GetCount();)
    {
        Reappearance* r = Reappearing->Get(i);
        if (!Alive(r->draggable) || r->Step())
            Reappearing->RemoveAt(i);
        else
            ++i;
    }
}

void ObjectRegistry::CompleteReappearing()
{
    EnsureLists();
    for (int32_t i = 0; i < Reappearing->GetCount(); ++i)
    {
        Reappearance* r = Reappearing->Get(i);
        if (!Alive(r->draggable))
            continue;
        if (VivovEngine::Transform* visual = VisualTransform(r->draggable))
        {
            visual->gameObject()->SetActive(true);
            SetVisualScale2D(visual, VivovEngine::Vector2{1.0f, 1.0f});
        }
        r->draggable->gameObject()->SetActive(true);
        r->Finish();
    }
    Reappearing->Clear();
}

// ---- start-up -----------------------------------------------------------------------------------

void RegisterObjectRegistry(Managed::Image* image)
{
    using namespace Managed;
    DefineValueType<RegistryEntry>(image, "", "RegistryEntry", true).Field("Id", &RegistryEntry::Id).Field("Object", &RegistryEntry::Object);
    DefineClass<RegistryEntryComparer>(image, "", "RegistryEntryComparer");
    DefineClass<Reappearance>(image, "", "Reappearance")
        .Field("StartTime", &Reappearance::StartTime)
        .Field("Progress", &Reappearance::Progress)
        .Field("draggable", &Reappearance::draggable, kFieldPrivate)
        .Field("RestoreCollider", &Reappearance::RestoreCollider);
    RegisterClosedBase<Singleton<ObjectRegistry>>(image, "Singleton", "ObjectRegistry");
    auto registry = DefineClass<ObjectRegistry>(image, "", "ObjectRegistry");
    registry.Field("ReleaseFilters", &ObjectRegistry::ReleaseFilters)
        .Field("Entries", &ObjectRegistry::Entries)
        .Field("EntriesUnsorted", &ObjectRegistry::EntriesUnsorted)
        .Field("EntryComparer", &ObjectRegistry::EntryComparer)
        .Field("EffectPrefab", &ObjectRegistry::EffectPrefab)
        .Field("SpriteEffectPrefab", &ObjectRegistry::SpriteEffectPrefab)
        .Field("LoopClip", &ObjectRegistry::LoopClip)
        .Field("LoopClipB", &ObjectRegistry::LoopClipB)
        .Field("LoopClipC", &ObjectRegistry::LoopClipC)
        .Field("Reappearing", &ObjectRegistry::Reappearing)
        .Constructor(&ObjectRegistry::Construct);
    Singleton<ObjectRegistry>::RegisterMessages(registry);

    NeighbourServices& n = Neighbours();
    n.objectRegistry = []() -> Managed::ManagedObject* { return ObjectRegistry::Instance(); };
    n.registerObject = [](RegisteredObject* object, bool enter) {
        if (ObjectRegistry* r = ObjectRegistry::Instance())
        {
            if (enter)
                r->Register(object);
            else
                r->Unregister(object);
        }
    };
    n.carriesSavedObject = [](VivovEngine::Component* c) { return Alive(c->GetComponent<SavedObject>()); };
    ObjectRegistry::SendObjectHome = [](SavedObject* object) { return SaveGameManager::Instance().SendToApp(object); };
    n.releaseToRegistry = [](InteractiveBehaviour* behaviour) {
        if (ObjectRegistry* r = ObjectRegistry::Instance())
            r->Release(behaviour);
    };
}
} // namespace GameFramework
