#include "Modules/Physics2D/Box2DAdapter.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <typeinfo>

namespace
{
const float kPi = 3.1415927f;

// A segment as a two-vertex polygon with the given radius (normals left unnormalised when the
// segment is shorter than FLT_EPSILON).
void MakeSegmentPolygon(b2PolygonShape& out, const b2Vec2& v1, const b2Vec2& v2, float radius)
{
    out.m_count = 2;
    out.m_vertices[0] = v1;
    out.m_vertices[1] = v2;
    out.m_centroid = 0.5f * (v1 + v2);
    b2Vec2 d = v2 - v1;
    b2Vec2 n(d.y, -d.x);
    float length = n.Length();
    if (length >= FLT_EPSILON)
        n *= 1.0f / length;
    out.m_normals[0] = n;
    out.m_normals[1] = -n;
    out.m_radius = radius;
}

void ChildEdgeTwoSided(const b2Shape& shape, int32 child, b2EdgeShape& edge)
{
    if (shape.GetType() == b2Shape::e_chain)
    {
        static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
    }
    else
    {
        edge = static_cast<const b2EdgeShape&>(shape);
    }
    edge.m_oneSided = false;
}

// The library's contact flags, reached from a class derived from the contact (lawful access to a
// protected member through the derived class).
struct ContactFlagAccess : b2Contact
{
    static uint32 b2Contact::*Flags() { return &ContactFlagAccess::m_flags; }
};
constexpr uint32 kDisabledByEffectorFlag = 0x40;

// ---- engine contact classes ----

class EngineContact : public b2Contact
{
public:
    EngineContact(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, Physics2D::ContactClass2D kind)
        : b2Contact(a, ia, b, ib), m_Kind(kind)
    {
    }
    Physics2D::ContactClass2D GetKind() const { return m_Kind; }
    virtual void DestroySelf(b2BlockAllocator* allocator) = 0;

protected:
    const b2Shape* ShapeA() const { return m_fixtureA->GetShape(); }
    const b2Shape* ShapeB() const { return m_fixtureB->GetShape(); }
    int32 IndexA() const { return m_indexA; }
    int32 IndexB() const { return m_indexB; }

private:
    Physics2D::ContactClass2D m_Kind;
};

template<class T>
b2Contact* CreateEngineContact(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(T));
    return new (memory) T(a, ia, b, ib);
}

template<class T>
class EngineContactT : public EngineContact
{
public:
    using EngineContact::EngineContact;
    void DestroySelf(b2BlockAllocator* allocator) override
    {
        this->~EngineContactT();
        allocator->Free(this, sizeof(T));
    }
};

class CapsuleContact final : public EngineContactT<CapsuleContact>
{
public:
    CapsuleContact(b2Fixture* a, int32, b2Fixture* b, int32) : EngineContactT(a, 0, b, 0, Physics2D::kCapsuleContact) {}
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollidePolygons(m, static_cast<const b2PolygonShape*>(ShapeA()), xfA, static_cast<const b2PolygonShape*>(ShapeB()), xfB);
    }
};

class CapsuleAndCircleContact final : public EngineContactT<CapsuleAndCircleContact>
{
public:
    CapsuleAndCircleContact(b2Fixture* a, int32, b2Fixture* b, int32)
        : EngineContactT(a, 0, b, 0, Physics2D::kCapsuleAndCircleContact)
    {
    }
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const auto* capsule = static_cast<const b2CapsuleShape*>(ShapeA());
        b2EdgeShape edge;
        edge.SetTwoSided(capsule->GetVertex1(), capsule->GetVertex2());
        edge.m_radius = capsule->m_radius;
        b2CollideEdgeAndCircle(m, &edge, xfA, static_cast<const b2CircleShape*>(ShapeB()), xfB);
    }
};

class PolygonAndCapsuleContact final : public EngineContactT<PolygonAndCapsuleContact>
{
public:
    PolygonAndCapsuleContact(b2Fixture* a, int32, b2Fixture* b, int32)
        : EngineContactT(a, 0, b, 0, Physics2D::kPolygonAndCapsuleContact)
    {
    }
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollidePolygons(m, static_cast<const b2PolygonShape*>(ShapeA()), xfA, static_cast<const b2PolygonShape*>(ShapeB()), xfB);
    }
};

