#include "Modules/TextRendering/Public/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/UTF8.h"

namespace TextRendering
{
std::u16string Utf8ToUtf16(const char* text, size_t bytes)
{
    std::u16string out(bytes, u'\0');
    size_t units = 0;
    if (bytes == 0 || !ConvertUtf8ToUtf16(text, bytes, reinterpret_cast<uint16_t*>(out.data()), &units))
        return std::u16string();
    out.resize(units);
    return out;
}

TextLayout::TextLayout(const std::u16string& text, Font& font, const TextLayoutSettings& settings, std::vector<LayoutVertex>& vertices)
    : m_Text(text), m_Font(font), m_Settings(settings), m_Vertices(vertices)
{
    const int32_t requested = settings.fontSize != 0 ? settings.fontSize : font.GetFontSize();
    m_FontSize = SaturatingToInt32(std::floor(static_cast<float>(requested) * settings.sizeRatio + 0.5f));
    FormatState bottom;
    bottom.style = settings.fontStyle;
    bottom.color = settings.color;
    bottom.size = m_FontSize;
    m_Format.push_back(bottom);
}

float TextLayout::Snap(float v) const
{
    if (!m_Settings.roundToPixels)
        return v;
    const float k = m_Settings.pixelScale;
    return std::floor(v * k + 0.5f) / k;
}

float TextLayout::Metric(float value, float size) const
{
    const int32_t own = m_Font.GetFontSize();
    if (size != 0.0f && own != 0)
        return value * std::min(size, static_cast<float>(kMaxFontSize)) / static_cast<float>(own);
    return value;
}

void TextLayout::Prepare()
{
    if (m_Settings.richText)
        ParseFormatChanges(m_Text, m_Changes);
    size_t materials = 1;
    for (FormatChange& r : m_Changes)
    {
        if ((r.flags & kFormatSize) != 0)
            r.size = r.size != 0 ? SaturatingToInt32(static_cast<float>(r.size) * m_Settings.scaleFactor * m_Settings.sizeRatio)
                                 : SaturatingToInt32(static_cast<float>(m_FontSize) * m_Settings.scaleFactor);
        if (r.material >= 8 || r.material < 0)
        {
            WarningString(FormatString("Only %d materials are allowed per TextMesh.", 8).c_str());
            r.material = 0;
        }
        if ((r.flags & (kFormatMaterial | kFormatQuad)) != 0)
            materials = std::max(materials, static_cast<size_t>(r.material) + 1);
    }
    m_MaterialLists.assign(materials, std::vector<int32_t>());
    const FormatState& f = m_Format.back();
    const char16_t space = u' ';
    m_Font.PlaceCharactersInTexture(&space, 1, m_FontSize, f.style);
    PlaceRequestedCharacters();
    const float spaceAdvance = m_Font.GetCharacterAdvance(' ', m_FontSize, f.style, &m_Errors, m_Settings.pixelScale);
    m_TabSize = spaceAdvance != 0.0f ? SaturatingToInt32(static_cast<float>(m_Settings.tabSize) * spaceAdvance) : m_Settings.tabSize * 4;
    const size_t n = m_Text.size() + 1;
    m_Cursor.assign(n, Vector2f(0, 0));
    m_Widths.assign(n, 0.0f);
    m_Sizes.assign(n, 0.0f);
    m_Vertices.assign(4 * n, LayoutVertex());
}

void TextLayout::SetQuad(int32_t i, Vector2f a, Vector2f b, Vector2f c, Vector2f d)
{
    LayoutVertex* v = &m_Vertices[4 * static_cast<size_t>(i)];
    v[0].position = Vector3f(a.x, a.y, 0);
    v[1].position = Vector3f(b.x, b.y, 0);
    v[2].position = Vector3f(c.x, c.y, 0);
    v[3].position = Vector3f(d.x, d.y, 0);
}

bool TextLayout::Run()
{
    const int32_t length = static_cast<int32_t>(m_Text.size());
    for (int32_t i = 0; i <= length; ++i)
    {
        if (!ApplyFormatChanges(i))
            return false;
        const FormatState& f = m_Format.back();
        m_Sizes[i] = static_cast<float>(f.size);
        const int32_t c = i < length ? m_Text[i] : 10;
        const float ascent = Snap(Metric(m_Font.GetAscent(), static_cast<float>(f.size)));
        m_Cursor[i] = Vector2f(m_PenX, m_Baseline - ascent);
        switch (c)
        {
            case 9:
                if (!TabStep(i))
                    return false;
                break;
            case 32: SpaceStep(i); break;
            case 10:
                if (!LineBreak(i))
                {
                    m_AllFit = m_AllFit && i == length;
                    if (!m_Settings.generateOutOfBounds)
                        return m_AllFit;
                }
                break;
            default:
                if (!GlyphStep(i, c))
                    return false;
                break;
        }
    }
    return m_AllFit;
}

// Every character gets its glyph at the size and style the markup gives it.
void TextLayout::PlaceRequestedCharacters()
{
    std::map<std::pair<int32_t, int32_t>, std::u16string> runs;
    std::vector<std::pair<int32_t, int32_t> > stack{{m_FontSize, m_Format.back().style}};
    size_t next = 0;
    const int32_t length = static_cast<int32_t>(m_Text.size());
    for (int32_t i = 0; i < length; ++i)
    {
        while (next < m_Changes.size() && m_Changes[next].start <= i && i < length)
        {
            const FormatChange& r = m_Changes[next++];
            if ((r.flags & kFormatClosing) != 0)
            {
                if (stack.size() > 1)
                    stack.pop_back();
            }
            else
            {
                std::pair<int32_t, int32_t> top = stack.back();
                if ((r.flags & kFormatSize) != 0)
                    top.first = r.size;
                top.second |= r.flags & (kFormatBold | kFormatItalic);
                stack.push_back(top);
            }
            i = std::max(i, r.start + r.length);
        }
        if (i < length)
            runs[stack.back()].push_back(m_Text[i]);
    }
    for (const auto& [key, text] : runs)
        m_Font.PlaceCharactersInTexture(text.data(), static_cast<int32_t>(text.size()), key.first, key.second);
}

bool TextLayout::ApplyFormatChanges(int32_t& i)
{
    const int32_t length = static_cast<int32_t>(m_Text.size());
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= i)
    {
        const FormatChange& r = m_Changes[m_NextChange++];
        int32_t consumeFrom = i;
        if ((r.flags & kFormatClosing) != 0)
        {
            if (m_Format.size() > 1)
                m_Format.pop_back();
        }
        else
        {
            FormatState f = m_Format.back();
            f.style |= r.flags & (kFormatBold | kFormatItalic);
            if ((r.flags & kFormatColor) != 0)
                f.color = r.color;
            if ((r.flags & kFormatSize) != 0)
                f.size = r.size;
            if ((r.flags & kFormatMaterial) != 0)
                f.material = r.material;
            m_Format.push_back(f);
            if ((r.flags & kFormatQuad) != 0)
            {
                if (!QuadStep(i, r))
                    return false;
                consumeFrom = i + 1;
            }
        }
        // The tag's own characters take no room and draw nothing.
        const int32_t end = std::min(r.start + r.length, length);
        for (int32_t j = consumeFrom; j < end; ++j)
        {
            SetQuad(j, Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX, m_Baseline));
            m_Cursor[j] = Vector2f(m_PenX, m_Baseline);
            m_Widths[j] = 0.0f;
            m_Sizes[j] = 0.0f;
        }
        i = std::max(i, end);
    }
    return true;
}

