// The five collider shapes: circle, box, capsule, edge chain and polygon.

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/TiledColliderShapes.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kTolerance = 0.0025f;
constexpr float kToleranceSquared = 0.00000625f;

bool ActiveObject(const Vivov::Component* c)
{
    return c->GetGameObject() != nullptr && c->GetGameObject()->IsActive();
}

float ClampSize(float v)
{
    return v > 0.0001f ? v : 0.0001f; // NaN too
}

float ClampRadius(float r)
{
    if (!(r >= 0.0f))
        return 0.0f;
    return std::min(r, 1000000.0f);
}

bool FiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The bounds of the renderer on the same object, seen from the collider's transform.
bool RendererBoundsInLocalSpace(GameObject& go, AABB& out)
{
    Renderer* renderer = go.QueryComponent<Renderer>();
    Transform* transform = go.QueryComponent<Transform>();
    if (renderer == nullptr || transform == nullptr)
        return false;
    const Matrix4x4f rendererToWorld = renderer->GetTransformInfo().worldMatrix;
    return ComputeRendererBoundsInLocalSpace(renderer->GetLocalBounds(), rendererToWorld, transform->GetWorldToLocalMatrix(), out);
}

const Sprite* SpriteOfRenderer(GameObject& go)
{
    SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
    return renderer != nullptr ? renderer->GetSprite() : nullptr;
}
} // namespace

// ---- circle ----

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = std::clamp(std::isfinite(m_Radius) ? m_Radius : 0.0001f, 0.0001f, 1000000.0f);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(radius - m_Radius) <= 0.000001f)
        return;
    m_Radius = std::clamp(std::isfinite(radius) ? radius : 0.0001f, 0.0001f, 1000000.0f);
    if (GetShapeCount() > 0)
        RecreateShapes(nullptr);
}

bool CircleCollider2D::PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (!ActiveObject(this))
        return false;
    Transform* t = GetGameObject()->QueryComponent<Transform>();
    Vector3f lossy = t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    float scale = std::max(std::fabs(lossy.x), std::fabs(lossy.y));
    float radius = std::max(m_Radius * scale, 0.0001f);
    radius = std::clamp(radius, 0.0001f, 1000000.0f);
    auto* circle = new b2CircleShape();
    circle->m_p = ToBody(matrix, m_Offset.x, m_Offset.y);
    circle->m_radius = radius;
    shapes.push_back(circle);
    return true;
}

// ---- box ----

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
    ResetTiling();
    m_SpriteTilingProperty = SpriteTilingProperty();
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!FiniteVector(m_Size))
        m_Size = Vector2f(1.0f, 1.0f);
    m_Size = Vector2f(ClampSize(m_Size.x), ClampSize(m_Size.y));
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? ClampRadius(m_EdgeRadius) : 0.0f;
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= 9.9999994e-11f)
        return;
    m_Size = Vector2f(ClampSize(size.x), ClampSize(size.y));
    RecreateShapes(nullptr);
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    if (std::fabs(radius - m_EdgeRadius) <= 0.000001f)
        return;
    m_EdgeRadius = ClampRadius(radius);
    if (GetShapeCount() > 0)
        RecreateShapes(nullptr);
}

void BoxCollider2D::ResetWithSmartDefaults()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    RefreshFromRenderer(*this);
    AABB bounds;
    if (const Sprite* sprite = SpriteOfRenderer(*go))
        bounds = sprite->GetBounds();
    else if (!RendererBoundsInLocalSpace(*go, bounds))
        return;
    m_Size = Vector2f(ClampSize(2.0f * bounds.m_Extent.x), ClampSize(2.0f * bounds.m_Extent.y));
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

