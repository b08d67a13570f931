#pragma once
// Generic look-ups of a component of type T: by name among the active scene's objects, through a
// state-machine game-object variable, in a per-owner cache keyed by text; and the stub that the
// game's actions call when the object they should act on is missing.

#include "platform/managed/Collections.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/SceneManagement.h"
#include "statemachine/runtime/FsmVariables.h"

namespace GameFramework
{
struct SceneSearch
{
    // For each root of the active scene in order, its T components, inactive ones included.
    template<class T>
    static Managed::ArrayOf<T*> FindAll()
    {
        auto* out = Managed::List<T*>::New();
        VivovEngine::SceneManagement::Scene scene = VivovEngine::SceneManagement::SceneManager::GetActiveScene();
        auto roots = scene.IsValid() ? scene.GetRootGameObjects() : nullptr;
        for (int32_t i = 0; roots != nullptr && i < roots->GetLength(); ++i)
        {
            Managed::ArrayOf<T*> found = roots->GetUnchecked(i)->template GetComponentsInChildren<T>(true);
            for (int32_t j = 0; found != nullptr && j < found->GetLength(); ++j)
                out->Add(found->GetUnchecked(j));
        }
        return out->ToArray();
    }
    // The first component of the active scene's roots (inactive objects included) whose name
    // equals the given one (ordinal).
    template<class T>
    static T* FindByName(Managed::String* name)
    {
        auto roots = VivovEngine::SceneManagement::SceneManager::GetActiveScene().GetRootGameObjects();
        for (int32_t i = 0; roots != nullptr && i < roots->GetLength(); ++i)
        {
            Managed::ArrayOf<T*> found = roots->GetUnchecked(i)->template GetComponentsInChildren<T>(true);
            for (int32_t j = 0; found != nullptr && j < found->GetLength(); ++j)
            {
                T* t = found->GetUnchecked(j);
                if (VivovEngine::Object::op_Implicit(t) && Managed::StringEquals(t->name(), name))
                    return t;
            }
        }
        return nullptr;
    }
};

// None when the variable's game object is none or destroyed; else its T.
template<class T>
T* GetComponentOfVariable(StateKit::FsmGameObjectVariable* variable)
{
    VivovEngine::GameObject* go = variable->get_Value();
    if (!VivovEngine::Object::op_Implicit(go))
        return nullptr;
    return VivovEngine::GameObject::GetComponent<T>(go);
}

// The cached component under the key (a non-T value is a cast error); else the owner's T, stored
// under the key even when it is none.
template<class T>
T* GetCachedComponent(VivovEngine::Component* owner, Managed::Dictionary<Managed::String*, VivovEngine::Component*>* cache,
                      Managed::String* key)
{
    VivovEngine::Component* cached = nullptr;
    if (cache->TryGetValue(key, cached))
        return static_cast<T*>(Managed::CastTo(cached, Managed::ManagedClassOf<T>::Get()));
    T* found = VivovEngine::Component::GetComponent<T>(owner);
    cache->Set(key, found);
    return found;
}

// Always the not-implemented error.
template<class T>
[[noreturn]] T* MissingTarget()
{
    Managed::RaiseCorlib("System", "NotImplementedException", "The method or operation is not implemented.");
}
} // namespace GameFramework
