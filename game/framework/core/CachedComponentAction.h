#pragma once
// CachedComponentAction<T>: the base of the state-machine actions that work on one component of
// type T of a target game object. The component is looked up once per target object and kept,
// so an action that runs every frame does not search again; the search runs again only when the
// target changes or the kept component is gone.
//
// HandlerResults<T>: a lazy sequence of the values the handlers of a multicast callback return,
// one handler per step, in the order they were combined.

#include <string>
#include <tuple>
#include <utility>

#include "game/framework/core/GenericClasses.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/Renderer.h"
#include "statemachine/runtime/Fsm.h"

namespace GameFramework
{
template<class T>
class CachedComponentAction : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;

    VivovEngine::GameObject* cachedGameObject = nullptr;
    T* cachedComponent = nullptr;

    // The kept component as a more specific engine type, or null when it is not one.
    VivovEngine::Transform* get_transform() { return As<VivovEngine::Transform>(); }
    VivovEngine::RectTransform* get_rectTransform() { return As<VivovEngine::RectTransform>(); }
    VivovEngine::Renderer* get_renderer() { return As<VivovEngine::Renderer>(); }
    VivovEngine::Camera* get_camera() { return As<VivovEngine::Camera>(); }
    VivovEngine::Light* get_light() { return As<VivovEngine::Light>(); }
    VivovEngine::AudioSource* get_audio() { return As<VivovEngine::AudioSource>(); }
    VivovEngine::Rendering::SortingGroup* get_sortingGroup() { return As<VivovEngine::Rendering::SortingGroup>(); }
    VivovEngine::Behaviour* get_behaviour() { return As<VivovEngine::Behaviour>(); }
    VivovEngine::MonoBehaviour* get_script() { return As<VivovEngine::MonoBehaviour>(); }

    // True when go carries a T (looked up only when go differs from the last target or the kept
    // component is gone); a missing T is logged as a warning of the action.
    bool UpdateCache(VivovEngine::GameObject* go) { return Refresh(go, false); }
    // The same, but a missing T is added (hidden flag 4) instead of logged.
    bool UpdateCacheAddComponent(VivovEngine::GameObject* go) { return Refresh(go, true); }

    // Sends the event through this action's machine towards the target, naming the kept object
    // as the one concerned.
    void SendEvent(StateKit::FsmEventTarget* eventTarget, StateKit::FsmEvent* event)
    {
        Managed::CheckNotNull(get_Fsm())->EventWithSenderObject(cachedGameObject, eventTarget, event);
    }

private:
    template<class V>
    V* As()
    {
        return static_cast<V*>(Managed::IsInstanceOf(cachedComponent, Managed::ManagedClassOf<V>::Get()));
    }

    bool Refresh(VivovEngine::GameObject* go, bool add)
    {
        if (go == nullptr)
            return false;
        if (VivovEngine::Object::op_Implicit(cachedComponent) && cachedGameObject == go)
            return true;
        cachedComponent = VivovEngine::GameObject::GetComponent<T>(go);
        cachedGameObject = go;
        if (!VivovEngine::Object::op_Implicit(cachedComponent))
        {
            if (add)
            {
                cachedComponent = go->AddComponent<T>();
                if (cachedComponent != nullptr)
                    cachedComponent->set_hideFlags(4);
            }
            else
            {
                const Managed::Class* c = Managed::ManagedClassOf<T>::Get();
                const std::string text = std::string("Missing component: ") + (c != nullptr ? c->GetFullName() : std::string("?")) +
                                         " on: " + Managed::ToUTF8(go->name());
                LogWarning(Managed::String::New(text));
            }
        }
        return VivovEngine::Object::op_Implicit(cachedComponent);
    }
};

// The handlers of a multicast callback, run lazily: each step calls the next handler (with the
// stored arguments) and makes its result the current value. A handler whose callback type is not
// D raises an invalid-cast error.
template<class D, class... A>
class HandlerResults : public Managed::ManagedObject
{
public:
    using Result = decltype(std::declval<D&>().Invoke(std::declval<A>()...));

    int32_t state = -2;
    Result current{};
    D* callback = nullptr;
    D* handlers = nullptr; // the callback's handler list while the sequence runs
    int32_t index = -1;
    std::tuple<A...> arguments;

    static HandlerResults* New(D* callback, A... args)
    {
        EnsureGenericClass<HandlerResults>("HandlerResults");
        auto* r = Managed::New<HandlerResults>();
        r->callback = callback;
        r->arguments = std::tuple<A...>(args...);
        return r;
    }

    bool MoveNext()
    {
        if (state == -2)
        {
            state = 0;
            if (callback == nullptr)
            {
                state = -1;
                return false;
            }
            handlers = callback;
            index = -1;
        }
        if (state < 0)
            return false;
        ++index;
        if (handlers == nullptr || index >= handlers->GetInvocationCount())
        {
            handlers = nullptr;
            state = -1;
            return false;
        }
        Managed::Delegate* h = handlers->GetInvocationEntry(index);
        D* typed = D::From(static_cast<Managed::Delegate*>(Managed::CastTo(h, D::GetDelegateClass())));
        current = std::apply([typed](A... args) { return typed->Invoke(args...); }, arguments);
        return true;
    }
    Result get_Current() const { return current; }
};
} // namespace GameFramework
