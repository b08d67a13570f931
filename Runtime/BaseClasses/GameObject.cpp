// GameObject: component list, activation over the transform tree, active lists, layer and tag,
// message sending, transform replacement and the repair pass run after loading.

#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectLinks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/SceneHooks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A rect transform that takes another transform's place starts from that transform's local x and y.
void TakeAnchoredPositionFromLocal(Transform* t)
{
    if (NativeType::RectTransform.typeIndex == kTypeIndexUnassigned || !t->IsDerivedFrom(&NativeType::RectTransform))
        return;
    const Vector3f& p = t->GetSerializedLocalPosition();
    static_cast<UI::RectTransform*>(t)->SetAnchoredPositionWithoutUpdate(Vector2f(p.x, p.y));
}

GameObjectChangedHook g_GameObjectChangedHook = nullptr;
GameObjectChangedHook g_GameObjectWillBeDestroyedHook = nullptr;

const char* TypeNameOfIndex(uint32_t typeIndex)
{
    const TypeRecord* t = GetTypeByIndex(typeIndex);
    return t != nullptr ? t->GetName() : "Component";
}
} // namespace

void SetGameObjectChangedHook(GameObjectChangedHook hook)
{
    g_GameObjectChangedHook = hook;
}

void SetGameObjectWillBeDestroyedHook(GameObjectChangedHook hook)
{
    g_GameObjectWillBeDestroyedHook = hook;
}

GameObjectChangedHook GetGameObjectWillBeDestroyedHook()
{
    return g_GameObjectWillBeDestroyedHook;
}

GameObject::ActiveList& GameObject::GetTaggedActiveList()
{
    static ActiveList s_List;
    return s_List;
}

GameObject::ActiveList& GameObject::GetUntaggedActiveList()
{
    static ActiveList s_List;
    return s_List;
}

GameObject::GameObject(MemLabelId label)
    : EditorExtension(label)
    , m_Component(label)
{
    m_Name.SetEmpty();
    m_ActiveNode.owner = this;
}

GameObject::~GameObject()
{
    UnlinkActiveList();
}

// ---- components ----

Vivov::Component* GameObject::QueryComponentExactType(const TypeRecord* type) const
{
    for (const ComponentPair& p : m_Component)
        if (p.typeIndex == type->typeIndex)
            return p.component;
    return nullptr;
}

Transform* GameObject::QueryTransform() const
{
    return QueryComponent<Transform>();
}

int GameObject::GetComponentIndex(const Vivov::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

void GameObject::Attach(Vivov::Component* component)
{
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component->AwakeAfterLoad(IsActive() ? 8 : 0);
}

void GameObject::AddComponentInternal(Vivov::Component* component)
{
    m_Component.push_back(ComponentPair(component->GetTypeIndex(), component));
    Attach(component);
}

void GameObject::AddComponentAtFront(Vivov::Component* component)
{
    m_Component.insert(m_Component.begin(), ComponentPair(component->GetTypeIndex(), component));
    Attach(component);
}

void GameObject::AppendComponentNoAwake(Vivov::Component* component)
{
    m_Component.push_back(ComponentPair(component->GetTypeIndex(), component));
    component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || index >= GetComponentCount())
        return;
    Vivov::Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    MessageArgument argument(&NativeType::Component, component);
    SendMessageAny(kOnDidRemoveComponent, argument);
    UpdateSupportedMessages();
}

