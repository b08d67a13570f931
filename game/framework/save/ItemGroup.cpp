#include "game/framework/save/ItemGroup.h"

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/save/ObjectRegistry.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/framework/save/SavedObject.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Draggable.h"

namespace GameFramework
{
namespace
{
bool GroupAlive(VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

// Physics on and both colliders of the draggable's physics helper enabled.
void WakePhysics(Draggable* d)
{
    BRPhysics* physics = d->GetComponent<BRPhysics>();
    if (!GroupAlive(physics))
        return;
    physics->SetSimulated(true);
    if (VivovEngine::Collider2D* c = physics->triggerCollider; GroupAlive(c))
        c->set_enabled(true);
    if (VivovEngine::Collider2D* c = physics->solidCollider; GroupAlive(c))
        c->set_enabled(true);
}
} // namespace

int32_t ItemGroup::IndexOfId(int32_t id) const
{
    for (int32_t i = 0; itemIds != nullptr && i < itemIds->GetLength(); ++i)
        if (itemIds->GetUnchecked(i) == id)
            return i;
    return -1;
}

int32_t ItemGroup::CountAvailable()
{
    ObjectRegistry* registry = ObjectRegistry::Instance();
    if (registry == nullptr)
        Managed::RaiseNullReference();
    return registry->FindAvailableMany(itemIds, 0, nullptr)->GetCount();
}

int32_t ItemGroup::CountChildren()
{
    ObjectRegistry* registry = ObjectRegistry::Instance();
    if (registry == nullptr)
        Managed::RaiseNullReference();
    return registry->FindChildrenByIds(itemIds, container, 0, nullptr)->GetCount();
}

void ItemGroup::Recount()
{
    cachedCount = CountAvailable();
    if (cachedCount == 0)
        cachedCount = CountChildren();
}

int32_t ItemGroup::get_ItemCount()
{
    if (cachedCount != -1)
        return cachedCount;
    Recount();
    return cachedCount;
}

void ItemGroup::set_ItemCount(int32_t count)
{
    if (count >= 1 && cachedCount == 0)
        RaiseFilled();
    else if (count == 0 && cachedCount != 0)
        RaiseEmptied();
    cachedCount = count;
}

void ItemGroup::StartListening()
{
    SaveGameManager::Instance().Register(SavableCallback::Create(this, &ItemGroup::OnObjectRestored));
    if (ObjectRegistry* registry = ObjectRegistry::Instance())
        registry->AddReleaseFilter(ReleaseFilter::Create(this, &ItemGroup::OnObjectRemoved));
}

void ItemGroup::StopListening()
{
    SaveGameManager::Instance().Unregister(SavableCallback::Create(this, &ItemGroup::OnObjectRestored));
    if (ObjectRegistry* registry = ObjectRegistry::Instance())
        registry->RemoveReleaseFilter(ReleaseFilter::Create(this, &ItemGroup::OnObjectRemoved));
}

void ItemGroup::RaiseItemSignal(Managed::ManagedObject* item)
{
    if (ItemSignal != nullptr)
        ItemSignal->Invoke(this, item);
}

void ItemGroup::RaiseEmptied()
{
    if (Emptied != nullptr)
        Emptied->Invoke(this);
}

void ItemGroup::RaiseFilled()
{
    if (Filled != nullptr)
        Filled->Invoke(this);
}

void ItemGroup::OnObjectRestored(SavedObject* object)
{
    if (object == nullptr || object->Identity == nullptr || IndexOfId(object->Identity->LocalId) < 0)
        return;
    Draggable* d = object->GetComponent<Draggable>();
    if (GroupAlive(d))
        WakePhysics(d);
    object->transform()->SetParent(container);
    set_ItemCount(get_ItemCount() + 1);
    if (GroupAlive(d))
    {
        d->gameObject()->SetActive(true);
        if (d->gameObject()->activeInHierarchy())
            d->SnapToStartSocket(false);
    }
    object->gameObject()->SetActive(false);
    Recount();
    if (ItemPlaced != nullptr)
        ItemPlaced->Invoke(this, object->gameObject());
}

bool ItemGroup::OnObjectRemoved(VivovEngine::Object* object)
{
    auto* component = static_cast<VivovEngine::Component*>(Managed::IsInstanceOf(object, Managed::ManagedClassOf<VivovEngine::Component>::Get()));
    RegisteredObject* r = component != nullptr ? HierarchyUtils::GetRequiredComponent(component) : nullptr;
    if (r == nullptr)
    {
        GameLog::Log(Managed::String::New("ItemGroup: a released object has no registry id; the registry handles it"), object);
        return true;
    }
    if (IndexOfId(r->Id) < 0)
        return true;
    Draggable* d = component->GetComponent<Draggable>();
    if (GroupAlive(d))
        WakePhysics(d);
    component->transform()->SetParent(container);
    set_ItemCount(get_ItemCount() + 1);
    if (ItemPlaced != nullptr)
        ItemPlaced->Invoke(this, component->gameObject());
    if (GroupAlive(d))
        d->gameObject()->SetActive(false);
    return false;
}
} // namespace GameFramework
