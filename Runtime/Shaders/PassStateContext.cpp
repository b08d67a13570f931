#include "Runtime/Shaders/PassStateContext.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
PassStateContext* s_PassStateContext = nullptr;
}

PassStateContext::PassStateContext() : properties(kMemShader) {}

PassStateContext& PassStateContext::operator=(const PassStateContext& other)
{
    value = other.value;
    keywords = other.keywords;
    properties = other.properties;
    flag = other.flag;
    return *this;
}

void CreatePassStateContext()
{
    if (s_PassStateContext == nullptr)
        s_PassStateContext = VIVOV_NEW(PassStateContext, kMemShader);
}

void DestroyPassStateContext()
{
    if (s_PassStateContext == nullptr)
        return;
    VIVOV_DELETE(s_PassStateContext, kMemShader);
    s_PassStateContext = nullptr;
}

PassStateContext* GetPassStateContextPtr()
{
    return s_PassStateContext;
}

ShaderPropertySheet* GetGlobalShaderProperties()
{
    return s_PassStateContext != nullptr ? &s_PassStateContext->properties : nullptr;
}
