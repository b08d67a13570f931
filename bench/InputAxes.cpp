// bench-deps: vivov_input vivov_time vivov_baseclasses vivov_core
// Cost of the legacy input queries scripts make every frame: an axis or button by name over the 18
// default axes (one name hash, then one integer comparison per axis), evaluating every axis once,
// and turning key names into codes.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
InputManager* GetBenchInputManager()
{
    static InputManager* s_Input = [] {
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterInputStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        BindBaseClasses();
        BindTimeManagerClass();
        BindInputManagerClass();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        ManagerContext::Initialize();
        GetTypeRegistry().CallStaticInitialize();
        return static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return s_Input;
}
} // namespace

static void BM_GetAxisByName(benchmark::State& state)
{
    InputManager* input = GetBenchInputManager();
    const core::string names[4] = {core::string("Horizontal"), core::string("Mouse X"), core::string("Cancel"), core::string("Missing")};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(input->GetAxis(names[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAxisByName);

static void BM_GetButtonDownByName(benchmark::State& state)
{
    InputManager* input = GetBenchInputManager();
    const core::string fire("Fire1");
    input->SetKeyState(330, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(input->GetButtonDown(fire));
    input->InputEndFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetButtonDownByName);

static void BM_UpdateAllAxes(benchmark::State& state)
{
    InputManager* input = GetBenchInputManager();
    input->SetKeyState(275, true);
    input->SetJoystickAxis(1, 0, 0.5f);
    for (auto _ : state)
        input->UpdateAxes(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input->GetAxes().size()));
}
BENCHMARK(BM_UpdateAllAxes);

static void BM_StringToKey(benchmark::State& state)
{
    GetBenchInputManager();
    const char* names[4] = {"joystick 16 button 19", "a", "left shift", "not a key"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(StringToKey(names[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringToKey);
