#pragma once
// The engine's layer over the installed Box2D library: the capsule shape (a rounded two-vertex
// polygon that overrides the geometry the library asks of a shape), the engine's cells of the
// library's contact-creation table (capsule contacts, and chains that collide from both sides),
// manifolds for query shapes that have no fixture, area and rounded-edge helpers, and the engine's
// mark on library contacts. The library is used as installed: nothing here changes its code.

#include <box2d/box2d.h>

#include <cstdint>

// The engine's shape kinds: the library's four plus the capsule.
enum Physics2DShapeType : int32_t
{
    kShape2DCircle = 0,
    kShape2DEdge = 1,
    kShape2DPolygon = 2,
    kShape2DChain = 3,
    kShape2DCapsule = 4,
};

// A segment with a radius. The library sees a valid rounded two-vertex polygon (type polygon), so its
// distance proxy, time of impact, overlap test and solver radii work unchanged; the geometry the
// library asks of a shape (point test, ray cast, box, mass) is the capsule's own.
class b2CapsuleShape : public b2PolygonShape
{
public:
    b2CapsuleShape() = default;
    // Both ends in body space and the radius.
    void SetCapsule(const b2Vec2& vertex1, const b2Vec2& vertex2, float radius);
    const b2Vec2& GetVertex1() const { return m_vertices[0]; }
    const b2Vec2& GetVertex2() const { return m_vertices[1]; }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
};
// The library frees polygon-typed shapes with the polygon's size.
static_assert(sizeof(b2CapsuleShape) == sizeof(b2PolygonShape), "a capsule is freed as a polygon");

namespace Physics2D
{
// The engine's kind of a library shape (4 for a capsule, whose library type says polygon).
Physics2DShapeType GetShapeType(const b2Shape* shape);
inline bool IsCapsule(const b2Shape* shape)
{
    return GetShapeType(shape) == kShape2DCapsule;
}
// The shape's area (circle, polygon, capsule; 0 for edges and chains).
float ComputeShapeArea(const b2Shape& shape);
// The part of a shape's radius that is a rounded edge: polygons and edges give the radius beyond the
// skin, circles and capsules their whole radius.
float GetEdgeRadius(const b2Shape& shape, float skin);

// Installs the engine's cells in the library's contact-creation table: capsule contacts and
// two-sided chain contacts. Idempotent; must run on the main thread before any world makes a contact.
void InstallContactTable();
// Which engine contact class a contact is (0 when the library's own), for tests.
enum ContactClass2D
{
    kLibraryContact = 0,
    kCapsuleContact,
    kCapsuleAndCircleContact,
    kPolygonAndCapsuleContact,
    kEdgeAndCapsuleContact,
    kChainAndCapsuleContact,
    kChainAndCircleContact,
    kChainAndPolygonContact,
};
ContactClass2D GetContactClass(const b2Contact* contact);

// The manifold of two shapes at the given transforms without fixtures (query shapes). Capsules are
// collided as edges or two-vertex polygons, chains child by child (child indices given). False when
// the pair has no collision routine. aFirst tells whether shape A ended up first in the manifold.
bool CollideShapes(const b2Shape& a, int32 childA, const b2Transform& xfA, const b2Shape& b, int32 childB,
                   const b2Transform& xfB, b2WorldManifold& world, int32& pointCount, float separations[2],
                   bool& aFirst);

// The engine's mark on a library contact ("disabled by effector"), kept in a flag bit the library
// does not use; the listener re-disables a marked contact before it is solved.
bool HasDisabledMark(const b2Contact* contact);
void SetDisabledMark(b2Contact* contact, bool mark);
} // namespace Physics2D
