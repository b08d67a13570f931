#pragma once
// RenderTexture: the texture the device renders into. It exists as an engine object before it has
// device resources; Create makes its colour, resolved colour and depth surfaces from its
// description, Release destroys them, and most of the description can only change in between.
// The unit also activates render targets (SetActive, SetRenderTargets), keeps the map from a device
// surface back to the render texture that owns it, and the list of every render texture.

#include <cstdint>

#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/AssetTypeForwards.h"

class ImageView;
class ShaderPropertySheet;

// Creation flags of a render texture.
enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagNoAniso = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagDepthSurfaceFlag = 0x40,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagBindDepthOfMultisampled = 0x200,
    kRTFlagDynamicallyScalable = 0x400,
    kRTFlagBindMS = 0x800,
    kRTFlagSampleDepth = 0x1000,
};

enum
{
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 29,
    kDepthFormatCount = 3,
};

// Eleven 32-bit fields in this order: scripts read and write it as is, and the temporary pool
// hashes it as its key.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = 2;
    int32_t dimension = 2;
    int32_t samplingMode = 2;
    int32_t stereoUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    uint32_t memoryless = 0;
};
static_assert(sizeof(RenderTextureDesc) == 44, "eleven 32-bit fields");
bool operator==(const RenderTextureDesc& a, const RenderTextureDesc& b);

// Bytes per pixel and graphics formats (linear, sRGB) of a render-texture format; depth-buffer bytes.
int32_t GetRenderTextureFormatBytesPerPixel(int32_t format);
GraphicsFormat GetRenderTextureGraphicsFormat(int32_t format, bool sRGB);
int32_t GetDepthBufferFormatBytes(int32_t depthFormat);
// A script's depth-bit count as a depth-buffer format.
int32_t DepthBitsToDepthFormat(int32_t bits);

class RenderTexture : public Texture
{
    DECLARE_NATIVE_CLASS(RenderTexture, Texture, RenderTexture)
public:
    explicit RenderTexture(MemLabelId label);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    size_t GetRuntimeMemorySize() const override;
    void ApplySettings() override;
    int32_t GetSamplingMode() const override { return m_Desc.samplingMode; }
    bool IsDepthTexture() const override { return m_Desc.colorFormat == kRTFormatDepth || m_Desc.colorFormat == kRTFormatShadowMap; }
    bool IsMemorylessSurface() const override;
    bool IsBindMS() const override { return (m_Desc.flags & kRTFlagBindMS) != 0; }
    bool IsRandomWriteEnabled() const override { return (m_Desc.flags & kRTFlagRandomWrite) != 0; }
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetImageCount() const override;
    int32_t GetDimension() const override { return m_Desc.dimension; }
    int32_t GetStereoUsage() const override { return m_Desc.stereoUsage; }
    bool IsReadable() const override { return true; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override { (void)forceUnloadAll; }
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView& image, int32_t imageIndex, int32_t mipLevel, int32_t flags) const override;
    virtual bool IsDepthBoundMultisampled() const { return m_DepthBoundMultisampled; }

    // ---- life of the device surfaces ----
    // Validates (unless skipped) and makes the surfaces; true when created (or already so).
    bool Create(bool skipValidation = false);
    void Release();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    void GenerateMips();
    void DiscardContents(bool color, bool depth);
    void ResolveAntiAliasedSurface(RenderTexture* target);
    void GrabPixels(int x, int y, int width, int height);
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsSecondaryTextureInUse() const { return m_SecondaryTextureInUse; }

