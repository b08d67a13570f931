// bench-deps: vivov_core
// Cost of turning a log entry into its console line: the plain form ("%s\n"), the form with file and
// line ("%s %s(%sFilename: %s Line: %i)%s") and the same through FormatString.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    char g_Line[4096];

    // Formats the line as the console would and keeps it off standard output.
    bool FormatOnly(int32_t, const char* format, va_list args)
    {
        std::vsnprintf(g_Line, sizeof(g_Line), format, args);
        return false;
    }

    void WriteEntry(benchmark::State& state, uint32_t mode)
    {
        SetConsoleHook(&FormatOnly);
        LogEntryData e;
        e.message = "The referenced script on this Behaviour is missing!";
        e.file = "";
        e.line = 412;
        e.mode = mode;
        for (auto _ : state)
        {
            WriteLogEntry(e);
            benchmark::DoNotOptimize(g_Line);
        }
        SetConsoleHook(nullptr);
    }
}

static void BM_WriteLogEntry_Plain(benchmark::State& state) { WriteEntry(state, kLog); }
BENCHMARK(BM_WriteLogEntry_Plain);

static void BM_WriteLogEntry_WithFileAndLine(benchmark::State& state) { WriteEntry(state, kError); }
BENCHMARK(BM_WriteLogEntry_WithFileAndLine);

static void BM_FormatString_ConsoleLine(benchmark::State& state)
{
    for (auto _ : state)
    {
        core::string s = FormatString("%s %s(%sFilename: %s Line: %i)%s", "The referenced script on this Behaviour is missing!\n",
                                      "\n", "", "", 412, "\n\n");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_FormatString_ConsoleLine);
