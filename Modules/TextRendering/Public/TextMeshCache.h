#pragma once
// The text mesh cache: one laid-out mesh per distinct text and layout settings, shared by every
// client that asks for the same combination and forgotten a few frames after its last use. Entries
// hold layout coordinates (y-down, around the aligned text origin); clients apply their own anchor
// and transform.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Modules/TextRendering/Public/TextGenerator.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

namespace TextRendering
{
class Font;

struct TextMeshKey
{
    std::u16string text;
    int32_t font = 0;
    int32_t anchor = 0;
    int32_t alignment = 0;
    bool richText = true;
    bool pixelCorrect = false;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t fontSize = 0;
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    float pixelScale = 1.0f;
    int32_t fontStyle = 0;
};

struct CachedTextMesh
{
    TextMeshKey key;
    std::vector<LayoutVertex> vertices;
    std::vector<int32_t> materialCharacterCounts;
    Rectf bounds;
    std::vector<Vector2f> cursorPositions;
    int32_t lastUsedFrame = 0;
    int32_t framesToKeep = 5;

    // The point of the rectangle the entry's anchor names, adjusted by the entry's bounds height.
    Vector2f GetAnchorOffset(const Rectf& rect) const;
    int32_t GetDrawnCharacterCount() const { return static_cast<int32_t>(vertices.size() / 4); }
};

namespace TextMeshCache
{
// The entry for the key (a null font means the default font); made and laid out on a miss. Null
// only when there is no font at all.
CachedTextMesh* Find(const TextMeshKey& key, Font* font, int32_t framesToKeep);
// Destroys the entries unused for more than their frames to keep.
void Cleanup();
void Flush();
// Flushes, then rebuilds every text mesh component.
void FlushAndRebuildTextMeshes();
size_t GetEntryCount();
// The text mesh components' rebuild, installed by the module.
void SetRebuildAllHook(void (*hook)());
} // namespace TextMeshCache
} // namespace TextRendering
