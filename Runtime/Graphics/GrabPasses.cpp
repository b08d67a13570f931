#include "Runtime/Graphics/GrabPasses.h"

#include <cmath>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct NamedGrab
{
    int32_t name;
    RenderTexture* texture;
};

// Main thread only, like the render loops that use them.
RenderTexture* s_UnnamedGrabTexture = nullptr;
std::vector<NamedGrab> s_NamedGrabTextures;

// Looked up at each grab: the name table may be made again (tests) and grabs are rare.
int32_t GrabTextureName()
{
    return FastPropertyName("_GrabTexture").index;
}

void ReturnToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}

// The grab texture as a property with scale (1, 1) and offset (0, 0).
void SetGrabTextureProperty(ShaderPropertySheet& sheet, int32_t name, RenderTexture& texture)
{
    const TexturePropertyNames names(FastPropertyName::FromID(name));
    const RenderTextureDesc& d = texture.GetDesc();
    const float w = static_cast<float>(std::max(1, d.width)), h = static_cast<float>(std::max(1, d.height));
    sheet.SetTextureWithSize(names, static_cast<int32_t>(texture.GetTextureID()), d.width, d.height, 1.0f / w, 1.0f / h);
    const float scale[2] = {1.0f, 1.0f}, offset[2] = {0.0f, 0.0f};
    sheet.SetTextureScaleOffset(names, scale, offset);
}

int32_t ResolveName(int32_t passName, bool& unnamed)
{
    unnamed = passName == -1;
    return unnamed ? GrabTextureName() : passName;
}

RenderSurfaceBase* GrabColorSurface(const RenderTexture& texture)
{
    if (texture.GetDesc().antiAliasing > 1 && texture.GetResolvedColorSurface() != nullptr)
        return texture.GetResolvedColorSurface();
    return texture.GetColorSurface();
}

void CopyNameInto(ShaderPropertySheet& to, int32_t name, const ShaderPropertySheet& from)
{
    to.CopyTextureFrom(TexturePropertyNames(FastPropertyName::FromID(name)), from);
}
} // namespace

RectInt RoundGrabRectangle(const Rectf& rect)
{
    auto truncatePositive = [](float v) { return v < 0.0f ? 0 : static_cast<int>(v); };
    RectInt r;
    r.x = static_cast<int>(std::floor(rect.x + 0.5f));
    r.y = static_cast<int>(std::floor(rect.y + 0.5f));
    r.width = truncatePositive(rect.x + rect.width + 0.5f) - r.x;
    r.height = truncatePositive(rect.y + rect.height + 0.5f) - r.y;
    return r;
}

RectInt ClampGrabRectangle(RectInt r, int textureWidth, int textureHeight)
{
    if (r.x < 0)
    {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0)
    {
        r.height += r.y;
        r.y = 0;
    }
    r.width = std::min(r.width, textureWidth);
    r.height = std::min(r.height, textureHeight);
    return r;
}

RenderTextureDesc MakeGrabTextureDescription(const Camera& camera, RectInt& grabRectangle)
{
    RenderTextureDesc d;
    d.antiAliasing = 1;
    d.depthFormat = 0;
    d.flags = 0x82;
    GfxDevice* device = GetGfxDevicePtr();
    const int32_t deviceDefault = device != nullptr ? device->GetDefaultRTFormat() : GetGraphicsCaps().GetDefaultRenderTextureFormat();
    const bool dynamicResolution = GetGraphicsCaps().hasDynamicResolution != 0;
    if (RenderTexture* active = RenderTexture::GetActive(0))
    {
        const RenderTextureDesc& a = active->GetDesc();
        d.width = a.width;
        d.height = a.height;
        d.volumeDepth = a.volumeDepth;
        d.dimension = a.dimension;
        d.colorFormat = a.colorFormat;
        if (dynamicResolution && (a.flags & kRTFlagDynamicallyScalable) != 0)
            d.flags |= kRTFlagDynamicallyScalable;
        grabRectangle = RectInt{0, 0, d.width, d.height};
    }
    else
    {
        grabRectangle = RoundGrabRectangle(camera.GetPixelRect());
        d.width = grabRectangle.width;
        d.height = grabRectangle.height;
        d.volumeDepth = 1;
        d.dimension = 2;
        const bool hdr = camera.GetAllowHDR();
        d.colorFormat = device != nullptr ? (hdr ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat())
                                          : (hdr ? GetGraphicsCaps().GetDefaultHDRRenderTextureFormat() : deviceDefault);
        if (dynamicResolution && camera.GetAllowDynamicResolution())
            d.flags |= kRTFlagDynamicallyScalable;
    }
    if (d.colorFormat != deviceDefault)
        d.flags |= kRTFlagSRGB;
    return d;
}

