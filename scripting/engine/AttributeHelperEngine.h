#pragma once
// The engine's questions about a script behaviour class that only its attributes answer: the
// components it requires, the class in its ancestry that allows one instance per game object,
// and its default execution order. Every walk up the ancestry stops before MonoBehaviour.

#include <cstdint>

#include "platform/managed/Corlib.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"

namespace VivovEngine
{
class SingleInstanceAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
};

class DefaultExecutionOrder : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    int32_t m_Order = 0;
    static DefaultExecutionOrder* Create(int32_t order);
};

class ExecuteAlways : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
};

class ExecuteInEditMode : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
};

namespace AttributeHelperEngine
{
// "System.Type" objects in and out.
Managed::ManagedObject* GetParentTypeDisallowingMultipleInclusion(Managed::ManagedObject* type);
// An array of "System.Type" (nulls included for a class deriving directly from MonoBehaviour
// with one attribute), or null.
Managed::ArrayOf<Managed::ManagedObject*> GetRequiredComponents(Managed::ManagedObject* type);
int32_t GetDefaultExecutionOrderFor(Managed::ManagedObject* type);
int32_t CheckIsEditorScript(Managed::ManagedObject* type);

// The first attribute of kind T on the type ("System.Type"), inherited ones included, or null.
template<class T>
T* FirstAttributeOfKind(Managed::ManagedObject* type)
{
    const Managed::Class* kind = Managed::ManagedClassOf<T>::Get();
    for (const Managed::Class* c = Managed::ClassFromTypeObject(type); c != nullptr; c = c->GetParent())
        if (Managed::ManagedObject* a = c->GetAttribute(kind))
            return static_cast<T*>(Managed::CastTo(a, kind));
    return nullptr;
}
} // namespace AttributeHelperEngine

void RegisterAttributeHelperClasses(Managed::Image* image);

} // namespace VivovEngine
