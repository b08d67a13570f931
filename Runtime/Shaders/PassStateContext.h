#pragma once
// The process-wide global shader state handed to every pass application: the globally enabled
// keywords and the global shader properties (the second sheet of every property lookup).

#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct PassStateContext
{
    PassStateContext();
    int32_t value = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    bool flag = true;

    PassStateContext& operator=(const PassStateContext& other);
};

// Made when engine graphics initialise; destroyed at shutdown.
void CreatePassStateContext();
void DestroyPassStateContext();
// Null before CreatePassStateContext.
PassStateContext* GetPassStateContextPtr();
// The global shader properties; null before CreatePassStateContext.
ShaderPropertySheet* GetGlobalShaderProperties();
