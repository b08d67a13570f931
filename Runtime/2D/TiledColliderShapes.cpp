#include "Runtime/2D/TiledColliderShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
constexpr float kSplitWeld = 1e-5f;
constexpr float kParallel = 1e-6f;
constexpr float kLineTolerance = 1e-6f;
// A slice tiled more often than this would make a shape no physics world can use; such a slice
// (a renderer stretched far beyond its sprite, usually by mistake) produces nothing instead of
// stalling the job.
constexpr float kMaxTilesPerSlice = 16384.0f;

// The nine-slice grid of the natural shape, with the pivot at the origin.
struct Grid
{
    float minX, minY, maxX, maxY;
    float left, right, bottom, top; // the border lines

    explicit Grid(const SpriteTilingProperty& p)
    {
        const Vector2f& s = p.oldSize;
        minX = -p.pivot.x * s.x;
        minY = -p.pivot.y * s.y;
        maxX = s.x - p.pivot.x * s.x;
        maxY = s.y - p.pivot.y * s.y;
        left = p.border.x - p.pivot.x * s.x;
        right = s.x - p.border.z - p.pivot.x * s.x;
        bottom = p.border.y - p.pivot.y * s.y;
        top = s.y - p.border.w - p.pivot.y * s.y;
    }
    int Row(float y) const { return y >= top ? 2 : (y >= bottom ? 1 : 0); }
    int Column(float x) const { return x >= right ? 2 : (x >= left ? 1 : 0); }
    int RegionOf(const Vector2f& p) const { return 3 * Row(p.y) + Column(p.x); }
    Vector2f Origin(int region) const
    {
        const float xs[3] = {minX, left, right};
        const float ys[3] = {minY, bottom, top};
        return Vector2f(xs[region % 3], ys[region / 3]);
    }
    Vector2f Clamp(int region, const Vector2f& p) const
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float lo[3] = {-inf, left, right}, hi[3] = {left, right, inf};
        const float loY[3] = {-inf, bottom, top}, hiY[3] = {bottom, top, inf};
        const int c = region % 3, r = region / 3;
        return Vector2f(std::clamp(p.x, lo[c], hi[c]), std::clamp(p.y, loY[r], hiY[r]));
    }
};

// Which sides of a region lie on the sprite's outer edge ("open"); the others are border lines.
bool OpenLeft(int region) { return region % 3 == 0; }
bool OpenRight(int region) { return region % 3 == 2; }
bool OpenBottom(int region) { return region / 3 == 0; }
bool OpenTop(int region) { return region / 3 == 2; }

float DistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool Near(const Vector2f& a, const Vector2f& b, float distance) { return DistanceSquared(a, b) <= distance * distance; }

bool NearAny(const TiledPath& path, const Vector2f& p, float distance)
{
    for (const Vector2f& q : path)
        if (Near(q, p, distance))
            return true;
    return false;
}

void AppendSplitPoint(TiledPath& path, const Vector2f& p)
{
    if (!path.empty() && (Near(path.back(), p, kSplitWeld) || Near(path.front(), p, kSplitWeld)))
        return;
    path.push_back(p);
}

TiledPath& RegionPath(TiledPaths& region, size_t index)
{
    if (region.size() <= index)
        region.resize(index + 1);
    return region[index];
}

void SortByDistance(std::vector<Vector2f>& points, const Vector2f& from)
{
    std::stable_sort(points.begin(), points.end(), [&](const Vector2f& a, const Vector2f& b) { return DistanceSquared(a, from) < DistanceSquared(b, from); });
}

// The point where segment a-b meets the line through p and q; false when parallel or outside the
// segment.
bool CutSegment(const Vector2f& a, const Vector2f& b, const Vector2f& p, const Vector2f& q, Vector2f& out)
{
    const float dx = b.x - a.x, dy = b.y - a.y, ex = q.x - p.x, ey = q.y - p.y;
    const float denominator = dx * ey - dy * ex;
    if (std::fabs(denominator) < kParallel)
        return false;
    const float t = ((p.x - a.x) * ey - (p.y - a.y) * ex) / denominator;
    if (t < -kSplitWeld || t > 1.0f + kSplitWeld)
        return false;
    out = Vector2f(a.x + t * dx, a.y + t * dy);
    return true;
}

