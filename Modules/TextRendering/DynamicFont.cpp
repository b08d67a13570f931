// Dynamic fonts: glyphs drawn on demand with FreeType from the font's own bytes into an 8-bit alpha
// texture that the font owns. When the texture is full it is grown and rebuilt with only the glyphs
// of the request at hand; text laid out earlier is then laid out again.

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "Modules/TextRendering/DynamicFontState.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMeshCache.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace TextRendering
{
namespace
{
FT_Library g_Library = nullptr;
// Faces still open: the library stays until the last one is closed.
int32_t g_OpenFaces = 0;
// Largest side a glyph texture grows to.
constexpr int32_t kMaxTextureSize = 2048;
bool g_Rebuilding = false;

FT_Face FaceOf(const DynamicFontState& d)
{
    return static_cast<FT_Face>(d.face);
}

template<class T>
T* ProduceObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

DynamicFontState::~DynamicFontState()
{
    if (face != nullptr && g_Library != nullptr)
    {
        FT_Done_Face(static_cast<FT_Face>(face));
        --g_OpenFaces;
    }
    if (Texture2D* t = texture)
        DestroyWithoutChecks(t);
    if (Material* m = material)
        DestroyWithoutChecks(m);
}

void Font::InitializeClass()
{
    if (g_Library == nullptr && FT_Init_FreeType(&g_Library) != 0)
    {
        g_Library = nullptr;
        ErrorString("Could not initialize FreeType");
    }
}

void Font::CleanupClass()
{
    // Fonts destroyed after this still close their faces, so the library is kept while any is open.
    if (g_Library != nullptr && g_OpenFaces == 0)
    {
        FT_Done_FreeType(g_Library);
        g_Library = nullptr;
    }
}

DynamicFontState& Font::Dynamic()
{
    if (m_Dynamic == nullptr)
        m_Dynamic = std::make_unique<DynamicFontState>();
    return *m_Dynamic;
}

int32_t Font::GetDynamicTextureSize() const
{
    return m_Dynamic != nullptr ? m_Dynamic->width : 0;
}

void Font::SetupDynamicFont()
{
    DynamicFontState& d = Dynamic();
    if (d.faceOpened || m_FontData.empty())
        return;
    d.faceOpened = true;
    if (g_Library == nullptr)
        InitializeClass();
    FT_Face face = nullptr;
    if (g_Library == nullptr || FT_New_Memory_Face(g_Library, m_FontData.data(), static_cast<FT_Long>(m_FontData.size()), 0, &face) != 0)
    {
        ErrorString("Failed to load font from memory");
        return;
    }
    d.face = face;
    ++g_OpenFaces;
    d.faceIsItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    d.faceIsBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const core::string family(face->family_name != nullptr ? face->family_name : "Unreadeable font name.");
    if (m_FontNames.empty() || m_FontNames.front() != family)
        m_FontNames.insert(m_FontNames.begin(), family);
    if (m_Ascent != 0.0f || m_FontSize <= 0)
        return;
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(m_FontSize), 0);
    const float ppem = static_cast<float>(face->size->metrics.y_ppem);
    const float units = static_cast<float>(face->units_per_EM);
    m_Ascent = static_cast<float>(face->ascender) * ppem / units;
    m_LineSpacing = static_cast<float>(face->height) * ppem / units;
}

bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    DynamicFontState& d = Dynamic();
    Texture2D* texture = d.texture;
    if (texture == nullptr)
    {
        texture = ProduceObject<Texture2D>();
        texture->Reset();
        texture->SetHideFlags(61);
        d.texture = texture;
    }
    if (!texture->InitTexture(d.width, d.height, kTexFormatAlpha8, 0, 1, 1))
        return false;
    texture->UnshareTextureData();
    if (TextureImageData* image = texture->GetImageData())
        std::fill(image->m_Bytes.begin(), image->m_Bytes.end(), 0);
    m_Texture = PPtr<Texture>(texture->GetInstanceID());
    // The glyphs draw with the font's material, or with a text material made for the texture.
    static const FastPropertyName kMainTex("_MainTex");
    Material* material = m_DefaultMaterial;
    if (material == nullptr)
    {
        if (Shader* shader = ScriptMapper::FindShader("GUI/Text Shader"))
        {
            material = Material::CreateMaterial(shader, 61);
            d.material = material;
            m_DefaultMaterial = PPtr<Material>(material->GetInstanceID());
        }
    }
    if (material != nullptr)
        material->SetTexture(kMainTex.index, texture->GetInstanceID());
    ClearCharacters();
    d.rowY = 0;
    d.rowHeight = 0;
    d.penX = 0;
    d.dirty = true;
    return true;
}

