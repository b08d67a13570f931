// Registration of the render texture class: its factory and transfer, the temporary pool made at
// start-up, the device-reset hook, and the services that connect render textures and cameras.
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/GrabPasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderLoopTextureQueries.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/Graphics/ReflectionProbeTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Allocator/MemoryMacros.h"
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

RenderTexture* RenderTextureOfID(int32_t instanceID)
{
    Object* object = Object::IDToPointerMaybeThreaded(instanceID, false);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// The camera render's part of render textures: target activation, format facts, the temporary pool.
bool ActivateRenderTextureByID(int32_t instanceID)
{
    RenderTexture* texture = RenderTextureOfID(instanceID);
    if (texture == nullptr || (!texture->IsCreated() && !texture->Create()))
        return false;
    return RenderTexture::SetActive(texture);
}

bool RenderTextureTargetInfoOf(int32_t instanceID, RenderTextureTargetInfo& out)
{
    RenderTexture* texture = RenderTextureOfID(instanceID);
    if (texture == nullptr)
        return false;
    const RenderTextureDesc& desc = texture->GetDesc();
    out.width = desc.width;
    out.height = desc.height;
    out.colorFormat = desc.colorFormat;
    out.floatingPoint = IsHalfOrFloatRenderTextureFormat(desc.colorFormat);
    out.hdr = out.floatingPoint;
    out.dynamicallyScalable = (desc.flags & kRTFlagDynamicallyScalable) != 0;
    out.samples = desc.antiAliasing;
    return true;
}

int32_t GetTemporaryTextureForCamera(const TemporaryTextureRequest& request)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return 0;
    RenderTexture* texture = pool->GetTempBuffer(request.width, request.height, request.depthFormat, request.colorFormat, request.readWrite,
                                                 request.flags, request.samples);
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReleaseTemporaryTextureForCamera(int32_t instanceID)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (RenderTexture* texture = RenderTextureOfID(instanceID))
        if (pool != nullptr)
            pool->ReleaseTempBuffer(texture);
}

// A camera stack's intermediate target lives in a stereo texture holder: one pooled texture here,
// where no stereo layout asks for a second. The request's flags are the texture's creation flags.
void* AllocateIntermediateForCamera(const TemporaryTextureRequest& request)
{
    if (GetRenderBufferManagerPtr() == nullptr)
        return nullptr;
    RenderTextureDesc desc;
    desc.width = request.width;
    desc.height = request.height;
    desc.antiAliasing = request.samples;
    desc.volumeDepth = 1;
    desc.colorFormat = request.colorFormat;
    desc.depthFormat = request.depthFormat;
    desc.dimension = 2;
    desc.flags = request.flags;
    StereoRenderTexture* holder = VIVOV_NEW(StereoRenderTexture, kMemDefault);
    holder->Allocate(desc);
    return holder;
}

int32_t IntermediateTextureOf(void* holder, int index)
{
    const RenderTexture* texture = static_cast<StereoRenderTexture*>(holder)->GetTexture(index);
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReleaseIntermediateForCamera(void* holder)
{
    StereoRenderTexture* pair = static_cast<StereoRenderTexture*>(holder);
    if (pair->IsAllocated())
        pair->Release();
    VIVOV_DELETE(pair, kMemDefault);
}

bool RenderTextureSurfacesOf(int32_t instanceID, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    RenderTexture* texture = RenderTextureOfID(instanceID);
    if (texture == nullptr || (!texture->IsCreated() && !texture->Create()))
        return false;
    color = texture->GetColorSurface();
    depth = texture->GetDepthSurface();
    return true;
}

void NameRenderTextureWithPointFilter(int32_t instanceID, const char* name)
{
    RenderTexture* texture = RenderTextureOfID(instanceID);
    if (texture == nullptr)
        return;
    texture->SetName(name);
    texture->SetFilterMode(0);
}

bool PrepareRenderTextureByID(int32_t instanceID, const char* name, int filterMode)
{
    RenderTexture* texture = RenderTextureOfID(instanceID);
    if (texture == nullptr)
        return false;
    texture->SetName(name);
    texture->GetSettingsForWriting().m_FilterMode = filterMode;
    texture->ApplySettings();
    return texture->IsCreated() || texture->Create();
}

bool ActivateRenderTextureFaceByID(int32_t instanceID, int mip, int face, uint32_t flags)
{
    RenderTexture* texture = RenderTextureOfID(instanceID);
    if (texture == nullptr || (!texture->IsCreated() && !texture->Create()))
        return false;
    return RenderTexture::SetActive(texture, mip, face, 0, flags);
}

int32_t ActiveRenderTextureID()
{
    RenderTexture* texture = RenderTexture::GetActive(0);
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void RenderTextureStaticInitialize()
{
    InitializeRenderBufferManager();
    CreateDeviceSyncRecordPool();
    RenderTextureCameraServices& services = GetRenderTextureCameraServices();
    services.currentCameraPixelSize = &CurrentCameraPixelSize;
    services.currentCameraRenderingViewport = &CurrentCameraRenderingViewport;
    services.surfacesGoingAway = &SurfacesGoingAway;
    services.textureGoingAway = &TextureGoingAway;
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.renderTextureSize = &RenderTextureSize;
    camera.releaseRenderTexture = &ReleaseRenderTextureByID;
    camera.activateRenderTexture = &ActivateRenderTextureByID;
    camera.renderTextureInfo = &RenderTextureTargetInfoOf;
    camera.getTemporaryTexture = &GetTemporaryTextureForCamera;
    camera.releaseTemporaryTexture = &ReleaseTemporaryTextureForCamera;
    camera.allocateIntermediate = &AllocateIntermediateForCamera;
    camera.intermediateTexture = &IntermediateTextureOf;
    camera.releaseIntermediate = &ReleaseIntermediateForCamera;
    camera.activeRenderTexture = &ActiveRenderTextureID;
    camera.prepareRenderTexture = &PrepareRenderTextureByID;
    camera.activateRenderTextureFace = &ActivateRenderTextureFaceByID;
    camera.renderTextureSurfaces = &RenderTextureSurfacesOf;
    camera.nameRenderTextureWithPointFilter = &NameRenderTextureWithPointFilter;
    GetGfxResourceReloaders().recreateRenderTextures = &RenderTexture::ReleaseAll;
    InstallGrabPasses();
    InstallReflectionProbeTextureHooks();
}

void RenderTextureCleanup()
{
    UninstallReflectionProbeTextureHooks();
    UninstallGrabPasses();
    CleanupRenderBufferManager();
    DestroyDeviceSyncRecordPool();
    RenderSurfaceOwnerMap::Clear();
    GetRenderTextureCameraServices() = RenderTextureCameraServices();
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.renderTextureSize = nullptr;
    camera.releaseRenderTexture = nullptr;
    camera.activateRenderTexture = nullptr;
    camera.renderTextureInfo = nullptr;
    camera.getTemporaryTexture = nullptr;
    camera.releaseTemporaryTexture = nullptr;
    camera.allocateIntermediate = nullptr;
    camera.intermediateTexture = nullptr;
    camera.releaseIntermediate = nullptr;
    camera.activeRenderTexture = nullptr;
    camera.prepareRenderTexture = nullptr;
    camera.activateRenderTextureFace = nullptr;
    camera.renderTextureSurfaces = nullptr;
    camera.nameRenderTextureWithPointFilter = nullptr;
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
