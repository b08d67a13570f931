#pragma once
// Font: the engine's font asset. It holds what the text layout needs to place and texture a
// character: the table of character entries (texture rectangle, glyph rectangle, advance), kerning
// pairs, vertical metrics and the texture and material that draw the glyphs. A font is either
// fixed (its glyphs were drawn ahead of time into its texture) or dynamic (it carries a font file's
// bytes and draws glyphs on demand into a texture of its own; see DynamicFontTexture.h). The marker
// of a dynamic font is m_ConvertCase == kDynamicFont.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/TransferBase.h"
#include "serialization/TransferFlags.h"

class Material;
class Texture;

namespace TextRendering
{
// Style bits of every text operation.
enum FontStyleBits : int32_t
{
    kStyleBold = 1,
    kStyleItalic = 2,
};

// Bits a lookup sets in its caller's error word.
enum FontLookupErrors : uint32_t
{
    kFontErrorSizeOnFixedFont = 1,
    kFontErrorStyleOnFixedFont = 2,
    kFontErrorNoFont = 4,
};

inline constexpr int32_t kDynamicFont = -2;
// Sizes above this are laid out at this size.
inline constexpr int32_t kMaxFontSize = 500;

struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
    }
};

using KerningPair = std::pair<uint16_t, uint16_t>;
using KerningTable = std::map<KerningPair, float>;

struct DynamicFontState;

class Font : public NamedObject
{
    DECLARE_NATIVE_CLASS(Font, NamedObject, Font)
public:
    explicit Font(MemLabelId label);
    ~Font() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- lookups (c a character code; size in pixels, 0 the font's own; style bits) ----
    int32_t RemapCharacter(int32_t c) const;
    void ResolveSizeAndStyle(int32_t& size, int32_t& style, uint32_t* errors) const;
    // The entry's texture and glyph rectangles and its flipped flag; zero rectangles when none.
    void GetCharacterRenderInfo(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale, Rectf& uv, Rectf& vert,
                                bool& flipped) const;
    float GetCharacterAdvance(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale) const;
    bool HasCharacterInTexture(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale);
    const float* FindKerningPair(uint16_t left, uint16_t right) const;
    bool HasKerning() const { return !m_KerningValues.empty(); }
    // The glyph texture: m_Texture, else the default material's "_MainTex", else 0.
    int32_t GetTexture() const;
    Texture* GetTextureObject() const;
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    // Index of the character where the summed advances first pass width; -1 at a character without
    // advance; count when all fit.
    int32_t GetCharacterIndexAtWidth(const char16_t* text, int32_t count, int32_t size, int32_t style, float width);
    // Asks a dynamic font to draw the characters into its texture (fixed fonts ignore it).
    void PlaceCharactersInTexture(const char16_t* text, int32_t count, int32_t size, int32_t style);
    // ---- dynamic fonts (FreeType faces from m_FontData, glyphs drawn into the font's texture) ----
    // Opens the face of the font's bytes once, puts its family name first among the font names and
    // takes the ascent and line spacing from it when no ascent is stored.
    void SetupDynamicFont();
    // A fresh empty glyph texture (and the glyph table emptied). False when it cannot be made.
    bool ResetCachedTexture();
    // Draws one glyph into the texture; false when it does not fit.
    bool AddCharacterToTexture(int32_t c, int32_t size, int32_t style, float scale);
    int32_t GetDynamicTextureSize() const;

    static void InitializeClass();
    static void CleanupClass();

    // ---- fields ----
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float v) { m_LineSpacing = v; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t v) { m_FontSize = v; }
    Material* GetMaterial() const;
    int32_t GetMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }
    void SetMaterial(int32_t id) { m_DefaultMaterial = PPtr<Material>(id); }
    void SetTexture(int32_t id) { m_Texture = PPtr<Texture>(id); }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float v) { m_Ascent = v; }
    float GetDescent() const { return m_Descent; }
    void SetDescent(float v) { m_Descent = v; }
    float GetPixelScale() const { return m_PixelScale; }
    void SetPixelScale(float v) { m_PixelScale = v; }
    int32_t GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int32_t v) { m_CharacterPadding = v; }
    int32_t GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int32_t v) { m_CharacterSpacing = v; }
    int32_t GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int32_t v) { m_ConvertCase = v; }
    int32_t GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int32_t v) { m_AsciiStartOffset = v; }
    float GetTracking() const { return m_Tracking; }
    bool GetUseLegacyBoundsCalculation() const { return m_UseLegacyBoundsCalculation; }
    bool GetShouldRoundAdvanceValue() const { return m_ShouldRoundAdvanceValue; }
    uint32_t GetDefaultStyle() const { return m_DefaultStyle; }
    int32_t GetFontRenderingMode() const { return m_FontRenderingMode; }
    dynamic_array<CharacterInfo>& GetCharacterRects() { return m_CharacterRects; }
    KerningTable& GetKerningValues() { return m_KerningValues; }
    const dynamic_array<uint8_t>& GetFontData() const { return m_FontData; }
    void SetFontData(const uint8_t* data, size_t size);
    std::vector<core::string>& GetFontNames() { return m_FontNames; }
    const dynamic_array<PPtr<Font> >& GetFallbackFonts() const { return m_FallbackFonts; }
    // Re-keys the lookup from m_CharacterRects (an unset index becomes the entry's position, an unset
    // size the font's own size).
    void RebuildCharacterLookup();
    // Adds one entry to the table and the lookup (the dynamic texture's glyphs).
    void AddCharacter(const CharacterInfo& info);
    // Empties the table and the lookup (a dynamic texture reset).
    void ClearCharacters();

