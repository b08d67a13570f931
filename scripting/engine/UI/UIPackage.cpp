#include "scripting/engine/UI/UIPackage.h"

#include <mutex>

#include "platform/managed/Runtime.h"
#include "scripting/engine/UI/EventDispatch.h"
#include "scripting/engine/UI/EventSystem.h"
#include "scripting/engine/UI/Selectable.h"

namespace VivovEngine::UI
{
void RegisterUIPackageClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::InitializeRuntime();
        Managed::Image* image = Managed::CreateImage("VivovEngine.UI.dll");
        EventSystems::RegisterUIComponentBase(image);
        EventSystems::RegisterEventDataClasses(image);
        EventSystems::RegisterEventDispatchClasses(image);
        EventSystems::RegisterEventSystemClasses(image);
        RegisterGraphicClasses(image);
        RegisterSelectableClasses(image);
    });
}
} // namespace VivovEngine::UI
