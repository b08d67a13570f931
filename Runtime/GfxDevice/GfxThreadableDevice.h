#pragma once
// The base of every back end: a device that can be driven from the render thread. It takes shaders
// only in the render-thread form (SetShaders); the main-thread form is a caller's mistake here.

#include "Runtime/GfxDevice/GfxDevice.h"

class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelId label) : GfxDevice(label) {}

    // Logs and does nothing else.
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const ShaderPropertySheet* properties) override;

    // Called with false on the creating thread and with true at the start of the render thread.
    virtual void OnDeviceCreated(bool onWorkerThread) { (void)onWorkerThread; }
    // The render-thread form of SetShadersMainThread; the render thread clears the matrices-changed
    // bits after it.
    virtual void SetShaders(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                            const ShaderPropertySheet* properties)
    {
        (void)programs; (void)parameters; (void)properties;
    }
    // The same with each used stage's parameter values already written (by WriteParameterValues on
    // the main thread), as the render-thread client sends them. The default ignores the values.
    virtual void SetShadersPrepared(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                    const uint8_t* const values[kShaderTypeCount], const uint32_t sizes[kShaderTypeCount])
    {
        (void)values; (void)sizes;
        SetShaders(programs, parameters, nullptr);
    }
};