private:
    const CharacterInfo* FindEntry(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale) const;
    DynamicFontState& Dynamic();

    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;

    KerningTable m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    bool m_ShouldRoundAdvanceValue = true;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_Lookup;
    dynamic_array<uint8_t> m_FontData;
    std::vector<core::string> m_FontNames;
    dynamic_array<PPtr<Font> > m_FallbackFonts;
    std::unique_ptr<DynamicFontState> m_Dynamic;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
};

// The engine's default font: the built-in "Arial.ttf" (null when the built-in resources lack it).
// Loaded once and kept.
Font* GetDefaultFont();

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // The size is stored as a float and read back truncated.
    float size = static_cast<float>(m_FontSize);
    transfer.Transfer(size, "m_FontSize", kHideInEditorFlag);
    if constexpr (TransferFunction::kIsReading)
        m_FontSize = SaturatingToInt32(size);
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorFlag);
    transfer.Align();
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    // A dynamic font stores no table: its glyphs are drawn anew after every load.
    if constexpr (TransferFunction::kIsReading)
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        if (IsDynamic())
            m_CharacterRects.clear();
    }
    else
    {
        dynamic_array<CharacterInfo> stored;
        if (!IsDynamic())
            stored = m_CharacterRects;
        transfer.Transfer(stored, "m_CharacterRects");
    }
    transfer.Transfer(m_KerningValues, "m_KerningValues", kHideInEditorFlag);
    transfer.Transfer(m_PixelScale, "m_PixelScale", kHideInEditorFlag);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kHideInEditorFlag);
    transfer.Align();
    transfer.Transfer(m_Ascent, "m_Ascent", kHideInEditorFlag);
    transfer.Transfer(m_Descent, "m_Descent", kHideInEditorFlag);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kHideInEditorFlag);
    transfer.Transfer(m_FontNames, "m_FontNames", kHideInEditorFlag);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kHideInEditorFlag);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    transfer.Transfer(m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kHideInEditorFlag);
    transfer.Transfer(m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue", kHideInEditorFlag);
}

void BindFontClass();
} // namespace TextRendering