class EdgeAndCapsuleContact final : public EngineContactT<EdgeAndCapsuleContact>
{
public:
    EdgeAndCapsuleContact(b2Fixture* a, int32, b2Fixture* b, int32) : EngineContactT(a, 0, b, 0, Physics2D::kEdgeAndCapsuleContact) {}
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const auto* edge = static_cast<const b2EdgeShape*>(ShapeA());
        b2PolygonShape polygon;
        MakeSegmentPolygon(polygon, edge->m_vertex1, edge->m_vertex2, edge->m_radius);
        b2CollidePolygons(m, &polygon, xfA, static_cast<const b2PolygonShape*>(ShapeB()), xfB);
    }
};

class ChainAndCapsuleContact final : public EngineContactT<ChainAndCapsuleContact>
{
public:
    ChainAndCapsuleContact(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib)
        : EngineContactT(a, ia, b, ib, Physics2D::kChainAndCapsuleContact)
    {
    }
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(ShapeA())->GetChildEdge(&edge, IndexA());
        b2PolygonShape polygon;
        MakeSegmentPolygon(polygon, edge.m_vertex1, edge.m_vertex2, edge.m_radius);
        b2CollidePolygons(m, &polygon, xfA, static_cast<const b2PolygonShape*>(ShapeB()), xfB);
    }
};

// Chains collide from both sides, as edge colliders are solid whichever way their points run.
class ChainAndCircleContact final : public EngineContactT<ChainAndCircleContact>
{
public:
    ChainAndCircleContact(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib)
        : EngineContactT(a, ia, b, ib, Physics2D::kChainAndCircleContact)
    {
    }
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        ChildEdgeTwoSided(*ShapeA(), IndexA(), edge);
        b2CollideEdgeAndCircle(m, &edge, xfA, static_cast<const b2CircleShape*>(ShapeB()), xfB);
    }
};

class ChainAndPolygonContact final : public EngineContactT<ChainAndPolygonContact>
{
public:
    ChainAndPolygonContact(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib)
        : EngineContactT(a, ia, b, ib, Physics2D::kChainAndPolygonContact)
    {
    }
    void Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        ChildEdgeTwoSided(*ShapeA(), IndexA(), edge);
        b2CollideEdgeAndPolygon(m, &edge, xfA, static_cast<const b2PolygonShape*>(ShapeB()), xfB);
    }
};

// ---- the table ----

b2ContactRegister g_Saved[b2Shape::e_typeCount][b2Shape::e_typeCount];
bool g_Installed = false;

bool IsCapsuleFixture(const b2Fixture* f)
{
    return Physics2D::IsCapsule(f->GetShape());
}

b2Contact* SavedCreate(int ta, int tb, b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    return g_Saved[ta][tb].createFcn(a, ia, b, ib, allocator);
}

b2Contact* CreatePolygonCircle(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    if (IsCapsuleFixture(a))
        return CreateEngineContact<CapsuleAndCircleContact>(a, ia, b, ib, allocator);
    return SavedCreate(b2Shape::e_polygon, b2Shape::e_circle, a, ia, b, ib, allocator);
}

b2Contact* CreatePolygonPolygon(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    bool capA = IsCapsuleFixture(a);
    bool capB = IsCapsuleFixture(b);
    if (capA && capB)
        return CreateEngineContact<CapsuleContact>(a, ia, b, ib, allocator);
    if (capA) // the polygon is fixture A of the engine's contact
        return CreateEngineContact<PolygonAndCapsuleContact>(b, ib, a, ia, allocator);
    if (capB)
        return CreateEngineContact<PolygonAndCapsuleContact>(a, ia, b, ib, allocator);
    return SavedCreate(b2Shape::e_polygon, b2Shape::e_polygon, a, ia, b, ib, allocator);
}

b2Contact* CreateEdgePolygon(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    if (IsCapsuleFixture(b))
        return CreateEngineContact<EdgeAndCapsuleContact>(a, ia, b, ib, allocator);
    return SavedCreate(b2Shape::e_edge, b2Shape::e_polygon, a, ia, b, ib, allocator);
}

b2Contact* CreateChainPolygon(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    if (IsCapsuleFixture(b))
        return CreateEngineContact<ChainAndCapsuleContact>(a, ia, b, ib, allocator);
    return CreateEngineContact<ChainAndPolygonContact>(a, ia, b, ib, allocator);
}

