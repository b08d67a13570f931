// Sprite outline tracing, reduction, simplification and triangulation.

#include "Runtime/Geometry/SpriteOutline.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

#include "Runtime/Logging/LogAssert.h"

using namespace outline_detail;

// ---- corner bitmap ------------------------------------------------------------------------------

void CornerBitmap::Resize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    m_Bits.assign(((size_t)width * (size_t)height + 63) / 64, 0);
}

bool CornerBitmap::Get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return false;
    const size_t i = (size_t)x + (size_t)y * (size_t)m_Width;
    return (m_Bits[i >> 6] >> (i & 63)) & 1u;
}

void CornerBitmap::Set(int x, int y)
{
    const size_t i = (size_t)x + (size_t)y * (size_t)m_Width;
    m_Bits[i >> 6] |= 1ull << (i & 63);
}

void CornerBitmap::Clear(int x, int y)
{
    const size_t i = (size_t)x + (size_t)y * (size_t)m_Width;
    m_Bits[i >> 6] &= ~(1ull << (i & 63));
}

void CornerBitmap::Toggle(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const size_t i = (size_t)x + (size_t)y * (size_t)m_Width;
    m_Bits[i >> 6] ^= 1ull << (i & 63);
}

bool CornerBitmap::FindFirst(int& x, int& y) const
{
    for (size_t w = 0; w < m_Bits.size(); ++w)
    {
        if (m_Bits[w] == 0)
            continue;
        const size_t i = w * 64 + (size_t)__builtin_ctzll(m_Bits[w]);
        x = (int)(i % (size_t)m_Width);
        y = (int)(i / (size_t)m_Width);
        return true;
    }
    return false;
}

