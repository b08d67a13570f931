#pragma once
// The game's generic helpers over components, scenes, lists and truth-valued callback lists.
// None for engine objects means the engine's test (a destroyed object counts as none) unless a
// member says plain reference test.

#include <cstdint>
#include <random>
#include <type_traits>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/SceneManagement.h"

namespace GameFramework
{
struct ComponentExtensions
{
    // The first T of c's object gets enabled; nothing for a none c or without a T.
    template<class T>
    static void SetEnabled(VivovEngine::Component* c, bool enabled)
    {
        if (!VivovEngine::Object::op_Implicit(c))
            return;
        T* t = VivovEngine::Component::GetComponent<T>(c);
        if (VivovEngine::Object::op_Implicit(t))
            t->set_enabled(enabled);
    }
    template<class T>
    static void SetEnabled(VivovEngine::GameObject* g, bool enabled)
    {
        if (!VivovEngine::Object::op_Implicit(g))
            return;
        T* t = VivovEngine::GameObject::GetComponent<T>(g);
        if (VivovEngine::Object::op_Implicit(t))
            t->set_enabled(enabled);
    }
    // Every T of c's object accepted by the filter, in engine order.
    template<class T>
    static void SetEnabledWhere(VivovEngine::Component* c, bool enabled, Managed::DelegateOf<bool(T*)>* filter)
    {
        if (!VivovEngine::Object::op_Implicit(c))
            return;
        Managed::ArrayOf<T*> all = c->GetComponents<T>();
        for (int32_t i = 0; all != nullptr && i < all->GetLength(); ++i)
        {
            T* t = all->GetUnchecked(i);
            if (filter->Invoke(t))
                t->set_enabled(enabled);
        }
    }
    // result = the T of c's object; whether it is set (plain reference test). A null c raises.
    template<class T>
    static bool TryGetComponent(VivovEngine::Component* c, T*& result)
    {
        if (c == nullptr)
            Managed::RaiseNullReference();
        result = VivovEngine::GameObject::GetComponent<T>(c->gameObject());
        return result != nullptr;
    }
    template<class T>
    static bool TryGetComponent(VivovEngine::GameObject* g, T*& result)
    {
        result = VivovEngine::GameObject::GetComponent<T>(g);
        return result != nullptr;
    }
    // The same shape over the component's object and its children (inactive ones included), and
    // over its object and its ancestors: the sockets, listeners and helpers that belong to the
    // caller's object. A null c raises.
    template<class T>
    static bool TryGetComponentInChildren(VivovEngine::Component* c, T*& result)
    {
        if (c == nullptr)
            Managed::RaiseNullReference();
        return TryGetComponentInChildren<T>(c->gameObject(), result);
    }
    template<class T>
    static bool TryGetComponentInParent(VivovEngine::Component* c, T*& result)
    {
        if (c == nullptr)
            Managed::RaiseNullReference();
        result = c->template GetComponentInParent<T>();
        return result != nullptr;
    }
    template<class T>
    static bool TryGetComponentInChildren(VivovEngine::GameObject* g, T*& result)
    {
        if (g == nullptr)
            Managed::RaiseNullReference();
        result = g->template GetComponentInChildren<T>(true);
        return result != nullptr;
    }
    // Whether the object carries a T.
    template<class T>
    static bool HasComponent(VivovEngine::GameObject* g)
    {
        T* found = nullptr;
        return TryGetComponent<T>(g, found);
    }
    // The stored reference of a one-reference holder cast to T: none gives null, a reference of
    // another class raises the invalid-cast error. Whether the result is not none (engine test for
    // engine objects, so a destroyed target answers false while still being handed out).
    template<class T>
    static bool TryGetTarget(Managed::ManagedObject* stored, T*& result)
    {
        result = static_cast<T*>(Managed::CastTo(stored, Managed::ManagedClassOf<T>::Get()));
        if constexpr (std::is_base_of_v<VivovEngine::Object, T>)
            return VivovEngine::Object::op_Implicit(result);
        else
            return result != nullptr;
    }
    template<class T>
    static bool TrySetEnabled(VivovEngine::Component* c, bool enabled)
    {
        T* t = nullptr;
        if (!TryGetComponent<T>(c, t))
            return false;
        t->set_enabled(enabled);
        return true;
    }
};

// A seedable generator of the game's shuffles: the same seed gives the same sequence on every run.
class SeededRandom
{
public:
    explicit SeededRandom(uint32_t seed) : m_Engine(seed) {}
    // An integer in [0, n).
    int32_t Next(int32_t n)
    {
        return static_cast<int32_t>((static_cast<uint64_t>(m_Engine()) * static_cast<uint64_t>(n)) >> 32);
    }

private:
    std::mt19937 m_Engine;
};

struct CollectionUtils
{
    // The class's own generator, seeded from the clock on first use and shared by every
    // unseeded shuffle.
    static SeededRandom& SharedRandom();

