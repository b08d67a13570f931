// fuzz-deps: vivov_core
// Fuzz target for "boot.config": the file ships in the application folder, where it may be damaged
// or edited by hand. Every text must read into keys and values, and the typed readers must take any
// value text.

#include "fuzz/BootConfigFuzz.h"

#include <string>

#include "Runtime/Utilities/BootConfig.h"

void BootConfigFuzzOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a terminated text; bytes after an embedded zero are never seen, as with a file.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* args[] = {"-screen-width", "640", "-job-worker-count"};
    BootConfigData config;
    config.Init(args, 3, text.c_str());
    for (const char* key : {"", "job-worker-count", "gfx-enable-gfx-jobs", "max-num-loops-no-job-before-going-idle", "screen-width",
                            "player-connection-ip", "scripting-runtime-version", "wait-for-native-debugger"})
        for (size_t i = 0; i < config.GetValueCount(key); ++i)
        {
            const char* value = config.GetValue(key, i);
            BootConfigParsers::ParseBool(value, false);
            BootConfigParsers::ParseInt(value, -1);
            BootConfigParsers::ParseUInt(value, 7);
        }
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootConfigFuzzOneInput(data, size);
    return 0;
}
#endif
