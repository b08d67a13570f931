// Frustum and shadow-volume geometry.

#include "Runtime/Geometry/ShadowGeometry.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Geometry/Intersection.h"

void FrustumCornersFromMatrix(const Matrix4x4f& m, Vector3f corners[8])
{
    static const float kCube[8][3] = {
        { -1, -1, -1 }, { 1, -1, -1 }, { 1, 1, -1 }, { -1, 1, -1 },
        { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 },
    };
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f v = m.MultiplyVector4(Vector4f(kCube[i][0], kCube[i][1], kCube[i][2], 1.0f));
        if (std::fabs(v.w) > 0.0000001f)
            corners[i] = Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
        else
            corners[i] = Vector3f::zero;
    }
}

void FrustumSlice(const Vector3f corners[8], Vector3f out[8], float a, float b)
{
    Vector3f tmp[8];
    for (int i = 0; i < 4; ++i)
    {
        tmp[i] = corners[i] * (1.0f - a) + corners[i + 4] * a;
        tmp[i + 4] = corners[i] * (1.0f - b) + corners[i + 4] * b;
    }
    std::copy(tmp, tmp + 8, out);
}

bool CircumsphereOf4(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, Vector3f& center, float& radius)
{
    const Vector3f p[4] = { p0, p1, p2, p3 };
    Matrix4x4f ma, mx, my, mz, mc;
    for (int i = 0; i < 4; ++i)
    {
        const float sq = SqrMagnitude(p[i]);
        const float rowA[4] = { p[i].x, p[i].y, p[i].z, 1.0f };
        const float rowX[4] = { sq, p[i].y, p[i].z, 1.0f };
        const float rowY[4] = { p[i].x, sq, p[i].z, 1.0f };
        const float rowZ[4] = { p[i].x, p[i].y, sq, 1.0f };
        const float rowC[4] = { sq, p[i].x, p[i].y, p[i].z };
        for (int c = 0; c < 4; ++c)
        {
            ma.Get(i, c) = rowA[c];
            mx.Get(i, c) = rowX[c];
            my.Get(i, c) = rowY[c];
            mz.Get(i, c) = rowZ[c];
            mc.Get(i, c) = rowC[c];
        }
    }
    const float a = ma.GetDeterminant();
    const float dx = mx.GetDeterminant(), dy = my.GetDeterminant(), dz = mz.GetDeterminant();
    const float c = mc.GetDeterminant();
    if (a != 0.0f)
    {
        const double inv = 0.5 / (double)a;
        center = Vector3f((float)(dx * inv), (float)(dy * inv), (float)(dz * inv));
        radius = std::sqrt(SqrMagnitude(center) - c / a);
        if (std::isfinite(radius) && IsFinite(center))
            return true;
    }
    // Coplanar (or numerically degenerate) points: a sphere around the centroid holding all four.
    center = (p0 + p1 + p2 + p3) * 0.25f;
    float r2 = 0.0f;
    for (const Vector3f& q : p)
        r2 = std::max(r2, SqrMagnitude(q - center));
    radius = std::sqrt(r2);
    return false;
}

void FrustumBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[3];
    const Vector3f& p2 = corners[5];
    const Vector3f& p3 = corners[7];

    Vector3f c = (p2 + p3) * 0.5f;
    float r2 = SqrMagnitude(p2 - c);
    if (SqrMagnitude(p0 - c) <= r2 && SqrMagnitude(p1 - c) <= r2)
    {
        center = c;
        radius = std::sqrt(r2);
        return;
    }
    c = (p0 + p1) * 0.5f;
    r2 = SqrMagnitude(p0 - c);
    if (SqrMagnitude(p2 - c) <= r2 && SqrMagnitude(p3 - c) <= r2)
    {
        center = c;
        radius = std::sqrt(r2);
        return;
    }
    CircumsphereOf4(p0, p1, p2, p3, center, radius);
}

bool ClipPolygonByPlane(const std::vector<Vector3f>& polygon, const Plane& plane, std::vector<Vector3f>& out,
                        std::vector<Vector3f>& newPoints)
{
    out.clear();
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    for (size_t k = 0; k < n; ++k)
    {
        const Vector3f& a = polygon[k];
        const Vector3f& b = polygon[(k + 1) % n];
        const bool aIn = plane.GetDistanceToPoint(a) >= 0.0f;
        const bool bIn = plane.GetDistanceToPoint(b) >= 0.0f;
        Vector3f cross;
        if (aIn && bIn)
        {
            out.push_back(b);
        }
        else if (aIn && !bIn)
        {
            if (IntersectSegmentPlane(a, b, plane, cross))
            {
                out.push_back(cross);
                newPoints.push_back(cross);
            }
        }
        else if (!aIn && bIn)
        {
            if (IntersectSegmentPlane(a, b, plane, cross))
            {
                out.push_back(cross);
                newPoints.push_back(cross);
            }
            out.push_back(b);
        }
    }
    return !out.empty();
}