namespace
{
// The eight directions of the boundary search, in order.
const int kDirX[8] = { -1, -1, 0, 1, 1, 1, 0, -1 };
const int kDirY[8] = { 0, -1, -1, -1, 0, 1, 1, 1 };

int DirectionIndex(int dx, int dy)
{
    for (int i = 0; i < 8; ++i)
        if (kDirX[i] == dx && kDirY[i] == dy)
            return i;
    return -1;
}

bool NextBoundaryCorner(const CornerBitmap& work, const Vector2f& previous, const Vector2f& current, Vector2f& next)
{
    const int dx = (int)(previous.x - current.x), dy = (int)(previous.y - current.y);
    const int b = DirectionIndex(dx, dy);
    if (b < 0)
        return false;
    for (int k = 1; k <= 8; ++k)
    {
        const int d = (b + k) & 7;
        const int nx = (int)current.x + kDirX[d], ny = (int)current.y + kDirY[d];
        if (work.Get(nx, ny))
        {
            next = Vector2f((float)nx, (float)ny);
            return true;
        }
    }
    return false;
}

void ToggleSpan(CornerBitmap& work, int row, int from, int to)
{
    for (int x = from; x < to; ++x)
        work.Toggle(x, row);
}

// Removes the traced region from the work bitmap by toggling spans between the contour and the
// first point's column; holes inside the region become set regions of their own.
void RemoveRegion(CornerBitmap& work, const std::vector<Vector2f>& pts)
{
    const size_t n = pts.size();
    if (n == 0)
        return;
    const int a = (int)pts[0].x;
    int c = (int)pts.back().y;
    size_t i = 0;
    while (i < n)
    {
        const int row = (int)pts[i].y;
        int runEnd = (int)pts[i].x;
        size_t j = i + 1;
        while (j < n && (int)pts[j].y == row)
        {
            const int step = (int)pts[j].x - (int)pts[j - 1].x;
            if ((step > 0 && c < row) || (step < 0 && c > row))
                runEnd = (int)pts[j].x;
            ++j;
        }
        const int from = std::min(runEnd, a), to = std::max(runEnd, a);
        ToggleSpan(work, row, from, to);
        if (j < n && c != row && (int)pts[j].y == c)
            ToggleSpan(work, row, from, to);
        c = row;
        i = j;
    }
    for (const Vector2f& p : pts)
        work.Clear((int)p.x, (int)p.y);
}

Vector2f Perp(const Vector2f& e) { return Vector2f(-e.y, e.x); }

Vector2f NormalizeOrZero(const Vector2f& v)
{
    const float len = Magnitude(v);
    return len <= 0.00001f ? Vector2f(0, 0) : v / len;
}

int Wrap(int i, int n) { return ((i % n) + n) % n; }

Vector2f VertexNormal(const std::vector<OutlinePoint>& pts, int i)
{
    const int n = (int)pts.size();
    const Vector2f& prev = pts[Wrap(i - 1, n)].position;
    const Vector2f& cur = pts[i].position;
    const Vector2f& next = pts[Wrap(i + 1, n)].position;
    const Vector2f n1 = NormalizeOrZero(Perp(prev - cur));
    const Vector2f n2 = NormalizeOrZero(Perp(cur - next));
    return NormalizeOrZero(n1 + n2);
}

int TurnSign(const std::vector<OutlinePoint>& pts, int i)
{
    const int n = (int)pts.size();
    const Vector2f& prev = pts[Wrap(i - 1, n)].position;
    const Vector2f& cur = pts[i].position;
    const Vector2f& next = pts[Wrap(i + 1, n)].position;
    const float s = Cross(next - prev, cur - prev);
    if (s > 0.0f)
        return 1;
    if (s < 0.0f)
        return -1;
    const bool positive = next.x == prev.x ? prev.y < next.y : next.x < prev.x;
    return positive ? 1 : -1;
}

int DirectionCode(const Vector2f& v)
{
    const int sx = v.x > 0 ? 1 : (v.x < 0 ? -1 : 0);
    const int sy = v.y > 0 ? 1 : (v.y < 0 ? -1 : 0);
    return DirectionIndex(sx, sy);
}

// Douglas-Peucker over indices i..j (j may exceed the count: wrapped), keeping j and every split.
void DouglasPeucker(const std::vector<Vector2f>& pts, int i, int j, std::vector<int>& keep)
{
    const int n = (int)pts.size();
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(i, j);
    while (!stack.empty())
    {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b == a || b == a + 1)
        {
            keep.push_back(b);
            continue;
        }
        const Vector2f& pa = pts[a % n];
        const Vector2f& pb = pts[b % n];
        const Vector2f nrm(pa.y - pb.y, pb.x - pa.x);
        const float c = -(nrm.x * pa.x + nrm.y * pa.y);
        int best = a + 1;
        float bestValue = -1.0f;
        for (int k = a + 1; k <= b; ++k)
        {
            const Vector2f& p = pts[k % n];
            const float v = std::fabs(nrm.x * p.x + nrm.y * p.y + c);
            if (v > bestValue)
            {
                bestValue = v;
                best = k;
            }
        }
        if (bestValue <= std::max(std::fabs(nrm.x), std::fabs(nrm.y)) * 0.5f)
        {
            keep.push_back(b);
            continue;
        }
        // Left part first: pushed last.
        stack.emplace_back(best, b);
        stack.emplace_back(a, best);
    }
}

std::vector<OutlinePoint> ReduceAndPush(const std::vector<Vector2f>& pts, float pushDistance)
{
    const int n = (int)pts.size();
    std::vector<OutlinePoint> out;
    if (n < 3)
    {
        for (const Vector2f& p : pts)
        {
            OutlinePoint op;
            op.position = p;
            out.push_back(op);
        }
        return out;
    }

    // Corner runs: break where the direction turns by more than one step or a run mixes three codes.
    std::vector<int> breaks;
    bool inRun = false;
    int base = 0;
    int distinct[2] = { -1, -1 };
    int distinctCount = 0;
    for (int i = 0; i < n; ++i)
    {
        const Vector2f v = pts[i] - pts[(i + 1) % n];
        if (v.x == 0.0f && v.y == 0.0f)
            continue;
        const int code = DirectionCode(v);
        if (!inRun)
        {
            inRun = true;
            base = code;
            distinct[0] = code;
            distinctCount = 1;
            continue;
        }
        const int diff = std::min((code - base + 8) & 7, (base - code + 8) & 7);
        bool known = false;
        for (int k = 0; k < distinctCount; ++k)
            known = known || distinct[k] == code;
        if (diff > 1 || (!known && distinctCount == 2))
        {
            breaks.push_back(i);
            inRun = false;
            continue;
        }
        if (!known)
            distinct[distinctCount++] = code;
    }
    if (breaks.empty())
        breaks.push_back(0);

    std::vector<int> keep;
    for (size_t b = 0; b < breaks.size(); ++b)
    {
        const int from = breaks[b];
        int to = breaks[(b + 1) % breaks.size()];
        if (to <= from)
            to += n;
        DouglasPeucker(pts, from, to, keep);
    }
    for (int k : keep)
    {
        OutlinePoint op;
        op.position = pts[k % n];
        out.push_back(op);
    }
    const int m = (int)out.size();
    std::vector<Vector2f> normals(m);
    for (int i = 0; i < m; ++i)
        normals[i] = VertexNormal(out, i);
    for (int i = 0; i < m; ++i)
    {
        out[i].normal = normals[i];
        out[i].position += normals[i] * pushDistance;
    }
    return out;
}

