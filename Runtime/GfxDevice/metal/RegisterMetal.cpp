#include "Runtime/GfxDevice/metal/RegisterMetal.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

namespace
{
GfxDevice* CreateMetalBackend(uint32_t rendererType)
{
    (void)rendererType;
    return CreateGfxDeviceMetal();
}

GpuProgram* CreateMetalProgram(int32_t programType, const std::string& code, GpuProgramCreateInfo& info)
{
    GpuProgram* program = CreateGpuProgramMetal(programType, code);
    if (program != nullptr)
        program->m_VertexChannelMask = info.vertexChannelMask;
    return program;
}
} // namespace

void RegisterGfxDeviceMetal(const MetalHost& host)
{
    SetMetalHost(host);
    SetGfxBackendFactory(kGfxRendererMetal, &CreateMetalBackend);
    SetMetalGpuProgramCreator(&CreateMetalProgram);
    RegisterMetalPluginInterface();
}

void UnregisterGfxDeviceMetal()
{
    SetGfxBackendFactory(kGfxRendererMetal, nullptr);
    SetMetalGpuProgramCreator(nullptr);
    SetMetalHost(MetalHost());
}