    // ---- description ----
    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    int32_t GetResolvedColorFormat() const { return m_ResolvedColorFormat; }
    GraphicsFormat GetGraphicsFormat() const;
    bool IsSRGBInEffect() const;
    // Each refuses while created (one error, nothing changes).
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetDimension(int32_t dimension);
    void SetMipMap(bool on);
    void SetAutoGenerateMips(bool on);
    void SetSRGBReadWrite(bool on);
    void SetUseDynamicScale(bool on);
    void SetBindMS(bool on);
    void SetSamplingMode(int32_t mode);
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);
    // Flags the pool and the script constructor set outside the setters.
    void SetCreationFlag(uint32_t flag, bool on);
    // Width, height, volume depth and samples at least 1 (samples at most 32); a depth format has
    // no mipmaps; a cube is square.
    static void SanitizeDesc(RenderTextureDesc& desc);

    // ---- queries ----
    int32_t GetScaledWidth() const;
    int32_t GetScaledHeight() const;
    bool IsDynamicallyScaled() const;
    bool ShouldInvertProjection() const;
    void SetTexelSizeSign(bool positive);
    void BindToPropertySheet(int32_t nameID, ShaderPropertySheet& sheet);
    void UpdateTexelSizeAndMipCount();

    // ---- the temporary pool's link ----
    void* GetTemporaryPoolEntry() const { return m_PoolEntry; }
    void SetTemporaryPoolEntry(void* entry) { m_PoolEntry = entry; }

    // ---- render targets ----
    // Activates the texture (created if needed) or, for null, the back buffer. Flags: 0x1 keep the
    // viewport, 0x2 resolve surfaces that stay bound, 0x4/0x8 colour/depth contents not needed,
    // 0x10/0x20 passed through (0x20: no resolve of the textures being left).
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, int depthSlice = 0, uint32_t flags = 0);
    static bool SetRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* const* textures,
                                 int mipLevel, int face, int depthSlice, uint32_t flags);
    // The render texture behind the device's colour target `index` (its depth target when there is
    // no colour target), null for the back buffer.
    static RenderTexture* GetActive(int index = 0);
    // The back buffer becomes active, then every render texture is released (device reset).
    static void ReleaseAll();
    static size_t GetLiveCount();
    // The GPU memory accounted for all created render textures.
    static int64_t GetTotalAccountedMemory();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    friend struct RenderTextureCreation;
    void ResolveColorFormat();
    void DestroySurfaces();
    bool RefuseWhileCreated(const char* message) const;

    RenderTextureDesc m_Desc;
    int32_t m_ResolvedColorFormat = 0;
    TextureID m_SecondaryTexID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int64_t m_AccountedMemory = 0;
    RenderTexture* m_ListPrev = nullptr;
    RenderTexture* m_ListNext = nullptr;
    bool m_InList = false;
    void* m_PoolEntry = nullptr;
    bool m_DepthBoundMultisampled = false;
    bool m_SecondaryTextureInUse = false;
};

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_Desc.depthFormat, "m_DepthFormat");
    transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
    // The five stored switches live in the creation flag word.
    static const uint32_t kBits[5] = {kRTFlagMipMap, kRTFlagAutoGenerateMips, kRTFlagSRGB, kRTFlagDynamicallyScalable, kRTFlagBindMS};
    static const char* const kNames[5] = {"m_MipMap", "m_GenerateMips", "m_SRGB", "m_UseDynamicScale", "m_BindMS"};
    for (int i = 0; i < 5; ++i)
    {
        bool on = (m_Desc.flags & kBits[i]) != 0;
        transfer.Transfer(on, kNames[i]);
        m_Desc.flags = on ? (m_Desc.flags | kBits[i]) : (m_Desc.flags & ~kBits[i]);
    }
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
}

// Validation of a description against the device (the checks of Create, in order). Logs the first
// failure with the instance ID and answers false; adjusts the description where a fallback exists.
bool ValidateRenderTextureDesc(RenderTextureDesc& desc, int32_t instanceID);

// Render-target setups built from surfaces (null colour entries and a null depth are the back
// buffer), with the per-activation load and store actions taken from the surfaces.
void BuildRenderTargetSetup(RenderTargetSetup& setup, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel,
                            int face, int depthSlice, uint32_t flags);
// Resolves the textures being left, hands the setup to the device and sets viewport and projection.
void ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* const* textures, int textureCount, uint32_t flags);

// The map from device surface to the render texture that owns it.
namespace RenderSurfaceOwnerMap
{
void Set(const RenderSurfaceBase* surface, RenderTexture* texture);
void Remove(const RenderSurfaceBase* surface);
RenderTexture* Find(const RenderSurfaceBase* surface);
void Clear();
} // namespace RenderSurfaceOwnerMap

// What render-target activation needs of the cameras (installed by the camera services; each may
// be null): the current camera's pixel size and whether it is inside its render call with its
// pixel viewport.
struct RenderTextureCameraServices
{
    bool (*currentCameraPixelSize)(int32_t& width, int32_t& height) = nullptr;
    bool (*currentCameraRenderingViewport)(GfxRectInt& viewport) = nullptr;
    // Before a texture's surfaces are destroyed (cameras drop them as targets) and before the texture goes.
    void (*surfacesGoingAway)(RenderTexture* texture) = nullptr;
    void (*textureGoingAway)(RenderTexture* texture) = nullptr;
};
RenderTextureCameraServices& GetRenderTextureCameraServices();

// Registration: the class factory and transfer, the device reset hook, the camera hooks.
void BindRenderTextureClasses();