bool TextLayout::QuadStep(int32_t i, const FormatChange& r)
{
    const FormatState& f = m_Format.back();
    float h = Snap(static_cast<float>(f.size));
    if (h == 0.0f)
        h = Snap(m_Font.GetFontSize() != 0 ? static_cast<float>(m_Font.GetFontSize()) : m_Font.GetAscent());
    const float w = Snap(h * r.quadWidth / r.quadHeight);
    SetQuad(i, Vector2f(m_PenX, m_Baseline - h), Vector2f(m_PenX + w, m_Baseline - h), Vector2f(m_PenX + w, m_Baseline),
            Vector2f(m_PenX, m_Baseline));
    LayoutVertex* v = &m_Vertices[4 * static_cast<size_t>(i)];
    v[0].uv = Vector2f(r.quadX, r.quadY + r.quadHeight);
    v[1].uv = Vector2f(r.quadX + r.quadWidth, r.quadY + r.quadHeight);
    v[2].uv = Vector2f(r.quadX + r.quadWidth, r.quadY);
    v[3].uv = Vector2f(r.quadX, r.quadY);
    for (int k = 0; k < 4; ++k)
        v[k].color = f.color;
    m_MaterialLists[static_cast<size_t>(f.material)].push_back(i);
    m_Cursor[i] = Vector2f(m_PenX, m_Baseline);
    m_Widths[i] = w;
    m_Sizes[i] = h;
    if (m_WhitespaceRun >= 1)
    {
        m_WordStart = i;
        m_WordStartX = m_PenX;
        m_WhitespaceRun = 0;
    }
    if (m_Settings.wrapWidth > 0.0f && m_PenX + w > m_Settings.wrapWidth && !Wrap(i))
        return false;
    m_PenX += w;
    m_LineWidth += w;
    m_WordWidth += w;
    m_PreviousCharacter = 0;
    return true;
}

