#pragma once
// LowerResBlitTexture: a texture without pixel data. Its identifier names, in the device's texture
// table, the engine's rendered image when the host copies a frame rendered at another size into
// the screen's presentable buffer; the host sets its size and texel size for each copy. The screen
// manager keeps one, made on first request.

#include "Runtime/Graphics/Texture.h"

class ScreenManager;

class LowerResBlitTexture : public Texture
{
    DECLARE_NATIVE_CLASS(LowerResBlitTexture, Texture, LowerResBlitTexture)
public:
    explicit LowerResBlitTexture(MemLabelId label) : Texture(label) {}
    ~LowerResBlitTexture() override = default;

    // The device's table entry of the identifier goes with the texture (the entry only borrows
    // another texture's name).
    void CleanupBeforeDestroy() override;
    void ApplySettings() override {}
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetImageCount() const override { return 1; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int32_t, int32_t, int32_t) const override { return false; }

    // The size of the image drawn through it; the texel size is 1/width and yScale/height.
    void SetSize(int32_t width, int32_t height, float yScale = 1.0f);

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// The screen manager's blit texture, made on first request (null without a screen manager or when
// it cannot be made).
LowerResBlitTexture* GetLowerResBlitTexture(ScreenManager* manager);