void GameObject::ReplaceTransformComponent(Transform* newTransform)
{
    Transform* old = m_Component.empty() ? nullptr : dynamic_cast<Transform*>(m_Component[0].component);
    if (old == nullptr || newTransform == nullptr || old == newTransform)
        return;
    TransformHierarchy* h = old->GetHierarchyInternal();
    if (h != nullptr)
        h->CompleteFence();

    // Parent's child list or the scene's root list.
    Transform* father = old->GetParent();
    newTransform->SetParentInternal(father);
    if (father != nullptr)
    {
        dynamic_array<Transform*>& siblings = father->GetChildrenInternal();
        for (Transform*& s : siblings)
            if (s == old)
                s = newTransform;
    }
    else if (Scene* scene = old->GetOwnScene())
    {
        old->UnlinkFromSceneRootList();
        newTransform->LinkToSceneRootList(scene);
    }
    old->SetParentInternal(nullptr);

    // Children and the storage slot.
    dynamic_array<Transform*>& children = old->GetChildrenInternal();
    for (Transform* c : children)
    {
        if (c != nullptr)
            c->SetParentInternal(newTransform);
        newTransform->GetChildrenInternal().push_back(c);
    }
    children.clear_dealloc();
    if (h != nullptr)
    {
        const uint32_t slot = old->GetTransformIndexInternal();
        newTransform->SetHierarchyInternal(h, slot);
        h->owner[slot] = newTransform;
        old->SetHierarchyInternal(nullptr, 0);
        newTransform->SyncSerializedFromHierarchy();
    }
    else
    {
        newTransform->SetSerializedLocalValues(old->GetSerializedLocalPosition(), old->GetSerializedLocalRotation(),
                                               old->GetSerializedLocalScale());
    }

    TakeAnchoredPositionFromLocal(newTransform);
    m_Component[0] = ComponentPair(newTransform->GetTypeIndex(), newTransform);
    old->SetGameObjectInternal(nullptr);
    Attach(newTransform);
    DeleteObject(old);

    if (TransformHierarchy* nh = newTransform->GetHierarchyInternal())
    {
        const uint32_t slot = newTransform->GetTransformIndexInternal();
        if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
            d->RecomputeTypeInterest(*nh, slot);
        if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
        {
            d->RecomputeTypeInterest(*nh, slot);
            d->DispatchToTransform(*nh, static_cast<int32_t>(slot), TransformHierarchyChangeDispatch::kComponentReplaced);
        }
    }
}

// ---- activation ----

bool GameObject::IsActive() const
{
    if (m_ActiveCache != kActiveCacheUnknown)
        return m_ActiveCache != 0;
    const bool own = m_IsActive && !IsPersistent();
    m_ActiveCache = own ? 1 : 0;
    Transform* t = QueryTransform();
    if (t == nullptr || t->GetParent() == nullptr || t->GetParent()->GetGameObject() == nullptr)
        return own;
    if (!own)
        return false;
    const bool result = t->GetParent()->GetGameObject()->IsActive();
    m_ActiveCache = result ? 1 : 0;
    return result;
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    if (m_ActivationState == kBeingDestroyed)
    {
        ErrorStringObject("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int32_t mode)
{
    if (IsActive())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(mode);
    }
    else
    {
        m_IsActive = false;
    }
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::ReevaluateActivation()
{
    if (m_ActiveCache != kActiveCacheUnknown)
        ActivateAwakeRecursively(0);
}

void GameObject::ActivateAwakeRecursively(int32_t mode)
{
    // Objects to awaken, by instance ID: an awakening component may destroy later ones.
    dynamic_array<int32_t> awakeQueue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(mode, awakeQueue);
    for (int32_t id : awakeQueue)
        if (Object* o = InstanceIDMap::Find(id))
            o->AwakeAfterLoad(8);
}

void GameObject::ActivateAwakeRecursivelyInternal(int32_t mode, dynamic_array<int32_t>& awakeQueue)
{
    if ((m_ActivationState & 0x0F) != 0)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    const uint8_t old = m_ActiveCache;
    bool now, changed;
    if (old == kActiveCacheUnknown)
    {
        now = IsActive();
        changed = true;
    }
    else
    {
        m_ActiveCache = kActiveCacheUnknown;
        now = IsActive();
        changed = (old != 0) != now;
    }
    m_ActivationState = now ? kActivating : kDeactivating;

    if (Transform* t = QueryTransform())
    {
        const dynamic_array<Transform*>& children = t->GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] != nullptr && children[i]->GetGameObject() != nullptr)
                children[i]->GetGameObject()->ActivateAwakeRecursivelyInternal(mode, awakeQueue);
    }

    if (changed)
    {
        m_ActivationState = now ? kActivatingComponents : kDeactivatingComponents;
        const int32_t id = GetInstanceID();
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Vivov::Component* c = m_Component[i].component;
            if (c == nullptr)
                continue;
            if (now)
            {
                c->SetGameObjectInternal(this);
                awakeQueue.push_back(c->GetInstanceID());
            }
            else
            {
                c->Deactivate(mode);
                if (InstanceIDMap::Find(id) != this)
                    return;
            }
        }
        if (now)
            LinkActiveList();
        else
            UnlinkActiveList();
    }
    m_ActivationState = kActivationIdle;
}