b2Contact* CreateChainCircle(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
{
    return CreateEngineContact<ChainAndCircleContact>(a, ia, b, ib, allocator);
}

void DestroyDispatch(b2Contact* contact, b2BlockAllocator* allocator)
{
    if (auto* engine = dynamic_cast<EngineContact*>(contact))
    {
        engine->DestroySelf(allocator);
        return;
    }
    int ta = contact->GetFixtureA()->GetType();
    int tb = contact->GetFixtureB()->GetType();
    g_Saved[ta][tb].destroyFcn(contact, allocator);
}

struct ContactTable : b2Contact
{
    static void Install()
    {
        if (!s_initialized)
        {
            InitializeRegisters();
            s_initialized = true;
        }
        for (int i = 0; i < b2Shape::e_typeCount; ++i)
            for (int j = 0; j < b2Shape::e_typeCount; ++j)
                g_Saved[i][j] = s_registers[i][j];
        Set(b2Shape::e_polygon, b2Shape::e_circle, &CreatePolygonCircle);
        Set(b2Shape::e_polygon, b2Shape::e_polygon, &CreatePolygonPolygon);
        Set(b2Shape::e_edge, b2Shape::e_polygon, &CreateEdgePolygon);
        Set(b2Shape::e_chain, b2Shape::e_polygon, &CreateChainPolygon);
        Set(b2Shape::e_chain, b2Shape::e_circle, &CreateChainCircle);
    }
    static void Set(int a, int b, b2ContactCreateFcn* create)
    {
        s_registers[a][b].createFcn = create;
        s_registers[a][b].destroyFcn = &DestroyDispatch;
        s_registers[a][b].primary = true;
        if (a != b)
        {
            s_registers[b][a].createFcn = create;
            s_registers[b][a].destroyFcn = &DestroyDispatch;
            s_registers[b][a].primary = false;
        }
    }
};
} // namespace

// ---- capsule ----

void b2CapsuleShape::SetCapsule(const b2Vec2& vertex1, const b2Vec2& vertex2, float radius)
{
    MakeSegmentPolygon(*this, vertex1, vertex2, radius);
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2CapsuleShape));
    return new (memory) b2CapsuleShape(*this);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf.q, p - xf.p);
    const b2Vec2& a = m_vertices[0];
    b2Vec2 d = m_vertices[1] - a;
    float dd = b2Dot(d, d);
    b2Vec2 closest = a;
    if (dd >= FLT_EPSILON * FLT_EPSILON)
    {
        float t = b2Clamp(b2Dot(local - a, d) / dd, 0.0f, 1.0f);
        closest = a + t * d;
    }
    return b2DistanceSquared(local, closest) <= m_radius * m_radius;
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    if (TestPoint(xf, p1))
        return false;
    const float r = m_radius;
    const b2Vec2 w1 = b2Mul(xf, m_vertices[0]);
    const b2Vec2 w2 = b2Mul(xf, m_vertices[1]);
    const b2Vec2 e = w2 - w1;
    const float c = e.x * (w1.y - p1.y) - e.y * (w1.x - p1.x);
    const float ee = b2Dot(e, e);
    const b2Vec2 d = p2 - p1;
    if (c * c > ee * r * r)
    {
        float el = std::sqrt(ee);
        b2Vec2 n = (r / el) * b2Vec2(e.y, -e.x);
        b2Vec2 s, q;
        if (c >= 0.0f)
        {
            s = w1 + n;
            q = (w2 + n) - s;
        }
        else
        {
            s = w2 - n;
            q = (w1 - n) - s;
        }
        b2Vec2 m(q.y, -q.x);
        const float k = 100.0f * FLT_EPSILON;
        float delta = b2Dot(d, m);
        if (delta < -k)
        {
            float a = b2Dot(p1 - s, m);
            float mu = d.y * (p1.x - s.x) - d.x * (p1.y - s.y);
            if (a >= 0.0f && a <= input.maxFraction * (-delta) && mu >= k * delta && mu <= -delta * (1.0f + k))
            {
                output->fraction = a / (-delta);
                float ql = q.Length();
                output->normal = ql < FLT_EPSILON ? m : (1.0f / ql) * m;
                return true;
            }
        }
    }
    float dd = b2Dot(d, d);
    if (dd < FLT_EPSILON)
        return false;
    b2Vec2 centres[2] = {w1, w2};
    if (b2DistanceSquared(p1, w2) < b2DistanceSquared(p1, w1))
    {
        centres[0] = w2;
        centres[1] = w1;
    }
    for (const b2Vec2& centre : centres)
    {
        b2Vec2 s = p1 - centre;
        float b = b2Dot(d, s);
        float sigma = b * b - dd * (b2Dot(s, s) - r * r);
        if (sigma < 0.0f)
            continue;
        float a = -(b + std::sqrt(sigma));
        if (a >= 0.0f && a <= input.maxFraction * dd)
        {
            float fraction = a / dd;
            b2Vec2 normal = s + fraction * d;
            float nl = normal.Length();
            if (nl >= FLT_EPSILON)
                normal *= 1.0f / nl;
            output->fraction = fraction;
            output->normal = normal;
            return true;
        }
    }
    return false;
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32) const
{
    b2Vec2 w1 = b2Mul(xf, m_vertices[0]);
    b2Vec2 w2 = b2Mul(xf, m_vertices[1]);
    b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = b2Min(w1, w2) - r;
    aabb->upperBound = b2Max(w1, w2) + r;
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    const b2Vec2& p = m_vertices[0];
    const b2Vec2& q = m_vertices[1];
    float length = (q - p).Length();
    float r = m_radius;
    float areaRect = 2.0f * r * length;
    float areaDisc = kPi * r * r;
    massData->mass = density * areaRect + density * areaDisc;
    massData->center = 0.5f * (p + q);
    float l2 = length * length;
    // The rectangle term uses (L² + r²): pinned by the engine's stored data and tests.
    massData->I = density * areaRect * (l2 + r * r) / 12.0f + density * areaDisc * (l2 / 4.0f + r * r / 2.0f) +
                  massData->mass * b2Dot(massData->center, massData->center);
}