void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& d, const MinMaxAABB& box, std::vector<Vector3f>& out)
{
    const Plane planes[6] = {
        Plane(Vector3f(0, 1, 0), -box.m_Min.y), Plane(Vector3f(0, -1, 0), box.m_Max.y),
        Plane(Vector3f(1, 0, 0), -box.m_Min.x), Plane(Vector3f(-1, 0, 0), box.m_Max.x),
        Plane(Vector3f(0, 0, 1), -box.m_Min.z), Plane(Vector3f(0, 0, -1), box.m_Max.z),
    };
    static const int kFaces[6][4] = { { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 0, 3, 7, 4 }, { 1, 5, 6, 2 }, { 4, 5, 1, 0 }, { 6, 7, 3, 2 } };

    std::vector<std::vector<Vector3f>> polygons;
    for (const auto& f : kFaces)
        polygons.push_back({ corners[f[0]], corners[f[1]], corners[f[2]], corners[f[3]] });

    for (int p = 0; p < 6 && !polygons.empty(); ++p)
    {
        std::vector<std::vector<Vector3f>> clipped;
        std::vector<Vector3f> newPoints, result;
        for (const auto& poly : polygons)
        {
            if (ClipPolygonByPlane(poly, planes[p], result, newPoints))
                clipped.push_back(result);
        }
        if (p < 5 && newPoints.size() >= 3)
            clipped.push_back(newPoints);
        polygons.swap(clipped);
    }
    if (polygons.empty())
        return;

    size_t vertexCount = 0;
    for (const auto& poly : polygons)
        vertexCount += poly.size();
    out.reserve(out.size() + vertexCount * 2);

    for (const auto& poly : polygons)
    {
        for (const Vector3f& p : poly)
        {
            out.push_back(p);
            float lo = 0.0f, hi = 1e30f;
            bool hit = true;
            for (int axis = 2; axis >= 0 && hit; --axis)
            {
                if (std::fabs(d[axis]) <= 0.0000000001f)
                {
                    hit = p[axis] >= box.m_Min[axis] && p[axis] <= box.m_Max[axis];
                    continue;
                }
                // Ray p - t·d reaches the bound b at t = (p - b) / d.
                const float t0 = (p[axis] - box.m_Min[axis]) / d[axis];
                const float t1 = (p[axis] - box.m_Max[axis]) / d[axis];
                lo = std::max(lo, std::min(t0, t1));
                hi = std::min(hi, std::max(t0, t1));
                hit = lo <= hi;
            }
            if (hit)
                out.push_back(p - d * hi);
        }
    }
}

namespace
{
// Clips homogeneous polygons against f(v) >= 0, with f linear in the vertex.
template<class F>
void ClipHomogeneous(const std::vector<std::vector<Vector4f>>& in, std::vector<std::vector<Vector4f>>& out, F f)
{
    out.clear();
    for (const auto& poly : in)
    {
        std::vector<Vector4f> res;
        const size_t n = poly.size();
        for (size_t k = 0; k < n; ++k)
        {
            const Vector4f& a = poly[k];
            const Vector4f& b = poly[(k + 1) % n];
            const float fa = f(a), fb = f(b);
            if (fa >= 0.0f)
                res.push_back(a);
            if ((fa >= 0.0f) != (fb >= 0.0f))
            {
                const float t = fa / (fa - fb);
                res.push_back(a + (b - a) * t);
            }
        }
        if (!res.empty())
            out.push_back(res);
    }
}
} // namespace

void ClipSpaceBoundsOfPolygons(const Vector3f* points, const uint8_t* counts, int polygonCount, const Matrix4x4f& m, MinMaxAABB& out)
{
    std::vector<std::vector<Vector4f>> polys, clipped;
    int offset = 0;
    for (int p = 0; p < polygonCount; ++p)
    {
        std::vector<Vector4f> poly;
        for (int k = 0; k < counts[p]; ++k)
            poly.push_back(m.MultiplyVector4(Vector4f(points[offset + k], 1.0f)));
        offset += counts[p];
        polys.push_back(poly);
    }
    ClipHomogeneous(polys, clipped, [](const Vector4f& v) { return v.w; });
    ClipHomogeneous(clipped, polys, [](const Vector4f& v) { return v.z + v.w; });

    MinMaxAABB bounds;
    for (const auto& poly : polys)
        for (const Vector4f& v : poly)
            bounds.Encapsulate(Vector3f(v.x / v.w, v.y / v.w, v.z / v.w));
    for (int i = 0; i < 3; ++i)
    {
        if (bounds.m_Min[i] > 1.0f || bounds.m_Max[i] < -1.0f)
        {
            bounds = MinMaxAABB();
            break;
        }
    }
    for (int i = 0; i < 3; ++i)
    {
        bounds.m_Min[i] = std::max(bounds.m_Min[i], -1.0f);
        bounds.m_Max[i] = std::min(bounds.m_Max[i], 1.0f);
    }
    out = bounds;
}

void SquarePyramidCorners(const Matrix4x4f& m, float a, float k, Vector3f out[4])
{
    const float h = a / k;
    out[0] = m.MultiplyPoint3(Vector3f(-h, -h, a));
    out[1] = m.MultiplyPoint3(Vector3f(h, -h, a));
    out[2] = m.MultiplyPoint3(Vector3f(h, h, a));
    out[3] = m.MultiplyPoint3(Vector3f(-h, h, a));
}
