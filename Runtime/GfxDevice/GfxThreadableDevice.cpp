#include "Runtime/GfxDevice/GfxThreadableDevice.h"

#include "Runtime/Logging/LogAssert.h"

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                               const ShaderPropertySheet* properties)
{
    (void)programs;
    (void)parameters;
    (void)properties;
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}
