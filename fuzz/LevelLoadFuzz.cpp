// fuzz-deps: vivov_serialization
// Fuzz target for levels: a level file is loaded whole through the persistent manager into live game
// objects, transforms and components, so every byte sequence must load, load in part or be refused,
// without a crash, an endless load or a link to an object that did not go live.

#include "fuzz/LevelLoadFuzz.h"

#include <cstdarg>
#include <cstdlib>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/BaseClassTransfers.h"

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
    RegisterTransformDispatchStaticInit();
    RegisterTransformAccessRegistryStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    CreateFileSystem();
    AsyncReadManager::Create();
    BindBaseClasses();
    BindGameObjectClasses();
    BindTransformClasses();
    LevelLoadFuzz::BindClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    GetMessageHandler().Initialize(&NativeType::Object);
    GetTypeRegistry().CallStaticInitialize();
    RegisterBaseClassTransfers();
}
} // namespace

// Weak: the unit-test binary links this file together with other fuzz targets' sources, and only
// the fuzzer build needs the entry point.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngineOnce();
    if (!LevelLoadFuzz::OneInput(data, size).linksSound)
        abort();
    return 0;
}
