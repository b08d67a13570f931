#include "Modules/TextRendering/Public/Font.h"

#include <algorithm>
#include <tuple>

#include "Modules/TextRendering/DynamicFontState.h"
#include "Modules/TextRendering/Public/TextMeshCache.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Time/TimeManager.h"
#include "serialization/ObjectTransfer.h"

namespace TextRendering
{
namespace
{
// Lookup order: index, size, style (larger first), scale.
bool KeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    return std::make_tuple(a.index, a.size, -a.style, a.scale) < std::make_tuple(b.index, b.size, -b.style, b.scale);
}

int32_t CurrentFrame()
{
    TimeManager* t = GetTimeManagerPtr();
    return t != nullptr ? t->GetFrameCount() : 0;
}
} // namespace

Font::Font(MemLabelId label) : NamedObject(label)
{
}

Font::~Font() = default;

void Font::Reset()
{
    Super::Reset();
    m_Tracking = 1.0f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

void Font::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    m_Dynamic.reset();
    m_Lookup.clear();
    m_CharacterRects.clear();
}

void Font::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // A negative scale marks a grid font whose table is in texture units: turn it into pixels.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = GetTextureObject();
        const float scale = texture != nullptr ? -m_PixelScale / static_cast<float>(texture->GetDataWidth()) : 1.0f;
        for (CharacterInfo& c : m_CharacterRects)
        {
            c.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
            c.advance = c.advance / scale;
        }
        m_LineSpacing /= scale;
        m_PixelScale = scale;
    }
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back(core::string("Arial"));
        }
        SetupDynamicFont();
        ResetCachedTexture();
    }
    if ((mode & 1) == 0)
        TextMeshCache::FlushAndRebuildTextMeshes();
}

void Font::SetFontData(const uint8_t* data, size_t size)
{
    m_FontData.assign(data, data + size);
}

int32_t Font::RemapCharacter(int32_t c) const
{
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        c = static_cast<int8_t>(c & 0xFF);
        if (m_ConvertCase == 1 && c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        else if (m_ConvertCase == 2 && c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
    }
    // The offset comes from the font file: subtract without overflow (wrapping, as the table look-up
    // refuses what lies outside it either way).
    return static_cast<int32_t>(static_cast<uint32_t>(c) - static_cast<uint32_t>(m_AsciiStartOffset));
}

void Font::ResolveSizeAndStyle(int32_t& size, int32_t& style, uint32_t* errors) const
{
    if (IsDynamic())
        return;
    if (size != m_FontSize)
    {
        size = 0;
        if (errors != nullptr)
            *errors |= kFontErrorSizeOnFixedFont;
    }
    if (style != 0)
    {
        style = 0;
        if (errors != nullptr)
            *errors |= kFontErrorStyleOnFixedFont;
    }
}

const CharacterInfo* Font::FindEntry(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale) const
{
    CharacterInfo key;
    key.index = static_cast<uint32_t>(RemapCharacter(c));
    key.size = std::min(size == 0 ? m_FontSize : size, kMaxFontSize);
    key.style = style;
    ResolveSizeAndStyle(key.size, key.style, errors);
    key.scale = IsDynamic() ? scale : 1.0f;
    auto it = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), key, &KeyLess);
    if (it == m_Lookup.end() || KeyLess(key, *it))
        return nullptr;
    return &*it;
}

void Font::GetCharacterRenderInfo(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale, Rectf& uv, Rectf& vert,
                                  bool& flipped) const
{
    const CharacterInfo* e = FindEntry(c, size, style, errors, scale);
    uv = e != nullptr ? e->uv : Rectf();
    vert = e != nullptr ? e->vert : Rectf();
    flipped = e != nullptr && e->flipped;
}

float Font::GetCharacterAdvance(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale) const
{
    const CharacterInfo* e = FindEntry(c, size, style, errors, scale);
    return e != nullptr ? e->advance * m_Tracking : 0.0f;
}

bool Font::HasCharacterInTexture(int32_t c, int32_t size, int32_t style, uint32_t* errors, float scale)
{
    const CharacterInfo* e = FindEntry(c, size, style, errors, scale);
    if (e == nullptr)
        return false;
    const_cast<CharacterInfo*>(e)->lastUsedFrame = CurrentFrame();
    return true;
}

const float* Font::FindKerningPair(uint16_t left, uint16_t right) const
{
    auto it = m_KerningValues.find(KerningPair(left, right));
    return it != m_KerningValues.end() ? &it->second : nullptr;
}

Material* Font::GetMaterial() const
{
    return m_DefaultMaterial;
}

int32_t Font::GetTexture() const
{
    if (static_cast<Texture*>(m_Texture) != nullptr)
        return m_Texture.GetInstanceID();
    if (Material* m = m_DefaultMaterial)
    {
        static const FastPropertyName kMainTex("_MainTex");
        return m->GetTexture(kMainTex.index);
    }
    return 0;
}

Texture* Font::GetTextureObject() const
{
    return dynamic_cast<Texture*>(Object::IDToPointerMaybeThreaded(GetTexture(), false));
}

void Font::RebuildCharacterLookup()
{
    m_Lookup.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& c = m_CharacterRects[i];
        if (c.index == 0xFFFFFFFFu)
            c.index = static_cast<uint32_t>(i);
        if (c.size == 0)
            c.size = m_FontSize;
        auto it = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), c, &KeyLess);
        // A repeated key keeps the first entry.
        if (it == m_Lookup.end() || KeyLess(c, *it))
            m_Lookup.insert(it, c);
    }
}

void Font::AddCharacter(const CharacterInfo& info)
{
    m_CharacterRects.push_back(info);
    auto it = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), info, &KeyLess);
    if (it == m_Lookup.end() || KeyLess(info, *it))
        m_Lookup.insert(it, info);
}

void Font::ClearCharacters()
{
    m_CharacterRects.clear();
    m_Lookup.clear();
}

int32_t Font::GetCharacterIndexAtWidth(const char16_t* text, int32_t count, int32_t size, int32_t style, float width)
{
    PlaceCharactersInTexture(text, count, 0, 0);
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float a = GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
        if (a == 0.0f)
            return -1;
        sum += a;
        if (width < sum)
            return i;
    }
    return count;
}

Font* GetDefaultFont()
{
    static PPtr<Font> s_Default;
    static bool s_Looked = false;
    if (!s_Looked && AreBuiltinResourcesInitialized())
    {
        s_Looked = true;
        if (Object* o = GetBuiltinResourceManager().GetResource(TypeOf<Font>(), "Arial.ttf"))
            s_Default = PPtr<Font>(o->GetInstanceID());
    }
    return s_Default;
}
} // namespace TextRendering
