#include "Runtime/Scripting/ScriptProfilerState.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
ScriptProfilerState* g_ScriptProfilerState = nullptr;
} // namespace

ScriptProfilerState::ScriptProfilerState()
    : methods(kMemProfiler)
    , deepProfiling(BootConfigParameter<bool>("deepprofiling", false).Get())
{
}

void CreateScriptProfilerState()
{
    if (g_ScriptProfilerState == nullptr)
        g_ScriptProfilerState = VIVOV_NEW(ScriptProfilerState, kMemProfiler);
}

void DestroyScriptProfilerState()
{
    VIVOV_DELETE(g_ScriptProfilerState, kMemProfiler);
    g_ScriptProfilerState = nullptr;
}

ScriptProfilerState* GetScriptProfilerState()
{
    return g_ScriptProfilerState;
}