bool SegmentCrossesOutline(const std::vector<OutlinePoint>& pts, const Vector2f& a, const Vector2f& b)
{
    const int n = (int)pts.size();
    const Vector2f d1 = b - a;
    for (int k = 0; k < n; ++k)
    {
        const Vector2f& p = pts[Wrap(k - 1, n)].position;
        const Vector2f& q = pts[k].position;
        if (p == a || p == b || q == a || q == b)
            continue;
        const Vector2f d2 = q - p;
        const float cr = Cross(d1, d2);
        if (std::fabs(cr) < 0.00001f)
            continue;
        const double den = (double)d1.x * d2.y - (double)d1.y * d2.x;
        const double ex = (double)p.x - a.x, ey = (double)p.y - a.y;
        const double t = (ex * d2.y - ey * d2.x) / den;
        const double u = (ex * d1.y - ey * d1.x) / den;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)
            return true;
    }
    return false;
}

bool WithinUlps(float a, float b, int ulps)
{
    if (a == b)
        return true;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if ((ia < 0) != (ib < 0))
        return false;
    return std::abs(ia - ib) <= ulps;
}

void PlainRemovalCost(std::vector<OutlinePoint>& pts, int i)
{
    const int n = (int)pts.size();
    const Vector2f& prev = pts[Wrap(i - 1, n)].position;
    const Vector2f& cur = pts[i].position;
    const Vector2f& next = pts[Wrap(i + 1, n)].position;
    const float s = Cross(next - prev, cur - prev);
    pts[i].cost = s >= 0.0f ? s : -1.0f;
    pts[i].push = 0.0f;
}

// Finds how far both neighbours must move along their normals so that vertex i lies on their line.
bool PushDistance(const std::vector<OutlinePoint>& pts, int i, float& J)
{
    const int n = (int)pts.size();
    const OutlinePoint& Pp = pts[Wrap(i - 1, n)];
    const OutlinePoint& Np = pts[Wrap(i + 1, n)];
    const Vector2f P = Pp.position, Q = pts[i].position, N = Np.position;
    const Vector2f nP = Pp.normal, nN = Np.normal;
    const float v = Dot(nP, nN);
    if (v < 0.0f || WithinUlps(v, 0.0f, 10) || WithinUlps(v, 1.0f, 10))
        return false;
    const float F = Cross(nN, nP);
    const float G = Cross(nN - nP, Q - P) - Cross(N - P, nP);
    const float H = Cross(Q - P, N - P);
    if (std::fabs(F) < 0.00001f)
    {
        if (std::fabs(G) <= 0.00001f)
            return false;
        const float r = H / G;
        J = r > -1.0f ? r : -1.0f;
    }
    else
    {
        const float disc = G * G - 4.0f * F * H;
        if (disc < 0.0f)
            return false;
        const float sq = std::sqrt(disc);
        const float r1 = (G + sq) / (2.0f * F);
        const float r2 = (G - sq) / (2.0f * F);
        J = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    }
    return !(J < 0.0f);
}

void PushRemovalCost(std::vector<OutlinePoint>& pts, int i)
{
    const int n = (int)pts.size();
    pts[i].cost = -1.0f;
    pts[i].push = 0.0f;
    if (n <= 4)
        return;
    float J;
    if (!PushDistance(pts, i, J))
        return;
    const Vector2f P = pts[Wrap(i - 1, n)].position, Q = pts[i].position, N = pts[Wrap(i + 1, n)].position;
    const Vector2f A = pts[Wrap(i - 2, n)].position, B = pts[Wrap(i + 2, n)].position;
    const Vector2f P2 = P + pts[Wrap(i - 1, n)].normal * J;
    const Vector2f N2 = N + pts[Wrap(i + 1, n)].normal * J;
    pts[i].cost = (N.y - Q.y) * (N2.x - Q.x) - (Q.x - N.x) * (Q.y - N2.y) + (Q.x - P2.x) * (P.y - P2.y) -
                  (P2.x - P.x) * (P2.y - Q.y) + (P2.x - A.x) * (P.y - A.y) - (A.x - P.x) * (A.y - P2.y) +
                  (N.y - N2.y) * (B.x - N2.x) - (N2.x - N.x) * (N2.y - B.y);
    pts[i].push = J;
}

