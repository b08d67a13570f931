#include "Runtime/Shaders/bindings/ShaderBindings.h"

#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using Scripting::StringPtr;

int32_t PropertyToID(StringPtr name)
{
    if (name == nullptr)
        return -1;
    const core::string text = ScriptingStringToCoreString(name);
    return ShaderPropertyToID(text.c_str());
}

Scripting::ObjectPtr Find(StringPtr name)
{
    if (name == nullptr)
        return nullptr;
    const core::string text = ScriptingStringToCoreString(name);
    return Scripting::ScriptingWrapperFor(ScriptMapper::FindShader(text.c_str()));
}

int32_t FindKernel(Scripting::ObjectPtr self, StringPtr name)
{
    ComputeShader* shader = GetSelfOrRaise<ComputeShader>(self);
    if (name == nullptr)
        return -1;
    const core::string text = ScriptingStringToCoreString(name);
    return shader->FindKernel(FastPropertyName(text.c_str()));
}

bool IsSupported(Scripting::ObjectPtr self)
{
    return GetSelfOrRaise<Shader>(self)->IsSupported();
}

StringPtr GraphicsDeviceName() { return ScriptingStringNew(GetGraphicsCaps().rendererString.c_str()); }
StringPtr GraphicsDeviceVendor() { return ScriptingStringNew(GetGraphicsCaps().vendorString.c_str()); }
StringPtr GraphicsDeviceVersion() { return ScriptingStringNew(GetGraphicsCaps().versionString.c_str()); }
bool SupportsShadows()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return ScriptingGraphicsCaps::SupportsShadows(build != nullptr && build->hasShadows);
}
bool SupportsRenderToCubemap() { return ScriptingGraphicsCaps::SupportsRenderToCubemap(); }
bool SupportsImageEffects() { return ScriptingGraphicsCaps::SupportsImageEffects(); }
bool Supports3DTextures() { return ScriptingGraphicsCaps::Supports3DTextures(); }
int32_t CopyTextureSupport() { return ScriptingGraphicsCaps::GetCopyTextureSupport(); }
bool SupportsComputeShaders() { return ScriptingGraphicsCaps::SupportsComputeShaders(); }
bool SupportsSparseTextures() { return ScriptingGraphicsCaps::SupportsSparseTextures(); }
int32_t SupportedRenderTargetCount() { return ScriptingGraphicsCaps::SupportedRenderTargetCount(); }
bool HasRenderTextureNative(int32_t format) { return ScriptingGraphicsCaps::HasRenderTexture(format); }
bool SupportsTextureFormatNative(int32_t format) { return ScriptingGraphicsCaps::SupportsTextureFormat(format); }
int32_t NPOTSupport() { return ScriptingGraphicsCaps::GetNPOTSupport(); }
int32_t MaxTextureSize() { return ScriptingGraphicsCaps::GetMaxTextureSize(); }
bool IsFormatSupported(int32_t format, int32_t usage) { return ScriptingGraphicsCaps::IsFormatSupported(format, usage); }

template<class F>
void Add(const char* name, F function)
{
    AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterShaderInternalCalls()
{
    Add("VivovEngine.ComputeShader::FindKernel", &FindKernel);
    Add("VivovEngine.Shader::PropertyToID", &PropertyToID);
    Add("VivovEngine.Shader::Find", &Find);
    Add("VivovEngine.Shader::get_isSupported", &IsSupported);
    Add("VivovEngine.SystemInfo::GetGraphicsDeviceName", &GraphicsDeviceName);
    Add("VivovEngine.SystemInfo::GetGraphicsDeviceVendor", &GraphicsDeviceVendor);
    Add("VivovEngine.SystemInfo::GetGraphicsDeviceVersion", &GraphicsDeviceVersion);
    Add("VivovEngine.SystemInfo::SupportsShadows", &SupportsShadows);
    Add("VivovEngine.SystemInfo::SupportsRenderToCubemap", &SupportsRenderToCubemap);
    Add("VivovEngine.SystemInfo::SupportsImageEffects", &SupportsImageEffects);
    Add("VivovEngine.SystemInfo::Supports3DTextures", &Supports3DTextures);
    Add("VivovEngine.SystemInfo::GetCopyTextureSupport", &CopyTextureSupport);
    Add("VivovEngine.SystemInfo::SupportsComputeShaders", &SupportsComputeShaders);
    Add("VivovEngine.SystemInfo::SupportsSparseTextures", &SupportsSparseTextures);
    Add("VivovEngine.SystemInfo::SupportedRenderTargetCount", &SupportedRenderTargetCount);
    Add("VivovEngine.SystemInfo::HasRenderTextureNative", &HasRenderTextureNative);
    Add("VivovEngine.SystemInfo::SupportsTextureFormatNative", &SupportsTextureFormatNative);
    Add("VivovEngine.SystemInfo::GetNPOTSupport", &NPOTSupport);
    Add("VivovEngine.SystemInfo::GetMaxTextureSize", &MaxTextureSize);
    Add("VivovEngine.SystemInfo::IsFormatSupported", &IsFormatSupported);
    RegisterMaterialInternalCalls();
}