namespace Physics2D
{
Physics2DShapeType GetShapeType(const b2Shape* shape)
{
    if (shape->GetType() == b2Shape::e_polygon && typeid(*shape) == typeid(b2CapsuleShape))
        return kShape2DCapsule;
    return static_cast<Physics2DShapeType>(shape->GetType());
}

float ComputeShapeArea(const b2Shape& shape)
{
    switch (GetShapeType(&shape))
    {
    case kShape2DCircle:
    case kShape2DPolygon:
    case kShape2DCapsule:
    {
        b2MassData data;
        shape.ComputeMass(&data, 1.0f);
        return data.mass;
    }
    default:
        return 0.0f;
    }
}

float GetEdgeRadius(const b2Shape& shape, float skin)
{
    switch (GetShapeType(&shape))
    {
    case kShape2DCircle:
    case kShape2DCapsule:
        return shape.m_radius;
    default:
        return shape.m_radius > skin ? shape.m_radius - skin : shape.m_radius;
    }
}

void InstallContactTable()
{
    if (g_Installed)
        return;
    ContactTable::Install();
    g_Installed = true;
}

ContactClass2D GetContactClass(const b2Contact* contact)
{
    if (const auto* engine = dynamic_cast<const EngineContact*>(contact))
        return engine->GetKind();
    return kLibraryContact;
}

namespace
{
enum FormKind
{
    kFormCircle,
    kFormPolygon,
    kFormEdge,
    kFormCapsule,
};
struct Form
{
    FormKind kind;
    const b2Shape* shape;
    b2EdgeShape edge;
};

Form MakeForm(const b2Shape& shape, int32 child)
{
    Form f{kFormPolygon, &shape, {}};
    switch (GetShapeType(&shape))
    {
    case kShape2DCircle: f.kind = kFormCircle; break;
    case kShape2DPolygon: f.kind = kFormPolygon; break;
    case kShape2DCapsule: f.kind = kFormCapsule; break;
    case kShape2DEdge:
    case kShape2DChain:
        f.kind = kFormEdge;
        ChildEdgeTwoSided(shape, child, f.edge);
        f.shape = &f.edge;
        break;
    }
    return f;
}

void AsPolygon(const Form& f, b2PolygonShape& out)
{
    if (f.kind == kFormEdge)
        MakeSegmentPolygon(out, f.edge.m_vertex1, f.edge.m_vertex2, f.edge.m_radius);
    else
        out = *static_cast<const b2PolygonShape*>(f.shape);
}

// Collides first against second when a routine exists for that order; false otherwise.
bool CollideOrdered(const Form& a, const b2Transform& xfA, const Form& b, const b2Transform& xfB, b2Manifold& m,
                    float& radiusA, float& radiusB)
{
    const b2Shape* sa = a.kind == kFormEdge ? static_cast<const b2Shape*>(&a.edge) : a.shape;
    const b2Shape* sb = b.kind == kFormEdge ? static_cast<const b2Shape*>(&b.edge) : b.shape;
    radiusA = sa->m_radius;
    radiusB = sb->m_radius;
    if (a.kind == kFormCircle && b.kind == kFormCircle)
    {
        b2CollideCircles(&m, static_cast<const b2CircleShape*>(sa), xfA, static_cast<const b2CircleShape*>(sb), xfB);
        return true;
    }
    if (a.kind == kFormPolygon && b.kind == kFormCircle)
    {
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(sa), xfA, static_cast<const b2CircleShape*>(sb), xfB);
        return true;
    }
    if (a.kind == kFormEdge && b.kind == kFormCircle)
    {
        b2CollideEdgeAndCircle(&m, &a.edge, xfA, static_cast<const b2CircleShape*>(sb), xfB);
        return true;
    }
    if (a.kind == kFormEdge && b.kind == kFormPolygon)
    {
        b2CollideEdgeAndPolygon(&m, &a.edge, xfA, static_cast<const b2PolygonShape*>(sb), xfB);
        return true;
    }
    if (a.kind == kFormCapsule && b.kind == kFormCircle)
    {
        const auto* capsule = static_cast<const b2CapsuleShape*>(sa);
        b2EdgeShape edge;
        edge.SetTwoSided(capsule->GetVertex1(), capsule->GetVertex2());
        edge.m_radius = capsule->m_radius;
        b2CollideEdgeAndCircle(&m, &edge, xfA, static_cast<const b2CircleShape*>(sb), xfB);
        return true;
    }
    if ((a.kind == kFormPolygon || a.kind == kFormEdge || a.kind == kFormCapsule) &&
        (b.kind == kFormPolygon || b.kind == kFormCapsule))
    {
        b2PolygonShape pa, pb;
        AsPolygon(a, pa);
        AsPolygon(b, pb);
        b2CollidePolygons(&m, &pa, xfA, &pb, xfB);
        return true;
    }
    return false;
}
} // namespace

