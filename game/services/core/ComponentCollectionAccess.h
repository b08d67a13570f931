#pragma once
// ComponentCollectionAccess: the one entry point through which the game's component-list helpers
// gather the components of a type from a game object (or it and its children) into a list the
// caller owns and reuses, so that no array is made per query. The list holds exactly the matching
// components after the call.

#include "platform/managed/Collections.h"
#include "scripting/engine/GameObject.h"

namespace GameServices
{
struct ComponentCollectionAccess
{
    // (game object, component type, use-search-type-as-array-type, recursive, include inactive,
    // reverse, result list) -> an array, or nothing when a result list is given. A null game
    // object raises the null-reference error of the engine call.
    using CollectComponentsFunction = Managed::ManagedObject* (*)(VivovEngine::GameObject* gameObject, Managed::ManagedObject* type,
                                                                  bool useSearchTypeAsArrayType, bool recursive, bool includeInactive,
                                                                  bool reverse, Managed::ManagedObject* resultList);

    // Bound once to the engine's component collection.
    static const CollectComponentsFunction collectComponents;

    // The form the component-list helpers use: fills the list with the components of the type.
    static void Collect(VivovEngine::GameObject* gameObject, Managed::ManagedObject* type, bool recursive, bool includeInactive,
                        bool reverse, Managed::List<VivovEngine::Component*>* results)
    {
        collectComponents(gameObject, type, false, recursive, includeInactive, reverse, results);
    }
};
} // namespace GameServices