    // Fisher-Yates from the end; fewer than two entries draw nothing.
    template<class T>
    static void Shuffle(Managed::List<T>* list, SeededRandom& random)
    {
        int32_t n = list->GetCount();
        while (n > 1)
        {
            const int32_t k = random.Next(n);
            --n;
            Swap(list, k, n);
        }
    }
    template<class T>
    static void Shuffle(Managed::List<T>* list)
    {
        Shuffle(list, SharedRandom());
    }
    template<class T>
    static void Shuffle(Managed::List<T>* list, int32_t seed)
    {
        SeededRandom random(static_cast<uint32_t>(seed));
        Shuffle(list, random);
    }
    // An index outside the list raises the list's index error.
    template<class T>
    static void Swap(Managed::List<T>* list, int32_t i, int32_t j)
    {
        T a = list->Get(i);
        T b = list->Get(j);
        list->Set(i, b);
        list->Set(j, a);
    }

    // Binary search with a three-way comparer (negative, zero, positive); ~insertion point when absent.
    template<class T, class Cmp>
    static int32_t BinarySearch(Managed::List<T>* list, const T& key, Cmp compare)
    {
        int32_t lo = 0, hi = list->GetCount() - 1;
        while (lo <= hi)
        {
            const int32_t mid = lo + ((hi - lo) >> 1);
            const int32_t c = compare(list->Get(mid), key);
            if (c == 0)
                return mid;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return ~lo;
    }

    // Removes entries equal to key (and accepted by the filter, when given) from the run of equal
    // entries around a binary-search hit; stops after the first removal with firstOnly.
    template<class T, class Cmp, class Filter>
    static void RemoveInEqualRange(Managed::List<T>* list, const T& key, Cmp compare, Filter* filter, bool firstOnly)
    {
        const int32_t hit = BinarySearch(list, key, compare);
        if (hit < 0)
            return;
        int32_t first = hit, last = hit;
        while (first > 0 && compare(list->Get(first - 1), key) == 0)
            --first;
        while (last + 1 < list->GetCount() && compare(list->Get(last + 1), key) == 0)
            ++last;
        const int32_t size = last - first + 1;
        int32_t d = first;
        for (int32_t visited = 0; visited < size; ++visited)
        {
            if (filter != nullptr && !(*filter)(list->Get(d)))
            {
                ++d;
                continue;
            }
            list->RemoveAt(d);
            if (firstOnly)
                return;
        }
    }

    // The hit, then its equal neighbours below (nearest first), then those above.
    template<class T, class Cmp>
    static Managed::List<T>* FindEqualRange(Managed::List<T>* sortedList, const T& key, Cmp compare)
    {
        auto* result = Managed::List<T>::New();
        const int32_t hit = BinarySearch(sortedList, key, compare);
        if (hit < 0)
            return result;
        result->Add(sortedList->Get(hit));
        for (int32_t i = hit - 1; i >= 0 && compare(sortedList->Get(i), key) == 0; --i)
            result->Add(sortedList->Get(i));
        for (int32_t i = hit + 1; i < sortedList->GetCount() && compare(sortedList->Get(i), key) == 0; ++i)
            result->Add(sortedList->Get(i));
        return result;
    }

    // Removes the entries whose value satisfies the predicate, appending their keys to removedKeys.
    template<class K, class V, class Pred>
    static bool RemoveWhere(Managed::Dictionary<K, V>* map, Managed::List<K>* removedKeys, Pred predicate)
    {
        std::vector<K> keys;
        map->ForEach([&](const K& k, const V& v) {
            if (predicate(v))
                keys.push_back(k);
        });
        if (keys.empty())
            return false;
        for (const K& k : keys)
        {
            map->Remove(k);
            removedKeys->Add(k);
        }
        return true;
    }
};

// Truth-valued multicast callbacks evaluated entry by entry in the order of addition.
struct CallbackListUtils
{
    template<class... A>
    static bool AllTrue(Managed::DelegateOf<bool(A...)>* callbacks, A... args)
    {
        for (int32_t i = 0; callbacks != nullptr && i < callbacks->GetInvocationCount(); ++i)
        {
            auto* entry = callbacks->GetEntry(i);
            if (!CallSingle(entry, args...))
                return false;
        }
        return true;
    }
    template<class... A>
    static bool NoneTrue(Managed::DelegateOf<bool(A...)>* callbacks, A... args)
    {
        for (int32_t i = 0; callbacks != nullptr && i < callbacks->GetInvocationCount(); ++i)
        {
            auto* entry = callbacks->GetEntry(i);
            if (CallSingle(entry, args...))
                return false;
        }
        return true;
    }

private:
    template<class... A>
    static bool CallSingle(Managed::DelegateOf<bool(A...)>* entry, A... args)
    {
        return entry->Invoke(args...);
    }
};

// Searches of the loaded scenes for components, inactive objects included.
struct SceneUtils
{
    template<class T>
    static void AppendFromScene(VivovEngine::SceneManagement::Scene scene, Managed::List<T*>* out)
    {
        Managed::ArrayOf<VivovEngine::GameObject*> roots = scene.GetRootGameObjects();
        for (int32_t i = 0; roots != nullptr && i < roots->GetLength(); ++i)
        {
            Managed::ArrayOf<T*> found = roots->GetUnchecked(i)->template GetComponentsInChildren<T>(true);
            for (int32_t j = 0; found != nullptr && j < found->GetLength(); ++j)
                out->Add(found->GetUnchecked(j));
        }
    }
    template<class T>
    static Managed::List<T*>* FindAllInLoadedScenes()
    {
        auto* out = Managed::List<T*>::New();
        const int32_t count = VivovEngine::SceneManagement::SceneManager::sceneCount();
        for (int32_t i = 0; i < count; ++i)
        {
            VivovEngine::SceneManagement::Scene scene = VivovEngine::SceneManagement::SceneManager::GetSceneAt(i);
            if (scene.isLoaded() && scene.IsValid())
                AppendFromScene(scene, out);
        }
        return out;
    }
    template<class T>
    static Managed::List<T*>* FindAll(bool allLoadedScenes)
    {
        if (allLoadedScenes)
            return FindAllInLoadedScenes<T>();
        return FindAllInActiveScene<T>();
    }
    // Every T under the active scene's roots, in root order, inactive objects included.
    template<class T>
    static Managed::List<T*>* FindAllInActiveScene()
    {
        return FindAllInScene<T>(VivovEngine::SceneManagement::SceneManager::GetActiveScene());
    }
    template<class T>
    static Managed::List<T*>* FindAllInScene(VivovEngine::SceneManagement::Scene scene)
    {
        auto* out = Managed::List<T*>::New();
        AppendFromScene(scene, out);
        return out;
    }
};
} // namespace GameFramework
