#pragma once
// VivovEngine.Shader: finding a shader by name, whether it can be drawn with here, and the
// identifiers of shader property names.

#include <cstdint>

#include "scripting/engine/Object.h"

namespace Managed
{
class Image;
class String;
}

namespace VivovEngine
{
class Shader : public Object
{
public:
    using Super = Object;

    // The shader of that name (shipped shaders and the built-in resources), or null.
    static Shader* Find(Managed::String* name);
    static int32_t PropertyToID(Managed::String* name);
    bool isSupported();
};

void RegisterShaderClasses(Managed::Image* image);
} // namespace VivovEngine
