#include "Modules/TextRendering/Public/TextMeshCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"

namespace TextRendering
{
namespace
{
std::vector<std::unique_ptr<CachedTextMesh> >& Entries()
{
    static std::vector<std::unique_ptr<CachedTextMesh> > s_Entries;
    return s_Entries;
}

void (*g_RebuildAll)() = nullptr;

int32_t FrameCount()
{
    TimeManager* t = GetTimeManagerPtr();
    return t != nullptr ? t->GetFrameCount() : 0;
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Matches(const TextMeshKey& e, const TextMeshKey& k)
{
    return e.font == k.font && (k.anchor == 9 || (e.anchor == k.anchor && e.alignment == k.alignment)) && e.wrapWidth == k.wrapWidth &&
           e.tabSize == k.tabSize && e.lineSpacing == k.lineSpacing && e.text == k.text && e.fontSize == k.fontSize &&
           e.pixelScale == k.pixelScale && e.fontStyle == k.fontStyle && e.richText == k.richText && e.pixelCorrect == k.pixelCorrect &&
           SameColor(e.color, k.color);
}

void Generate(CachedTextMesh& entry, Font& font)
{
    TextLayoutSettings s;
    s.color = entry.key.color;
    s.fontSize = entry.key.fontSize;
    s.wrapWidth = entry.key.wrapWidth;
    s.richText = entry.key.richText;
    s.fontStyle = entry.key.fontStyle;
    s.alignment = entry.key.alignment;
    s.tabSize = static_cast<int32_t>(entry.key.tabSize);
    s.roundToPixels = entry.key.pixelCorrect;
    s.lineSpacing = entry.key.lineSpacing;
    s.pixelScale = entry.key.pixelScale;
    TextLayout layout(entry.key.text, font, s, entry.vertices);
    layout.Prepare();
    layout.Run();
    layout.GroupByMaterial();
    entry.bounds = layout.GetBounds();
    entry.cursorPositions = layout.GetCursorPositions();
    for (const std::vector<int32_t>& list : layout.GetMaterialLists())
        entry.materialCharacterCounts.push_back(static_cast<int32_t>(list.size()));
}
} // namespace

Vector2f CachedTextMesh::GetAnchorOffset(const Rectf& r) const
{
    const int32_t anchor = key.anchor;
    if (anchor < 0 || anchor > 8)
        return Vector2f(0, 0);
    const float H = bounds.height;
    float x = r.x;
    switch (anchor % 3)
    {
        case 1: x = anchor == 7 ? (r.x + (r.x + r.width)) * 0.5f : r.x + r.width * 0.5f; break;
        case 2: x = r.x + r.width; break;
        default: break;
    }
    float y = r.y;
    switch (anchor / 3)
    {
        case 1: y = (r.y + (r.y + r.height) - H) * 0.5f; break;
        case 2: y = r.y + r.height - H; break;
        default: break;
    }
    if (key.pixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

namespace TextMeshCache
{
CachedTextMesh* Find(const TextMeshKey& asked, Font* font, int32_t framesToKeep)
{
    if (font == nullptr)
        font = GetDefaultFont();
    if (font == nullptr)
        return nullptr;
    TextMeshKey key = asked;
    key.font = font->GetInstanceID();
    const bool overridden = !font->IsDynamic() && (key.fontSize != 0 || key.fontStyle != 0);
    if (!font->IsDynamic())
    {
        key.fontSize = 0;
        key.fontStyle = 0;
    }
    else
        key.fontSize = std::min(key.fontSize, kMaxFontSize);
    if (key.anchor >= 0 && key.anchor <= 8 && key.alignment == 3)
        key.alignment = key.anchor % 3;
    for (const std::unique_ptr<CachedTextMesh>& e : Entries())
    {
        if (Matches(e->key, key))
        {
            e->lastUsedFrame = FrameCount();
            return e.get();
        }
    }
    if (overridden)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    auto entry = std::make_unique<CachedTextMesh>();
    entry->key = key;
    if (entry->key.anchor == 9)
        entry->key.anchor = 0;
    entry->framesToKeep = framesToKeep;
    Generate(*entry, *font);
    entry->lastUsedFrame = FrameCount();
    Entries().push_back(std::move(entry));
    return Entries().back().get();
}

void Cleanup()
{
    std::vector<std::unique_ptr<CachedTextMesh> >& entries = Entries();
    const int32_t now = FrameCount();
    for (size_t i = entries.size(); i-- > 0;)
        if (now - entries[i]->lastUsedFrame > entries[i]->framesToKeep)
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
}

void Flush()
{
    Entries().clear();
}

void FlushAndRebuildTextMeshes()
{
    Flush();
    if (g_RebuildAll != nullptr)
        g_RebuildAll();
}

size_t GetEntryCount()
{
    return Entries().size();
}

void SetRebuildAllHook(void (*hook)())
{
    g_RebuildAll = hook;
}
} // namespace TextMeshCache
} // namespace TextRendering
