#pragma once
// The shader packer: writes a Shader object's stored form with compiled programs. The engine's own
// write of a Shader never carries programs, so the packer writes the platform section itself:
// per compiler platform one LZ4 entry whose unpacked blob starts with a directory (entry count, then
// offset and length of each sub-program entry) followed by the entries.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace shaderpacker
{
struct PlatformPrograms
{
    uint32_t platform = 9; // OpenGL ES 3
    std::vector<std::vector<uint8_t> > entries;
};

// The unpacked blob: directory, then the entries (each at a multiple of 4).
std::vector<uint8_t> BuildUnpackedBlob(const std::vector<std::vector<uint8_t> >& entries);

// The binary image of a Shader object named name (the form's pass name tables are rebuilt).
bool WriteShaderObject(const char* name, SerializedShader& form, const std::vector<PlatformPrograms>& platforms, dynamic_array<uint8_t>& out,
                       std::string& error);
} // namespace shaderpacker
