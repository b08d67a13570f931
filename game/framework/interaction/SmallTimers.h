#pragma once
// TimedWait, a coroutine wait that ends as soon as a condition holds or a time limit has passed,
// whichever comes first; and IndexStepper, a component that cycles an index through a fixed count
// when its rectangle is tapped near the left or right edge and reports taps in the middle (the
// taps reach it as pointer clicks of the UI event system).
// Main thread only.

#include <cstdint>

#include "game/framework/interaction/NamedEntry.h"
#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine
{
class RectTransform;
}

namespace VivovEngine::EventSystems
{
class PointerData;
}

namespace GameFramework
{
class TimedWait : public VivovEngine::PollingYieldInstruction
{
public:
    using Super = VivovEngine::PollingYieldInstruction;

    float endTime = 0.0f;
    Condition* condition = nullptr;

    // The condition may be none (a plain timed wait).
    static TimedWait* New(Condition* condition, float seconds);
    bool stillWaiting() override;
    // Ends the wait at the next poll.
    void Finish();
};

class IndexStepper : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    using ChangedHandler = Managed::DelegateOf<void(int32_t, Managed::ManagedObject*)>;
    using ClickedHandler = Managed::DelegateOf<void(IndexStepper*)>;

    Managed::ManagedObject* Tag = nullptr;
    ChangedHandler* Changed = nullptr;
    ClickedHandler* Clicked = nullptr;
    int32_t count = 0;
    VivovEngine::RectTransform* rect = nullptr;
    int32_t index = 0;

    int32_t Count() const { return count; }
    void SetCount(int32_t value);
    int32_t Index() const { return index; }
    int32_t SetIndex(int32_t value);
    void Awake();
    void Previous();
    void Next();
    // A tap at a point local to the stepper's rectangle.
    void ClickAtLocalPoint(VivovEngine::Vector2 local);
    // The event system's pointer click: its screen position, seen by its press camera, on the
    // stepper's plane; nothing when the position misses the plane.
    void OnPointerClick(VivovEngine::EventSystems::PointerData* eventData);

private:
    void Tell();
};
} // namespace GameFramework