void TileCounts(const SpriteTilingProperty& p, const SpriteSlice& s, float& cx, float& cy, float& ex, float& ey)
{
    GetSliceTileCount(s.size.x, s.sourceSize.x, p.drawMode, p.adaptiveTiling, p.adaptiveTilingThreshold, cx, ex);
    GetSliceTileCount(s.size.y, s.sourceSize.y, p.drawMode, p.adaptiveTiling, p.adaptiveTilingThreshold, cy, ey);
}

float Fraction(float count, int index, bool adaptive)
{
    if (count - float(index) > 1.0f || adaptive)
        return 1.0f;
    return count - float(index);
}

// One coordinate of a whole tile relative to its centre: inside the source extent (and below 0 on
// a border side) it scales with the tile; overhang past an outer edge keeps its distance.
float MapWholeTile(float c, float sourceSize, float hs, float ht, float k, bool innerLow)
{
    if ((c >= 0.0f && c <= sourceSize) || (c < 0.0f && innerLow))
        return (c - hs) * k;
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    return sign * (ht + std::fabs(c - hs) - hs);
}

void PolygonSlicesJob(void* userData, uint32_t index)
{
    tiled_shapes::TileSliceShape(*static_cast<ShapeTilingJobData*>(userData), static_cast<int32_t>(index));
}

void CombineTiledShapes(void* userData)
{
    ShapeTilingJobData* data = static_cast<ShapeTilingJobData*>(userData);
    for (int32_t i = 0; i < data->sliceCount; ++i)
        for (TiledPath& path : data->regionOutput[data->slices[i].index])
            if (!path.empty())
                data->output->push_back(std::move(path));
    VIVOV_DELETE(data, kMemTempJobAlloc);
}

ShapeTilingJobData* NewJobData(const SpriteTilingProperty& property, TiledPaths& output, float mergeDistance, int32_t minPoints, bool boxMode)
{
    ShapeTilingJobData* data = VIVOV_NEW(ShapeTilingJobData, kMemTempJobAlloc);
    data->property = property;
    data->output = &output;
    data->mergeDistance = mergeDistance;
    data->minPoints = minPoints;
    data->boxMode = boxMode;
    const Vector2f origin(-property.newSize.x * property.pivot.x, -property.newSize.y * property.pivot.y);
    ComputeNineSlices(property.border, origin, property.newSize, property.oldSize, data->slices, data->sliceCount);
    return data;
}

// Border bands of zero width are never chosen for a box corner.
int ClassifySliceRegion(const Grid& g, const Vector2f& p)
{
    auto axis = [](float v, float low, float high, float min, float max) {
        if (v >= high && std::fabs(high - max) > kLineTolerance)
            return 2;
        if (v >= low && std::fabs(low - max) > kLineTolerance)
            return 1;
        if (low - min > kLineTolerance)
            return 0;
        return 1;
    };
    return 3 * axis(p.y, g.bottom, g.top, g.minY, g.maxY) + axis(p.x, g.left, g.right, g.minX, g.maxX);
}

const SpriteSlice* FirstSliceWithIndex(const ShapeTilingJobData& d, std::initializer_list<int> indices)
{
    for (int index : indices)
        for (int32_t i = 0; i < d.sliceCount; ++i)
            if (d.slices[i].index == index)
                return &d.slices[i];
    return nullptr;
}

const SpriteSlice* SubstituteSlice(const ShapeTilingJobData& d, int region)
{
    switch (region)
    {
        case 1: return FirstSliceWithIndex(d, {0, 2});
        case 3: return FirstSliceWithIndex(d, {0, 6});
        case 4: return FirstSliceWithIndex(d, {1, 3, 5, 7});
        case 5: return FirstSliceWithIndex(d, {2, 8});
        case 7: return FirstSliceWithIndex(d, {6, 8});
        default: return nullptr;
    }
}

