#include "scripting/engine/Shader.h"

#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
Shader* Shader::Find(Managed::String* name)
{
    return Bound<"VivovEngine.Shader::Find(System.String)", Shader* (*)(Managed::String*)>()(name);
}

int32_t Shader::PropertyToID(Managed::String* name)
{
    return Bound<"VivovEngine.Shader::PropertyToID(System.String)", int32_t (*)(Managed::String*)>()(name);
}

bool Shader::isSupported() { return Bound<"VivovEngine.Shader::get_isSupported()", bool (*)(Shader*)>()(this); }

void RegisterShaderClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<Shader>(image, "VivovEngine", "Shader").Sealed();
}
} // namespace VivovEngine
