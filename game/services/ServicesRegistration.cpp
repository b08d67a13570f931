#include "game/services/ServicesRegistration.h"


#include <mutex>

#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "game/services/core/BuildInfo.h"
#include "game/services/core/DeferredAsset.h"
#include "game/services/core/PlatformDetails.h"
#include "game/services/core/Pools.h"
#include "game/services/core/SaveFileTransaction.h"
#include "game/services/core/StorageInfo.h"
#include "game/services/navigation/AreaNavigation2D.h"
#include "game/services/proxies/UiEventProxies.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "game/services/text/Localization.h"
#include "platform/managed/Runtime.h"
#include "Runtime/Misc/scripting/RuntimeInitializeScriptRunner.h"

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
        // The scheduler waits on the legacy download object.
        VivovEngine::RegisterWebRequestScriptClasses();
        Managed::Image* image = Managed::CreateImage(kServicesAssembly);
        RegisterSaveFileTransaction(image);
        RegisterPools(image);
        RegisterDeferredAssetClass(image);
        RegisterBuildInfoClass(image);
        RegisterStorageInfoClasses(image);
        RegisterPlatformDetailsClasses(image);
        RegisterCoroutineSchedulerClasses(image);
        RegisterUiEventProxyClasses(image);
        RegisterLocalizationClasses(image);
        RegisterAreaNavigationClasses(image);
        // The app's start-up list (in its data) names the static methods that run once the first
        // scene is loaded, before its objects start: Localization.Load among them.
        InstallRuntimeInitializeScriptRunner();
    });
}
} // namespace GameServices
