#pragma once
// Outlines of the opaque pixels of a sprite: threshold and dilate the alpha channel, trace each
// region's boundary on the pixel-corner grid (outer boundaries "+", holes "-"), reduce it to its
// corners and push it outward, simplify it by cost-ordered vertex removal without cutting into
// the shape, then clamp and round. Used for generated sprite meshes and physics shapes.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"

struct OutlinePoint
{
    Vector2f position;          // pixels of the sprite rectangle
    Vector2f normal;            // outward vertex normal
    int32_t turn = 0;           // +1 or -1
    float accumulatedCost = 0;  // handed on from removed neighbours
    float cost = 0;             // -1 = not removable
    float push = 0;             // distance the neighbours move on a push removal
};

enum OutlineKind : int32_t
{
    kOutlineOuter = '+',
    kOutlineHole = '-',
};

struct SpriteOutline
{
    std::vector<OutlinePoint> points;
    int32_t width = 0, height = 0;
    int32_t kind = kOutlineOuter;
    float area = 0.0f;          // absolute traced area in square pixels
    float bounds[4] = {};       // min x, min y, max x, max y, clamped to the rectangle
    std::vector<OutlinePoint> basePoints;
    std::vector<int32_t> candidates;
};

// One bit per pixel corner over a (width + 1) x (height + 1) grid.
class CornerBitmap
{
public:
    void Resize(int width, int height);
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    bool Get(int x, int y) const;
    void Set(int x, int y);
    void Clear(int x, int y);
    void Toggle(int x, int y);
    // Lowest set index (row by row, x increasing); false when empty.
    bool FindFirst(int& x, int& y) const;

private:
    int m_Width = 0, m_Height = 0;
    std::vector<uint64_t> m_Bits;
};

struct OutlineSet
{
    std::vector<SpriteOutline> outlines;
    CornerBitmap reference;
    CornerBitmap work;
};

// pixels: RGBA bytes, rows of `width` pixels. A pixel counts when its alpha is above the
// threshold. dilation 0 = none; tolerance in [0, 1] (1 = as simple as possible) or negative for
// automatic tolerance (which also drops holes smaller than a quarter of the image).
void GenerateOutlines(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, bool holes, int dilation,
                      float tolerance, float pushDistance, OutlineSet& out);
// A copy of outline `index` without its nearly straight points.
std::vector<Vector2f> GetOutlinePoints(const OutlineSet& set, int index);
// Union of the outlines' bounds as (x, y, width, height); false without outlines.
bool OutlinesBounds(const OutlineSet& set, float rect[4]);
void SetOutlineRect(SpriteOutline& outline, int width, int height);
// Triangulates the outlines (non-zero winding) into shared vertices and 16-bit indices. Outlines
// needing more than 65,535 vertices stop with a logged error and a partial mesh.
void TriangulateOutlines(const std::vector<std::vector<Vector2f>>& outlines, std::vector<Vector2f>& vertices,
                         std::vector<uint16_t>& indices, bool round);

// Steps of the pipeline, exposed for tests.
namespace outline_detail
{
bool TraceNextOutline(CornerBitmap& work, const CornerBitmap& reference, std::vector<Vector2f>& points, int32_t& kind, float& area);
void RemoveStraightPoints(std::vector<Vector2f>& points);
void SimplifyByRemoval(SpriteOutline& outline, int target);
float SignedArea(const std::vector<OutlinePoint>& points);
}
