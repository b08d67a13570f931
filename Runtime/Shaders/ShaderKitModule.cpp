#include "Runtime/Shaders/ShaderKitModule.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
int32_t InternPropertyName(const char* name)
{
    return FastPropertyName(name).index;
}

void SetGlobalTexture(int32_t nameID, TextureID texture, int32_t dimension)
{
    ShaderPropertySheet* global = GetGlobalShaderProperties();
    if (global == nullptr || nameID == -1)
        return;
    FastPropertyName name;
    name.index = nameID;
    global->SetTextureByID(name, static_cast<int32_t>(texture), dimension, 0);
}
} // namespace

void InitializeShaderKitModule(void*)
{
    ShaderKeywordMap::Initialize();
    CreatePassStateContext();
    GfxShaderPropertyServices& services = GetGfxShaderPropertyServices();
    services.propertyToID = &InternPropertyName;
    services.setGlobalTexture = &SetGlobalTexture;
    InitializeStereoConstantBufferNames();
}

void CleanupShaderKitModule(void*)
{
    GfxShaderPropertyServices& services = GetGfxShaderPropertyServices();
    services.propertyToID = nullptr;
    services.setGlobalTexture = nullptr;
    Shader::UnloadBuiltinShaders();
    DestroyPassStateContext();
    ShaderKeywordMap::Cleanup();
}

void RegisterShaderKitModuleStaticInit()
{
    static StaticInitRecord s_Record;
    StaticInitCallbacks::Add(&s_Record, &InitializeShaderKitModule, &CleanupShaderKitModule, 0, nullptr);
}