void TiledBoxShapeJob(void* userData)
{
    ShapeTilingJobData& d = *static_cast<ShapeTilingJobData*>(userData);
    TiledPaths& output = *d.output;
    output.clear();
    const Grid g(d.property);
    Vector2f corners[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    if (!d.regionPaths[0].empty() && d.regionPaths[0][0].size() == 2)
    {
        corners[0] = d.regionPaths[0][0][0];
        corners[1] = d.regionPaths[0][0][1];
    }
    d.regionPaths[0].clear();
    const float x0 = corners[0].x, y0 = corners[0].y, x1 = corners[1].x, y1 = corners[1].y;

    // 1. How far each corner lies inside the middle bands.
    float fx0 = 0, fx1 = 0, fy0 = 0, fy1 = 0;
    if (std::fabs(g.left - g.right) > kLineTolerance)
    {
        const float w = g.right - g.left;
        fx0 = (g.left <= x0 && x0 <= g.right) ? (x0 - g.left) / w : 0.0f;
        fx1 = (g.left <= x1 && x1 <= g.right) ? (g.right - x1) / w : 0.0f;
    }
    if (std::fabs(g.bottom - g.top) > kLineTolerance)
    {
        const float h = g.top - g.bottom;
        fy0 = (g.bottom <= y0 && y0 <= g.top) ? (y0 - g.bottom) / h : 0.0f;
        fy1 = (g.bottom <= y1 && y1 <= g.top) ? (g.top - y1) / h : 0.0f;
    }

    // 2-3. Each corner's region and slice, with substitutes for regions without a slice.
    int regions[2];
    const SpriteSlice* slices[2];
    for (int c = 0; c < 2; ++c)
    {
        regions[c] = ClassifySliceRegion(g, corners[c]);
        slices[c] = FirstSliceWithIndex(d, {regions[c]});
    }
    for (int c = 0; c < 2; ++c)
    {
        if (slices[c] != nullptr)
            continue;
        const SpriteSlice* s = SubstituteSlice(d, regions[c]);
        if (s == nullptr && (regions[c] == 0 || regions[c] == 2 || regions[c] == 6 || regions[c] == 8))
            s = slices[1 - c];
        if (s != nullptr)
        {
            slices[c] = s;
            regions[c] = s->index;
        }
    }
    if (slices[0] == nullptr && slices[1] == nullptr)
    {
        VIVOV_DELETE(&d, kMemTempJobAlloc);
        return;
    }
    // 4. A box wholly outside the middle band along the band's direction has no shape.
    const bool middleRows = regions[0] / 3 == 1 && regions[1] / 3 == 1;
    const bool middleColumns = regions[0] % 3 == 1 && regions[1] % 3 == 1;
    if ((middleRows && ((y0 < g.bottom && y1 < g.bottom) || (y0 > g.top && y1 > g.top))) ||
        (middleColumns && ((x0 < g.left && x1 < g.left) || (x0 > g.right && x1 > g.right))))
    {
        VIVOV_DELETE(&d, kMemTempJobAlloc);
        return;
    }
    // 5-6. Map each corner through its slice's tiling.
    const bool minAtStart = fx0 <= 0.0f && fy0 <= 0.0f;
    const bool maxAtEnd = fx1 <= 0.0f && fy1 <= 0.0f;
    const bool sliced = d.property.drawMode == kSpriteDrawModeSliced;
    std::vector<Vector2f> lists[2];
    float counts[2][2] = {{1, 1}, {1, 1}};
    for (int c = 0; c < 2; ++c)
    {
        if (slices[c] == nullptr)
        {
            slices[c] = slices[1 - c];
            regions[c] = regions[1 - c];
            d.regionOutput[regions[c]].clear();
        }
        const int region = regions[c];
        Vector2f corner = corners[c];
        if (region / 3 == 1)
            corner.y = std::clamp(corner.y, g.bottom, std::max(g.bottom, g.top));
        if (region % 3 == 1)
            corner.x = std::clamp(corner.x, g.left, std::max(g.left, g.right));
        float cx, cy, ex, ey;
        TileCounts(d.property, *slices[c], cx, cy, ex, ey);
        counts[c][0] = cx;
        counts[c][1] = cy;
        const Vector2f origin = g.Origin(region);
        d.regionPaths[region].assign(1, TiledPath{Vector2f(corner.x - origin.x, corner.y - origin.y)});
        const int32_t sliceIndex = static_cast<int32_t>(slices[c] - d.slices);
        tiled_shapes::TileSliceShape(d, sliceIndex);
        const TiledPaths& out = d.regionOutput[region];
        const bool single = sliced || (c == 0 ? minAtStart : maxAtEnd);
        if (single)
        {
            counts[c][0] = counts[c][1] = 1.0f;
            if (c == 0 && !out.empty() && !out.front().empty())
                lists[0].push_back(out.front().front());
            if (c == 1 && !out.empty() && !out.back().empty())
                lists[1].push_back(out.back().back());
        }
        else
            for (const TiledPath& path : out)
                lists[c].insert(lists[c].end(), path.begin(), path.end());
        if (c == 0 && regions[0] == regions[1])
            d.regionOutput[region].clear();
    }
    // 7. One quad, or 8. a grid of quads.
    const std::vector<Vector2f>& MIN = lists[0];
    const std::vector<Vector2f>& MAX = lists[1];
    if (!MIN.empty() && !MAX.empty())
    {
        if (sliced || (minAtStart && maxAtEnd))
        {
            const Vector2f m = MIN[0], M = MAX[0];
            output.push_back(TiledPath{Vector2f(m.x, m.y), Vector2f(m.x, M.y), Vector2f(M.x, M.y), Vector2f(M.x, m.y)});
        }
        else
        {
            const int cMinX = static_cast<int>(std::ceil(counts[0][0])), cMinY = static_cast<int>(std::ceil(counts[0][1]));
            const int cMaxX = static_cast<int>(std::ceil(counts[1][0])), cMaxY = static_cast<int>(std::ceil(counts[1][1]));
            float ex0, ey0, ex1, ey1, unused0, unused1;
            TileCounts(d.property, *slices[0], unused0, unused1, ex0, ey0);
            TileCounts(d.property, *slices[1], unused0, unused1, ex1, ey1);
            const Vector2f d0 = slices[0]->position, d1 = slices[1]->position;
            const int rows = std::max(cMinY, cMaxY), columns = std::max(cMinX, cMaxX);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < columns; ++j)
                {
                    const size_t ai = size_t(std::min(i, cMinY - 1)) * size_t(cMinX) + size_t(std::min(j, cMinX - 1));
                    const Vector2f a = ai < MIN.size() ? MIN[ai] : MIN.back();
                    const float left = j < cMinX ? a.x : d1.x + float(j) * ex1;
                    const float bottom = i < cMinY ? a.y : d1.y + float(i) * ey1;
                    const size_t bi = size_t(std::min(i, cMaxY - 1)) * size_t(cMaxX) + size_t(std::min(j, cMaxX - 1));
                    const Vector2f b = bi < MAX.size() ? MAX[bi] : Vector2f(d0.x + float(j + 1) * ex0, d0.y + float(i + 1) * ey0);
                    const float right = (fx1 > 0.0f || j >= cMinX - 1) ? b.x : d0.x + float(j + 1) * ex0;
                    const float top = (fy1 > 0.0f || i >= cMinY - 1) ? b.y : d0.y + float(i + 1) * ey0;
                    output.push_back(TiledPath{Vector2f(left, bottom), Vector2f(left, top), Vector2f(right, top), Vector2f(right, bottom)});
                }
        }
    }
    VIVOV_DELETE(&d, kMemTempJobAlloc);
}
} // namespace

