#include "Runtime/Graphics/RenderTexture.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/Graphics/GrabPasses.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
struct RenderTextureFormatRow
{
    int32_t bytes;
    GraphicsFormat linear;
    GraphicsFormat sRGB;
};
const RenderTextureFormatRow kRenderTextureFormats[kRTFormatCount] = {
    {4, 8, 4},   {4, 144, 0}, {8, 48, 0},  {4, 145, 0}, {2, 69, 0},  {2, 67, 0},  {2, 71, 0},  {4, 142, 0}, {4, 75, 0},  {8, 143, 0},
    {8, 24, 0},  {16, 52, 0}, {8, 50, 0},  {4, 46, 0},  {4, 49, 0},  {2, 45, 0},  {1, 5, 0},   {16, 44, 0}, {8, 42, 0},  {4, 41, 0},
    {4, 59, 57}, {4, 146, 0}, {4, 74, 0},  {4, 22, 0},  {8, 32, 0},  {2, 6, 0},   {8, 86, 85}, {4, 84, 83}, {2, 21, 0},
};

bool IsPOT(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The ring of every render texture (entered on AwakeAfterLoad, left on CleanupBeforeDestroy).
RenderTexture* g_ListHead = nullptr;
size_t g_ListCount = 0;

std::unordered_map<const RenderSurfaceBase*, RenderTexture*>& OwnerMap()
{
    static std::unordered_map<const RenderSurfaceBase*, RenderTexture*> map;
    return map;
}

RenderTextureCameraServices g_CameraServices;

// Creates the texture identifier of the secondary (depth) texture on the device doing the work.
TextureID CreateSecondaryID()
{
    return CreateTextureIDForTexture();
}
} // namespace

bool operator==(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

int32_t GetRenderTextureFormatBytesPerPixel(int32_t format)
{
    return format >= 0 && format < kRTFormatCount ? kRenderTextureFormats[format].bytes : 0;
}

GraphicsFormat GetRenderTextureGraphicsFormat(int32_t format, bool sRGB)
{
    if (format < 0 || format >= kRTFormatCount)
        return 0;
    const RenderTextureFormatRow& row = kRenderTextureFormats[format];
    return sRGB && row.sRGB != 0 ? row.sRGB : row.linear;
}

int32_t GetDepthBufferFormatBytes(int32_t depthFormat)
{
    return depthFormat == 1 ? 2 : (depthFormat == 2 ? 4 : 0);
}

int32_t DepthBitsToDepthFormat(int32_t bits)
{
    return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2);
}

// ---- the surface owner map and the camera services ----

void RenderSurfaceOwnerMap::Set(const RenderSurfaceBase* surface, RenderTexture* texture)
{
    if (surface != nullptr)
        OwnerMap()[surface] = texture;
}

void RenderSurfaceOwnerMap::Remove(const RenderSurfaceBase* surface)
{
    OwnerMap().erase(surface);
}

RenderTexture* RenderSurfaceOwnerMap::Find(const RenderSurfaceBase* surface)
{
    auto found = OwnerMap().find(surface);
    return found != OwnerMap().end() ? found->second : nullptr;
}

void RenderSurfaceOwnerMap::Clear()
{
    OwnerMap().clear();
}

RenderTextureCameraServices& GetRenderTextureCameraServices()
{
    return g_CameraServices;
}

// ---- construction ----

RenderTexture::RenderTexture(MemLabelId label) : Texture(label)
{
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    m_SecondaryTexID = CreateSecondaryID();
}

RenderTexture::~RenderTexture()
{
    FreeTextureIDOfTexture(m_SecondaryTexID);
}

void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    if (g_CameraServices.textureGoingAway != nullptr)
        g_CameraServices.textureGoingAway(this);
    if (m_InList)
    {
        if (m_ListNext == this)
            g_ListHead = nullptr;
        else
        {
            m_ListPrev->m_ListNext = m_ListNext;
            m_ListNext->m_ListPrev = m_ListPrev;
            if (g_ListHead == this)
                g_ListHead = m_ListNext;
        }
        m_ListPrev = m_ListNext = nullptr;
        m_InList = false;
        --g_ListCount;
    }
    TextureIdMap::Remove(m_SecondaryTexID);
    Super::CleanupBeforeDestroy();
}