bool Font::AddCharacterToTexture(int32_t c, int32_t size, int32_t style, float scale)
{
    DynamicFontState& d = Dynamic();
    Texture2D* texture = d.texture;
    FT_Face face = FaceOf(d);
    if (texture == nullptr || texture->GetImageData() == nullptr)
        return false;
    const int32_t pixelSize = std::min(size == 0 ? m_FontSize : size, kMaxFontSize);
    const int32_t renderStyle = style | static_cast<int32_t>(m_DefaultStyle);

    // Render; a character the face cannot draw becomes an empty glyph with no advance.
    int32_t width = 0, rows = 0, pitch = 0;
    const uint8_t* pixels = nullptr;
    Rectf vert;
    float advance = 0.0f;
    FT_UInt glyph = face != nullptr ? FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) : 0;
    if (glyph != 0)
    {
        FT_Matrix shear = {0x10000, (renderStyle & kStyleItalic) != 0 && !d.faceIsItalic ? 0x4000 : 0, 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(static_cast<float>(pixelSize) * scale * 64.0f), 72, 72);
        const FT_Int32 loadFlags = m_FontRenderingMode == 1 ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING;
        if (FT_Load_Glyph(face, glyph, loadFlags) == 0 &&
            (face->glyph->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0))
        {
            FT_GlyphSlot slot = face->glyph;
            float boldOffset = 0.0f;
            if ((renderStyle & kStyleBold) != 0 && !d.faceIsBold)
            {
                const float strength = std::max(static_cast<float>(pixelSize) * scale / 55.0f, 1.0f);
                FT_Bitmap_Embolden(g_Library, &slot->bitmap, static_cast<FT_Pos>(strength * 64.0f), static_cast<FT_Pos>(strength * 64.0f));
                boldOffset = strength;
            }
            // Only 8-bit grey bitmaps are copied; others (monochrome) are converted to 0 and 255.
            static FT_Bitmap s_Converted;
            static bool s_ConvertedReady = false;
            const FT_Bitmap* bitmap = &slot->bitmap;
            if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
            {
                if (!s_ConvertedReady)
                {
                    FT_Bitmap_Init(&s_Converted);
                    s_ConvertedReady = true;
                }
                FT_Bitmap_Convert(g_Library, bitmap, &s_Converted, 4);
                if (s_Converted.num_grays != 256 && s_Converted.num_grays > 1)
                    for (unsigned i = 0; i < s_Converted.rows * static_cast<unsigned>(std::abs(s_Converted.pitch)); ++i)
                        s_Converted.buffer[i] = static_cast<uint8_t>(255.0f / static_cast<float>(s_Converted.num_grays - 1) * s_Converted.buffer[i]);
                bitmap = &s_Converted;
            }
            width = static_cast<int32_t>(bitmap->width);
            rows = static_cast<int32_t>(bitmap->rows);
            pitch = bitmap->pitch;
            pixels = width * rows != 0 ? bitmap->buffer : nullptr;
            const float k = 1.0f / scale;
            vert = Rectf(k * static_cast<float>(slot->bitmap_left), k * (boldOffset + static_cast<float>(slot->bitmap_top)),
                         k * static_cast<float>(width), -k * static_cast<float>(rows));
            advance = k * static_cast<float>(slot->advance.x) / 64.0f;
            if (m_ShouldRoundAdvanceValue)
                advance = std::floor(advance + 0.5f);
        }
    }

    // Place: the glyph with its padding on every side and the spacing kept free right and above.
    // Padding and spacing come from the font file: a negative one moved the pen back past the
    // texture's start (glyphs were copied before its pixels) and a huge one overflowed, so both are
    // kept between 0 and the largest texture.
    const int32_t pad = std::clamp(m_CharacterPadding, 0, kMaxTextureSize);
    const int32_t spacing = std::clamp(m_CharacterSpacing, 0, kMaxTextureSize);
    const int32_t w = pixels != nullptr ? width + 2 * pad : 0;
    const int32_t h = pixels != nullptr ? rows + 2 * pad : 0;
    const int32_t cellW = w + spacing;
    const int32_t cellH = h + spacing;
    if (d.penX + cellW > d.width)
    {
        d.rowY += d.rowHeight;
        d.rowHeight = 0;
        d.penX = 0;
    }
    if (cellW > d.width || d.rowY + cellH > d.height)
        return false;
    const int32_t x0 = d.penX;
    const int32_t y0 = d.rowY;
    d.penX += cellW;
    d.rowHeight = std::max(d.rowHeight, cellH);

    TextureImageData* image = texture->GetImageData();
    if (pixels != nullptr)
    {
        // Texture rows go bottom to top, bitmap rows top to bottom.
        uint8_t* bytes = image->GetImageData(0);
        for (int32_t r = 0; r < rows; ++r)
        {
            const uint8_t* src = pitch >= 0 ? pixels + r * pitch : pixels + (rows - 1 - r) * -pitch;
            uint8_t* dst = bytes + static_cast<size_t>(y0 + pad + rows - 1 - r) * static_cast<size_t>(d.width) + x0 + pad;
            std::copy(src, src + width, dst);
        }
        d.dirty = true;
    }

    CharacterInfo info;
    info.index = static_cast<uint32_t>(RemapCharacter(c));
    info.size = pixelSize;
    info.style = style;
    info.scale = scale;
    const float tw = static_cast<float>(d.width);
    const float th = static_cast<float>(d.height);
    info.uv = Rectf(static_cast<float>(x0) / tw, static_cast<float>(y0) / th, static_cast<float>(w) / tw, static_cast<float>(h) / th);
    if (pixels != nullptr)
        info.vert = Rectf(vert.x - static_cast<float>(pad), vert.y + static_cast<float>(pad), vert.width + 2.0f * static_cast<float>(pad),
                          vert.height - 2.0f * static_cast<float>(pad));
    info.advance = advance;
    AddCharacter(info);
    return true;
}

