#pragma once
// References to other play-world objects that survive a save and a load: each record remembers the
// registry id of its object, and after a load (or at a scene's start) ResolveAll binds every live
// record again to the object that now carries the id. ObjectLink refers to a game object;
// ComponentRef to a component of a named type on such an object. Every record of a kind is listed
// class-wide from construction until it is disposed of or collected. Main thread only.

#include <cstdint>

#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/LiveRecordList.h"
#include "game/framework/core/RegisteredObject.h"
#include "scripting/engine/GameObject.h"

namespace GameFramework
{
using IdMap = IntKeyMap<RegisteredObject>;

class ObjectLink : public IdRecord
{
public:
    using Super = IdRecord;
    VivovEngine::GameObject* target = nullptr;

    ObjectLink();
    // The owner's clean-up: the record leaves the class-wide list now.
    void Dispose();

    bool HasTarget() const;
    VivovEngine::GameObject* Target() const { return target; }
    // Takes the object's id from its RegisteredObject; without one (logged by the look-up) nothing
    // changes.
    void Set(VivovEngine::GameObject* gameObject);
    // A new link to the object; its id stays 0.
    static ObjectLink* FromGameObject(VivovEngine::GameObject* gameObject);

    // Every live link whose id is in the map gets that object; the others keep their target.
    static void ResolveAll(const IdMap& ids);
    static LiveRecordList<ObjectLink>& All();
};

class ComponentRef : public IdRecord
{
public:
    using Super = IdRecord;
    Managed::String* typeName = nullptr;
    VivovEngine::Component* component = nullptr;

    ComponentRef();
    void Dispose();

    bool HasComponent() const;
    VivovEngine::Component* Component() const { return component; }
    // The bound component as a T (another class raises the invalid-cast error).
    template<class T>
    bool TryGetTarget(T*& result) const
    {
        return ComponentExtensions::TryGetTarget<T>(component, result);
    }
    // The serializer's hooks: the stored type name always names the stored component's type.
    void BeforeWrite();
    void AfterRead() {}
    // A record of the component with its object's id; empty when the object has no
    // RegisteredObject (logged by the look-up).
    static ComponentRef* FromComponent(VivovEngine::Component* component);

    // For every live record whose type name resolves (the game's script types first, then any
    // type by that name) and whose id is in the map: the component of that type on the object
    // found, or none when it has none. Records whose id is missing keep their component.
    static void ResolveAll(const IdMap& ids);
    static LiveRecordList<ComponentRef>& All();
    // The managed class a stored type name stands for; null when none.
    static const Managed::Class* ResolveTypeName(Managed::String* name);
};
} // namespace GameFramework
