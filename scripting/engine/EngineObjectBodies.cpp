// Engine sides of the internal calls that this part of the API provides where no other engine
// area does: the single component lookup by script type and the unsafe memory calls. Each body
// refuses a null or destroyed object with the null-reference error before doing anything.

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Corlib.h"
#include "scripting/engine/EngineObjects.h"
#include "scripting/engine/UnsafeUtility.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace
{
// ---- component lookups -------------------------------------------------------------------------

struct ComponentQuery
{
    const Managed::Class* scriptClass = nullptr;
    const TypeRecord* nativeType = nullptr;

    explicit ComponentQuery(ManagedObject* typeObject)
    {
        scriptClass = Managed::ClassFromTypeObject(typeObject);
        nativeType = FindNativeTypeForScriptClass(scriptClass);
    }
    bool Valid() const { return nativeType != nullptr; }
    bool Matches(Vivov::Component* c) const
    {
        if (c == nullptr || !c->IsDerivedFrom(nativeType))
            return false;
        if (nativeType != &NativeType::MonoBehaviour && !nativeType->IsDerivedFrom(&NativeType::MonoBehaviour))
            return true;
        // Script components match by their script class.
        auto* behaviour = dynamic_cast<MonoBehaviour*>(c);
        const Managed::Class* k = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        return k != nullptr && k->IsSubclassOf(scriptClass, false);
    }
    void Collect(GameObject& go, dynamic_array<Vivov::Component*>& out) const
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Matches(go.GetComponentPtrAtIndex(i)))
                out.push_back(go.GetComponentPtrAtIndex(i));
    }
    Vivov::Component* First(GameObject& go) const
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Matches(go.GetComponentPtrAtIndex(i)))
                return go.GetComponentPtrAtIndex(i);
        return nullptr;
    }
};

ManagedObject* GameObject_GetComponent(Scripting::ObjectPtr self, ManagedObject* type)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    ComponentQuery query(type);
    Vivov::Component* found = query.Valid() ? query.First(*go) : nullptr;
    return found != nullptr ? Scripting::ScriptingWrapperFor(found) : nullptr;
}

template<class F>
void Add(const char* name, F f)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(f));
}
} // namespace

void RegisterEngineObjectInternalCalls()
{
    Add("VivovEngine.GameObject::GetComponent", &GameObject_GetComponent);
    RegisterUnsafeUtilityInternalCalls();
}

} // namespace VivovEngine