namespace tiled_shapes
{
void SplitPathsIntoSliceRegions(const SpriteTilingProperty& property, const TiledPaths& source, TiledPaths regionPaths[9])
{
    const Grid g(property);
    const float horizontal[2] = {g.bottom, g.top};
    const float vertical[2] = {g.left, g.right};
    for (size_t i = 0; i < source.size(); ++i)
    {
        const TiledPath& path = source[i];
        if (path.empty())
            continue;
        Vector2f previous = path.back();
        for (const Vector2f& current : path)
        {
            const int from = g.RegionOf(previous), to = g.RegionOf(current);
            const Vector2f o = g.Origin(from);
            AppendSplitPoint(RegionPath(regionPaths[from], i), Vector2f(previous.x - o.x, previous.y - o.y));
            if (from != to)
            {
                std::vector<Vector2f> offered[9];
                const int rowA = from / 3, rowB = to / 3, colA = from % 3, colB = to % 3;
                const float dx = current.x - previous.x, dy = current.y - previous.y;
                for (int line = std::min(rowA, rowB); line < std::max(rowA, rowB); ++line)
                {
                    if (std::fabs(dy) < kParallel)
                        continue;
                    const float t = (horizontal[line] - previous.y) / dy;
                    if (t < -kSplitWeld || t > 1.0f + kSplitWeld)
                        continue;
                    const Vector2f hit(previous.x + t * dx, horizontal[line]);
                    for (int row = line; row <= line + 1; ++row)
                        for (int column = 0; column < 3; ++column)
                            offered[3 * row + column].push_back(g.Clamp(3 * row + column, hit));
                }
                for (int line = std::min(colA, colB); line < std::max(colA, colB); ++line)
                {
                    if (std::fabs(dx) < kParallel)
                        continue;
                    const float t = (vertical[line] - previous.x) / dx;
                    if (t < -kSplitWeld || t > 1.0f + kSplitWeld)
                        continue;
                    const Vector2f hit(vertical[line], previous.y + t * dy);
                    for (int column = line; column <= line + 1; ++column)
                        for (int row = 0; row < 3; ++row)
                            offered[3 * row + column].push_back(g.Clamp(3 * row + column, hit));
                }
                for (int region = 0; region < 9; ++region)
                {
                    if (offered[region].empty())
                        continue;
                    SortByDistance(offered[region], previous);
                    const Vector2f ro = g.Origin(region);
                    TiledPath& target = RegionPath(regionPaths[region], i);
                    for (const Vector2f& p : offered[region])
                        AppendSplitPoint(target, Vector2f(p.x - ro.x, p.y - ro.y));
                }
            }
            previous = current;
        }
    }
    for (int region = 0; region < 9; ++region)
    {
        bool keep = false;
        for (const TiledPath& p : regionPaths[region])
            keep = keep || p.size() >= 2;
        if (!keep)
            regionPaths[region].clear();
    }
}

void TileSliceShape(ShapeTilingJobData& d, int32_t sliceIndex)
{
    const SpriteSlice& s = d.slices[sliceIndex];
    const int region = s.index;
    const TiledPaths& paths = d.regionPaths[region];
    TiledPaths& outputs = d.regionOutput[region];
    float cx, cy, ex, ey;
    TileCounts(d.property, s, cx, cy, ex, ey);
    if (!(cx > 0.0f) || !(cy > 0.0f) || std::ceil(cx) * std::ceil(cy) > kMaxTilesPerSlice)
        return;
    const bool adaptive = d.property.adaptiveTiling || d.property.drawMode != kSpriteDrawModeTiled;
    const Vector2f src = s.sourceSize;
    const float kx = src.x != 0.0f ? ex / src.x : 0.0f, ky = src.y != 0.0f ? ey / src.y : 0.0f;
    const float hsx = src.x / 2.0f, hsy = src.y / 2.0f, htx = ex / 2.0f, hty = ey / 2.0f;
    const float shrinkX = src.x > s.size.x ? s.size.x - src.x : 0.0f, shrinkY = src.y > s.size.y ? s.size.y - src.y : 0.0f;
    const Vector2f base(s.position.x + htx - hsx, s.position.y + hty - hsy);
    const bool innerLeft = !OpenLeft(region), innerBottom = !OpenBottom(region);
    const bool innerRight = !OpenRight(region), innerTop = !OpenTop(region);
    const float merge = d.mergeDistance;

    for (int r = 0; float(r) < cy; ++r)
    {
        const float fy = Fraction(cy, r, adaptive);
        for (int q = 0; float(q) < cx; ++q)
        {
            const float fx = Fraction(cx, q, adaptive);
            const Vector2f offset(float(q) * ex, float(r) * ey);
            for (const TiledPath& path : paths)
            {
                if (path.empty())
                    continue;
                TiledPath out;
                Vector2f previous = path.back();
                for (const Vector2f& point : path)
                {
                    if (fx >= 1.0f && fy >= 1.0f)
                    {
                        const Vector2f mapped(s.position.x + offset.x + htx + MapWholeTile(point.x, src.x, hsx, htx, kx, innerLeft),
                                              s.position.y + offset.y + hty + MapWholeTile(point.y, src.y, hsy, hty, ky, innerBottom));
                        if (!NearAny(out, mapped, merge))
                            out.push_back(mapped);
                        previous = point;
                        continue;
                    }
                    // A partial tile of a continuous row or column: clipped at F x G. A point inside
                    // is kept; one outside an open side is pulled back onto the tile.
                    const float F = ex * fx, G = ey * fy;
                    std::vector<Vector2f> pending;
                    auto place = [&](const Vector2f& p) { return Vector2f(base.x + offset.x + p.x, base.y + offset.y + p.y); };
                    auto addChecked = [&](const Vector2f& p, bool againstPending) {
                        const Vector2f placed = place(p);
                        if (NearAny(out, placed, merge) || (againstPending && NearAny(pending, placed, merge)))
                            return;
                        pending.push_back(placed);
                    };
                    Vector2f prev = previous;
                    if (point.x <= F && point.y <= G)
                    {
                        Vector2f p = point;
                        if (innerLeft)
                            p.x = std::max(p.x, 0.0f);
                        if (innerBottom)
                            p.y = std::max(p.y, 0.0f);
                        addChecked(p, false);
                    }
                    else if (!innerRight || !innerTop)
                    {
                        auto adjust = [&](Vector2f p) {
                            if (p.x > src.x)
                                p.x += shrinkX;
                            else if (p.x > F)
                                p.x = F;
                            if (p.y > src.y)
                                p.y += shrinkY;
                            else if (p.y > G)
                                p.y = G;
                            return p;
                        };
                        addChecked(adjust(point), false);
                        prev = adjust(prev);
                    }
                    // Then the clip lines: a box corner is clamped to them, a polygon edge crossing
                    // them is cut there (in either direction, so a path leaving and re-entering the
                    // tile is closed along the clip line).
                    if (d.boxMode)
                    {
                        Vector2f p = point;
                        if (innerLeft)
                            p.x = std::max(p.x, 0.0f);
                        if (innerBottom)
                            p.y = std::max(p.y, 0.0f);
                        if (innerRight)
                            p.x = std::min(p.x, F);
                        if (innerTop)
                            p.y = std::min(p.y, G);
                        addChecked(p, true);
                    }
                    else
                    {
                        Vector2f hit;
                        if (innerRight && CutSegment(point, prev, Vector2f(F, 0.0f), Vector2f(F, G), hit))
                        {
                            hit.x = std::min(hit.x, F);
                            if (innerTop)
                                hit.y = std::min(hit.y, G);
                            addChecked(hit, true);
                        }
                        if (innerTop && CutSegment(point, prev, Vector2f(0.0f, G), Vector2f(F, G), hit))
                        {
                            hit.y = std::min(hit.y, G);
                            if (innerRight)
                                hit.x = std::min(hit.x, F);
                            addChecked(hit, true);
                        }
                    }
                    SortByDistance(pending, Vector2f(s.position.x + offset.x + prev.x, s.position.y + offset.y + prev.y));
                    out.insert(out.end(), pending.begin(), pending.end());
                    previous = point;
                }
                if (static_cast<int32_t>(out.size()) >= d.minPoints)
                    outputs.push_back(std::move(out));
            }
        }
    }
}
} // namespace tiled_shapes

void ScheduleTiledPolygonShape(JobFence& fence, const SpriteTilingProperty& property, int32_t minPoints, const TiledPaths& sourcePaths,
                               TiledPaths& output, float mergeDistance)
{
    ShapeTilingJobData* data = NewJobData(property, output, mergeDistance, minPoints, false);
    tiled_shapes::SplitPathsIntoSliceRegions(property, sourcePaths, data->regionPaths);
    if (data->sliceCount == 0)
    {
        CombineTiledShapes(data);
        return;
    }
    ScheduleJobForEach(fence, &PolygonSlicesJob, data, static_cast<uint32_t>(data->sliceCount), &CombineTiledShapes, 0);
}

void ScheduleTiledBoxShape(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& lowerLeft, const Vector2f& upperRight,
                           TiledPaths& output, float mergeDistance)
{
    ShapeTilingJobData* data = NewJobData(property, output, mergeDistance, 1, true);
    data->regionPaths[0].assign(1, TiledPath{lowerLeft, upperRight});
    ScheduleJob(fence, &TiledBoxShapeJob, data, 0);
}
