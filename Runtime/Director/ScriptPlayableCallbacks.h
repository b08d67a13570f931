#pragma once
// The script callbacks of graph nodes that carry a script object: one table of ten methods per
// script class, found by name once and cached under a short key that the node keeps. The key
// carries the table generation, so resetting the tables makes every earlier key stale.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

enum ScriptPlayableCallbackSlot : int32_t
{
    kScriptCallbackPrepareData = 0,
    kScriptCallbackPrepareFrame,
    kScriptCallbackProcessFrame,
    kScriptCallbackOnPlayableDestroy,
    kScriptCallbackOnPlayableCreate,
    kScriptCallbackOnBehaviourDelay,
    kScriptCallbackOnBehaviourPlay,
    kScriptCallbackOnBehaviourPause,
    kScriptCallbackOnGraphStart,
    kScriptCallbackOnGraphStop,
    kScriptCallbackCount
};

// The method names, in slot order.
extern const char* const kScriptPlayableCallbackNames[kScriptCallbackCount];

struct ScriptPlayableCallbackTable
{
    Scripting::MethodPtr methods[kScriptCallbackCount] = {};
};

// The frame information handed by value to the frame callbacks.
struct ScriptFrameInfo
{
    enum Flags : int32_t
    {
        kManualEvaluation = 1 << 0,
        kTimeSetExplicitly = 1 << 1,
        kLooped = 1 << 2,
        kReachedDuration = 1 << 3,
        kDelayed = 1 << 4,
        kPlaying = 1 << 5,
    };

    uint64_t frameId = 0;
    double deltaTime = 0.0;
    float weight = 0.0f;
    float accumulatedWeight = 0.0f;
    double accumulatedDelay = 0.0;
    float parentSpeed = 0.0f;
    float accumulatedSpeed = 0.0f;
    int32_t flags = 0;
    HPlayableOutput output;
};

class ScriptPlayableCallbacks
{
public:
    // 0: not looked up; -1: the class has none of the methods; else generation + 4 x (index + 1).
    int16_t LookupKey(Scripting::ClassPtr klass);
    // The table of a current key, or the empty table for 0, -1, a stale key or an unknown index.
    const ScriptPlayableCallbackTable& GetTable(int16_t key) const;
    // Clears the map and the tables and advances the generation (modulo 4).
    void ResetTables();

    int32_t GetGeneration() const { return m_Generation; }
    size_t GetTableCount() const { return m_Tables.size(); }

private:
    std::map<Scripting::ClassPtr, int16_t> m_Keys;
    std::vector<ScriptPlayableCallbackTable> m_Tables;
    int32_t m_Generation = 0;
};