void RenderTexture::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    SanitizeDesc(m_Desc);
    ResolveColorFormat();
    if (!m_InList)
    {
        if (g_ListHead == nullptr)
        {
            m_ListPrev = m_ListNext = this;
            g_ListHead = this;
        }
        else
        {
            m_ListNext = g_ListHead;
            m_ListPrev = g_ListHead->m_ListPrev;
            m_ListPrev->m_ListNext = this;
            g_ListHead->m_ListPrev = this;
        }
        m_InList = true;
        ++g_ListCount;
    }
    UpdateTexelSizeAndMipCount();
}

size_t RenderTexture::GetLiveCount()
{
    return g_ListCount;
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
    if (g_ListHead == nullptr)
        return;
    RenderTexture* texture = g_ListHead;
    do
    {
        texture->Release();
        texture = texture->m_ListNext;
    } while (texture != g_ListHead && g_ListHead != nullptr);
}

bool RenderTexture::IsMemorylessSurface() const
{
    return IsDepthTexture() ? (m_Desc.memoryless & 2) != 0 : (m_Desc.memoryless & 1) != 0;
}

int32_t RenderTexture::GetImageCount() const
{
    if (m_Desc.dimension == 3 || m_Desc.dimension == 5 || m_Desc.dimension == 6)
        return m_Desc.volumeDepth;
    return m_Desc.dimension == 4 ? 6 : 1;
}

bool RenderTexture::ExtractImage(const ImageView& image, int32_t imageIndex, int32_t mipLevel, int32_t flags) const
{
    (void)image;
    (void)imageIndex;
    (void)mipLevel;
    (void)flags;
    return false;
}

// ---- description ----

void RenderTexture::SanitizeDesc(RenderTextureDesc& d)
{
    if (d.width < 1)
        d.width = 1;
    if (d.height < 1)
        d.height = 1;
    if (d.volumeDepth < 1)
        d.volumeDepth = 1;
    if (d.antiAliasing < 1)
        d.antiAliasing = 1;
    if (d.antiAliasing > 32)
        d.antiAliasing = 32;
    if (d.colorFormat == kRTFormatDepth || d.colorFormat == kRTFormatShadowMap)
        d.flags &= ~kRTFlagMipMap;
    if (d.dimension == 4)
        d.height = d.width;
}

void RenderTexture::ResolveColorFormat()
{
    m_ResolvedColorFormat = m_Desc.colorFormat;
    GfxDevice* device = GetGfxDevicePtr();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Desc.colorFormat == kRTFormatDefault)
        m_ResolvedColorFormat = device != nullptr ? device->GetDefaultRTFormat() : caps.GetDefaultRenderTextureFormat();
    else if (m_Desc.colorFormat == kRTFormatDefaultHDR)
        m_ResolvedColorFormat = device != nullptr ? device->GetDefaultHDRRTFormat() : caps.GetDefaultHDRRenderTextureFormat();
}

bool RenderTexture::IsSRGBInEffect() const
{
    if ((m_Desc.flags & kRTFlagSRGB) == 0 || GetActiveColorSpace() != kLinearColorSpace)
        return false;
    return m_Desc.colorFormat != GetGraphicsCaps().GetDefaultHDRRenderTextureFormat();
}

GraphicsFormat RenderTexture::GetGraphicsFormat() const
{
    return GetRenderTextureGraphicsFormat(m_ResolvedColorFormat, IsSRGBInEffect());
}

bool RenderTexture::RefuseWhileCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

