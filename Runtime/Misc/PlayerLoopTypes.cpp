// Player-loop system types.

#include "Runtime/Misc/PlayerLoopTypes.h"

namespace
{
const char* const kSystemClassNames[kPlayerLoopSystemCount] = {
#define DO_PHASE(phase, count)
#define DO_SYSTEM(phase, system) #phase "/" #system,
#include "Runtime/Misc/PlayerLoopSystems.def"
#undef DO_SYSTEM
#undef DO_PHASE
};

struct PhaseTable
{
    PlayerLoopPhaseInfo phases[kPlayerLoopPhaseCount];
    PhaseTable()
    {
        static const struct { const char* name; int32_t count; } kPhases[] = {
#define DO_PHASE(phase, count) {#phase, count},
#define DO_SYSTEM(phase, system)
#include "Runtime/Misc/PlayerLoopSystems.def"
#undef DO_SYSTEM
#undef DO_PHASE
        };
        int32_t first = 0;
        for (int i = 0; i < kPlayerLoopPhaseCount; ++i)
        {
            phases[i] = PlayerLoopPhaseInfo{kPhases[i].name, first, kPhases[i].count};
            first += kPhases[i].count;
        }
    }
};

CoreScriptingClassLookup g_Lookup = nullptr;
} // namespace

void FillPlayerLoopSystemTypes(PlayerLoopSystemTypes& table)
{
    for (int i = 0; i < kPlayerLoopSystemCount; ++i)
        table.types[i] = g_Lookup != nullptr ? g_Lookup(kCoreScriptingAssembly, kPlayerLoopNamespace, kSystemClassNames[i]) : nullptr;
}

const PlayerLoopPhaseInfo& GetPlayerLoopPhase(int phase)
{
    static const PhaseTable s_Table;
    if (phase < 0 || phase >= kPlayerLoopPhaseCount)
        phase = 0;
    return s_Table.phases[phase];
}

const char* GetPlayerLoopSystemClassName(int position)
{
    if (position < 0 || position >= kPlayerLoopSystemCount)
        return "";
    return kSystemClassNames[position];
}

void SetCoreScriptingClassLookup(CoreScriptingClassLookup lookup)
{
    g_Lookup = lookup;
}