void AddCandidate(SpriteOutline& o, int index)
{
    const int n = (int)o.points.size();
    const int w = Wrap(index, n);
    if (std::find(o.candidates.begin(), o.candidates.end(), w) == o.candidates.end())
        o.candidates.push_back(w);
}

bool RemoveCheapestVertex(SpriteOutline& o)
{
    std::vector<OutlinePoint>& pts = o.points;
    const int n = (int)pts.size();
    for (int attempt = 0; attempt < n; ++attempt)
    {
        int best = -1;
        float bestCost = std::numeric_limits<float>::infinity();
        for (int i = 0; i < n; ++i)
        {
            if (pts[i].cost < 0.0f)
                continue;
            const float c = pts[i].cost + pts[i].accumulatedCost;
            if (best < 0 || c < bestCost)
            {
                best = i;
                bestCost = c;
            }
        }
        if (best < 0)
            return false;

        const int ip = Wrap(best - 1, n), in = Wrap(best + 1, n);
        if (pts[best].turn < 0)
        {
            const float J = pts[best].push;
            const Vector2f P2 = pts[ip].position + pts[ip].normal * J;
            const Vector2f N2 = pts[in].position + pts[in].normal * J;
            const Vector2f A = pts[Wrap(best - 2, n)].position, B = pts[Wrap(best + 2, n)].position;
            if (SegmentCrossesOutline(pts, A, P2) || SegmentCrossesOutline(pts, P2, N2) || SegmentCrossesOutline(pts, N2, B))
            {
                pts[best].cost = -1.0f;
                continue;
            }
            pts[ip].position = P2;
            pts[in].position = N2;
            pts[ip].accumulatedCost += pts[best].cost;
            pts[in].accumulatedCost += pts[best].cost;
            AddCandidate(o, best - 2);
            AddCandidate(o, best - 1);
            AddCandidate(o, best + 1);
            AddCandidate(o, best + 2);
        }
        else
        {
            if (SegmentCrossesOutline(pts, pts[ip].position, pts[in].position))
            {
                pts[best].cost = -1.0f;
                continue;
            }
            pts[ip].accumulatedCost += pts[best].cost;
            pts[in].accumulatedCost += pts[best].cost;
            AddCandidate(o, best - 1);
            AddCandidate(o, best + 1);
        }

        // The outline must still reach its bounds on every side without this vertex.
        float mnx = std::numeric_limits<float>::infinity(), mny = mnx, mxx = -mnx, mxy = -mnx;
        for (int i = 0; i < n; ++i)
        {
            if (i == best)
                continue;
            mnx = std::min(mnx, pts[i].position.x);
            mny = std::min(mny, pts[i].position.y);
            mxx = std::max(mxx, pts[i].position.x);
            mxy = std::max(mxy, pts[i].position.y);
        }
        if (mnx > o.bounds[0] || mny > o.bounds[1] || mxx < o.bounds[2] || mxy < o.bounds[3])
            return false;

        pts.erase(pts.begin() + best);
        for (int32_t& c : o.candidates)
        {
            if (c > best)
                --c;
        }
        o.candidates.erase(std::remove(o.candidates.begin(), o.candidates.end(), best), o.candidates.end());
        for (int32_t& c : o.candidates)
            c = Wrap(c, (int)pts.size());
        return true;
    }
    return false;
}