void RenderTexture::UpdateTexelSizeAndMipCount()
{
    if (m_Desc.width != 0 && m_Desc.height != 0)
    {
        m_TexelSizeX = 1.0f / static_cast<float>(m_Desc.width);
        m_TexelSizeY = 1.0f / static_cast<float>(m_Desc.height);
    }
    m_MipCount = (m_Desc.flags & kRTFlagMipMap) ? CalculateMipMapCount(m_Desc.width, m_Desc.height) : 1;
}

void RenderTexture::SetWidth(int32_t width)
{
    if (RefuseWhileCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhileCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples <= 0)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples == m_Desc.antiAliasing || RefuseWhileCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth == m_Desc.volumeDepth || RefuseWhileCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorStringObject("Invalid RenderTextureFormat!", GetInstanceID());
        return;
    }
    if (RefuseWhileCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.colorFormat = format;
    ResolveColorFormat();
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (format < 0 || format >= kDepthFormatCount)
    {
        ErrorStringObject("Invalid DepthBufferFormat!", GetInstanceID());
        return;
    }
    if (format == m_Desc.depthFormat || RefuseWhileCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (dimension < 2 || dimension > 6)
    {
        ErrorStringObject(FormatString("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    if (dimension == m_Desc.dimension || RefuseWhileCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetMipMap(bool on)
{
    if (RefuseWhileCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    SetCreationFlag(kRTFlagMipMap, on && GetGraphicsCaps().hasRenderTextureMipmaps);
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetAutoGenerateMips(bool on)
{
    if (on == ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0) ||
        RefuseWhileCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    SetCreationFlag(kRTFlagAutoGenerateMips, on);
}

void RenderTexture::SetSRGBReadWrite(bool on)
{
    if (on == ((m_Desc.flags & kRTFlagSRGB) != 0) || RefuseWhileCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    SetCreationFlag(kRTFlagSRGB, on);
}

void RenderTexture::SetUseDynamicScale(bool on)
{
    if (on == ((m_Desc.flags & kRTFlagDynamicallyScalable) != 0) ||
        RefuseWhileCreated("Setting dynamic scaling of already created render texture is not supported!"))
        return;
    SetCreationFlag(kRTFlagDynamicallyScalable, on);
}

void RenderTexture::SetBindMS(bool on)
{
    if (on && m_Desc.dimension != 2 && m_Desc.dimension != 5)
    {
        ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    if (on == ((m_Desc.flags & kRTFlagBindMS) != 0) ||
        RefuseWhileCreated("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    SetCreationFlag(kRTFlagBindMS, on);
}

void RenderTexture::SetSamplingMode(int32_t mode)
{
    if (mode == m_Desc.samplingMode || m_Desc.colorFormat != kRTFormatShadowMap)
        return;
    m_Desc.samplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetCreationFlag(uint32_t flag, bool on)
{
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhileCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    // Everything is copied first; the setters then run for their checks and side effects (a value a
    // setter refuses logs its error and stays as copied).
    m_Desc = desc;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    SetCreationFlag(kRTFlagBindDepthOfMultisampled, (desc.flags & kRTFlagBindDepthOfMultisampled) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetBindMS((desc.flags & kRTFlagBindMS) != 0);
    SetSamplingMode(desc.samplingMode);
    SetDimension(desc.dimension);
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    SetCreationFlag(kRTFlagCreatedFromScript, true);
}

// ---- queries ----

bool RenderTexture::IsDynamicallyScaled() const
{
    return (m_Desc.flags & kRTFlagDynamicallyScalable) && GetGraphicsCaps().hasDynamicResolution;
}

int32_t RenderTexture::GetScaledWidth() const
{
    return IsDynamicallyScaled() ? GetRenderSurfaceScaleRegistry().ScaleWidth(m_Desc.width) : m_Desc.width;
}

int32_t RenderTexture::GetScaledHeight() const
{
    return IsDynamicallyScaled() ? GetRenderSurfaceScaleRegistry().ScaleHeight(m_Desc.height) : m_Desc.height;
}

namespace
{
// Whether the device's texture coordinates start at the top (they start at the bottom on OpenGL ES).
bool UVStartsAtTop()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    const uint32_t r = device->GetRenderer();
    return r != kGfxRendererOpenGLES20 && r != kGfxRendererOpenGLES3x && r != kGfxRendererOpenGLCore && r != kGfxRendererNull;
}
} // namespace

bool RenderTexture::ShouldInvertProjection() const
{
    return (m_Desc.flags & kRTFlagAllowVerticalFlip) && !UVStartsAtTop();
}

void RenderTexture::SetTexelSizeSign(bool positive)
{
    if (UVStartsAtTop())
        return;
    m_TexelSizeY = positive ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
}

void RenderTexture::BindToPropertySheet(int32_t nameID, ShaderPropertySheet& sheet)
{
    sheet.SetTextureByID(FastPropertyName::FromID(nameID), static_cast<int32_t>(GetTextureID()), m_Desc.dimension, 0);
}

// ---- settings ----

void RenderTexture::ApplySettings()
{
    if (!IsCreated())
        return;
    GLTextureSettings settings = m_TextureSettings;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.IsFormatSupported(GetGraphicsFormat(), kUsageLinear, 1))
        settings.m_FilterMode = 0;
    if (IsDepthTexture() || m_SecondaryTextureInUse)
    {
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        settings.m_Aniso = 0;
    }
    if (m_Desc.flags & kRTFlagNoAniso)
        settings.m_Aniso = 0;
    const bool npot = !IsPOT(m_Desc.width) || !IsPOT(m_Desc.height);
    const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
    settings.Apply(GetTextureID(), m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.samplingMode, npot);
    if (m_SecondaryTextureInUse)
        settings.Apply(m_SecondaryTexID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.samplingMode, npot);
}

// ---- surfaces ----

void RenderTexture::Release()
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        bool toBackBuffer = false;
        if (GetActive(0) == this)
        {
            WarningStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
            toBackBuffer = true;
        }
        else
        {
            for (int i = 0; i < 8 && !toBackBuffer; ++i)
            {
                RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
                if (active != nullptr && (active == m_ColorSurface || active == m_ResolvedColorSurface || active == m_DepthSurface))
                {
                    WarningStringObject("Releasing render texture that has a target bound as an active color surface!", GetInstanceID());
                    toBackBuffer = true;
                }
            }
        }
        if (toBackBuffer)
            SetActive(nullptr);
        else if (m_DepthSurface != nullptr && device.GetActiveRenderDepthSurface() == m_DepthSurface)
        {
            WarningStringObject("Releasing render texture that has a target bound as an active depth surface!", GetInstanceID());
            SetActive(nullptr);
        }
    }
    DestroySurfaces();
}

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.",
                          GetInstanceID());
        return;
    }
    if ((m_Desc.flags & kRTFlagMipMap) == 0)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", GetInstanceID());
        return;
    }
    if (m_Desc.flags & kRTFlagAutoGenerateMips)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips "
                          "to false to disable that behavior).",
                          GetInstanceID());
        return;
    }
    GetGfxDevice().GenerateMips(m_ColorSurface);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color)
    {
        device.DiscardContents(m_ColorSurface);
        device.DiscardContents(m_ResolvedColorSurface);
    }
    if (depth)
        device.DiscardContents(m_DepthSurface);
}

void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* target)
{
    if (target == nullptr || target->m_ColorSurface == nullptr || m_ColorSurface == nullptr || !IsGfxDevice())
        return;
    GetGfxDevice().ResolveColorSurface(m_ColorSurface, target->m_ColorSurface);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!Create())
        return;
    if (IsMemorylessSurface())
    {
        ErrorStringObject("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.", GetInstanceID());
        return;
    }
    const RectInt r = ClampGrabRectangle(RectInt{x, y, width, height}, m_Desc.width, m_Desc.height);
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* target = m_Desc.antiAliasing > 1 && m_ResolvedColorSurface != nullptr ? m_ResolvedColorSurface : m_ColorSurface;
    device.GrabIntoRenderTexture(target, nullptr, r.x, r.y, r.width, r.height);
}
