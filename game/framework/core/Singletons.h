#pragma once
// The singleton bases through which every manager of the game is reached, one class-wide slot
// per closed type T (T is always the deriving class):
// - Singleton<T> / AssetSingleton<T>: settings assets; the asset stores itself when it starts
//   (its enable notification); the getter never searches.
// - MonoSingleton<T>: scene components; the first to wake claims the slot (exact type T only),
//   destruction clears it, and the getter searches the active scene while it is empty.
// - AutoSingleton<T>: found among the loaded objects or created on a new game object.
// - PersistentSingleton<T> / SceneSingleton<T>: found or created and kept across scene loads,
//   under a lock; or only looked up.
// A destroyed instance counts as none everywhere (engine equality). Main thread only unless said.

#include <mutex>
#include <string>

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Resources.h"

namespace GameFramework
{
namespace Detail
{
template<class T>
bool IsLive(T* o)
{
    return VivovEngine::Object::op_Implicit(o);
}
inline std::string TypeText(const Managed::Class* c)
{
    return c != nullptr ? c->GetFullName() : std::string("<unregistered>");
}
} // namespace Detail

// The application manager's listener interface: its five parameterless notifications in slot
// order. Asset managers get no engine messages of their own; the application manager's listener
// list gives them their start-up, start and per-frame calls through it.
class IAppListener : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    virtual void OnAppAwake() {}
    virtual void OnAppStart() {}
    virtual void OnAppUpdate() {}
    virtual void OnAppNotify3() {}
    virtual void OnAppNotify4() {}
};

template<class T>
class Singleton : public IAppListener
{
public:
    // The managed parent stays ScriptableObject: the listener interface carries no fields.
    using Super = VivovEngine::ScriptableObject;

    // The listener slots map onto the manager's hooks.
    void OnAppAwake() override { BecomeInstance(); }
    void OnAppStart() override { OnHookA(); }
    void OnAppUpdate() override { Tick(); }
    void OnAppNotify3() override { Shutdown(); }
    void OnAppNotify4() override { OnHookB(); }

    // The stored instance, unchanged (null before an asset of T started).
    static T* Instance()
    {
        if (const Managed::Class* c = Managed::ManagedClassOf<T>::Get())
            Managed::RunClassConstructor(c);
        return s_Instance.Get();
    }

    // Stores this asset when it is a T (else null); the last asset to start wins. Overrides call
    // it first.
    virtual void BecomeInstance() { s_Instance.Set(static_cast<T*>(Managed::IsInstanceOf(this, Managed::ManagedClassOf<T>::Get()))); }
    virtual void OnHookA() {}
    // Overrides call it first, then undo what their BecomeInstance registered.
    virtual void Shutdown() {}
    virtual void OnHookB() {}
    // The per-frame hook.
    virtual void Tick() {}

    // Engine notifications of the asset.
    void OnEnable() { BecomeInstance(); }
    void OnDisable() { Shutdown(); }

    template<class B>
    static void RegisterMessages(B& builder)
    {
        builder.Method("OnEnable", &Singleton::OnEnable).Method("OnDisable", &Singleton::OnDisable);
    }

    // Clears the slot (tests and the player's shutdown).
    static void ResetInstance() { s_Instance.Set(nullptr); }

private:
    static inline ClassWideRef<T> s_Instance;
};

// A reduced twin of Singleton<T>: the same getter and BecomeInstance, one empty hook.
template<class T>
class AssetSingleton : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    static T* Instance()
    {
        if (const Managed::Class* c = Managed::ManagedClassOf<T>::Get())
            Managed::RunClassConstructor(c);
        return s_Instance.Get();
    }
    virtual void BecomeInstance() { s_Instance.Set(static_cast<T*>(Managed::IsInstanceOf(this, Managed::ManagedClassOf<T>::Get()))); }
    virtual void OnHook() {}
    void OnEnable() { BecomeInstance(); }
    static void ResetInstance() { s_Instance.Set(nullptr); }

private:
    static inline ClassWideRef<T> s_Instance;
};

template<class T>
class MonoSingleton : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    // The slot, or (when empty or destroyed) the first T of the active scene, cached.
    static T* Instance()
    {
        if (!Detail::IsLive(s_Instance.Get()))
            s_Instance.Set(HierarchyUtils::FindInActiveScene<T>());
        return s_Instance.Get();
    }

    // Start-up: sets the slot when it is empty; a component whose type is not exactly T raises
    // an invalid-cast error; a second component leaves the first as the instance.
    virtual void ClaimInstance()
    {
        if (Detail::IsLive(s_Instance.Get()))
            return;
        const Managed::Class* exact = Managed::ManagedClassOf<T>::Get();
        if (GetClass() != exact)
            Managed::RaiseInvalidCast(GetClass(), exact);
        s_Instance.Set(static_cast<T*>(static_cast<Managed::ManagedObject*>(this)));
    }
    // Destruction: clears the slot, also for a duplicate that never was the instance.
    virtual void ReleaseInstance() { s_Instance.Set(nullptr); }
    virtual void OnHook() {}

    void Awake() { ClaimInstance(); }
    void OnDestroy() { ReleaseInstance(); }

    template<class B>
    static void RegisterMessages(B& builder)
    {
        builder.Method("Awake", &MonoSingleton::Awake).Method("OnDestroy", &MonoSingleton::OnDestroy);
    }
    static void ResetInstance() { s_Instance.Set(nullptr); }

