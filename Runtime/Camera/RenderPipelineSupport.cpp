#include "Runtime/Camera/RenderPipelineSupport.h"

#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RenderPipelineHooks g_RenderPipelineHooks;
Material* g_BlitMaterial = nullptr;

const char* const kDefaultMaterialMethods[kPipelineDefaultMaterialKindCount] = {
    "GetDefaultMaterial",     "GetDefaultParticleMaterial",   "GetDefaultLineMaterial",           "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",   "GetDefaultUIOverdrawMaterial", "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial",
};
} // namespace

RenderPipelineHooks& GetRenderPipelineHooks()
{
    return g_RenderPipelineHooks;
}

const char* GetRenderPipelineDefaultMaterialMethod(int kind)
{
    return kind >= 0 && kind < kPipelineDefaultMaterialKindCount ? kDefaultMaterialMethods[kind] : nullptr;
}

Object* InvokeRenderPipelineAssetMethod(const char* method)
{
    const RenderPipelineHooks& hooks = g_RenderPipelineHooks;
    if (hooks.getPipelineAsset == nullptr || hooks.invokeAssetMethod == nullptr)
        return nullptr;
    Object* asset = hooks.getPipelineAsset();
    if (asset == nullptr)
        return nullptr;
    return hooks.invokeAssetMethod(asset, method);
}

Material* GetRenderPipelineDefaultMaterial(int kind)
{
    const char* method = GetRenderPipelineDefaultMaterialMethod(kind);
    if (method == nullptr)
        return nullptr;
    Object* result = InvokeRenderPipelineAssetMethod(method);
    return result != nullptr && result->Is<Material>() ? static_cast<Material*>(result) : nullptr;
}

bool IsRenderPipelineActive()
{
    const RenderPipelineHooks& hooks = g_RenderPipelineHooks;
    if (hooks.scriptingAvailable == nullptr || !hooks.scriptingAvailable())
        return false;
    if (hooks.getPipelineAsset == nullptr || hooks.getPipelineAsset() == nullptr)
        return false;
    return hooks.hasPipelineInstance != nullptr && hooks.hasPipelineInstance();
}

ScriptableRenderContext::ScriptableRenderContext()
{
    if (m_Commands.capacity() < 128)
        m_Commands.reserve(128);
    if (g_BlitMaterial != nullptr)
        return;
    Shader* shader = ScriptMapper::FindShader("Hidden/BlitCopyWithDepth");
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    g_BlitMaterial = Material::CreateMaterial(shader, 61);
}

ScriptableRenderContext::~ScriptableRenderContext() = default;

Material* ScriptableRenderContext::GetBlitMaterial()
{
    return g_BlitMaterial;
}

void ScriptableRenderContext::CleanupBlitMaterial()
{
    if (g_BlitMaterial != nullptr)
        DestroyWithoutChecks(g_BlitMaterial);
    g_BlitMaterial = nullptr;
}

void ScriptableRenderContext::RenderWithPipeline(const std::vector<Camera*>& cameras)
{
    m_ActiveCameras = &cameras;
    if (g_RenderPipelineHooks.invokeRender != nullptr)
        g_RenderPipelineHooks.invokeRender(*this);
    m_ActiveCameras = nullptr;
    if (g_RenderPipelineHooks.releaseCameraCachedData != nullptr)
        for (Camera* camera : cameras)
            g_RenderPipelineHooks.releaseCameraCachedData(camera);
}

void ScriptableRenderContext::ReleaseAllCamerasCachedData()
{
    if (g_RenderPipelineHooks.releaseCameraCachedData != nullptr)
        g_RenderPipelineHooks.releaseCameraCachedData(nullptr);
}

int ScriptableRenderContext::GetNumberOfCameras_Internal() const
{
    if (m_ActiveCameras == nullptr)
    {
        LogMessageOnce("Trying to access invalid active cameras pointer", kError, 0);
        return 0;
    }
    return static_cast<int>(m_ActiveCameras->size());
}

Camera* ScriptableRenderContext::GetCamera_Internal(int index) const
{
    if (m_ActiveCameras == nullptr)
    {
        LogMessageOnce("Trying to access invalid active cameras pointer", kError, 0);
        return nullptr;
    }
    if (index < 0 || index >= static_cast<int>(m_ActiveCameras->size()))
    {
        LogMessageOnce(FormatString("Index %d is out of bounds", index).c_str(), kError, 0);
        return nullptr;
    }
    return (*m_ActiveCameras)[static_cast<size_t>(index)];
}
