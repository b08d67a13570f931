// fuzz-deps: vivov_serialization
// Fuzz target for serialized files: files come from the data folder and from downloaded content, so
// every byte sequence must open or be refused, and every object must read or stay out of the world.

#include "fuzz/SerializedFileFuzz.h"

#include <cstdarg>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SetConsoleHook(&QuietConsole);
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    RegisterMessageStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    CreateFileSystem();
    AsyncReadManager::Create();
    BindBaseClasses();
    SerializedFileFuzz::BindClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    GetMessageHandler().Initialize(&NativeType::Object);
    GetTypeRegistry().CallStaticInitialize();
}
} // namespace

// Weak: the unit-test binary links this file together with other fuzz targets' sources, and only
// the fuzzer build needs the entry point.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngineOnce();
    SerializedFileFuzz::OneInput(data, size);
    return 0;
}