void GameObject::MarkWillBeDestroyed()
{
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->WillBeDestroyed();
}

void GameObject::LinkActiveList()
{
    UnlinkActiveList();
    ActiveList& list = m_Tag != 0 ? GetTaggedActiveList() : GetUntaggedActiveList();
    ActiveListNode* last = list.head.previous;
    m_ActiveNode.previous = last;
    m_ActiveNode.next = &list.head;
    last->next = &m_ActiveNode;
    list.head.previous = &m_ActiveNode;
}

void GameObject::UnlinkActiveList()
{
    if (!m_ActiveNode.IsLinked())
        return;
    m_ActiveNode.previous->next = m_ActiveNode.next;
    m_ActiveNode.next->previous = m_ActiveNode.previous;
    m_ActiveNode.previous = m_ActiveNode.next = nullptr;
}

// ---- layer, tag, name ----

void GameObject::SetLayer(uint32_t layer)
{
    if (layer > 31)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...31]", GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageArgument argument;
    SendMessageAny(kOnLayersChanged, argument);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    if (m_ActiveNode.IsLinked())
        LinkActiveList();
    MessageArgument argument;
    SendMessageAny(kOnLayersChanged, argument);
}

void GameObject::SetName(const char* name)
{
    m_Name.AssignText(name != nullptr ? name : "", GetMemoryLabel());
    if (g_GameObjectChangedHook != nullptr)
        g_GameObjectChangedHook(this);
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& p : m_Component)
        if (p.component != nullptr)
            p.component->SetHideFlags(flags);
}

int GameObject::GetSceneHandle() const
{
    const SceneHooks& hooks = GetSceneHooks();
    Scene* scene = nullptr;
    if (Transform* t = QueryTransform())
        scene = t->GetScene();
    if (scene == nullptr && hooks.getCurrentScene != nullptr)
        scene = hooks.getCurrentScene();
    if (scene == nullptr || hooks.getSceneHandle == nullptr)
        return -1;
    return hooks.getSceneHandle(scene);
}

// ---- messages ----

bool GameObject::SendMessageAnyCounted(const MessageIdentifier& message, MessageArgument& argument)
{
    const int32_t id = GetInstanceID();
    if ((GetDisallowedCallsMask() & kDisallowSendMessage) != 0)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", id);
    MessageHandler& handler = GetMessageHandler();
    bool delivered = false;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair p = m_Component[i];
        if (p.component == nullptr || !handler.ClassHandlesMessageID(p.typeIndex, message.messageID))
            continue;
        handler.DispatchMessage(p.component, p.typeIndex, message.messageID, argument);
        delivered = true;
        // A receiver may have destroyed this game object; whether or not a script wrapper exists,
        // nothing of it may be touched then.
        if (InstanceIDMap::Find(id) != this)
            return true;
    }
    return delivered;
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    for (const ComponentPair& p : m_Component)
        if (p.component != nullptr && handler.ClassHandlesMessage(p.typeIndex, message) &&
            handler.ReceiverHandlesMessage(p.component, p.typeIndex, message))
            return true;
    return false;
}

void GameObject::UpdateSupportedMessages()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_ActivationState == kBeingDestroyed)
        return;
    uint32_t mask = 0;
    for (const ComponentPair& p : m_Component)
        if (p.component != nullptr)
            mask |= p.component->GetSupportedMessages();
    m_SupportedMessages = mask;
    if (mask != old)
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (m_Component[i].component != nullptr)
                m_Component[i].component->SupportedMessagesDidChange(mask);
}

// ---- Object overrides ----

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode == 3)
        m_ActiveCache = kActiveCacheUnknown;
    UpdateSupportedMessages();
    if (IsActive())
    {
        if (!m_ActiveNode.IsLinked())
            LinkActiveList();
    }
    else
    {
        UnlinkActiveList();
    }
    if (mode != 3 && g_GameObjectChangedHook != nullptr)
        g_GameObjectChangedHook(this);
}

void GameObject::CopyForClone(const GameObject& source, GameObject& destination)
{
    destination.m_Layer = source.m_Layer;
    destination.m_Tag = source.m_Tag;
    destination.m_IsActive = source.m_IsActive;
    destination.m_ActiveCache = kActiveCacheUnknown;
    destination.m_Name.Assign(source.m_Name);
}