bool BoxCollider2D::PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (!ActiveObject(this))
        return false;
    const Vector2f o = m_Offset;
    const Vector2f h(m_Size.x * 0.5f, m_Size.y * 0.5f);
    TiledPaths outline;
    if (IsTilingActive())
    {
        // The box follows the sliced or tiled sprite renderer: one quad or a grid of quads.
        JobFence fence;
        ScheduleTiledBoxShape(fence, m_SpriteTilingProperty, Vector2f(o.x - h.x, o.y - h.y), Vector2f(o.x + h.x, o.y + h.y), outline, kTolerance);
        fence.Complete();
    }
    else
        outline.push_back(TiledPath{Vector2f(o.x - h.x, o.y - h.y), Vector2f(o.x + h.x, o.y - h.y), Vector2f(o.x + h.x, o.y + h.y),
                                    Vector2f(o.x - h.x, o.y + h.y)});
    for (const TiledPath& path : outline)
    {
        if (path.size() != 4)
            continue;
        b2Vec2 points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = ToBody(matrix, path[size_t(i)].x, path[size_t(i)].y);
        if (!PolygonCollider2D::ValidateConvexPiece(points, 4, 6.25e-6f))
            continue;
        auto* polygon = new b2PolygonShape();
        polygon->Set(points, 4);
        polygon->m_radius = m_EdgeRadius + GetSkin();
        shapes.push_back(polygon);
    }
    if (shapes.empty())
    {
        SetBuildStatus(1);
        return false;
    }
    return true;
}

// ---- capsule ----

void CapsuleCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = 0;
}

void CapsuleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!FiniteVector(m_Size))
        m_Size = Vector2f(1.0f, 1.0f);
    m_Size = Vector2f(ClampSize(m_Size.x), ClampSize(m_Size.y));
    if (m_Direction != 0 && m_Direction != 1)
        m_Direction = 0;
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= 9.9999994e-11f)
        return;
    m_Size = Vector2f(ClampSize(size.x), ClampSize(size.y));
    RecreateShapes(nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    RecreateShapes(nullptr);
}

bool CapsuleCollider2D::PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (!ActiveObject(this))
        return false;
    const Vector2f o = m_Offset;
    const Vector2f h(m_Size.x * 0.5f, m_Size.y * 0.5f);
    b2Vec2 a = ToBody(matrix, o.x - h.x, o.y);
    b2Vec2 b = ToBody(matrix, o.x + h.x, o.y);
    b2Vec2 c = ToBody(matrix, o.x, o.y - h.y);
    b2Vec2 d = ToBody(matrix, o.x, o.y + h.y);
    b2Vec2 w = b - a;
    b2Vec2 hAxis = d - c;
    float lw = w.Length();
    float lh = hAxis.Length();
    if (lw < 1.1920929e-7f)
        lw = 0.0f;
    else
        w *= 1.0f / lw;
    if (lh < 1.1920929e-7f)
        lh = 0.0f;
    else
        hAxis *= 1.0f / lh;
    b2Vec2 v1, v2;
    float r;
    if (m_Direction == 0)
    {
        r = lw * 0.5f;
        if (r * r < 6.25e-6f)
        {
            SetBuildStatus(1);
            return false;
        }
        float t = (lh > lw ? lw : lh - 0.0001f) * 0.5f;
        v1 = c + t * hAxis;
        v2 = d - t * hAxis;
    }
    else
    {
        r = lh * 0.5f;
        if (r * r < 6.25e-6f)
        {
            SetBuildStatus(1);
            return false;
        }
        float t = (lw > lh ? lh : lw - 0.0001f) * 0.5f;
        v1 = a + t * w;
        v2 = b - t * w;
    }
    auto* capsule = new b2CapsuleShape();
    capsule->SetCapsule(v1, v2, r);
    shapes.push_back(capsule);
    return true;
}

// ---- edge ----

EdgeCollider2D::EdgeCollider2D(MemLabelId label) : Collider2D(label), m_Points(kMemPhysics2D)
{
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_EdgeRadius = 0.0f;
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? ClampRadius(m_EdgeRadius) : 0.0f;
    for (Vector2f& p : m_Points)
        if (!FiniteVector(p))
            p = Vector2f(0.0f, 0.0f);
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    if (std::fabs(radius - m_EdgeRadius) <= 0.000001f)
        return;
    m_EdgeRadius = ClampRadius(radius);
    if (GetShapeCount() > 0)
        RecreateShapes(nullptr);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.clear();
    for (size_t i = 0; i < count; ++i)
        m_Points.push_back(FiniteVector(points[i]) ? points[i] : Vector2f(0.0f, 0.0f));
    RecreateShapes(nullptr);
    return true;
}