bool TextLayout::GlyphStep(int32_t i, int32_t c)
{
    const FormatState& f = m_Format.back();
    Rectf uv, vert;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(c, f.size, f.style, &m_Errors, m_Settings.pixelScale, uv, vert, flipped);
    const float advance = Snap(m_Font.GetCharacterAdvance(c, f.size, f.style, &m_Errors, m_Settings.pixelScale));
    m_Widths[i] = advance;
    if (vert.width == 0.0f)
        vert = Rectf(vert.x, vert.y, advance, 0.0f);
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    float top = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));
    if (m_Font.HasKerning() && m_PreviousCharacter != -1)
    {
        if (const float* k = m_Font.FindKerningPair(static_cast<uint16_t>(m_PreviousCharacter), static_cast<uint16_t>(c)))
        {
            float value = *k;
            const int32_t own = m_Font.GetFontSize();
            if (m_FontSize != 0 && f.size != 0 && own != 0)
                value *= static_cast<float>(f.size) / static_cast<float>(own);
            value = Snap(value);
            m_PenX += value;
            m_LineWidth += value;
            m_WordWidth += value;
        }
    }
    if (m_Font.GetCharacterPadding() == 0)
    {
        if (Texture* texture = m_Font.GetTextureObject())
        {
            const float d = 0.5f / m_Settings.pixelScale;
            left -= d;
            right += d;
            top -= d;
            bottom += d;
            const float tw = (uv.width > 0 ? 1.0f : uv.width < 0 ? -1.0f : 0.0f) / static_cast<float>(texture->GetDataWidth());
            const float th = (uv.height > 0 ? 1.0f : uv.height < 0 ? -1.0f : 0.0f) / static_cast<float>(texture->GetDataHeight());
            uv.x -= tw * 0.5f;
            uv.width += tw;
            uv.y -= th * 0.5f;
            uv.height += th;
        }
    }
    SetQuad(i, Vector2f(m_PenX + left, m_Baseline + top), Vector2f(m_PenX + right, m_Baseline + top),
            Vector2f(m_PenX + right, m_Baseline + bottom), Vector2f(m_PenX + left, m_Baseline + bottom));
    LayoutVertex* v = &m_Vertices[4 * static_cast<size_t>(i)];
    v[0].uv = Vector2f(uv.x, uv.y + uv.height);
    v[1].uv = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[2].uv = Vector2f(uv.x + uv.width, uv.y);
    v[3].uv = Vector2f(uv.x, uv.y);
    if (flipped)
        std::swap(v[0].uv, v[2].uv);
    for (int k = 0; k < 4; ++k)
        v[k].color = f.color;
    m_MaterialLists[static_cast<size_t>(f.material)].push_back(i);
    if (m_WhitespaceRun >= 1)
    {
        m_WordStart = i;
        m_WordStartX = m_PenX;
        m_WhitespaceRun = 0;
    }
    if (m_Settings.wrapWidth > 0.0f && m_PenX + advance > m_Settings.wrapWidth)
    {
        if (!Wrap(i))
            return false;
    }
    m_PenX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_PreviousCharacter = c;
    return true;
}

void TextLayout::SpaceStep(int32_t i)
{
    const FormatState& f = m_Format.back();
    const float a = Snap(m_Font.GetCharacterAdvance(' ', f.size, f.style, &m_Errors, m_Settings.pixelScale));
    SetQuad(i, Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX + a, m_Baseline), Vector2f(m_PenX + a, m_Baseline), Vector2f(m_PenX, m_Baseline));
    m_Widths[i] = a;
    if (m_WhitespaceRun == 0)
        m_LineVisibleEnd = i - 1;
    ++m_WhitespaceRun;
    m_LineWidth += a;
    m_WordWidth = 0.0f;
    m_PenX += a;
}

bool TextLayout::TabStep(int32_t i)
{
    if (m_WhitespaceRun == 0)
        m_LineVisibleEnd = i;
    ++m_WhitespaceRun;
    const float tab = static_cast<float>(m_TabSize);
    const float unsnapped = tab != 0.0f ? (std::floor(m_PenX / tab) + 1.0f) * tab : 0.0f;
    const float x = Snap(unsnapped);
    m_Widths[i] = x - m_PenX;
    m_LineWidth = x;
    m_PenX = x;
    SetQuad(i, Vector2f(x, m_Baseline), Vector2f(x, m_Baseline), Vector2f(x, m_Baseline), Vector2f(x, m_Baseline));
    m_WordWidth = 0.0f;
    if (m_Settings.wrapWidth > 0.0f && unsnapped > m_Settings.wrapWidth)
        return Wrap(i);
    return true;
}