void Font::PlaceCharactersInTexture(const char16_t* text, int32_t count, int32_t size, int32_t style)
{
    if (!IsDynamic())
        return;
    DynamicFontState& d = Dynamic();
    if (static_cast<Texture2D*>(d.texture) == nullptr && !ResetCachedTexture())
        return;
    const float scale = 1.0f;
    std::set<int32_t> codes;
    for (int32_t i = 0; i < count; ++i)
        if (text[i] >= 32)
            codes.insert(text[i]);
    bool rebuilt = false;
    for (auto it = codes.begin(); it != codes.end(); ++it)
    {
        if (HasCharacterInTexture(*it, size, style, nullptr, scale) || AddCharacterToTexture(*it, size, style, scale))
            continue;
        // Full: a larger texture, rebuilt with this request's glyphs only.
        if (d.width >= kMaxTextureSize && d.height >= kMaxTextureSize)
            break;
        if (d.width < d.height)
            d.width *= 2;
        else
            d.height *= 2;
        if (!ResetCachedTexture())
            return;
        rebuilt = true;
        it = codes.begin();
        if (!HasCharacterInTexture(*it, size, style, nullptr, scale))
            AddCharacterToTexture(*it, size, style, scale);
    }
    Texture2D* texture = d.texture;
    if (d.dirty && texture != nullptr)
    {
        texture->UpdateImageDataDontTouchMipmap();
        d.dirty = false;
    }
    // Text laid out before the rebuild points at glyphs that moved: lay it out again.
    if (rebuilt && !g_Rebuilding)
    {
        g_Rebuilding = true;
        TextMeshCache::FlushAndRebuildTextMeshes();
        g_Rebuilding = false;
    }
}
} // namespace TextRendering