bool EdgeCollider2D::PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (!ActiveObject(this))
        return false;
    const float kWeld = 5.0249997e-5f;
    if (m_Points.size() < 2)
    {
        SetBuildStatus(1);
        return false;
    }
    std::vector<b2Vec2> kept;
    for (const Vector2f& p : m_Points)
    {
        b2Vec2 v = ToBody(matrix, p.x + m_Offset.x, p.y + m_Offset.y);
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            continue;
        if (!kept.empty() && b2DistanceSquared(kept.back(), v) <= kWeld)
            continue;
        kept.push_back(v);
    }
    if (kept.size() < 2)
    {
        SetBuildStatus(1);
        return false;
    }
    auto* chain = new b2ChainShape();
    // An open chain without neighbours: its ends are its own ghost vertices.
    chain->CreateChain(kept.data(), static_cast<int32>(kept.size()), kept.front(), kept.back());
    chain->m_radius = m_EdgeRadius + GetSkin();
    shapes.push_back(chain);
    return true;
}

// ---- polygon ----

PolygonCollider2D::PolygonCollider2D(MemLabelId label) : Collider2D(label), m_Paths(kMemPhysics2D)
{
}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    ResetTiling();
    m_SpriteTilingProperty = SpriteTilingProperty();
    m_Paths.clear();
}

void PolygonCollider2D::ResetWithSmartDefaults()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    // Fitted to the sprite drawn on the same object: its physics outline, traced from its texture
    // when it has none stored.
    if (const Sprite* sprite = SpriteOfRenderer(*go))
        {
            std::vector<std::vector<Vector2f> > outlines = sprite->GetPhysicsShapes();
            if (outlines.empty())
                sprite->GeneratePhysicsShape(200, true, outlines, -1, 0.25f);
            if (!outlines.empty())
            {
                Polygon2D polygon(kMemPhysics2D);
                Polygon2D::Paths paths(kMemTempAlloc);
                for (const std::vector<Vector2f>& outline : outlines)
                {
                    paths.emplace_back(kMemTempAlloc);
                    paths.back().assign(outline.data(), outline.data() + outline.size());
                }
                polygon.SetPathsFromOutlines(paths, Vector2f(0.0f, 0.0f));
                AssignPaths(polygon);
                RefreshFromRenderer(*this);
                return;
            }
        }
    // Otherwise a pentagon around the renderer's bounds (radius 1 at the origin without one).
    Vector2f centre(0.0f, 0.0f);
    float radius = 1.0f;
    AABB bounds;
    if (RendererBoundsInLocalSpace(*go, bounds))
    {
        centre = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
        radius = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        if (!(radius > 0.0f))
            radius = 1.0f;
    }
    Polygon2D polygon(kMemPhysics2D);
    polygon.MakeRegularPolygon(5, Vector2f(radius, radius), centre);
    AssignPaths(polygon);
    RefreshFromRenderer(*this);
}

void PolygonCollider2D::AssignPaths(const Polygon2D& polygon)
{
    m_Paths.clear();
    for (int i = 0; i < polygon.GetPathCount(); ++i)
    {
        m_Paths.emplace_back(kMemPhysics2D);
        m_Paths.back().assign(polygon.GetPath(i).begin(), polygon.GetPath(i).end());
    }
    ZeroNonFinite();
}

void PolygonCollider2D::ZeroNonFinite()
{
    for (auto& path : m_Paths)
        for (Vector2f& p : path)
            if (!FiniteVector(p))
                p = Vector2f(0.0f, 0.0f);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    ZeroNonFinite();
}

bool PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count == 0)
        return false;
    m_Paths.clear();
    m_Paths.emplace_back(kMemPhysics2D);
    for (size_t i = 0; i < count; ++i)
        m_Paths[0].push_back(points[i]);
    ZeroNonFinite();
    RecreateShapes(nullptr);
    return true;
}

