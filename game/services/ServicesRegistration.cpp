#include "game/services/ServicesRegistration.h"

#include <mutex>

#include "game/services/core/Pools.h"
#include "game/services/core/SaveFileTransaction.h"
#include "game/services/proxies/UiEventProxies.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "platform/managed/Runtime.h"

namespace GameServices
{
namespace
{
// The game's script assembly, which the framework's classes share.
constexpr const char* kServicesAssembly = "VivovGame.dll";
} // namespace

void RegisterServicesClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::InitializeRuntime();
        Managed::Image* image = Managed::CreateImage(kServicesAssembly);
        RegisterSaveFileTransaction(image);
        RegisterPools(image);
        RegisterCoroutineSchedulerClasses(image);
        RegisterUiEventProxyClasses(image);
    });
}
} // namespace GameServices
