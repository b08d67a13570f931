#pragma once
// Id-based refusals of drop targets:
// - AllowedIdsFilter: beside a drop target, makes it refuse every dragged object whose registry
//   id is not listed.
// - IdMatchedPlacementCheck: a placement check that accepts only the object carrying its one id
//   (and then only where the base check accepts).
// Main thread only.

#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/interaction/SocketAnchor.h"
#include "platform/managed/Collections.h"

namespace GameFramework
{
class Interactable;
class InteractableTarget;

class AllowedIdsFilter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    Managed::List<IdRecord*>* AllowedIds = nullptr;
    InteractableTarget* Target = nullptr;

    // Start-up: the target of the same object gets this filter's refusal once.
    void RegisterFilter();
    void Start() { RegisterFilter(); }
    // True (refused) unless the object's registry id is listed; an object without a registry id
    // is refused.
    bool RefusesObject(Interactable* draggable, VivovEngine::Vector2 position);
};

class IdMatchedPlacementCheck : public SocketAnchor
{
public:
    using Super = SocketAnchor;

    IdRecord* RequiredId = nullptr;

    bool CanPlace(Interactable* draggable, float x, float y) override;
};
} // namespace GameFramework
