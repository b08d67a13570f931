#pragma once
// GameObject: the scene entity. An ordered list of components (a Transform first), a name, a layer,
// a tag and an own active flag. Activation and deactivation walk the transform tree; active game
// objects are linked into one of two process-wide lists (tagged and untagged); messages are sent to
// the components through the message handler's class x message bit matrix.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/SharedConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Vivov
{
class Component;
}
class Transform;
class GameObject;
class MessageIdentifier;
struct MessageArgument;

// One entry of the component list: the class's type index (copied so that type queries never touch
// the component) and the component.
struct ComponentPair
{
    uint32_t typeIndex = 0x80000000u;
    Vivov::Component* component = nullptr;

    ComponentPair() = default;
    ComponentPair(uint32_t t, Vivov::Component* c) : typeIndex(t), component(c) {}
    uint32_t GetTypeIndex() const { return typeIndex; }
    Vivov::Component* GetComponentPtr() const { return component; }
};

// Serialized form of one component entry: only the reference is stored.
struct ComponentPairRef
{
    PPtr<Vivov::Component> component;

    static const char* GetTypeString() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(component, "component", 0); }
};

// The serialized form of the old (version 4 and older) component list: an ignored class identifier
// and the reference.
struct ComponentPairV4
{
    int32_t first = 0;
    PPtr<Vivov::Component> second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", 0);
        transfer.Transfer(second, "second", 0);
    }
};

// Hooks other subsystems may install (null by default).
typedef void (*GameObjectChangedHook)(GameObject* gameObject);
void SetGameObjectChangedHook(GameObjectChangedHook hook);
void SetGameObjectWillBeDestroyedHook(GameObjectChangedHook hook);
GameObjectChangedHook GetGameObjectWillBeDestroyedHook();

class GameObject : public EditorExtension
{
    DECLARE_NATIVE_CLASS(GameObject, EditorExtension, GameObject)
public:
    // Activation state values.
    enum ActivationState : uint8_t
    {
        kActivationIdle = 0,
        kActivating = 1,
        kActivatingComponents = 2,
        kDeactivating = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16,
    };
    static constexpr uint8_t kActiveCacheUnknown = 255;
    static constexpr uint32_t kComponentListMetaFlags = 0x10000041;
    static constexpr int32_t kTransferVersion = 6;

    // Link into one of the two active-object lists.
    struct ActiveListNode
    {
        ActiveListNode* previous = nullptr;
        ActiveListNode* next = nullptr;
        GameObject* owner = nullptr;
        bool IsLinked() const { return next != nullptr; }
    };

    explicit GameObject(MemLabelId label);
    ~GameObject() override;

    // ---- components ----

    typedef dynamic_array<ComponentPair> Container;
    const Container& GetComponentContainer() const { return m_Component; }
    Container& GetComponentContainerInternal() { return m_Component; }

