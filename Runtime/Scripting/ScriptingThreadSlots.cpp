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

ScriptingThreadSlotsScope::ScriptingThreadSlotsScope()
{
    for (size_t i = 0; i < kScriptingThreadSlotCount; ++i)
    {
        m_Saved[i] = t_Slots[i];
        t_Slots[i] = nullptr;
    }
}

ScriptingThreadSlotsScope::~ScriptingThreadSlotsScope()
{
    for (size_t i = 0; i < kScriptingThreadSlotCount; ++i)
        t_Slots[i] = m_Saved[i];
}
