#pragma once
// A pair of pointer slots per thread for the serialization code: it saves the pair, clears it for
// nested work and restores it afterwards. Each thread starts with both slots null.

#include <cstddef>

inline constexpr size_t kScriptingThreadSlotCount = 2;

// Null for an index past the pair.
void* GetScriptingThreadSlot(size_t index);
// Ignored for an index past the pair.
void SetScriptingThreadSlot(size_t index, void* value);

// Saves the calling thread's pair into `saved` and clears it; the restore puts it back.
void SaveAndClearScriptingThreadSlots(void** saved);
void RestoreScriptingThreadSlots(void* const* saved);

// Saves the calling thread's pair and clears it; the destructor puts the saved pair back.
class ScriptingThreadSlotsScope
{
public:
    ScriptingThreadSlotsScope();
    ~ScriptingThreadSlotsScope();
    ScriptingThreadSlotsScope(const ScriptingThreadSlotsScope&) = delete;
    ScriptingThreadSlotsScope& operator=(const ScriptingThreadSlotsScope&) = delete;

private:
    void* m_Saved[kScriptingThreadSlotCount];
};