// Sutherland-Hodgman against one axis-aligned bound; `vertical` selects x = bound.
void ClipToBound(std::vector<OutlinePoint>& pts, bool vertical, float bound, bool keepGreater)
{
    std::vector<OutlinePoint> out;
    const size_t n = pts.size();
    auto inside = [&](const Vector2f& p) {
        const float v = vertical ? p.x : p.y;
        return keepGreater ? v >= bound : v <= bound;
    };
    auto crossing = [&](const Vector2f& p, const Vector2f& q) {
        const double s = ((double)q.y - p.y) / ((double)q.x - p.x);
        if (vertical)
        {
            if (!std::isfinite(s))
                return Vector2f(p.x, p.y);
            return Vector2f(bound, (float)(p.y + s * ((double)bound - p.x)));
        }
        if (!std::isfinite(s))
            return Vector2f(p.x, bound);
        return Vector2f((float)(((double)bound - ((double)p.y - (double)p.x * s)) / s), bound);
    };
    for (size_t k = 0; k < n; ++k)
    {
        const OutlinePoint& a = pts[k];
        const OutlinePoint& b = pts[(k + 1) % n];
        const bool aIn = inside(a.position), bIn = inside(b.position);
        if (aIn && bIn)
        {
            out.push_back(b);
        }
        else if (aIn != bIn)
        {
            OutlinePoint c = aIn ? a : b;
            c.position = crossing(a.position, b.position);
            out.push_back(c);
            if (bIn)
                out.push_back(b);
        }
    }
    pts.swap(out);
}

void ClampToBounds(SpriteOutline& o)
{
    ClipToBound(o.points, true, o.bounds[0], true);
    ClipToBound(o.points, true, o.bounds[2], false);
    ClipToBound(o.points, false, o.bounds[1], true);
    ClipToBound(o.points, false, o.bounds[3], false);
}

void ComputeBounds(SpriteOutline& o, const std::vector<OutlinePoint>& pts)
{
    float mnx = std::numeric_limits<float>::infinity(), mny = mnx, mxx = -mnx, mxy = -mnx;
    for (const OutlinePoint& p : pts)
    {
        mnx = std::min(mnx, p.position.x);
        mny = std::min(mny, p.position.y);
        mxx = std::max(mxx, p.position.x);
        mxy = std::max(mxy, p.position.y);
    }
    if (pts.empty())
        mnx = mny = mxx = mxy = 0.0f;
    o.bounds[0] = std::clamp(mnx, 0.0f, (float)o.width);
    o.bounds[1] = std::clamp(mny, 0.0f, (float)o.height);
    o.bounds[2] = std::clamp(mxx, 0.0f, (float)o.width);
    o.bounds[3] = std::clamp(mxy, 0.0f, (float)o.height);
}

float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float len2 = Dot(ab, ab);
    if (len2 <= 0.0f)
        return Magnitude(p - a);
    const float t = std::clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f);
    return Magnitude(p - (a + ab * t));
}
} // namespace

namespace outline_detail
{
float SignedArea(const std::vector<OutlinePoint>& pts)
{
    float area = 0.0f;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i)
        area += Cross(pts[i].position, pts[(i + 1) % n].position);
    return area * 0.5f;
}

bool TraceNextOutline(CornerBitmap& work, const CornerBitmap& reference, std::vector<Vector2f>& points, int32_t& kind, float& area)
{
    // Every corner belongs to at most one trace; the cap guards against a contour that never closes.
    const size_t maxSteps = (size_t)work.Width() * (size_t)work.Height() * 4 + 8;
    int x0, y0;
    while (work.FindFirst(x0, y0))
    {
        kind = reference.Get(x0, y0) ? kOutlineOuter : kOutlineHole;
        points.clear();
        const Vector2f start((float)x0, (float)y0);
        Vector2f previous((float)(x0 - 1), (float)y0);
        Vector2f current = start;
        float a = 0.0f;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            points.push_back(current);
            Vector2f next;
            if (!NextBoundaryCorner(work, previous, current, next))
                break;
            a += (current.x * next.y - current.y * next.x) / 2.0f;
            previous = current;
            current = next;
            if (current == start)
                break;
        }
        RemoveRegion(work, points);
        work.Clear(x0, y0);
        if (std::fabs(a) < 4.0f)
            continue;
        if ((a < 0.0f && kind == kOutlineOuter) || (a > 0.0f && kind == kOutlineHole))
            std::reverse(points.begin(), points.end());
        area = std::fabs(a);
        return true;
    }
    return false;
}

void RemoveStraightPoints(std::vector<Vector2f>& pts)
{
    for (size_t i = 0; i < pts.size(); ++i)
    {
        while (pts.size() >= 3)
        {
            const size_t j = (i + 1) % pts.size();
            const size_t k = (i + 2) % pts.size();
            if (j == i || k == i || DistanceToSegment(pts[j], pts[i], pts[k]) >= 0.0001f)
                break;
            pts.erase(pts.begin() + j);
            if (j < i)
                --i;
        }
    }
    if (pts.size() >= 3 && DistanceToSegment(pts[0], pts.back(), pts[1]) < 0.0001f)
        pts.erase(pts.begin());
    if (pts.size() >= 3 && DistanceToSegment(pts.back(), pts[pts.size() - 2], pts[0]) < 0.0001f)
        pts.pop_back();
}

