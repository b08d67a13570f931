#pragma once
// Texture: the abstract base of every texture asset (2D, cube, 3D, arrays, render textures). It owns
// what all textures share: the sampler settings and their application to the device, the device
// texture identifier, the stored colour space and usage value, the fallback-format fields, the
// texel size and mip count, pixel data kept in a separate resource file (m_StreamData) with its
// asynchronous upload, and the class-wide controls: the map from identifier to texture, the master
// texture limit (top mip levels skipped on upload) and the anisotropic filtering mode.

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/AsyncUploadFence.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "serialization/TransferBase.h"

struct AsyncTextureLoadRequest;
class ImageView;
class TextureImageData;

class Texture : public NamedObject
{
    DECLARE_NATIVE_CLASS(Texture, NamedObject, Texture)
public:
    explicit Texture(MemLabelId label);
    ~Texture() override;

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void Reset() override;
    void SetName(const char* name) override;
    // Textures reference no other objects.
    bool IsSkippedByUnusedAssetScan() const override { return true; }

    // ---- the texture's own operations ----
    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int32_t GetGPUWidth() const { return GetDataWidth(); }
    virtual int32_t GetGPUHeight() const { return GetDataHeight(); }
    virtual void GetTexelSize(float& x, float& y) const { x = m_TexelSizeX; y = m_TexelSizeY; }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t CountMipmaps() const { return m_MipCount; }
    virtual int32_t GetSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNonPowerOfTwoSupported() const { return false; }
    virtual bool CanReloadPixels() const { return true; }
    virtual bool IsMemorylessSurface() const { return false; }
    virtual bool IsBindMS() const { return false; }
    virtual bool IsRandomWriteEnabled() const { return false; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetImageCount() const { return 1; }
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetStereoUsage() const { return 0; }
    virtual void FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip) { (void)request; (void)mipsToSkip; }
    virtual bool AwaitStreamedUpload();
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    // Copies pixels of one image and mip level into the caller's image record.
    virtual bool ExtractImage(const ImageView& image, int32_t imageIndex, int32_t mipLevel, int32_t flags) const = 0;

    // ---- settings ----
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWriting() { return m_TextureSettings; }
    // Each stores the value and applies the settings only when it changed.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetWrapModeU(int32_t mode);
    void SetWrapModeV(int32_t mode);
    void SetWrapModeW(int32_t mode);
    void SetWrapMode(int32_t mode);
    void SetLightmapFormat(int32_t format);
    void SetStoredColorSpace(int32_t colorSpace);
    void SetStoredColorSpaceNoApply(int32_t colorSpace) { m_ColorSpace = colorSpace; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // The stored colour space when the project renders in linear space, else 0.
    int32_t GetActiveTextureColorSpace() const;

    TextureID GetTextureID() const { return m_TexID; }
    bool IsUploaded() const { return m_Uploaded; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    void IncrementUpdateCount() { ++m_UpdateCount; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForWriting() { return m_StreamData; }
    int32_t GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }

    // ---- pixel data in a resource file ----
    bool BeginAsyncStreamedUpload(int32_t mipsToSkip, bool notify);
    bool IsAsyncUploadComplete() const;
    const AsyncUploadFence& GetUploadFence() const { return m_UploadFence; }
    // Called once the request's data has been read (or its read failed): any thread.
    void OnAsyncUploadFinished();
    void FillAsyncTextureLoadRequest(AsyncTextureLoadRequest& request, int32_t mipsToSkip, bool notify);
    bool ReloadFromDisk(const void* data, bool readable);
    bool HasPersistentSource() const;

    // ---- class-wide ----
    static Texture* FindTextureByID(TextureID id);
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    static int32_t GetMasterTextureLimit();
    static void SetAnisoLimit(int32_t mode, bool force = false);
    static int32_t GetAnisoLimit();
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);
    // Forced anisotropy limits (9 and 16): mode 2 uses both, mode 1 the maximum.
    static void SetForcedAnisoLimits(int32_t minimum, int32_t maximum);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
        transfer.Align();
    }

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    bool m_Uploaded = false;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadFence m_UploadFence;
    std::atomic<int32_t> m_AsyncUploadFinished{0};
    uint32_t m_UpdateCount = 0;
};

// The non-owning map from device identifier to texture. Entering an identifier already present
// keeps the first texture; removing an absent one does nothing.
namespace TextureIdMap
{
void Initialize();
void Cleanup();
void Insert(TextureID id, Texture* texture);
void Remove(TextureID id);
Texture* Find(TextureID id);
} // namespace TextureIdMap

// A new identifier from the device doing the work (or the process-wide counter without one).
TextureID CreateTextureIDForTexture();
void FreeTextureIDOfTexture(TextureID id);
// Normalises a stored colour space: anything above 0 is sRGB (1).
inline int32_t NormalizeStoredColorSpace(int32_t value) { return value > 0 ? 1 : 0; }