void GameObject::VisitComponentReferences(void (*visit)(void* userData, int32_t instanceID), void* userData) const
{
    for (const ComponentPair& p : m_Component)
        visit(userData, p.component != nullptr ? p.component->GetInstanceID() : 0);
}

void GameObject::SetComponentsFromReferences(const ComponentPairRef* refs, size_t count, uint32_t transferFlags)
{
    m_Component.clear();
    m_Component.reserve(count);
    bool dropped = false;
    for (size_t i = 0; i < count; ++i)
    {
        Vivov::Component* c = ResolveTransferredReference(refs[i].component, transferFlags);
        if (c == nullptr)
        {
            dropped = true;
            continue;
        }
        m_Component.push_back(ComponentPair(c->GetTypeIndex(), c));
    }
    if (dropped)
        WarningStringObject("GameObject contains a component type that is not recognized", GetInstanceID());
}

// ---- repair ----

void GameObject::MergeTransformInto(Transform* winner, Transform* loser, bool copyLocalValues)
{
    if (copyLocalValues)
    {
        winner->SetSerializedLocalValues(loser->GetSerializedLocalPosition(), loser->GetSerializedLocalRotation(),
                                         loser->GetSerializedLocalScale());
        TakeAnchoredPositionFromLocal(winner);
    }

    Transform* loserFather = loser->GetParent();
    if (loserFather != nullptr)
    {
        dynamic_array<Transform*>& siblings = loserFather->GetChildrenInternal();
        if (winner->GetParent() == nullptr)
        {
            for (Transform*& s : siblings)
                if (s == loser)
                    s = winner;
            winner->SetParentInternal(loserFather);
        }
        else
        {
            for (size_t i = 0; i < siblings.size(); ++i)
                if (siblings[i] == loser)
                {
                    siblings.erase(siblings.begin() + i);
                    break;
                }
        }
    }
    if (Scene* scene = loser->GetOwnScene())
    {
        loser->UnlinkFromSceneRootList();
        if (winner->GetOwnScene() != scene && winner->GetParent() == nullptr)
        {
            winner->UnlinkFromSceneRootList();
            winner->LinkToSceneRootList(scene);
        }
    }
    dynamic_array<Transform*>& winnerChildren = winner->GetChildrenInternal();
    for (Transform* c : loser->GetChildrenInternal())
    {
        if (c == nullptr || c == winner)
            continue;
        bool present = false;
        for (Transform* w : winnerChildren)
            present = present || w == c;
        if (!present)
        {
            winnerChildren.push_back(c);
            c->SetParentInternal(winner);
        }
    }
    loser->GetChildrenInternal().clear_dealloc();
    // The loser leaves the game object for good: with its owner link cleared, its own consistency
    // check cannot append it again, and it no longer counts as anyone's parent.
    loser->SetParentInternal(nullptr);
    loser->SetGameObjectInternal(nullptr);
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t id = GetInstanceID();

    // 1. Duplicate entries.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t ci = m_Component[i].component != nullptr ? m_Component[i].component->GetInstanceID() : 0;
        for (size_t j = i + 1; j < m_Component.size();)
        {
            const int32_t cj = m_Component[j].component != nullptr ? m_Component[j].component->GetInstanceID() : 0;
            if (cj == ci)
            {
                ErrorStringObject(FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                               GetType()->GetName(), GetName(), TypeNameOfIndex(m_Component[i].typeIndex)).c_str(),
                                  id);
                m_Component.erase(m_Component.begin() + j);
            }
            else
            {
                ++j;
            }
        }
    }

    // 2. Entries that are neither in memory nor loadable.
    for (size_t i = 0; i < m_Component.size();)
    {
        Vivov::Component* c = m_Component[i].component;
        if (c == nullptr || !Object::IsObjectAvailable(c->GetInstanceID()))
        {
            ErrorStringObject("Component could not be loaded when loading game object. Cleaning up!", id);
            m_Component.erase(m_Component.begin() + i);
        }
        else
        {
            ++i;
        }
    }

    // 3. Type indices from the components' classes.
    for (ComponentPair& p : m_Component)
        p.typeIndex = p.component->GetTypeIndex();

    // 4. Back references.
    for (size_t i = 0; i < m_Component.size();)
    {
        Vivov::Component* c = m_Component[i].component;
        GameObject* owner = c->GetGameObject();
        if (owner == this)
        {
            ++i;
        }
        else if (owner == nullptr)
        {
            c->SetGameObjectInternal(this);
            ErrorStringObject(FormatString("Component (%s) has a broken GameObject reference. Fixing!", c->GetType()->GetName()).c_str(), id);
            ++i;
        }
        else
        {
            ErrorStringObject(FormatString("Component (%s) added to multiple GameObjects! Removing it!", c->GetType()->GetName()).c_str(), id);
            m_Component.erase(m_Component.begin() + i);
        }
    }

    // 5. Exactly one transform.
    const TypeRecord* transformType = TypeOf<Transform>();
    const TypeRecord* rectType = &NativeType::RectTransform;
    const bool persistent = IsPersistent();
    int transformCount = 0;
    Transform* kept = nullptr;
    bool mergedDiffering = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        if (!::IsDerivedFrom(m_Component[i].typeIndex, transformType))
        {
            ++i;
            continue;
        }
        Transform* t = static_cast<Transform*>(m_Component[i].component);
        ++transformCount;
        if (kept == nullptr)
        {
            kept = t;
            ++i;
            continue;
        }
        if (persistent)
        {
            ++i;
            continue;
        }
        const bool sameClass = t->GetTypeIndex() == kept->GetTypeIndex();
        if (sameClass || mergedDiffering)
        {
            MergeTransformInto(kept, t, false);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        mergedDiffering = true;
        const bool keptIsRect = rectType->typeIndex != kTypeIndexUnassigned && ::IsDerivedFrom(kept->GetTypeIndex(), rectType);
        if (keptIsRect)
        {
            MergeTransformInto(kept, t, true);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        // The later one wins: the kept one is merged into it and its entry removed.
        MergeTransformInto(t, kept, true);
        const int keptIndex = GetComponentIndex(kept);
        if (keptIndex >= 0)
        {
            m_Component.erase(m_Component.begin() + keptIndex);
            if (static_cast<size_t>(keptIndex) < i)
                --i;
        }
        kept = t;
        ++i;
    }
    if (kept == nullptr)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", id);
        kept = static_cast<Transform*>(AttachComponentWithoutChecks(*this, transformType));
        if (kept != nullptr)
        {
            const SceneHooks& hooks = GetSceneHooks();
            if (hooks.getCurrentScene != nullptr && kept->GetParent() == nullptr && kept->GetOwnScene() == nullptr)
                kept->LinkToSceneRootList(hooks.getCurrentScene());
        }
    }
    if (kept != nullptr)
    {
        const int index = GetComponentIndex(kept);
        if (index > 0)
        {
            const ComponentPair p = m_Component[index];
            m_Component.erase(m_Component.begin() + index);
            m_Component.insert(m_Component.begin(), p);
        }
    }

    // 6.
    if (transformCount > 1)
    {
        if (persistent)
            ErrorStringObject("Prefab has multiple Transform components! Removing them automatically would not be safe.", id);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", id);
    }
}

