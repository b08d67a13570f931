#pragma once
// TextLayout: turns a UTF-16 string, a font and layout settings into quads, four vertices per
// character position, with per-character cursor records, per-line records and a bounding box. The
// coordinates are y-down: the pen starts at (0, 0) and each finished line moves its characters
// down to its baseline. Lines are aligned around x = 0 (left edge, centre or right edge).
//
// Use: construct, Prepare, Run, GroupByMaterial, GetBounds. The text mesh cache (TextMeshCache.h)
// runs it once per distinct text; any other caller that needs laid-out glyph quads (UI text, say)
// can drive it the same way with its own wrap width and height.

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/TextRendering/Public/RichTextMarkup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace TextRendering
{
class Font;

// One vertex of a laid-out quad (24 bytes): position, colour, texture coordinate.
struct LayoutVertex
{
    Vector3f position{0, 0, 0};
    ColorRGBA32 color;
    Vector2f uv{0, 0};
};
static_assert(sizeof(LayoutVertex) == 24, "the text vertex stream has a 24-byte stride");

struct LineRecord
{
    int32_t firstCharacter = 0;
    int32_t height = 0;
    float top = 0.0f;
    float leading = 0.0f;
};

struct TextLayoutSettings
{
    ColorRGBA32 color{255, 255, 255, 255};
    // 0 = the font's own size.
    int32_t fontSize = 0;
    // Wrap width (0 or less: no wrapping) and maximum height.
    float wrapWidth = 0.0f;
    float maxHeight = 3.402823466e+38f;
    bool richText = true;
    int32_t fontStyle = 0;
    // 0 left, 1 centre, 2 right.
    int32_t alignment = 0;
    // In spaces.
    int32_t tabSize = 4;
    bool roundToPixels = false;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    float pixelScale = 1.0f;
    float sizeRatio = 1.0f;
};

class TextLayout
{
public:
    TextLayout(const std::u16string& text, Font& font, const TextLayoutSettings& settings, std::vector<LayoutVertex>& vertices);

    void Prepare();
    // Lays out every character; false when a line did not fit (or a hard failure occurred).
    bool Run();
    // Keeps only the quads of drawn characters, grouped by material.
    void GroupByMaterial();
    // (x, y, width, height) in layout coordinates.
    Rectf GetBounds() const;

    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursor; }
    const std::vector<float>& GetCharacterWidths() const { return m_Widths; }
    const std::vector<LineRecord>& GetLines() const { return m_Lines; }
    const std::vector<std::vector<int32_t> >& GetMaterialLists() const { return m_MaterialLists; }
    const std::vector<FormatChange>& GetFormatChanges() const { return m_Changes; }
    int32_t GetFontSize() const { return m_FontSize; }
    bool FitsVertically() const { return m_FitsVertically; }
    bool NoForcedBreak() const { return m_NoForcedBreak; }
    uint32_t GetErrors() const { return m_Errors; }

private:
    struct FormatState
    {
        int32_t style = 0;
        ColorRGBA32 color;
        int32_t size = 0;
        int32_t material = 0;
    };

    float Snap(float v) const;
    float Metric(float value, float size) const;
    void SetQuad(int32_t i, Vector2f a, Vector2f b, Vector2f c, Vector2f d);
    // Applies the records starting at or before i; i moves past the tag characters they consume.
    bool ApplyFormatChanges(int32_t& i);
    bool QuadStep(int32_t i, const FormatChange& r);
    void PlaceRequestedCharacters();
    bool GlyphStep(int32_t i, int32_t c);
    void SpaceStep(int32_t i);
    bool TabStep(int32_t i);
    bool LineBreak(int32_t i);
    bool Wrap(int32_t i);
    void AlignLine(int32_t first, int32_t visibleEnd, int32_t last);
    bool FinishLine(int32_t first, int32_t end);
    void Move(int32_t first, int32_t last, float dx, float dy);

    std::u16string m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    std::vector<LayoutVertex>& m_Vertices;
    int32_t m_FontSize = 0;
    int32_t m_TabSize = 0;
    std::vector<FormatState> m_Format;
    std::vector<FormatChange> m_Changes;
    size_t m_NextChange = 0;
    std::vector<std::vector<int32_t> > m_MaterialLists;
    std::vector<Vector2f> m_Cursor;
    std::vector<float> m_Widths;
    std::vector<float> m_Sizes;
    std::vector<LineRecord> m_Lines;
    int32_t m_PreviousCharacter = -1;
    int32_t m_WordStart = 0;
    int32_t m_LineStart = 0;
    int32_t m_LineVisibleEnd = 0;
    float m_MinY = 3.402823466e+38f;
    float m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int32_t m_WhitespaceRun = 0;
    float m_WidestLine = 0.0f;
    float m_PenX = 0.0f;
    float m_Baseline = 0.0f;
    float m_LastAdvance = 0.0f;
    bool m_AllFit = true;
    bool m_NoForcedBreak = true;
    bool m_FitsVertically = true;
    uint32_t m_Errors = 0;
};

std::u16string Utf8ToUtf16(const char* text, size_t bytes);
} // namespace TextRendering
