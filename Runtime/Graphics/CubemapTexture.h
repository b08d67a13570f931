#pragma once
// Cubemap: a Texture2D whose pixel block holds six square faces, each with its own mip chain. It
// changes what six faces require: the creation checks, the device upload, the per-face mip rebuild,
// the asynchronous-load request, and the stored list of source textures. Cube maps always clamp.

#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    DECLARE_NATIVE_CLASS(Cubemap, Texture2D, Cubemap)
public:
    explicit Cubemap(MemLabelId label);
    ~Cubemap() override = default;

    int32_t GetImageCount() const override { return 6; }
    int32_t GetDimension() const override { return kCubeDimension; }
    void FillAsyncLoadRequestForClass(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;
    void UploadTexture(bool dontUseSubImage = false) override;
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0, int32_t imageCount = 6, int32_t mipCount = -1,
                     intptr_t nativeTexture = 0, int32_t dimension = 4) override;
    void RebuildMipMap() override;

    const dynamic_array<PPtr<Texture2D> >& GetSourceTextures() const { return m_SourceTextures; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_SourceTextures, "m_SourceTextures");
        transfer.Align();
    }

private:
    static constexpr int32_t kCubeDimension = 4;
    dynamic_array<PPtr<Texture2D> > m_SourceTextures;
};

// Six consecutive faces to the device (crunched data decoded first when flag 4 is set).
bool UploadCubemapFaces(TextureID texture, const uint8_t* data, uint64_t size, uint64_t faceSize, int32_t width, int32_t height, int32_t mipCount,
                        GraphicsFormat format, uint32_t uploadFlags);
// The graphics format of an upload: sRGB when the project is linear and the texture stores sRGB.
GraphicsFormat GetUploadGraphicsFormat(TextureFormat format, int32_t storedColorSpace);
