#include "game/periphery/PeripheryRegistration.h"

#include <mutex>

#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "game/framework/FrameworkRegistration.h"
#include "game/framework/core/GenericClasses.h"
#include "game/periphery/content/ContentBundleLoader.h"
#include "platform/managed/Registration.h"

namespace GamePeriphery
{
void RegisterPeripheryClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        GameFramework::RegisterFrameworkClasses();
        VivovEngine::RegisterWebRequestScriptClasses();
        RegisterContentClasses(Managed::CreateImage(GameFramework::kGameAssembly));
    });
}
} // namespace GamePeriphery
