#include "game/framework/interaction/SmallTimers.h"

#include "scripting/engine/Application.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/UI/EventData.h"
#include "scripting/engine/UI/RectTransformUtility.h"

namespace GameFramework
{
TimedWait* TimedWait::New(Condition* condition, float seconds)
{
    auto* w = Managed::New<TimedWait>();
    w->endTime = VivovEngine::Time::time() + seconds;
    w->condition = condition;
    return w;
}

bool TimedWait::stillWaiting()
{
    if (condition != nullptr && condition->Invoke())
        return false;
    return VivovEngine::Time::time() < endTime;
}

void TimedWait::Finish() { endTime = VivovEngine::Time::time(); }

void IndexStepper::Tell()
{
    if (Changed != nullptr)
        Changed->Invoke(index, Tag);
}

void IndexStepper::SetCount(int32_t value)
{
    count = value;
    if (index >= count)
    {
        index = count - 1;
        if (index == -1)
            index = 0;
    }
    Tell();
}

int32_t IndexStepper::SetIndex(int32_t value)
{
    if (value >= count)
        value = count - 1;
    if (value < 0)
        value = 0;
    index = value;
    Tell();
    return index;
}

void IndexStepper::Awake()
{
    if (count == 0)
        count = 1;
    rect = static_cast<VivovEngine::RectTransform*>(
        Managed::IsInstanceOf(transform(), Managed::ManagedClassOf<VivovEngine::RectTransform>::Get()));
}

void IndexStepper::Previous()
{
    index = index - 1;
    if (index < 0)
        index = count - 1;
    Tell();
}

void IndexStepper::Next()
{
    index = index + 1;
    if (index > count - 1)
        index = 0;
    Tell();
}

void IndexStepper::ClickAtLocalPoint(VivovEngine::Vector2 local)
{
    if (rect == nullptr)
        Managed::RaiseNullReference();
    const VivovEngine::Rect r = rect->rect();
    const float width = r.width();
    const float f = (local.x + width * rect->pivot().x) / width;
    if (f > 0.85f)
        Next();
    else if (f < 0.15f)
        Previous();
    else if (Clicked != nullptr)
        Clicked->Invoke(this);
}

void IndexStepper::OnPointerClick(VivovEngine::EventSystems::PointerData* eventData)
{
    Managed::CheckNotNull(eventData);
    VivovEngine::Vector2 local;
    if (!VivovEngine::RectTransformUtility::ScreenPointToLocalPointInRect(rect, eventData->position,
                                                                         eventData->pressEventCamera(), local))
        return;
    ClickAtLocalPoint(local);
}
} // namespace GameFramework
