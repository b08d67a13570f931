#include "game/framework/interaction/IdFilters.h"

#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/InteractableTarget.h"

namespace GameFramework
{
void AllowedIdsFilter::RegisterFilter()
{
    ComponentExtensions::TryGetComponent<InteractableTarget>(this, Target);
    if (Target == nullptr || Target->Filters == nullptr)
        Managed::RaiseNullReference();
    Target->Filters->AddUnique(TargetFilterSet::Predicate::Create(this, &AllowedIdsFilter::RefusesObject));
}

bool AllowedIdsFilter::RefusesObject(Interactable* draggable, VivovEngine::Vector2)
{
    RegisteredObject* r = draggable != nullptr ? HierarchyUtils::GetRequiredComponent(draggable) : nullptr;
    if (r == nullptr)
        return true;
    for (int32_t i = 0; AllowedIds != nullptr && i < AllowedIds->GetCount(); ++i)
    {
        IdRecord* allowed = AllowedIds->Get(i);
        if (allowed != nullptr && allowed->Id == r->Id)
            return false;
    }
    return true;
}

bool IdMatchedPlacementCheck::CanPlace(Interactable* draggable, float x, float y)
{
    RegisteredObject* r = draggable != nullptr ? HierarchyUtils::GetRequiredComponent(draggable) : nullptr;
    if (r == nullptr)
        return false;
    if (RequiredId == nullptr)
        Managed::RaiseNullReference();
    return r->Id == RequiredId->Id && SocketAnchor::CanPlace(draggable, x, y);
}
} // namespace GameFramework
