// Registration of the camera library's classes: the camera, the graphics settings and the render
// settings, their transfers, the camera's old field name, and the render manager that the graphics
// settings class creates at start-up.

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderLoops/InstancedDraw.h"
#include "Runtime/Camera/RenderPipelineSupport.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/Billboard/BillboardCameraState.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferRegistries.h"

namespace
{
template<class T>
void BindCameraClass(TypeRecord& record, TypeCallbacks callbacks = {})
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<T>;
    binding.size = sizeof(T);
    binding.callbacks = callbacks;
    BindNativeClass(record, binding);
}

void CameraStaticInitialize()
{
    RegisterAllowedNameConversion("Camera", "is ortho graphic", "orthographic");
}

void SetLODBiasFromQuality(float bias)
{
    if (LODGroupManager* lod = GetLODGroupManagerPtr())
        lod->SetLODBias(bias);
}

void SetMaximumLODLevelFromQuality(int32_t level)
{
    if (LODGroupManager* lod = GetLODGroupManagerPtr())
        lod->SetMaximumLODLevel(level);
}

void WarmUpPreloadedShaders()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmUpPreloadedCollections();
}

void GraphicsSettingsStaticInitialize()
{
    // The preloaded shader variant collections warm up just before the first scene loads; the
    // instanced variants among them go through the render loops' instancing set-up.
    SetInstancedWarmUpFunction(&PrewarmInstancedShaderVariant);
    CallbackArray<>& firstLevel = GetGlobalCallbacks().beforeFirstLevelLoad;
    if (!firstLevel.IsRegistered(&WarmUpPreloadedShaders))
        firstLevel.Register(&WarmUpPreloadedShaders);
    InitializeRenderManager();
    InitializeCullingGroupRegistry();
    CreateHaloManager();
    CreateFlareManager();
    InitializeLODGroupManager();
    InitializeBillboardShaderNames();
    GetQualityApplyHooks().setLODBias = &SetLODBiasFromQuality;
    GetQualityApplyHooks().setMaximumLODLevel = &SetMaximumLODLevelFromQuality;
    InitializeLightManager();
    InitializeReflectionProbeAnchorManager();
    RegisterReflectionSystemCallbacks();
}

void RenderSettingsStaticInitialize()
{
    RegisterAllowedNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowedNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateReflectionProbes();
}

void RenderSettingsCleanup()
{
    DestroyReflectionProbes();
}

void GraphicsSettingsCleanup()
{
    SetInstancedWarmUpFunction(nullptr);
    GetGlobalCallbacks().beforeFirstLevelLoad.Unregister(&WarmUpPreloadedShaders);
    UnregisterReflectionSystemCallbacks();
    CleanupReflectionProbeAnchorManager();
    CleanupLightManager();
    GetQualityApplyHooks().setLODBias = nullptr;
    GetQualityApplyHooks().setMaximumLODLevel = nullptr;
    CleanupLODGroupManager();
    ScriptableRenderContext::CleanupBlitMaterial();
    DestroyFlareManager();
    DestroyHaloManager();
    CleanupCullingGroupRegistry();
    CleanupRenderManager();
}
} // namespace

void BindCameraClasses()
{
    TypeCallbacks camera;
    camera.staticInitialize = &CameraStaticInitialize;
    BindCameraClass<Camera>(NativeType::Camera, camera);
    TypeCallbacks settings;
    settings.staticInitialize = &GraphicsSettingsStaticInitialize;
    settings.cleanup = &GraphicsSettingsCleanup;
    BindCameraClass<GraphicsSettings>(NativeType::GraphicsSettings, settings);
    TypeCallbacks render;
    render.staticInitialize = &RenderSettingsStaticInitialize;
    render.cleanup = &RenderSettingsCleanup;
    BindCameraClass<RenderSettings>(NativeType::RenderSettings, render);
    BindLightClasses();
    BindSkyboxClass();
    BindGUILayerClasses();
    BindReflectionProbeClass();
    BindFlareClasses();
    RegisterObjectTransfer<Camera>();
    RegisterObjectTransfer<GraphicsSettings>();
    RegisterObjectTransfer<RenderSettings>();
}