void PolygonCollider2D::SetPathCount(int count)
{
    if (count < 0)
        count = 0;
    while (static_cast<int>(m_Paths.size()) > count)
        m_Paths.pop_back();
    while (static_cast<int>(m_Paths.size()) < count)
        m_Paths.emplace_back(kMemPhysics2D);
    ZeroNonFinite();
    RecreateShapes(nullptr);
}

bool PolygonCollider2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (points == nullptr || count == 0)
        return false;
    if (index == 0 && m_Paths.empty())
        m_Paths.emplace_back(kMemPhysics2D);
    if (index < 0 || index >= static_cast<int>(m_Paths.size()))
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return false;
    }
    auto& path = m_Paths[static_cast<size_t>(index)];
    path.clear();
    for (size_t i = 0; i < count; ++i)
        path.push_back(points[i]);
    ZeroNonFinite();
    RecreateShapes(nullptr);
    return true;
}

bool PolygonCollider2D::ValidateConvexPiece(const b2Vec2* vertices, int count, float weld)
{
    if (count < 3 || count > 8)
        return false;
    b2Vec2 ps[8];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int j = 0; j < n; ++j)
            if (b2DistanceSquared(vertices[i], ps[j]) < weld)
            {
                unique = false;
                break;
            }
        if (unique)
            ps[n++] = vertices[i];
    }
    if (n < 3)
        return false;
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (ps[i].x > ps[start].x || (ps[i].x == ps[start].x && ps[i].y < ps[start].y))
            start = i;
    int hull[8];
    int m = 0;
    int current = start;
    for (;;)
    {
        if (m >= 8)
            return false;
        hull[m++] = current;
        int chosen = 0;
        for (int j = 1; j < n; ++j)
        {
            if (chosen == current)
            {
                chosen = j;
                continue;
            }
            b2Vec2 r = ps[chosen] - ps[current];
            b2Vec2 v = ps[j] - ps[current];
            float c = b2Cross(r, v);
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                chosen = j;
        }
        current = chosen;
        if (chosen == start)
            break;
    }
    if (m < 3)
        return false;
    b2Vec2 avg(0.0f, 0.0f);
    for (int i = 0; i < m; ++i)
        avg += ps[hull[i]];
    avg *= 1.0f / static_cast<float>(m);
    float area = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        b2Vec2 a = ps[hull[i]];
        b2Vec2 b = ps[hull[(i + 1) % m]];
        if (b2DistanceSquared(a, b) <= 1.4210855e-14f)
            return false;
        area += b2Cross(a - avg, b - avg);
    }
    area *= 0.5f;
    return std::isfinite(area) && area > 0.00000011920929f;
}

namespace
{
// Triangles of the tessellated outline (odd winding rule); each triangle is one convex piece.
struct Tessellation
{
    std::vector<double> coords; // 3 per vertex, stable storage for the tessellator
    std::vector<int> triangle;
    std::vector<std::vector<b2Vec2>> pieces;
    std::vector<std::unique_ptr<double[]>> combined;
};

void TessBegin(GLenum, void*) {}
void TessEdgeFlag(GLboolean, void*) {}
void TessEnd(void*) {}
void TessVertex(void* vertex, void* user)
{
    auto* t = static_cast<Tessellation*>(user);
    const double* v = static_cast<const double*>(vertex);
    if (t->pieces.empty() || t->pieces.back().size() == 3)
        t->pieces.emplace_back();
    t->pieces.back().push_back(b2Vec2(static_cast<float>(v[0]), static_cast<float>(v[1])));
}
void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user)
{
    auto* t = static_cast<Tessellation*>(user);
    std::unique_ptr<double[]> v(new double[3]{coords[0], coords[1], coords[2]});
    *out = v.get();
    t->combined.push_back(std::move(v));
}
} // namespace