void SimplifyByRemoval(SpriteOutline& o, int target)
{
    o.points = o.basePoints;
    if (o.points.size() > 4)
    {
        target = std::max(target, 5);
        o.candidates.clear();
        for (int i = 0; i < (int)o.points.size(); ++i)
            o.candidates.push_back(i);
        while ((int)o.points.size() > target)
        {
            for (int c : o.candidates)
            {
                o.points[c].normal = VertexNormal(o.points, c);
                o.points[c].turn = TurnSign(o.points, c);
            }
            for (int c : o.candidates)
            {
                if (o.points[c].turn > 0)
                    PlainRemovalCost(o.points, c);
                else
                    PushRemovalCost(o.points, c);
            }
            o.candidates.clear();
            if (!RemoveCheapestVertex(o))
                break;
        }
    }
    if (o.kind == kOutlineOuter)
        ClampToBounds(o);
}
} // namespace outline_detail

void SetOutlineRect(SpriteOutline& outline, int width, int height)
{
    outline.width = width;
    outline.height = height;
    ComputeBounds(outline, outline.points);
}

void GenerateOutlines(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, bool holes, int dilation,
                      float tolerance, float pushDistance, OutlineSet& out)
{
    out.outlines.clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;

    const size_t count = (size_t)width * (size_t)height;
    std::vector<uint32_t> dist(count);
    const uint32_t far = (uint32_t)width + (uint32_t)height;
    for (size_t i = 0; i < count; ++i)
        dist[i] = pixels[i * 4 + 3] > alphaThreshold ? 0u : far;
    if (dilation != 0)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint32_t& d = dist[(size_t)y * width + x];
                if (y > 0) d = std::min(d, dist[(size_t)(y - 1) * width + x] + 1);
                if (x > 0) d = std::min(d, dist[(size_t)y * width + x - 1] + 1);
            }
        for (int y = height - 1; y >= 0; --y)
            for (int x = width - 1; x >= 0; --x)
            {
                uint32_t& d = dist[(size_t)y * width + x];
                if (y + 1 < height) d = std::min(d, dist[(size_t)(y + 1) * width + x] + 1);
                if (x + 1 < width) d = std::min(d, dist[(size_t)y * width + x + 1] + 1);
            }
    }
    const uint32_t limit = dilation > 0 ? (uint32_t)dilation : 0u;

    out.reference.Resize(width + 1, height + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dist[(size_t)y * width + x] <= limit)
            {
                out.reference.Set(x, y);
                out.reference.Set(x + 1, y);
                out.reference.Set(x, y + 1);
                out.reference.Set(x + 1, y + 1);
            }
    out.work = out.reference;

    std::vector<Vector2f> traced;
    int32_t kind;
    float area;
    float total = 0.0f;
    while (TraceNextOutline(out.work, out.reference, traced, kind, area))
    {
        if (kind == kOutlineHole && !holes)
            continue;
        if (tolerance < 0.0f && kind == kOutlineHole && area < (float)width * (float)height * 0.25f)
            continue;
        SpriteOutline o;
        o.width = width;
        o.height = height;
        o.kind = kind;
        o.area = area;
        o.points = ReduceAndPush(traced, pushDistance);
        ComputeBounds(o, o.points);
        o.basePoints = o.points;
        total += kind == kOutlineOuter ? area : -area;
        out.outlines.push_back(std::move(o));
    }

    if (tolerance < 0.0f)
    {
        float s = 0.0f;
        for (const SpriteOutline& o : out.outlines)
            s += o.kind == kOutlineHole ? 2.0f : (float)o.basePoints.size() - 2.0f;
        tolerance = s > 0.0f ? std::clamp(1.0f - 0.00040690103f * total / s, 0.0f, 1.0f) : 0.0f;
    }
    for (SpriteOutline& o : out.outlines)
    {
        const int n = (int)o.basePoints.size();
        const int target = (int)std::floor((1.0f - std::min(tolerance, 1.0f)) * (float)n);
        SimplifyByRemoval(o, target);
        for (OutlinePoint& p : o.points)
            p.position = Vector2f(std::floor(p.position.x + 0.5f), std::floor(p.position.y + 0.5f));
    }
}

