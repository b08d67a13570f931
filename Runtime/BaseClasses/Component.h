#pragma once
// Vivov::Component: the base of everything that lives on a game object (transforms, behaviours,
// renderers, colliders, ...). It holds the link to its owning GameObject and the operations through
// which the game object drives it: supported messages, the destruction notice, deactivation and the
// enabled state.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"

class GameObject;
struct MessageArgument;
class MessageIdentifier;

// Transfer option under which object references (the owner, the children, ...) are left out.
inline constexpr uint32_t kTransferExcludeReferences = 0x4000;
// Transfer option of reads on a loading thread: references resolve through the threaded lookup.
inline constexpr uint32_t kTransferReadOnLoadingThread = 1u << 23;

// The object a transferred reference names when it is a T (or derived), else null.
template<class T>
T* ResolveTransferredReference(const PPtr<T>& reference, uint32_t transferFlags)
{
    if (reference.IsNull())
        return nullptr;
    Object* o = (transferFlags & kTransferReadOnLoadingThread) != 0 ? Object::IDToPointerMaybeThreaded(reference.GetInstanceID(), true)
                                                                     : PPtrDereference(reference.GetInstanceID());
    return o != nullptr && o->IsDerivedFrom(TypeOf<T>()) ? static_cast<T*>(o) : nullptr;
}

namespace Vivov
{
class Component : public EditorExtension
{
    DECLARE_NATIVE_CLASS(Component, EditorExtension, Component)
public:
    explicit Component(MemLabelId label) : EditorExtension(label) {}
    ~Component() override = default;

    // ---- what the game object calls ----

    // Mask of the message groups this component wants; the game object keeps the OR over its list.
    virtual uint32_t GetSupportedMessages() { return 0; }
    // Called with the game object's new mask whenever it changes.
    virtual void SupportedMessagesDidChange(uint32_t mask) { (void)mask; }
    // Called while the owning game object is being destroyed, before anything is freed.
    virtual void WillBeDestroyed() {}
    // Called when the game object leaves the active hierarchy.
    virtual void Deactivate(int32_t mode) { (void)mode; }
    virtual bool HasEnabledFlag() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Refused with a warning unless a subclass supports enabling.
    virtual void SetEnabled(bool enabled);

    // ---- Object overrides ----

    void CheckConsistency() override;
    // The owning game object's name, or the class name while unattached.
    const char* GetName() const override;
    // Renames the owning game object; ignored while unattached.
    void SetName(const char* name) override;

    GameObject* GetGameObject() const { return m_GameObject; }
    GameObject& GetGameObjectRef() const { return *m_GameObject; }
    bool IsAttached() const { return m_GameObject != nullptr; }
    int32_t GetGameObjectInstanceID() const;
    // Only for the game object's list management.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // Forwards to the owning game object's SendMessageAny; nothing while unattached.
    void SendMessageAny(const MessageIdentifier& message, MessageArgument& argument);
    template<class T>
    T* QueryComponent() const;

    // Object part, then "m_GameObject" (PPtr<GameObject>, meta flags 0x41) unless references are excluded.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    GameObject* m_GameObject = nullptr;
};
} // namespace Vivov

// Sends to one object when its class handles the message; otherwise nothing.
void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageArgument& argument);

#include "Runtime/BaseClasses/GameObject.h"

template<class T>
T* Vivov::Component::QueryComponent() const
{
    return m_GameObject != nullptr ? m_GameObject->QueryComponent<T>() : nullptr;
}

template<class TransferFunction>
void Vivov::Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if ((transfer.GetFlags() & kTransferExcludeReferences) != 0)
        return;
    PPtr<GameObject> owner(m_GameObject);
    transfer.Transfer(owner, "m_GameObject", 0x41);
    if (transfer.IsReading())
        m_GameObject = ResolveTransferredReference(owner, transfer.GetFlags()); // anything but a game object reads as null
}