// ---- registration ----

void BindGameObjectClasses()
{
    NativeClassBinding go;
    go.factory = &ProduceNativeObject<GameObject>;
    go.size = sizeof(GameObject);
    BindNativeClass(NativeType::GameObject, go);

    NativeClassBinding component;
    component.factory = &ProduceNativeObject<Vivov::Component>;
    component.size = sizeof(Vivov::Component);
    BindNativeClass(NativeType::Component, component);
}

void ForgetLinksTo(Object& holder, const Object& gone)
{
    if (holder.IsDerivedFrom(&NativeType::GameObject))
    {
        GameObject::Container& components = static_cast<GameObject&>(holder).GetComponentContainerInternal();
        for (size_t i = components.size(); i-- > 0;)
            if (components[i].component == &gone)
                components.erase(components.begin() + i);
        return;
    }
    if (!holder.IsDerivedFrom(&NativeType::Component))
        return;
    Vivov::Component& component = static_cast<Vivov::Component&>(holder);
    if (component.GetGameObject() == &gone)
        component.SetGameObjectInternal(nullptr);
    if (holder.IsDerivedFrom(&NativeType::Transform))
    {
        Transform& transform = static_cast<Transform&>(holder);
        if (transform.GetParent() == &gone)
            transform.SetParentInternal(nullptr);
        dynamic_array<Transform*>& children = transform.GetChildrenInternal();
        for (size_t i = children.size(); i-- > 0;)
            if (children[i] == &gone)
                children.erase(children.begin() + i);
    }
}