std::vector<Vector2f> GetOutlinePoints(const OutlineSet& set, int index)
{
    std::vector<Vector2f> pts;
    if (index < 0 || index >= (int)set.outlines.size())
        return pts;
    for (const OutlinePoint& p : set.outlines[index].points)
        pts.push_back(p.position);
    RemoveStraightPoints(pts);
    return pts;
}

bool OutlinesBounds(const OutlineSet& set, float rect[4])
{
    if (set.outlines.empty())
        return false;
    float mnx = std::numeric_limits<float>::infinity(), mny = mnx, mxx = -mnx, mxy = -mnx;
    for (const SpriteOutline& o : set.outlines)
    {
        mnx = std::min(mnx, o.bounds[0]);
        mny = std::min(mny, o.bounds[1]);
        mxx = std::max(mxx, o.bounds[2]);
        mxy = std::max(mxy, o.bounds[3]);
    }
    rect[0] = mnx;
    rect[1] = mny;
    rect[2] = mxx - mnx;
    rect[3] = mxy - mny;
    return true;
}

// ---- triangulation ------------------------------------------------------------------------------

namespace
{
struct TessState
{
    std::deque<GLdouble*> combined;
    std::vector<Vector2f>* vertices;
    std::vector<uint16_t>* indices;
    bool overflow = false;
};

void TessVertex(void* data, void* user)
{
    TessState* s = static_cast<TessState*>(user);
    if (s->overflow)
        return;
    const GLdouble* v = static_cast<const GLdouble*>(data);
    const Vector2f p((float)v[0], (float)v[1]);
    std::vector<Vector2f>& verts = *s->vertices;
    size_t found = verts.size();
    for (size_t i = 0; i < verts.size(); ++i)
    {
        if (std::fabs(verts[i].x - p.x) <= 0.00001f && std::fabs(verts[i].y - p.y) <= 0.00001f)
        {
            found = i;
            break;
        }
    }
    if (found == verts.size())
    {
        if (verts.size() >= 65535)
        {
            s->overflow = true;
            return;
        }
        verts.push_back(p);
    }
    s->indices->push_back((uint16_t)found);
}

void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user)
{
    TessState* s = static_cast<TessState*>(user);
    GLdouble* v = new GLdouble[3]{ coords[0], coords[1], coords[2] };
    s->combined.push_back(v);
    *out = v;
}

void TessBegin(GLenum, void*) {}
void TessEnd(void*) {}
// Registering an edge-flag callback makes the tessellator emit plain triangles only.
void TessEdgeFlag(GLboolean, void*) {}
} // namespace

void TriangulateOutlines(const std::vector<std::vector<Vector2f>>& outlines, std::vector<Vector2f>& vertices,
                         std::vector<uint16_t>& indices, bool round)
{
    vertices.clear();
    indices.clear();
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return;
    TessState state;
    state.vertices = &vertices;
    state.indices = &indices;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, (void (*)())TessBegin);
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, (void (*)())TessVertex);
    gluTessCallback(tess, GLU_TESS_END_DATA, (void (*)())TessEnd);
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, (void (*)())TessCombine);
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, (void (*)())TessEdgeFlag);
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);

    std::vector<std::vector<GLdouble>> coords;
    coords.reserve(outlines.size());
    gluTessBeginPolygon(tess, &state);
    for (const std::vector<Vector2f>& outline : outlines)
    {
        std::vector<Vector2f> pts = outline;
        RemoveStraightPoints(pts);
        if (pts.empty())
            continue;
        coords.emplace_back(pts.size() * 3);
        std::vector<GLdouble>& c = coords.back();
        gluTessBeginContour(tess);
        for (size_t i = 0; i < pts.size(); ++i)
        {
            c[i * 3] = pts[i].x;
            c[i * 3 + 1] = pts[i].y;
            c[i * 3 + 2] = 0.0;
            gluTessVertex(tess, &c[i * 3], &c[i * 3]);
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    for (GLdouble* v : state.combined)
        delete[] v;

    if (state.overflow)
    {
        ErrorString("Sprite outline triangulation needs more than 65535 vertices; the mesh is incomplete.");
        indices.resize(indices.size() - indices.size() % 3);
    }
    if (round)
        for (Vector2f& v : vertices)
            v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
}