bool PolygonCollider2D::PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (!ActiveObject(this))
        return false;
    if (m_Paths.empty() || m_Paths[0].size() < 3)
    {
        SetBuildStatus(1);
        return false;
    }
    // With auto tiling the paths follow the sliced or tiled sprite renderer; the tiled pieces may
    // overlap, so they are filled as their union (non-zero winding) instead of by parity.
    TiledPaths tiled;
    const bool tiling = IsTilingActive();
    if (tiling)
    {
        TiledPaths source(m_Paths.size());
        for (size_t i = 0; i < m_Paths.size(); ++i)
            source[i].assign(m_Paths[i].begin(), m_Paths[i].end());
        JobFence fence;
        ScheduleTiledPolygonShape(fence, m_SpriteTilingProperty, 3, source, tiled, kTolerance);
        fence.Complete();
        if (tiled.empty())
        {
            SetBuildStatus(1);
            return false;
        }
    }
    Tessellation tess;
    std::vector<std::vector<b2Vec2>> contours;
    auto addContour = [&](const Vector2f* points, size_t count) {
        if (count < 3)
            return;
        std::vector<b2Vec2> kept;
        for (size_t i = 0; i < count; ++i)
        {
            const Vector2f& p = points[i];
            float x = p.x + m_Offset.x, y = p.y + m_Offset.y;
            float tx = matrix.Get(0, 0) * x + matrix.Get(0, 1) * y + matrix.Get(0, 3);
            float ty = matrix.Get(1, 0) * x + matrix.Get(1, 1) * y + matrix.Get(1, 3);
            float tz = matrix.Get(2, 0) * x + matrix.Get(2, 1) * y + matrix.Get(2, 3);
            if (!std::isfinite(tx) || !std::isfinite(ty) || !std::isfinite(tz) || tx * tx + ty * ty + tz * tz > 1e12f)
                return;
            if (std::fabs(tx) < 0.0000011920929f)
                tx = 0.0f;
            if (std::fabs(ty) < 0.0000011920929f)
                ty = 0.0f;
            b2Vec2 v(tx, ty);
            if (!kept.empty() && b2DistanceSquared(kept.back(), v) <= kToleranceSquared)
                continue;
            kept.push_back(v);
        }
        if (kept.size() >= 3)
            contours.push_back(std::move(kept));
    };
    if (tiling)
        for (const TiledPath& path : tiled)
            addContour(path.data(), path.size());
    else
        for (const auto& path : m_Paths)
            addContour(path.data(), path.size());
    if (contours.empty())
    {
        SetBuildStatus(1);
        return false;
    }
    size_t total = 0;
    for (const auto& c : contours)
        total += c.size();
    tess.coords.reserve(total * 3);
    GLUtesselator* t = gluNewTess();
    if (t == nullptr)
        return false;
    gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<void (*)()>(&TessBegin));
    gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<void (*)()>(&TessVertex));
    gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<void (*)()>(&TessEnd));
    gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void (*)()>(&TessEdgeFlag));
    gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<void (*)()>(&TessCombine));
    gluTessProperty(t, GLU_TESS_WINDING_RULE, tiling ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    gluTessNormal(t, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(t, &tess);
    for (const auto& c : contours)
    {
        gluTessBeginContour(t);
        for (const b2Vec2& v : c)
        {
            tess.coords.push_back(v.x);
            tess.coords.push_back(v.y);
            tess.coords.push_back(0.0);
            double* at = &tess.coords[tess.coords.size() - 3];
            gluTessVertex(t, at, at);
        }
        gluTessEndContour(t);
    }
    gluTessEndPolygon(t);
    gluDeleteTess(t);

    float skin = GetSkin();
    for (const auto& piece : tess.pieces)
    {
        std::vector<b2Vec2> kept;
        for (const b2Vec2& v : piece)
            if (kept.empty() || b2DistanceSquared(kept.back(), v) > kToleranceSquared)
                kept.push_back(v);
        if (kept.size() < 3 || !ValidateConvexPiece(kept.data(), static_cast<int>(kept.size()), kToleranceSquared))
        {
            SetBuildStatus(2);
            continue;
        }
        auto* polygon = new b2PolygonShape();
        polygon->Set(kept.data(), static_cast<int32>(kept.size()));
        polygon->m_radius = skin;
        shapes.push_back(polygon);
    }
    return !shapes.empty();
}