RenderTexture* GetGrabTexture(const Camera& camera, int32_t name, bool unnamed, bool grabNow, bool& alreadyGrabbed)
{
    RectInt rectangle;
    const RenderTextureDesc request = MakeGrabTextureDescription(camera, rectangle);
    alreadyGrabbed = false;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        ReturnToPool(s_UnnamedGrabTexture);
        s_UnnamedGrabTexture = nullptr;
        texture = pool != nullptr ? pool->GetTempBuffer(request) : nullptr;
        s_UnnamedGrabTexture = texture;
    }
    else
    {
        for (const NamedGrab& g : s_NamedGrabTextures)
            if (g.name == name && g.texture != nullptr)
            {
                alreadyGrabbed = true;
                return g.texture;
            }
        texture = pool != nullptr ? pool->GetTempBuffer(request) : nullptr;
        if (texture != nullptr)
            s_NamedGrabTextures.push_back(NamedGrab{name, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->SetName("GrabPass Temp");
    texture->Create();
    if (grabNow)
        texture->GrabPixels(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    texture->SetFilterMode(1);
    return texture;
}

void GrabPassImmediate(int32_t grabTextureName, PassStateContext& context)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    bool unnamed = false;
    const int32_t name = ResolveName(grabTextureName, unnamed);
    bool alreadyGrabbed = false;
    if (RenderTexture* texture = GetGrabTexture(*camera, name, unnamed, true, alreadyGrabbed))
        SetGrabTextureProperty(context.properties, name, *texture);
}

GrabPassMap::GrabPassMap(MemLabelId label) : m_Label(label) {}

GrabPassMap::~GrabPassMap()
{
    for (auto& entry : m_Entries)
    {
        entry.second->properties->Release();
        VIVOV_DELETE(entry.second, m_Label);
    }
}

const GrabPassEntry* GrabPassMap::FindEntry(int32_t name) const
{
    auto it = m_Entries.find(name);
    return it != m_Entries.end() ? it->second : nullptr;
}

bool GrabPassMap::Prepare(const Pass& pass, const Camera& camera)
{
    bool unnamed = false;
    const int32_t name = ResolveName(pass.grabTextureName, unnamed);
    if (m_Entries.find(name) != m_Entries.end())
        return true;
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(camera, name, unnamed, false, alreadyGrabbed);
    RenderSurfaceBase* surface = texture != nullptr ? GrabColorSurface(*texture) : nullptr;
    if (surface == nullptr)
        return false;
    GrabPassEntry* entry = VIVOV_NEW(GrabPassEntry, m_Label);
    entry->properties = VIVOV_NEW(ShaderPropertySheet, m_Label, m_Label);
    entry->textureSurface = surface;
    const RenderTextureDesc& d = texture->GetDesc();
    entry->rectangle = ClampGrabRectangle(RoundGrabRectangle(camera.GetPixelRect()), d.width, d.height);
    SetGrabTextureProperty(*entry->properties, name, *texture);
    entry->flags = static_cast<uint8_t>((unnamed ? GrabPassEntry::kUnnamed : 0) | (alreadyGrabbed ? GrabPassEntry::kGrabbed : 0));
    entry->textureDescription = d;
    m_Entries.emplace(name, entry);
    if (PassStateContext* global = GetPassStateContextPtr())
        CopyNameInto(global->properties, name, *entry->properties);
    return true;
}

void GrabPassMap::Apply(int32_t grabTextureName, PassStateContext& context)
{
    bool unnamed = false;
    const int32_t name = ResolveName(grabTextureName, unnamed);
    auto it = m_Entries.find(name);
    if (it == m_Entries.end())
        return;
    GrabPassEntry& entry = *it->second;
    // An unnamed grab copies at every use; a named one only at its first in this rendering.
    if ((entry.flags & 3) != GrabPassEntry::kGrabbed)
    {
        if (IsGfxDevice())
            GetGfxDevice().GrabIntoRenderTexture(entry.textureSurface, nullptr, entry.rectangle.x, entry.rectangle.y, entry.rectangle.width,
                                                 entry.rectangle.height);
        entry.flags |= GrabPassEntry::kGrabbed;
    }
    CopyNameInto(context.properties, name, *entry.properties);
}

void ReleaseGrabTextures()
{
    ReturnToPool(s_UnnamedGrabTexture);
    s_UnnamedGrabTexture = nullptr;
    for (const NamedGrab& g : s_NamedGrabTextures)
        ReturnToPool(g.texture);
    s_NamedGrabTextures.clear();
}

void ForgetGrabTextures()
{
    s_UnnamedGrabTexture = nullptr;
    s_NamedGrabTextures.clear();
}

namespace
{
void ApplyWithMap(void* map, int32_t name, PassStateContext& context)
{
    static_cast<GrabPassMap*>(map)->Apply(name, context);
}

void* CreateMap()
{
    return VIVOV_NEW(GrabPassMap, kMemTempAlloc, kMemTempAlloc);
}

bool PrepareInMap(void* map, const Pass& pass, const Camera& camera)
{
    return static_cast<GrabPassMap*>(map)->Prepare(pass, camera);
}

void DestroyMap(void* map)
{
    GrabPassMap* m = static_cast<GrabPassMap*>(map);
    VIVOV_DELETE(m, kMemTempAlloc);
}
} // namespace

void InstallGrabPasses()
{
    GrabPassFunctions& functions = GetGrabPassFunctions();
    functions.apply = &ApplyWithMap;
    functions.immediate = &GrabPassImmediate;
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.createGrabPassMap = &CreateMap;
    camera.prepareGrabPass = &PrepareInMap;
    camera.destroyGrabPassMap = &DestroyMap;
    camera.releaseGrabTextures = &ReleaseGrabTextures;
}

void UninstallGrabPasses()
{
    ForgetGrabTextures();
    s_NamedGrabTextures.shrink_to_fit();
    GetGrabPassFunctions() = GrabPassFunctions();
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.createGrabPassMap = nullptr;
    camera.prepareGrabPass = nullptr;
    camera.destroyGrabPassMap = nullptr;
    camera.releaseGrabTextures = nullptr;
}
