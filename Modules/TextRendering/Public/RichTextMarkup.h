#pragma once
// The text layout's small tag language: <b>, <i>, <color=...>, <size=...>, <material=...> and the
// inline <quad ...>. Parsing turns a text into the ordered records the layout applies character by
// character; the tag characters stay in the text and are laid out without being drawn. Markup that
// does not nest gives no records at all, so the text is shown as written.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"

namespace TextRendering
{
enum FormatChangeFlags : int32_t
{
    kFormatBold = 0x1,
    kFormatItalic = 0x2,
    kFormatColor = 0x4,
    kFormatSize = 0x8,
    kFormatMaterial = 0x10,
    kFormatQuad = 0x20,
    kFormatClosing = 0x8000,
};

struct FormatChange
{
    int32_t start = 0;
    // From "<" to the tag's last character inclusive; 0 for the closing record of a quad.
    int32_t length = 0;
    int32_t style = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    float quadX = 0.0f, quadY = 0.0f, quadWidth = 1.0f, quadHeight = 1.0f;
    int32_t flags = 0;
};

// Fills the list (emptied first); leaves it empty when the markup does not nest.
void ParseFormatChanges(const std::u16string& text, std::vector<FormatChange>& out);
} // namespace TextRendering
