#pragma once
// HierarchyUtils: the game's static helpers for object trees and drawing order in a 2D world seen
// by an orthographic camera: the sorting order that draws lower objects in front, the world
// rectangle of an object tree's sprites (measured as if the root were unparented at unit scale),
// which of two renderers or sorting groups draws in front, and small tree, lookup and timing
// helpers. No state of its own; main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/framework/core/FrameworkEvents.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "game/framework/interaction/BoundsRect.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/Transform.h"

namespace VivovEngine
{
class Renderer;
namespace Rendering
{
class SortingGroup;
}
class SpriteRenderer;
class Sprite;
class Mesh;
} // namespace VivovEngine

namespace GameFramework
{
class RegisteredObject;

// One drawing key of IsDrawnAbove: an order and a depth (a smaller z is nearer and in front).
struct DrawKey
{
    int32_t order;
    float z;
};

struct HierarchyUtils
{
    // The layer whose renderers sprite bounds skip (besides the engine's TransparentFX, layer 1).
    static constexpr const char* kBoundsIgnoredLayer = "IgnoreBounds";

    static VivovEngine::Vector2 GetMouseWorldPosition();
    // h = 23; h = h * 31 + c per UTF-16 unit, wrapping 32-bit.
    static int32_t StableHash(std::u16string_view text);
    static int32_t StableHash(Managed::String* text);
    // Nothing for a none group; else the sorting layer of SortingLayerName member 0, then order.
    static void SetSortingGroup(VivovEngine::Rendering::SortingGroup* group, int32_t order);
    // 31000 below y = 0; else (1 - (y + 0.001) / (2 s)) * 31000 in float32, truncated, where s is
    // the camera rig's orthographic size.
    static int32_t SortingOrderFromHeight(float y);
    static int32_t SortingOrderFromHeight(float y, float orthographicSize);

    static RegisteredObject* GetRequiredComponent(VivovEngine::Component* component);
    static RegisteredObject* GetRequiredComponent(VivovEngine::GameObject* gameObject);
    static bool TryGetRequiredComponent(VivovEngine::Component* component, RegisteredObject*& result);
    static bool TryGetRequiredComponent(VivovEngine::GameObject* gameObject, RegisteredObject*& result);

    // Largest |z difference| to any active transform of the tree, ignoring differences above 10.
    static float MaxChildDepthOffset(VivovEngine::Transform* t);
    // The action sees t's parent, grandparent, ... up to the root or up to and including stop.
    static void ForEachAncestor(VivovEngine::Transform* t, const std::function<void(VivovEngine::Transform*)>& action,
                                VivovEngine::Transform* stop);
    static bool IsOutsideScenes(VivovEngine::GameObject* gameObject);
    static bool IsChildOf(VivovEngine::Component* a, VivovEngine::Component* b);
    static void Unparent(VivovEngine::Component* component);
    static void SetParent(VivovEngine::Component* child, VivovEngine::Component* parent);
    static bool HasParent(VivovEngine::Component* component);
    static VivovEngine::Transform* FindNamedAncestor(VivovEngine::Transform* t, Managed::String* name);
    // The T components on start's object and on each ancestor up to and including stop's object
    // (or up to the root when stop is none or not an ancestor); 0 for a none start.
    template<class T>
    static int32_t CountInParents(VivovEngine::Component* start, VivovEngine::Component* stop)
    {
        if (!VivovEngine::Object::op_Implicit(start))
            return 0;
        Managed::ArrayOf<T*> here = start->GetComponents<T>();
        int32_t count = here != nullptr ? here->GetLength() : 0;
        VivovEngine::Transform* t = start->transform();
        VivovEngine::Transform* parent = t->parent();
        const bool atStop = VivovEngine::Object::op_Implicit(stop) && t == stop->transform();
        if (parent != nullptr && !atStop)
            count += CountInParents<T>(parent, stop);
        return count;
    }
    // The T components under the root, inactive ones included, in engine order; with a predicate,
    // only those it accepts.
    template<class T>
    static Managed::ArrayOf<T*> GetComponentsInChildrenWhere(VivovEngine::Component* root, Managed::DelegateOf<bool(T*)>* predicate)
    {
        if (root == nullptr)
            Managed::RaiseNullReference();
        Managed::ArrayOf<T*> all = root->GetComponentsInChildren<T>(true);
        if (predicate == nullptr || all == nullptr)
            return all;
        auto* kept = Managed::List<T*>::New();
        for (int32_t i = 0; i < all->GetLength(); ++i)
            if (predicate->Invoke(all->GetUnchecked(i)))
                kept->Add(all->GetUnchecked(i));
        return kept->ToArray();
    }

