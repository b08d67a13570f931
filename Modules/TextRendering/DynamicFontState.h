#pragma once
// What a dynamic font keeps beside its stored fields: the FreeType face of its bytes and the packing
// state of its glyph texture (rows of glyphs filled left to right, bottom to top).

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"

class Texture2D;
class Material;

namespace TextRendering
{
struct DynamicFontState
{
    DynamicFontState() = default;
    DynamicFontState(const DynamicFontState&) = delete;
    DynamicFontState& operator=(const DynamicFontState&) = delete;
    ~DynamicFontState();

    // An FT_Face; null when the bytes are no face (or were never opened).
    void* face = nullptr;
    bool faceOpened = false;
    bool faceIsBold = false;
    bool faceIsItalic = false;
    PPtr<Texture2D> texture;
    PPtr<Material> material;
    int32_t width = 256;
    int32_t height = 256;
    // The row being filled: its bottom, its height so far and the next free x.
    int32_t rowY = 0;
    int32_t rowHeight = 0;
    int32_t penX = 0;
    bool dirty = false;
};
} // namespace TextRendering
