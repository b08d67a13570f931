#pragma once
// The OpenGL ES device's buffer: its GL name, the CPU copy of a range being written, and the time
// (in the device's barrier counter) a shader last wrote it.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

struct BufferGLES : GfxBuffer
{
    GLuint name = 0;
    GLenum glTarget = GL_ARRAY_BUFFER;
    std::vector<uint8_t> staging;
    uint32_t writeOffset = 0;
    uint64_t lastShaderWrite = 0;
};
