// The render-texture work of reflection probe captures: the probes' render textures (cube or
// card), their mips and update counts, and the device facts the probe manager asks for.

#include "Runtime/Graphics/ReflectionProbeTextures.h"

#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/CubemapRendering.h"
#include "Runtime/Graphics/RenderLoopTextureQueries.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
constexpr int32_t kDimension2D = 2;
constexpr int32_t kDimensionCube = 4;

RenderTexture* FindRenderTexture(int32_t instanceID)
{
    Object* o = instanceID != 0 ? PPtrDereference(instanceID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(TypeOf<RenderTexture>()) ? static_cast<RenderTexture*>(o) : nullptr;
}

Texture* FindAnyTexture(int32_t instanceID)
{
    Object* o = instanceID != 0 ? PPtrDereference(instanceID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(TypeOf<Texture>()) ? static_cast<Texture*>(o) : nullptr;
}

int32_t CreateProbeTexture(const ReflectionProbeTextureDesc& d)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return 0;
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(d.name);
    RenderTextureDesc desc;
    desc.width = d.size;
    desc.height = d.size;
    desc.colorFormat = d.colorFormat == 9 ? GetGraphicsCaps().GetDefaultHDRRenderTextureFormat() : GetGraphicsCaps().GetDefaultRenderTextureFormat();
    desc.depthFormat = 0;
    desc.dimension = d.cube ? kDimensionCube : kDimension2D;
    const bool mips = d.mipMaps && GetGraphicsCaps().hasRenderTextureMipmaps != 0;
    desc.flags = kRTFlagAllowVerticalFlip | (mips ? kRTFlagMipMap : 0u) | (d.sRGB ? kRTFlagSRGB : 0u);
    texture->SetRenderTextureDesc(desc);
    texture->AwakeAfterLoad(4);
    // Trilinear with mips, so the convolved levels blend; clamped (wrap setting 0 is repeat).
    texture->SetFilterMode(mips ? 2 : 1);
    texture->SetWrapMode(0);
    texture->Create();
    return texture->GetInstanceID();
}

void DestroyProbeTexture(int32_t instanceID)
{
    if (RenderTexture* texture = FindRenderTexture(instanceID))
        DestroyWithoutChecks(texture);
}

int32_t ProbeTextureMipCount(int32_t instanceID)
{
    RenderTexture* texture = FindRenderTexture(instanceID);
    return texture != nullptr ? texture->CountMipmaps() : 0;
}

void IncrementProbeTextureUpdateCount(int32_t instanceID)
{
    if (Texture* texture = FindAnyTexture(instanceID))
        texture->IncrementUpdateCount();
}

void DiscardProbeTextureContents(int32_t instanceID, bool colour, bool depth)
{
    if (RenderTexture* texture = FindRenderTexture(instanceID))
        texture->DiscardContents(colour, depth);
}

bool RenderProbeFaces(Camera& camera, int32_t texture, int faceMask)
{
    return RenderToCubemap(camera, FindRenderTexture(texture), faceMask);
}

// Through the blend pass at factor 1, so that a destination of another size or format gets every
// one of its mips; a face-by-face copy when the blend shader is missing.
bool CopyProbeCubemap(int32_t source, int32_t destination)
{
    RenderTexture* from = FindRenderTexture(source);
    RenderTexture* to = FindRenderTexture(destination);
    if (from == nullptr || to == nullptr)
        return false;
    return BlendCubemaps(from, from, to, 1.0f) || CopyCubemapMips(from, to);
}

// The capture's mips are blurred from the mip above through the convolution passes; -1 without
// the textures or the cube shaders. A build without the cube shaders still gets mips on the
// finishing call, from the device's own down-sampling, rather than black reflections.
int ConvolveProbeMips(int32_t source, int32_t destination, int skipCopy, int faceMask, int firstMip, int lastMip, int finish)
{
    RenderTexture* s = FindRenderTexture(source);
    const int result = ConvolveCubemap(s, FindRenderTexture(destination), skipCopy, faceMask, firstMip, lastMip, finish != 0);
    if (result == -1 && finish != 0 && s != nullptr)
        s->GenerateMips();
    return result;
}

bool HDRFormatRenders()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.IsFormatSupported(caps.defaultHDRFormat, kUsageRender) && IsHalfOrFloatRenderTextureFormat(caps.GetDefaultHDRRenderTextureFormat());
}

bool LinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}
} // namespace

void InstallReflectionProbeTextureHooks()
{
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    hooks.createTexture = &CreateProbeTexture;
    hooks.destroyTexture = &DestroyProbeTexture;
    hooks.mipCount = &ProbeTextureMipCount;
    hooks.incrementUpdateCount = &IncrementProbeTextureUpdateCount;
    hooks.discardContents = &DiscardProbeTextureContents;
    hooks.hdrFormatRenders = &HDRFormatRenders;
    hooks.renderToCubemap = &RenderProbeFaces;
    hooks.copyCubemap = &CopyProbeCubemap;
    hooks.convolveCubemap = &ConvolveProbeMips;
    hooks.linearColorSpace = &LinearColorSpace;
}

void UninstallReflectionProbeTextureHooks()
{
    CleanupCubemapMaterials();
    ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    hooks.createTexture = nullptr;
    hooks.destroyTexture = nullptr;
    hooks.mipCount = nullptr;
    hooks.incrementUpdateCount = nullptr;
    hooks.discardContents = nullptr;
    hooks.hdrFormatRenders = nullptr;
    hooks.renderToCubemap = nullptr;
    hooks.copyCubemap = nullptr;
    hooks.convolveCubemap = nullptr;
    hooks.linearColorSpace = nullptr;
}
