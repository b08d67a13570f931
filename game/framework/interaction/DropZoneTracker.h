#pragma once
// DropZoneTracker: a listener for a draggable that follows, on every drag update, which drop zone
// a probe point of the dragged object is over (the tip of a watering can rather than the finger),
// ignoring a zone hidden behind another interactive object under the finger, and announces
// entering, staying over, leaving and dropping through its own events. Main thread only.

#include "game/framework/interaction/InteractionListener.h"

namespace GameFramework
{
class DropZone;

class DropZoneTracker : public InteractionListener
{
public:
    using Super = InteractionListener;

    VivovEngine::Component* Probe = nullptr;
    float ProbeRadius = 0.0f;
    DropZone* CurrentZone = nullptr;
    TargetEventHandler* Entered = nullptr;
    TargetEventHandler* Exited = nullptr;
    TargetEventHandler* Hovering = nullptr;
    TargetEventHandler* Dropped = nullptr;
    float hoverTime = 0.0f;

#define VIVOV_TRACKER_EVENT(name)                                                  \
    void add_##name(TargetEventHandler* handler) { AddHandler(name, handler); }     \
    void remove_##name(TargetEventHandler* handler) { RemoveHandler(name, handler); }
    VIVOV_TRACKER_EVENT(Entered)
    VIVOV_TRACKER_EVENT(Exited)
    VIVOV_TRACKER_EVENT(Hovering)
    VIVOV_TRACKER_EVENT(Dropped)
#undef VIVOV_TRACKER_EVENT

    float HoverTime() const { return hoverTime; }
    void RaiseDropped();
    void RaiseHovering(ManagedObject* argument);

protected:
    // The update step, once per drag update.
    void OnDragged(ManagedObject* sender, Vector2 position) override;
};
} // namespace GameFramework
