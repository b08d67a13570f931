// fuzz-deps: vivov_host
// Fuzz target for touch scripts (--touches): a script is a text file given on the command line. Every
// byte sequence must read line by line, bad lines reported and skipped, and the events read must be
// in frame order with known phases.

#include "fuzz/TouchScriptFuzz.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/HostScript.h"

bool TouchScriptFuzzOneInput(const uint8_t* data, size_t size)
{
    host::HostScript script;
    std::vector<std::string> errors;
    const bool whole = host::ParseHostScript(std::string(reinterpret_cast<const char*>(data), size), script, errors);
    if (whole != errors.empty())
        std::abort();
    for (size_t i = 0; i < script.events.size(); ++i)
    {
        const host::ScriptedEvent& e = script.events[i];
        if (i > 0 && script.events[i - 1].frame > e.frame)
            std::abort();
        if (e.kind == host::ScriptedEvent::kTouch && std::string(host::TouchPhaseName(e.phase)) == "unknown")
            std::abort();
    }
    return whole;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TouchScriptFuzzOneInput(data, size);
    return 0;
}
#endif
