// 2D polygon path sets.

#include "Runtime/Geometry/Polygon2D.h"

#include <cmath>

#include "Runtime/Logging/LogAssert.h"

Polygon2D::Path& Polygon2D::AddPath()
{
    return m_Paths.emplace_back(m_Label);
}

void Polygon2D::SetPoints(const Vector2f* points, int count)
{
    m_Paths.clear();
    Path& path = AddPath();
    if (count > 0)
        path.assign(points, points + count);
}

void Polygon2D::SetPathCount(int count)
{
    const size_t n = count > 0 ? (size_t)count : 0;
    if (n < m_Paths.size())
        m_Paths.erase(m_Paths.begin() + n, m_Paths.end());
    while (m_Paths.size() < n)
        AddPath();
}

void Polygon2D::SetPath(int index, const Path& path)
{
    if (m_Paths.empty() && index == 0)
        AddPath();
    if (index < 0 || index >= (int)m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    if (&m_Paths[index] == &path)
        return;
    m_Paths[index] = path;
}

void Polygon2D::SetPathsFromOutlines(const Paths& outlines, const Vector2f& offset)
{
    if (&outlines != &m_Paths)
    {
        m_Paths.clear();
        for (const Path& p : outlines)
            AddPath() = p;
    }
    if (offset.x != 0.0f || offset.y != 0.0f)
        for (Path& p : m_Paths)
            for (Vector2f& v : p)
                v += offset;
}

void Polygon2D::MakeRegularPolygon(int count, const Vector2f& radii, const Vector2f& center)
{
    m_Paths.clear();
    Path& path = AddPath();
    if (count <= 0)
        return;
    path.reserve(count);
    const float step = 6.2831855f / (float)count;
    float theta = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        path.emplace_back(center.x - radii.x * std::sin(theta), center.y + radii.y * std::cos(theta));
        theta += step;
    }
}

void Polygon2D::MakeDefaultSquare()
{
    const Vector2f square[4] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    SetPoints(square, 4);
}

void Polygon2D::ReplaceNonFinitePoints()
{
    for (Path& p : m_Paths)
        for (Vector2f& v : p)
            if (!std::isfinite(v.x) || !std::isfinite(v.y))
                v = Vector2f(0, 0);
}

int Polygon2D::GetTotalPointCount() const
{
    int n = 0;
    for (const Path& p : m_Paths)
        n += (int)p.size();
    return n;
}

bool ComputeRendererBoundsInLocalSpace(const AABB& localBounds, const Matrix4x4f& rendererLocalToWorld,
                                       const Matrix4x4f& ownerWorldToLocal, AABB& out)
{
    if (localBounds.m_Extent == Vector3f::zero)
    {
        out = AABB::zero;
        return false;
    }
    const Matrix4x4f m = ownerWorldToLocal * rendererLocalToWorld;
    TransformAABB(localBounds, m, out);
    return true;
}