    // First component (in list order) of the class or one derived from it; never touches a component.
    Vivov::Component* QueryComponentByType(const TypeRecord* type) const
    {
        const uint32_t first = type->typeIndex;
        const uint32_t count = type->descendantCount;
        for (const ComponentPair& p : m_Component)
            if (p.typeIndex - first < count)
                return p.component;
        return nullptr;
    }
    Vivov::Component* QueryComponentExactType(const TypeRecord* type) const;
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(TypeOf<T>())); }
    template<class T>
    T& GetComponent() const { return *QueryComponent<T>(); }
    // The first component: the transform on a consistent game object (null otherwise).
    Transform* QueryTransform() const;

    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Vivov::Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].component; }
    uint32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    int GetComponentIndex(const Vivov::Component* component) const;

    // Appends {class index, component}, then attaches it.
    void AddComponentInternal(Vivov::Component* component);
    // Inserts at position 0, then attaches it (transforms).
    void AddComponentAtFront(Vivov::Component* component);
    // Appends and sets the component's game object, nothing else.
    void AppendComponentNoAwake(Vivov::Component* component);
    void RemoveComponentAtIndex(int index);
    // Puts a transform of another class (Transform <-> rect transform) in the place of the current one.
    void ReplaceTransformComponent(Transform* newTransform);
    // Owner, hide flags, supported messages, AwakeAfterLoad (8 when active, else 0).
    void Attach(Vivov::Component* component);

    // ---- activation ----

    // Active in the hierarchy (own flag, not persistent, parents active); cached.
    bool IsActive() const;
    bool IsSelfActive() const { return m_IsActive; }
    void Activate();
    void Deactivate(int32_t mode);
    void SetActive(bool active);
    void ActivateAwakeRecursively(int32_t mode);
    // Re-runs the activation walk (mode 0) when the active state was computed before.
    void ReevaluateActivation();
    uint8_t GetActivationState() const { return m_ActivationState; }
    bool IsActivating() const { return (m_ActivationState & 0x0F) != 0; }
    bool IsDestroying() const { return m_ActivationState == kBeingDestroyed; }
    // Activation state 16, then every component's WillBeDestroyed in list order.
    void MarkWillBeDestroyed();
    bool IsActiveCacheKnown() const { return m_ActiveCache != kActiveCacheUnknown; }
    // Forgets the cached active-in-hierarchy state; the next IsActive works it out again (loading
    // resets it because the stored links may have changed the hierarchy).
    void ResetActiveCache() { m_ActiveCache = kActiveCacheUnknown; }

    // ---- layer, tag, name ----

    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    const SharedConstantString& GetNameString() const { return m_Name; }
    void SetHideFlags(uint32_t flags) override;
    // The handle of the scene of the game object's transform, else the current scene's; -1 without.
    int GetSceneHandle() const;

    // ---- messages ----

    void SendMessageAny(const MessageIdentifier& message, MessageArgument& argument) { SendMessageAnyCounted(message, argument); }
    // As SendMessageAny; true when at least one component received the message (so code may have run).
    bool SendMessageAnyCounted(const MessageIdentifier& message, MessageArgument& argument);
    bool WillHandleMessage(const MessageIdentifier& message);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();

    // ---- Object overrides ----

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Layer, tag, own active flag and (shared) name; the destination's cache becomes unknown.
    static void CopyForClone(const GameObject& source, GameObject& destination);
    // Calls visit(userData, instanceID) for each component.
    void VisitComponentReferences(void (*visit)(void* userData, int32_t instanceID), void* userData) const;

    // Only for loading and tests.
    void SetIsActiveInternal(bool active) { m_IsActive = active; }
    void SetNameFromLoad(const char* text, size_t length) { m_Name.AssignText(text, length, kMemString); }

    // Serialized form (version 6): m_Component, m_Layer, m_Name, m_Tag, m_IsActive.
    //
    // A transfer is any class with: IsReading(), IsWriting(), GetFlags(), SetVersion(int),
    // IsVersionAtMost(int) (stored version when reading), Align(), and Transfer(value, name, metaFlags)
    // for ints, bools, strings, PPtr<T> and dynamic_array<T> of transferable T.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Active lists: the game objects active in the hierarchy with a tag other than 0, and those with
    // tag 0; each in join order.
    struct ActiveList
    {
        ActiveListNode head;
        ActiveList() { head.previous = head.next = &head; }
    };
    static ActiveList& GetTaggedActiveList();
    static ActiveList& GetUntaggedActiveList();

private:
    void ActivateAwakeRecursivelyInternal(int32_t mode, dynamic_array<int32_t>& awakeQueue);
    void LinkActiveList();
    void UnlinkActiveList();
    // Rebuilds the list from references after a read; drops null entries with one warning.
    void SetComponentsFromReferences(const ComponentPairRef* refs, size_t count, uint32_t transferFlags);
    static constexpr size_t kInlineComponentRefs = 8;
    void MergeTransformInto(Transform* winner, Transform* loser, bool copyLocalValues);

    Container m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    mutable uint8_t m_ActiveCache = kActiveCacheUnknown;
    uint8_t m_ActivationState = kActivationIdle;
    uint32_t m_SupportedMessages = 0;
    SharedConstantString m_Name;
    ActiveListNode m_ActiveNode;
};

// Binds the factories of GameObject and Vivov::Component. Call before RegisterAllClasses.
void BindGameObjectClasses();

#include "Runtime/BaseClasses/Component.h"

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    if ((transfer.GetFlags() & kTransferExcludeReferences) == 0)
    {
        if (transfer.IsReading() && transfer.IsVersionAtMost(4))
        {
            // Old lists carry a class identifier per entry; the components' own classes count.
            dynamic_array<ComponentPairV4> old(kMemTempAlloc);
            transfer.Transfer(old, "m_Component", kComponentListMetaFlags);
            dynamic_array<ComponentPairRef> refs(kMemTempAlloc);
            for (const ComponentPairV4& p : old)
                if (!p.second.IsNull())
                    refs.push_back(ComponentPairRef{p.second});
            SetComponentsFromReferences(refs.data(), refs.size(), transfer.GetFlags());
        }
        else
        {
            // Most game objects have a handful of components: their references go through a
            // buffer on the stack, and only longer lists take a block of their own.
            ComponentPairRef inlineRefs[kInlineComponentRefs];
            dynamic_array<ComponentPairRef> refs(inlineRefs, kInlineComponentRefs, kMemTempAlloc);
            refs.clear();
            if (transfer.IsWriting())
            {
                refs.resize_initialized(m_Component.size());
                for (size_t i = 0; i < m_Component.size(); ++i)
                    refs[i].component = PPtr<Vivov::Component>(m_Component[i].component);
            }
            transfer.Transfer(refs, "m_Component", kComponentListMetaFlags);
            transfer.Align();
            if (transfer.IsReading())
                SetComponentsFromReferences(refs.data(), refs.size(), transfer.GetFlags());
        }
    }
    transfer.Transfer(m_Layer, "m_Layer", 0);
    transfer.Transfer(m_Name, "m_Name", 0);
    transfer.Transfer(m_Tag, "m_Tag", 0);
    transfer.Transfer(m_IsActive, "m_IsActive", 0);
}