bool CollideShapes(const b2Shape& a, int32 childA, const b2Transform& xfA, const b2Shape& b, int32 childB,
                   const b2Transform& xfB, b2WorldManifold& world, int32& pointCount, float separations[2],
                   bool& aFirst)
{
    Form fa = MakeForm(a, childA);
    Form fb = MakeForm(b, childB);
    // The engine's table order: a circle is always second, an edge always first.
    auto rank = [](FormKind k) { return k == kFormEdge ? 0 : k == kFormCapsule ? 1 : k == kFormPolygon ? 2 : 3; };
    // Capsule against polygon: the polygon is first.
    bool swap = rank(fa.kind) > rank(fb.kind);
    if (fa.kind == kFormCapsule && fb.kind == kFormPolygon)
        swap = true;
    if (fa.kind == kFormPolygon && fb.kind == kFormCapsule)
        swap = false;
    // Keep A/B as they are (fa/fb may point into themselves: re-point after copies).
    const Form& first = swap ? fb : fa;
    const Form& second = swap ? fa : fb;
    const b2Transform& xf1 = swap ? xfB : xfA;
    const b2Transform& xf2 = swap ? xfA : xfB;
    b2Manifold manifold;
    manifold.pointCount = 0;
    float r1 = 0.0f, r2 = 0.0f;
    if (!CollideOrdered(first, xf1, second, xf2, manifold, r1, r2))
    {
        pointCount = 0;
        return false;
    }
    world.Initialize(&manifold, xf1, r1, xf2, r2);
    pointCount = manifold.pointCount;
    for (int i = 0; i < pointCount && i < 2; ++i)
        separations[i] = world.separations[i];
    aFirst = !swap;
    return true;
}

bool HasDisabledMark(const b2Contact* contact)
{
    return (contact->*ContactFlagAccess::Flags() & kDisabledByEffectorFlag) != 0;
}

void SetDisabledMark(b2Contact* contact, bool mark)
{
    uint32& flags = contact->*ContactFlagAccess::Flags();
    flags = mark ? (flags | kDisabledByEffectorFlag) : (flags & ~kDisabledByEffectorFlag);
}
} // namespace Physics2D
