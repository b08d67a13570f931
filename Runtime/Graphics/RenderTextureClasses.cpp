// Registration of the render texture class: its factory and transfer, the temporary pool made at
// start-up, the device-reset hook, and the services that connect render textures and cameras.
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

bool CurrentCameraPixelSize(int32_t& width, int32_t& height)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr)
        return false;
    const RectInt rect = camera->GetPixelRectInt();
    width = rect.width;
    height = rect.height;
    return true;
}

bool CurrentCameraRenderingViewport(GfxRectInt& viewport)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr || !GetRenderManager().IsRendering())
        return false;
    const RectInt rect = camera->GetPixelRectInt();
    viewport = {rect.x, rect.y, rect.width, rect.height};
    return true;
}

void SurfacesGoingAway(RenderTexture* texture)
{
    Camera::OnRenderTextureRelease(texture->GetInstanceID());
}

void TextureGoingAway(RenderTexture* texture)
{
    Camera::OnRenderTextureDestroy(texture->GetInstanceID());
}

bool RenderTextureSize(int32_t instanceID, int32_t& width, int32_t& height)
{
    Object* object = Object::IDToPointerMaybeThreaded(instanceID, false);
    if (object == nullptr || !object->Is<RenderTexture>())
        return false;
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    width = texture->GetScaledWidth();
    height = texture->GetScaledHeight();
    return true;
}

void ReleaseRenderTextureByID(int32_t instanceID)
{
    Object* object = Object::IDToPointerMaybeThreaded(instanceID, false);
    if (object != nullptr && object->Is<RenderTexture>())
        static_cast<RenderTexture*>(object)->Release();
}

void RenderTextureStaticInitialize()
{
    InitializeRenderBufferManager();
    RenderTextureCameraServices& services = GetRenderTextureCameraServices();
    services.currentCameraPixelSize = &CurrentCameraPixelSize;
    services.currentCameraRenderingViewport = &CurrentCameraRenderingViewport;
    services.surfacesGoingAway = &SurfacesGoingAway;
    services.textureGoingAway = &TextureGoingAway;
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.renderTextureSize = &RenderTextureSize;
    camera.releaseRenderTexture = &ReleaseRenderTextureByID;
    GetGfxResourceReloaders().recreateRenderTextures = &RenderTexture::ReleaseAll;
}

void RenderTextureCleanup()
{
    CleanupRenderBufferManager();
    RenderSurfaceOwnerMap::Clear();
    GetRenderTextureCameraServices() = RenderTextureCameraServices();
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.renderTextureSize = nullptr;
    camera.releaseRenderTexture = nullptr;
    GetGfxResourceReloaders().recreateRenderTextures = nullptr;
}
} // namespace

void BindRenderTextureClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<RenderTexture>;
    binding.size = sizeof(RenderTexture);
    binding.callbacks.staticInitialize = &RenderTextureStaticInitialize;
    binding.callbacks.cleanup = &RenderTextureCleanup;
    BindNativeClass(NativeType::RenderTexture, binding);
    RegisterObjectTransfer<RenderTexture>();
}