private:
    static inline ClassWideRef<T> s_Instance;
};

template<class T>
class AutoSingleton : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    static T* Instance() { return GetOrCreate(); }
    static T* GetOrCreate()
    {
        if (!Detail::IsLive(s_Instance.Get()))
        {
            auto* found = Managed::IsInstanceOf(VivovEngine::Object::FindObjectOfType<T>(), Managed::ManagedClassOf<T>::Get());
            s_Instance.Set(static_cast<T*>(found));
        }
        if (s_Instance.Get() == nullptr)
        {
            auto* go = VivovEngine::GameObject::Create();
            T* t = go->template AddComponent<T>();
            s_Instance.Set(t);
            go->set_name(Managed::String::New(Managed::ManagedClassOf<T>::Get()->GetName()));
        }
        return s_Instance.Get();
    }
    static bool IsMissing() { return !Detail::IsLive(s_Instance.Get()); }
    static bool Exists() { return !IsMissing(); }
    static bool IsQuitting() { return s_IsQuitting; }

    // The end of the object's life and of the application.
    void Clear()
    {
        s_Instance.Set(nullptr);
        s_IsQuitting = true;
    }
    void OnDestroy() { Clear(); }
    void OnApplicationQuit() { Clear(); }

    template<class B>
    static void RegisterMessages(B& builder)
    {
        builder.Method("OnDestroy", &AutoSingleton::OnDestroy).Method("OnApplicationQuit", &AutoSingleton::OnApplicationQuit);
    }
    static void ResetInstance()
    {
        s_Instance.Set(nullptr);
        s_IsQuitting = false;
    }

private:
    static inline ClassWideRef<T> s_Instance;
    static inline bool s_IsQuitting = false;
};

template<class T>
class PersistentSingleton : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    // Null (and a warning) once shutting down; else the loaded T, or one created on a new object
    // kept across scene loads. Holds the per-T lock across the search and the creation.
    static T* Instance()
    {
        const Managed::Class* klass = Managed::ManagedClassOf<T>::Get();
        if (s_ShuttingDown)
        {
            VivovEngine::Debug::LogWarning(Managed::String::New("Instance of " + Detail::TypeText(klass) +
                                                                " requested while the application shuts down; none given."));
            return nullptr;
        }
        std::lock_guard<std::recursive_mutex> lock(s_Lock);
        if (!Detail::IsLive(s_Instance.Get()))
        {
            Managed::ArrayOf<T*> found = VivovEngine::Object::FindObjectsOfType<T>();
            s_Instance.Set(found != nullptr && found->GetLength() > 0 ? found->GetUnchecked(0) : nullptr);
            Managed::ArrayOf<T*> again = VivovEngine::Object::FindObjectsOfType<T>();
            if (again != nullptr && again->GetLength() >= 2)
            {
                VivovEngine::Debug::LogError(Managed::String::New("More than one " + Detail::TypeText(klass) +
                                                                  " is loaded; the first one found is used."));
                return s_Instance.Get();
            }
            if (s_Instance.Get() == nullptr)
            {
                auto* go = VivovEngine::GameObject::Create();
                s_Instance.Set(go->template AddComponent<T>());
                go->set_name(Managed::String::New("(singleton) " + Detail::TypeText(klass)));
                VivovEngine::Object::DontDestroyOnLoad(go);
                VivovEngine::Debug::Log(Managed::String::New("An instance of " + Detail::TypeText(klass) + " was created on '" +
                                                             Managed::ToUTF8(go->name()) + "', kept across scene loads."));
            }
            else
            {
                VivovEngine::Debug::Log(Managed::String::New("Using the loaded instance on " +
                                                             Managed::ToUTF8(s_Instance.Get()->gameObject()->name())));
            }
        }
        return s_Instance.Get();
    }
    // The end-of-life message: from now on Instance delivers null.
    void OnDestroy() { s_ShuttingDown = true; }

    template<class B>
    static void RegisterMessages(B& builder)
    {
        builder.Method("OnDestroy", &PersistentSingleton::OnDestroy);
    }
    static void ResetInstance()
    {
        s_Instance.Set(nullptr);
        s_ShuttingDown = false;
    }

private:
    static inline ClassWideRef<T> s_Instance;
    static inline std::recursive_mutex s_Lock;
    static inline bool s_ShuttingDown = false;
};

template<class T>
class SceneSingleton : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    // The cached instance, or the first loaded T (null while there is none).
    static T* Instance()
    {
        if (!Detail::IsLive(s_Instance.Get()))
        {
            Managed::ArrayOf<T*> found = VivovEngine::Object::FindObjectsOfType<T>();
            s_Instance.Set(found != nullptr && found->GetLength() > 0 ? found->GetUnchecked(0) : nullptr);
        }
        return s_Instance.Get();
    }
    static void ResetInstance() { s_Instance.Set(nullptr); }

private:
    static inline ClassWideRef<T> s_Instance;
};

// Registers the closed generic base Base<T> of a game class under "Name`1[T]", so that T can be
// registered with it as its parent.
template<class ClosedBase>
const Managed::Class* RegisterClosedBase(Managed::Image* image, const char* genericName, const char* argumentName)
{
    if (const Managed::Class* existing = Managed::ManagedClassOf<ClosedBase>::Get())
        return existing;
    const std::string name = std::string(genericName) + "`1[" + argumentName + "]";
    return Managed::DefineClass<ClosedBase>(image, "", name.c_str()).Abstract().Get();
}
} // namespace GameFramework
