#include "Runtime/Scripting/ScriptingThreadSlots.h"

namespace
{
thread_local void* t_Slots[kScriptingThreadSlotCount] = {nullptr, nullptr};
} // namespace

void* GetScriptingThreadSlot(size_t index)
{
    return index < kScriptingThreadSlotCount ? t_Slots[index] : nullptr;
}

void SetScriptingThreadSlot(size_t index, void* value)
{
    if (index < kScriptingThreadSlotCount)
        t_Slots[index] = value;
}

void SaveAndClearScriptingThreadSlots(void** saved)
{
    void** slots = t_Slots;
    for (size_t i = 0; i < kScriptingThreadSlotCount; ++i)
    {
        saved[i] = slots[i];
        slots[i] = nullptr;
    }
}

void RestoreScriptingThreadSlots(void* const* saved)
{
    void** slots = t_Slots;
    for (size_t i = 0; i < kScriptingThreadSlotCount; ++i)
        slots[i] = saved[i];
}

ScriptingThreadSlotsScope::ScriptingThreadSlotsScope()
{
    SaveAndClearScriptingThreadSlots(m_Saved);
}

ScriptingThreadSlotsScope::~ScriptingThreadSlotsScope()
{
    RestoreScriptingThreadSlots(m_Saved);
}
