#include "game/framework/save/SavedObject.h"

#include <functional>

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/save/BagServices.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/interaction/Draggable.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Transform.h"

using Managed::String;

namespace GameFramework
{
namespace
{
ClassWideRef<Managed::List<SavedObject*>>& SavedSlot()
{
    static ClassWideRef<Managed::List<SavedObject*>> s_All;
    return s_All;
}

bool IsUnset(const String* s)
{
    return s == nullptr || Managed::ToUTF8(s) == SaveIdentity::kUnset;
}

bool EqualsAppId(const String* s)
{
    return s != nullptr && Managed::ToUTF8(s) == SaveGameManager::AppId();
}
} // namespace

// ---- identity ----------------------------------------------------------------------------------

SaveIdentity* SaveIdentity::New()
{
    auto* id = Managed::New<SaveIdentity>();
    id->OriginApp = String::New(kUnset);
    id->OwnerApp = String::New(kUnset);
    return id;
}

bool SaveIdentity::AreEqual(const SaveIdentity* a, const SaveIdentity* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->UniqueId != 0 || b->UniqueId != 0)
        return a->UniqueId == b->UniqueId;
    return a->LocalId == b->LocalId && Managed::StringEquals(a->OriginApp, b->OriginApp);
}

bool SaveIdentity::Equals(Managed::ManagedObject* other)
{
    auto* o = dynamic_cast<SaveIdentity*>(other);
    return o != nullptr && AreEqual(this, o);
}

std::string SaveIdentity::ToText() const
{
    return Managed::ToUTF8(OriginApp) + kSeparator + std::to_string(LocalId);
}

String* SaveIdentity::ToString() { return String::New(ToText()); }
bool SaveIdentity::IsOriginHere() const { return EqualsAppId(OriginApp); }
bool SaveIdentity::IsOwnedHere() const { return EqualsAppId(OwnerApp); }

// ---- saved object ------------------------------------------------------------------------------

Managed::List<SavedObject*>* SavedObject::All()
{
    if (SavedSlot().Get() == nullptr)
        SavedSlot().Set(Managed::List<SavedObject*>::New());
    return SavedSlot().Get();
}

void SavedObject::PurgeDestroyed()
{
    Managed::List<SavedObject*>* all = All();
    for (int32_t i = all->GetCount() - 1; i >= 0; --i)
    {
        SavedObject* o = all->Get(i);
        if (o == nullptr || o->IsDestroyed || !VivovEngine::Object::op_Implicit(o))
            all->RemoveAt(i);
    }
}

bool SavedObject::ContainsIdentity(const SaveIdentity* identity)
{
    Managed::List<SavedObject*>* all = All();
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        SavedObject* o = all->Get(i);
        if (o != nullptr && o->IsRegistered && !o->IsDestroyed && VivovEngine::Object::op_Implicit(o) && SaveIdentity::AreEqual(o->Identity, identity))
            return true;
    }
    return false;
}

void SavedObject::Awake()
{
    if (Identity == nullptr)
        Identity = SaveIdentity::New();
}

void SavedObject::OnEnable()
{
    if (IsRegistered)
        return;
    if (Identity == nullptr)
        Identity = SaveIdentity::New();
    RegisteredObject* r = HierarchyUtils::GetRequiredComponent(static_cast<VivovEngine::Component*>(this));
    if (r == nullptr)
    {
        GameLog::LogError(Managed::ToUTF8(gameObject()->name()) + kMissingRegistryText);
        return;
    }
    const std::string app = SaveGameManager::AppId();
    if (IsUnset(Identity->OwnerApp))
        Identity->OwnerApp = String::New(app);
    if (IsUnset(Identity->OriginApp))
        Identity->OriginApp = String::New(app);
    Identity->LocalId = r->Id;
    All()->Add(this);
    IsRegistered = true;
    BagItem = BagItems().itemOf != nullptr ? BagItems().itemOf(gameObject()) : nullptr;
}

Managed::ScriptCoroutine SavedObject::Start()
{
    while (SaveGameManager::Instance().IsLoading)
        co_yield nullptr;
    co_yield Managed::New<VivovEngine::WaitForEndOfFrame>();
    co_yield Managed::New<VivovEngine::WaitForEndOfFrame>();
    if (Draggable* d = GetComponent<Draggable>(); VivovEngine::Object::op_Implicit(d))
    {
        d->add_Pressed(PointerEventHandler::Create(this, &SavedObject::OnPressed));
        AddHandler(d->DetachedFromSocket, SocketEventHandler::Create(this, &SavedObject::OnSocketChanged));
    }
}

void SavedObject::OnDestroy()
{
    IsDestroyed = true;
    if (IsRegistered)
        All()->Remove(this);
}

bool SavedObject::IsOriginHere() const { return Identity != nullptr && Identity->IsOriginHere(); }

