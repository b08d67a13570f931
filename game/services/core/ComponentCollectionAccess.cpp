// The binding of the component-list helpers to the engine's component collection.

#include "game/services/core/ComponentCollectionAccess.h"

namespace GameServices
{
namespace
{
Managed::ManagedObject* CollectThroughEngine(VivovEngine::GameObject* gameObject, Managed::ManagedObject* type, bool useSearchTypeAsArrayType,
                                             bool recursive, bool includeInactive, bool reverse, Managed::ManagedObject* resultList)
{
    if (gameObject == nullptr)
        Managed::RaiseNullReference();
    return VivovEngine::ComponentLookup::GetComponentsInternal(gameObject, type, {useSearchTypeAsArrayType, recursive, includeInactive, reverse},
                                                               resultList);
}
} // namespace

const ComponentCollectionAccess::CollectComponentsFunction ComponentCollectionAccess::collectComponents = &CollectThroughEngine;
} // namespace GameServices