    // Skips renderers on the ignored layers, without a sprite, or disabled.
    static BoundsRect GetSpriteBounds(VivovEngine::GameObject* root, VivovEngine::SpriteRenderer* only);
    // From a component's object; disabled renderers count too.
    static BoundsRect GetSpriteBounds(VivovEngine::Component* root, VivovEngine::SpriteRenderer* only);

    static bool IsDrawnAbove(VivovEngine::Renderer* a, VivovEngine::Renderer* b);
    static bool IsDrawnAbove(VivovEngine::Rendering::SortingGroup* a, VivovEngine::Rendering::SortingGroup* b);
    static bool IsDrawnAbove(VivovEngine::Rendering::SortingGroup* a, VivovEngine::Renderer* b);
    static bool IsDrawnAbove(VivovEngine::Renderer* a, VivovEngine::Rendering::SortingGroup* b);
    // The level walk of IsDrawnAbove over the sorting groups of a and b, outermost first.
    static bool IsDrawnAbove(const std::vector<DrawKey>& groupsA, DrawKey a, const std::vector<DrawKey>& groupsB, DrawKey b);

    // A new readable mesh of the sprite's geometry: its vertices at z 0, its uv and its triangle
    // indices (as 32-bit indices). A null sprite raises a null reference.
    static VivovEngine::Mesh* SpriteToMesh(VivovEngine::Sprite* sprite);

    // Whole milliseconds of the action after a full collection; the labelled form logs them.
    static int64_t MeasureMilliseconds(const std::function<void()>& action);
    static int64_t MeasureMilliseconds(const std::function<void()>& action, Managed::String* label);

    // The first T in the active scene (roots in order, inactive objects included); null while
    // the active scene is not loaded.
    template<class T>
    static T* FindInActiveScene()
    {
        VivovEngine::SceneManagement::Scene scene = VivovEngine::SceneManagement::SceneManager::GetActiveScene();
        if (!scene.isLoaded())
            return nullptr;
        return FindInScene<T>(scene);
    }
    // The first component of the given scene's roots accepted by the predicate.
    template<class T, class Pred>
    static T* FindInActiveScene(Pred predicate)
    {
        auto roots = VivovEngine::SceneManagement::SceneManager::GetActiveScene().GetRootGameObjects();
        for (int32_t i = 0; roots != nullptr && i < roots->GetLength(); ++i)
        {
            auto found = roots->GetUnchecked(i)->template GetComponentsInChildren<T>(true);
            for (int32_t j = 0; found != nullptr && j < found->GetLength(); ++j)
            {
                if (predicate(found->GetUnchecked(j)))
                    return found->GetUnchecked(j);
            }
        }
        return nullptr;
    }
    template<class T>
    static T* FindInScene(VivovEngine::SceneManagement::Scene scene)
    {
        auto roots = scene.GetRootGameObjects();
        for (int32_t i = 0; roots != nullptr && i < roots->GetLength(); ++i)
        {
            T* t = roots->GetUnchecked(i)->template GetComponentInChildren<T>(true);
            if (VivovEngine::Object::op_Implicit(t))
                return t;
        }
        return nullptr;
    }
    // T on t, else up the parents while the condition accepts each parent.
    template<class T, class Cond>
    static T* FindUpwards(VivovEngine::Transform* t, Cond condition)
    {
        while (VivovEngine::Object::op_Implicit(t))
        {
            if (T* found = VivovEngine::Component::GetComponent<T>(t); VivovEngine::Object::op_Implicit(found))
                return found;
            VivovEngine::Transform* parent = t->parent();
            if (parent == nullptr || !condition(parent))
                return nullptr;
            t = parent;
        }
        return nullptr;
    }
};
} // namespace GameFramework