bool TextLayout::LineBreak(int32_t i)
{
    SetQuad(i, Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX, m_Baseline), Vector2f(m_PenX, m_Baseline));
    m_Widths[i] = 0.0f;
    AlignLine(m_LineStart, i - 1, i);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    if (!FinishLine(m_LineStart, i + 1))
        return false;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_WhitespaceRun = 0;
    m_LineStart = m_LineVisibleEnd = m_WordStart = i + 1;
    return true;
}

bool TextLayout::Wrap(int32_t i)
{
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_PenX;
        m_LineVisibleEnd = i - 1;
        m_NoForcedBreak = false;
    }
    AlignLine(m_LineStart, m_LineVisibleEnd, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    if (!FinishLine(m_LineStart, m_WordStart))
        return false;
    Move(m_WordStart, i, -m_WordStartX, m_LastAdvance);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LineVisibleEnd = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

void TextLayout::Move(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t j = first; j <= last && j < static_cast<int32_t>(m_Cursor.size()); ++j)
    {
        m_Cursor[j].x += dx;
        m_Cursor[j].y += dy;
        for (int k = 0; k < 4; ++k)
        {
            LayoutVertex& v = m_Vertices[4 * static_cast<size_t>(j) + k];
            v.position.x += dx;
            v.position.y += dy;
        }
    }
}

void TextLayout::AlignLine(int32_t first, int32_t visibleEnd, int32_t last)
{
    if (visibleEnd < first)
        return;
    const float left = m_Settings.alignByGeometry ? m_Vertices[4 * static_cast<size_t>(first)].position.x : m_Cursor[first].x;
    const float right = m_Settings.alignByGeometry ? m_Vertices[4 * static_cast<size_t>(visibleEnd) + 1].position.x
                                                   : m_Cursor[visibleEnd].x + m_Widths[visibleEnd];
    float shift = 0.0f;
    switch (m_Settings.alignment)
    {
        case 1: shift = -Snap((left + right) * 0.5f); break;
        case 2: shift = -Snap(right); break;
        default: shift = -Snap(left); break;
    }
    Move(first, last, shift, 0.0f);
}

bool TextLayout::FinishLine(int32_t first, int32_t end)
{
    float s = 0.0f;
    for (int32_t j = first; j < end; ++j)
        s = std::max(s, m_Sizes[j]);
    const float ascent = Snap(Metric(m_Font.GetAscent(), s));
    const float descent = Snap(Metric(m_Font.GetDescent(), s));
    const float spacing = Snap(Metric(m_Font.GetLineSpacing(), s));
    const float leading = spacing - (ascent - descent);
    const float advance = m_Lines.empty() ? ascent : Snap(m_Settings.lineSpacing * (leading + ascent - m_PreviousDescent));
    m_LastAdvance = advance;
    Move(first, end - 1, 0.0f, advance);
    m_Baseline += advance;
    if (m_Baseline - descent > m_Settings.maxHeight)
    {
        m_AllFit = false;
        m_FitsVertically = false;
        if (!m_Settings.generateOutOfBounds)
        {
            m_Vertices.resize(4 * static_cast<size_t>(first));
            m_Cursor.resize(static_cast<size_t>(first));
            m_Widths.resize(static_cast<size_t>(first));
            m_Sizes.resize(static_cast<size_t>(first));
            for (std::vector<int32_t>& list : m_MaterialLists)
                list.erase(std::remove_if(list.begin(), list.end(), [first](int32_t j) { return j >= first; }), list.end());
            return false;
        }
    }
    float top = m_Baseline - ascent;
    if (m_Font.GetUseLegacyBoundsCalculation())
        top -= leading;
    m_MinY = std::min(m_MinY, top);
    m_MaxY = std::max(m_MaxY, m_Baseline - descent);
    m_PreviousDescent = descent;
    LineRecord line;
    line.firstCharacter = m_LineStart;
    line.height = SaturatingToInt32(Metric(m_Font.GetLineSpacing(), s));
    line.top = m_Baseline - ascent;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

void TextLayout::GroupByMaterial()
{
    std::vector<LayoutVertex> grouped;
    for (const std::vector<int32_t>& list : m_MaterialLists)
        for (int32_t j : list)
            for (int k = 0; k < 4; ++k)
                grouped.push_back(m_Vertices[4 * static_cast<size_t>(j) + k]);
    m_Vertices.swap(grouped);
}

Rectf TextLayout::GetBounds() const
{
    Rectf r;
    r.y = Snap(m_MinY);
    r.height = Snap(m_MaxY) - r.y;
    const float widest = Snap(m_WidestLine);
    switch (m_Settings.alignment)
    {
        case 1:
            r.x = -Snap(m_WidestLine * 0.5f);
            r.width = widest;
            break;
        case 2:
            r.x = -widest;
            r.width = std::fabs(widest);
            break;
        default:
            r.x = 0.0f;
            r.width = widest;
            break;
    }
    return r;
}
} // namespace TextRendering
