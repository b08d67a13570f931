// Engine-side bodies of the camera list calls while no camera component is part of the build: the
// render manager's camera lists are empty, so there is no main or current camera and nothing to
// enumerate. Mouse-event dispatch, which walks the cameras every frame, then finds none.

#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/DeviceBodies.h"

namespace VivovEngine
{
namespace
{
int32_t Camera_GetAllCamerasCount()
{
    return 0;
}

int32_t Camera_GetAllCamerasImpl(Scripting::ArrayPtr cameras)
{
    if (cameras == nullptr)
        Managed::RaiseArgumentNull("cam");
    return 0;
}

Scripting::ObjectPtr Camera_NoCamera()
{
    return nullptr;
}
} // namespace

void RegisterCameraListInternalCalls()
{
    ::AddInternalCall("VivovEngine.Camera::GetAllCamerasCount", reinterpret_cast<const void*>(&Camera_GetAllCamerasCount));
    ::AddInternalCall("VivovEngine.Camera::GetAllCamerasImpl", reinterpret_cast<const void*>(&Camera_GetAllCamerasImpl));
    ::AddInternalCall("VivovEngine.Camera::get_main", reinterpret_cast<const void*>(&Camera_NoCamera));
    ::AddInternalCall("VivovEngine.Camera::get_current", reinterpret_cast<const void*>(&Camera_NoCamera));
}
} // namespace VivovEngine