void SavedObject::ClaimHere()
{
    String* app = String::New(SaveGameManager::AppId());
    if (Identity == nullptr)
        Identity = SaveIdentity::New();
    Identity->OwnerApp = app;
    Managed::ArrayOf<SavedObject*> below = GetComponentsInChildren<SavedObject>(true);
    for (int32_t i = 0; below != nullptr && i < below->GetLength(); ++i)
    {
        SavedObject* o = below->GetUnchecked(i);
        if (o == this || o == nullptr)
            continue;
        if (o->Identity == nullptr)
            o->Identity = SaveIdentity::New();
        o->Identity->OwnerApp = app;
    }
}

void SavedObject::OnPressed(Managed::ManagedObject*, VivovEngine::Vector2) { ClaimHere(); }

void SavedObject::OnSocketChanged(Managed::ManagedObject*, Socket* socket)
{
    if (SaveGameManager::Instance().IsLoading)
        return;
    if (VivovEngine::Object::op_Implicit(socket))
        if (SavedObject* holder = socket->GetComponentInParent<SavedObject>(); VivovEngine::Object::op_Implicit(holder))
            holder->ClaimHere();
    ClaimHere();
}

Managed::List<Draggable*>* SavedObject::TopDraggables()
{
    auto* result = Managed::List<Draggable*>::New();
    std::function<void(VivovEngine::Transform*)> visit = [&](VivovEngine::Transform* t) {
        if (Draggable* d = t->GetComponent<Draggable>(); VivovEngine::Object::op_Implicit(d))
        {
            result->Add(d);
            return;
        }
        for (int32_t i = 0; i < t->childCount(); ++i)
            visit(t->GetChild(i));
    };
    VivovEngine::Transform* self = transform();
    for (int32_t i = 0; i < self->childCount(); ++i)
        visit(self->GetChild(i));
    return result;
}

void SavedObject::RemoveFromWorld()
{
    if (!VivovEngine::Object::op_Implicit(this) || !VivovEngine::Object::op_Implicit(gameObject()) || IsDestroyed)
        return;
    IsDestroyed = true;
    VivovEngine::GameObject* go = gameObject();
    if (!go->activeInHierarchy())
    {
        HierarchyUtils::Unparent(this);
        go->SetActive(true);
    }
    auto takeOut = [](Draggable* d) {
        if (d->get_IsInSocket() && VivovEngine::Object::op_Implicit(d->CurrentSocket))
            d->CurrentSocket->RemoveItem(d);
        // Sent back out of the interaction: physics on, out of its socket, not dragging.
        d->DetachFromWorld();
    };
    Managed::List<Draggable*>* tops = TopDraggables();
    for (int32_t i = 0; i < tops->GetCount(); ++i)
        if (Draggable* d = tops->Get(i); VivovEngine::Object::op_Implicit(d))
            takeOut(d);
    if (Draggable* own = GetComponent<Draggable>(); VivovEngine::Object::op_Implicit(own) && own->get_IsInSocket() && VivovEngine::Object::op_Implicit(own->CurrentSocket))
        own->CurrentSocket->RemoveItem(own);
    transform()->SetParent(nullptr);
    Managed::ArrayOf<RegisteredObject*> ids = go->GetComponentsInChildren<RegisteredObject>(true);
    for (int32_t i = 0; ids != nullptr && i < ids->GetLength(); ++i)
        VivovEngine::Object::DestroyImmediate(ids->GetUnchecked(i));
    VivovEngine::Object::Destroy(go);
}

void RegisterSavedObjectClasses(Managed::Image* image)
{
    constexpr const char* ns = "";
    Managed::DefineClass<SaveIdentity>(image, ns, "SaveIdentity")
        .Field("OriginApp", &SaveIdentity::OriginApp)
        .Field("OwnerApp", &SaveIdentity::OwnerApp)
        .Field("LocalId", &SaveIdentity::LocalId)
        .Field("UniqueId", &SaveIdentity::UniqueId)
        .Field("Size", &SaveIdentity::Size);
    Managed::DefineClass<SavedObject>(image, ns, "SavedObject")
        .Field("Identity", &SavedObject::Identity)
        .Field("IsRegistered", &SavedObject::IsRegistered)
        .Field("IsDestroyed", &SavedObject::IsDestroyed)
        .Method("Awake", &SavedObject::Awake)
        .Method("OnEnable", &SavedObject::OnEnable)
        .Method("Start", &SavedObject::Start)
        .Method("OnDestroy", &SavedObject::OnDestroy);
    // Stored in the scenes' asset list assets, so serializable.
    Managed::DefineClass<SceneAssetListEntry>(image, ns, "SceneAssetEntry")
        .Serializable()
        .Field("Asset", &SceneAssetListEntry::Asset)
        .Field("Key", &SceneAssetListEntry::Key);
    Managed::DefineClass<SceneAssetList>(image, ns, "SceneAssetList").Field("Entries", &SceneAssetList::Entries);
}
} // namespace GameFramework
