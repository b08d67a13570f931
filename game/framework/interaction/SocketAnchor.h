#pragma once
// SocketAnchor: a point inside a socket or drop zone where a dragged object can be put down, with
// the test whether a given draggable may be put down there (by the draggable's target shape).
// Targets collect their own anchors when enabled. Main thread only.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Collections.h"

namespace GameFramework
{
class Interactable;

class SocketAnchor : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    // Bit value 1: serves sockets; bit value 2: serves drop zones.
    uint8_t Kinds = 0;
    bool AnimatePlacement = false;
    float HeightOffset = 0.0f;
    float Radius = 0.5f;

    static constexpr uint8_t kServesSockets = 1;
    static constexpr uint8_t kServesDropZones = 2;

    bool HasKinds(uint8_t mask) const { return (Kinds & mask) == mask; }
    // Exact classes only: a class derived from Socket or DropZone is served by neither bit.
    bool AllowsTarget(Managed::ManagedObject* target) const;
    virtual bool CanPlace(Interactable* draggable, float x, float y);
    bool CircleOverlapsBox(float cx, float cy, float w, float h, float px, float py) const;
    // Reports a missing companion component through the game log.
    virtual void Start();

    // The anchors in the component's object and its active children, in hierarchy order.
    static Managed::List<SocketAnchor*>* FindAll(VivovEngine::Component* component);
};
} // namespace GameFramework
