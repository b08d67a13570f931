#pragma once
// The base of every GPU program a back end builds. Programs are made under the graphics-device
// label and destroyed through the device (DestroyGpuProgram).

class GpuProgram
{
public:
    virtual ~GpuProgram() {}
};
