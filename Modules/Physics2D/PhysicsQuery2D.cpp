#include "Modules/Physics2D/PhysicsQuery2D.h"

#include <box2d/b2_time_of_impact.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/Physics2D/Box2DAdapter.h"
#include <box2d/b2_distance.h>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kMaxAngle = 359.9999f;
constexpr float kInfiniteDistance = 100000.0f;

bool Usable(PhysicsScene2D* scene)
{
    if (PhysicsManager2D* m = GetPhysicsManager2D())
        m->AutoSyncTransforms();
    return scene != nullptr && !scene->IsEmpty();
}

float ColliderZ(const Collider2D* c)
{
    Transform* t = c->GetGameObject() != nullptr ? c->GetGameObject()->QueryComponent<Transform>() : nullptr;
    return t != nullptr ? t->GetPosition().z : 0.0f;
}

bool QueriesHitTriggers()
{
    Physics2DSettings* s = GetPhysics2DSettings();
    return s == nullptr || s->GetQueriesHitTriggers();
}

// The trigger, ignore, layer and depth rules shared by every query.
bool Accept(const b2Fixture* fixture, const ContactFilter2D& filter, const Collider2D* ignore)
{
    if (fixture->IsSensor() && !(filter.useTriggers && QueriesHitTriggers()))
        return false;
    const Collider2D* c = GetFixtureCollider(fixture);
    if (c == nullptr || c == ignore)
        return false;
    if (filter.useLayerMask)
    {
        GameObject* go = c->GetGameObject();
        if (go == nullptr || (filter.layerMask & static_cast<int32_t>(go->GetLayerMask())) == 0)
            return false;
    }
    if (filter.useDepth)
    {
        float z = ColliderZ(c);
        bool outside = z > std::max(filter.minDepth, filter.maxDepth) || z < std::min(filter.minDepth, filter.maxDepth);
        if (outside != filter.useOutsideDepth)
            return false;
    }
    return true;
}

bool AcceptNormal(const b2Vec2& n, const ContactFilter2D& filter)
{
    if (!filter.useNormalAngle)
        return true;
    float angle = std::atan2(n.y, n.x) * 57.29578f;
    angle = angle - kMaxAngle * std::floor(angle / kMaxAngle);
    float lo = std::clamp(filter.minNormalAngle, 0.0f, kMaxAngle);
    float hi = std::clamp(filter.maxNormalAngle, 0.0f, kMaxAngle);
    bool outside = angle > std::max(lo, hi) || angle < std::min(lo, hi);
    return outside == filter.useOutsideNormalAngle;
}

class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(const ContactFilter2D& filter, const Collider2D* ignore, const b2Vec2& start,
                   std::vector<RaycastHit2D>& results)
        : m_Filter(filter), m_Ignore(ignore), m_Start(start), m_Results(results)
    {
    }
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (!Accept(fixture, m_Filter, m_Ignore) || !AcceptNormal(normal, m_Filter))
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.distance = fraction > 0.0f ? (point - m_Start).Length() : 0.0f;
        hit.fraction = fraction;
        hit.collider = GetFixtureCollider(fixture)->GetInstanceID();
        for (RaycastHit2D& r : m_Results)
        {
            if (r.collider == hit.collider)
            {
                if (hit.fraction < r.fraction)
                    r = hit;
                return 1.0f;
            }
        }
        m_Results.push_back(hit);
        return 1.0f;
    }

private:
    ContactFilter2D m_Filter;
    const Collider2D* m_Ignore;
    b2Vec2 m_Start;
    std::vector<RaycastHit2D>& m_Results;
};

template<class ShapeTest>
class OverlapQuery : public b2QueryCallback
{
public:
    OverlapQuery(const ContactFilter2D& filter, const Collider2D* ignore, std::vector<Collider2D*>& results, ShapeTest test)
        : m_Filter(filter), m_Ignore(ignore), m_Results(results), m_Test(test)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!Accept(fixture, m_Filter, m_Ignore))
            return true;
        Collider2D* c = GetFixtureCollider(fixture);
        if (std::find(m_Results.begin(), m_Results.end(), c) != m_Results.end())
            return true;
        if (m_Test(fixture))
            m_Results.push_back(c);
        return true;
    }

private:
    ContactFilter2D m_Filter;
    const Collider2D* m_Ignore;
    std::vector<Collider2D*>& m_Results;
    ShapeTest m_Test;
};

void SortByDepth(std::vector<Collider2D*>& results)
{
    std::sort(results.begin(), results.end(), [](const Collider2D* a, const Collider2D* b) { return ColliderZ(a) < ColliderZ(b); });
}

template<class Test>
void RunOverlap(PhysicsScene2D* scene, const b2AABB& box, const ContactFilter2D& filter, const Collider2D* ignore,
                std::vector<Collider2D*>& results, Test test)
{
    ContactFilter2D f = filter;
    f.Normalize();
    size_t first = results.size();
    std::vector<Collider2D*> found;
    OverlapQuery<Test> query(f, ignore, found, test);
    scene->GetWorld()->QueryAABB(&query, box);
    SortByDepth(found);
    results.insert(results.begin() + static_cast<std::ptrdiff_t>(first), found.begin(), found.end());
}

bool OverlapShapes(const b2Shape& query, const b2Transform& xfQuery, const b2Fixture* fixture)
{
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    for (int32 child = 0; child < shape->GetChildCount(); ++child)
        for (int32 qc = 0; qc < query.GetChildCount(); ++qc)
            if (b2TestOverlap(&query, qc, shape, child, xfQuery, xf))
                return true;
    return false;
}

// A circle or box moving from start to end: the candidates of the swept box, their times of impact,
// then a manifold for each kept one in fraction order.
struct CastCandidate
{
    b2Fixture* fixture = nullptr;
    int32 childIndex = 0;
    float fraction = 0.0f;
};

class Cast2DQuery
{
public:
    Cast2DQuery(const b2BroadPhase& broadPhase, const ContactFilter2D& filter, std::vector<CastCandidate>& out)
        : m_BroadPhase(broadPhase), m_Filter(filter), m_Out(out)
    {
    }
    bool QueryCallback(int32 proxyId)
    {
        auto* proxy = static_cast<b2FixtureProxy*>(m_BroadPhase.GetUserData(proxyId));
        if (Accept(proxy->fixture, m_Filter, nullptr))
            m_Out.push_back(CastCandidate{proxy->fixture, proxy->childIndex, 0.0f});
        return true;
    }

private:
    const b2BroadPhase& m_BroadPhase;
    const ContactFilter2D& m_Filter;
    std::vector<CastCandidate>& m_Out;
};

void ShapeCast(PhysicsScene2D* scene, const b2Shape& shape, float angle, const Vector2f& origin, const Vector2f& direction,
               float distance, const ContactFilter2D& filter, std::vector<RaycastHit2D>& results)
{
    if (!Usable(scene))
        return;
    ContactFilter2D f = filter;
    f.Normalize();
    b2Vec2 dir(direction.x, direction.y);
    float length = dir.Length();
    if (length > 0.0f)
        dir *= 1.0f / length;
    bool infinite = std::isinf(distance) && distance > 0.0f;
    float d = infinite ? kInfiniteDistance : distance;
    b2Vec2 start(origin.x, origin.y);
    b2Vec2 end = start + d * dir;
    b2Rot rotation(angle);
    b2Transform xfStart(start, rotation), xfEnd(end, rotation);
    b2AABB a, b;
    shape.ComputeAABB(&a, xfStart, 0);
    shape.ComputeAABB(&b, xfEnd, 0);
    a.Combine(b);
    if (!a.IsValid())
        return;
    std::vector<CastCandidate> candidates;
    const b2BroadPhase& broadPhase = scene->GetWorld()->GetContactManager().m_broadPhase;
    Cast2DQuery query(broadPhase, f, candidates);
    broadPhase.Query(&query, a);
    Physics2DSettings* settings = GetPhysics2DSettings();
    bool startInside = settings == nullptr || settings->GetQueriesStartInColliders();
    b2TOIInput input;
    input.proxyA.Set(&shape, 0);
    input.sweepA.localCenter.SetZero();
    input.sweepA.c0 = start;
    input.sweepA.c = end;
    input.sweepA.a0 = input.sweepA.a = angle;
    input.sweepA.alpha0 = 0.0f;
    input.tMax = 1.0f;
    std::vector<CastCandidate> kept;
    for (CastCandidate& c : candidates)
    {
        const b2Body* body = c.fixture->GetBody();
        input.proxyB.Set(c.fixture->GetShape(), c.childIndex);
        input.sweepB.localCenter.SetZero();
        input.sweepB.c0 = input.sweepB.c = body->GetPosition();
        input.sweepB.a0 = input.sweepB.a = body->GetAngle();
        input.sweepB.alpha0 = 0.0f;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        if (output.state == b2TOIOutput::e_touching)
        {
            if (output.t <= 1.1920929e-6f && !startInside &&
                b2TestOverlap(&shape, 0, c.fixture->GetShape(), c.childIndex, xfStart, body->GetTransform()))
                continue;
        }
        else if (!(output.state == b2TOIOutput::e_overlapped && startInside))
        {
            continue;
        }
        c.fraction = output.t;
        kept.push_back(c);
    }
    std::sort(kept.begin(), kept.end(), [](const CastCandidate& x, const CastCandidate& y) { return x.fraction < y.fraction; });
    size_t first = results.size();
    for (const CastCandidate& c : kept)
    {
        b2Vec2 centroid = start + c.fraction * (end - start);
        b2Transform xfHit(centroid, rotation);
        b2WorldManifold world;
        int32 pointCount = 0;
        float separations[2] = {0.0f, 0.0f};
        bool fixtureFirst = true;
        if (!Physics2D::CollideShapes(*c.fixture->GetShape(), c.childIndex, c.fixture->GetBody()->GetTransform(), shape, 0, xfHit, world,
                                      pointCount, separations, fixtureFirst) ||
            pointCount == 0)
            continue;
        // From the collider towards the cast shape.
        b2Vec2 n = fixtureFirst ? world.normal : -world.normal;
        if (!AcceptNormal(n, f))
            continue;
        b2Vec2 point = world.points[0];
        if (pointCount > 1)
        {
            if (std::fabs(separations[0] - separations[1]) <= 0.000025f)
                point = 0.5f * (world.points[0] + world.points[1]);
            else if (separations[1] < separations[0])
                point = world.points[1];
        }
        RaycastHit2D hit;
        hit.centroid = Vector2f(centroid.x, centroid.y);
        hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(n.x, n.y);
        hit.distance = (centroid - start).Length();
        hit.fraction = c.fraction;
        hit.collider = GetFixtureCollider(c.fixture)->GetInstanceID();
        bool merged = false;
        for (size_t i = first; i < results.size(); ++i)
        {
            if (results[i].collider != hit.collider)
                continue;
            if (hit.fraction < results[i].fraction)
                results[i] = hit;
            merged = true;
            break;
        }
        if (!merged)
            results.push_back(hit);
    }
    if (infinite)
        for (size_t i = first; i < results.size(); ++i)
            results[i].fraction *= kInfiniteDistance;
}
} // namespace

void ContactFilter2D::Normalize()
{
    if (std::isinf(minDepth))
        minDepth = -3.4028235e38f;
    if (std::isinf(maxDepth))
        maxDepth = 3.4028235e38f;
    if (minDepth > maxDepth)
        std::swap(minDepth, maxDepth);
    minNormalAngle = (!std::isfinite(minNormalAngle) || minNormalAngle < 0.0f) ? 0.0f : std::min(minNormalAngle, kMaxAngle);
    maxNormalAngle = !std::isfinite(maxNormalAngle) ? kMaxAngle : maxNormalAngle < 0.0f ? 0.0f : std::min(maxNormalAngle, kMaxAngle);
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

ContactFilter2D ContactFilter2D::NoFilter()
{
    ContactFilter2D f;
    f.useTriggers = QueriesHitTriggers();
    f.layerMask = -1;
    f.minDepth = -std::numeric_limits<float>::infinity();
    f.maxDepth = std::numeric_limits<float>::infinity();
    f.maxNormalAngle = kMaxAngle;
    return f;
}

namespace PhysicsQuery2D
{
void Linecast(PhysicsScene2D* scene, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
              const Collider2D* ignore, bool startInsideOverride, std::vector<RaycastHit2D>& results)
{
    if (!Usable(scene))
        return;
    ContactFilter2D f = filter;
    f.Normalize();
    std::vector<RaycastHit2D> hits;
    b2Vec2 s(start.x, start.y), e(end.x, end.y);
    b2Vec2 d = e - s;
    float lengthSquared = d.LengthSquared();
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (startInsideOverride || settings == nullptr || settings->GetQueriesStartInColliders())
    {
        std::vector<Collider2D*> inside;
        OverlapPoint(scene, start, f, ignore, inside);
        b2Vec2 n(0.0f, 0.0f);
        if (lengthSquared > 1.4210855e-14f)
            n = (1.0f / std::sqrt(lengthSquared)) * (s - e);
        for (Collider2D* c : inside)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = start;
            hit.normal = Vector2f(n.x, n.y);
            hit.collider = c->GetInstanceID();
            hits.push_back(hit);
        }
    }
    if (lengthSquared > 1.4210855e-14f)
    {
        Raycast2DQuery query(f, ignore, s, hits);
        scene->GetWorld()->RayCast(&query, s, e);
    }
    std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    results.insert(results.end(), hits.begin(), hits.end());
}

void Raycast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance,
             const ContactFilter2D& filter, std::vector<RaycastHit2D>& results)
{
    b2Vec2 dir(direction.x, direction.y);
    float length = dir.Length();
    if (length > 0.0f)
        dir *= 1.0f / length;
    bool infinite = std::isinf(distance) && distance > 0.0f;
    float d = infinite ? kInfiniteDistance : distance;
    b2Vec2 o(origin.x, origin.y);
    b2Vec2 end = o + d * dir;
    if (!std::isfinite((end - o).Length()))
        end = o + kInfiniteDistance * dir;
    size_t first = results.size();
    Linecast(scene, origin, Vector2f(end.x, end.y), filter, nullptr, false, results);
    if (infinite)
        for (size_t i = first; i < results.size(); ++i)
            results[i].fraction *= kInfiniteDistance;
}

int RaycastNonAlloc(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance,
                    const ContactFilter2D& filter, RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    std::vector<RaycastHit2D> hits;
    Raycast(scene, origin, direction, distance, filter, hits);
    int n = std::min(capacity, static_cast<int>(hits.size()));
    std::copy(hits.begin(), hits.begin() + n, buffer);
    return n;
}

void CircleCast(PhysicsScene2D* scene, const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                const ContactFilter2D& filter, std::vector<RaycastHit2D>& results)
{
    if (!(radius > 0.0001f))
        return;
    b2CircleShape circle;
    circle.m_radius = radius;
    ShapeCast(scene, circle, 0.0f, origin, direction, distance, filter, results);
}

void BoxCast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& size, float angleDegrees, const Vector2f& direction,
             float distance, const ContactFilter2D& filter, std::vector<RaycastHit2D>& results)
{
    if (!(size.x > 0.0001f) || !(size.y > 0.0001f) || !std::isfinite(angleDegrees))
        return;
    b2PolygonShape box;
    box.SetAsBox(size.x * 0.5f, size.y * 0.5f);
    ShapeCast(scene, box, angleDegrees * 0.017453292f, origin, direction, distance, filter, results);
}

int GetRayIntersectionNonAlloc(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, float distance,
                               int32_t layerMask, RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    std::vector<RaycastHit2D> hits;
    GetRayIntersection(scene, origin, direction, distance, layerMask, hits);
    int n = std::min(capacity, static_cast<int>(hits.size()));
    std::copy(hits.begin(), hits.begin() + n, buffer);
    return n;
}

void GetRayIntersection(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, float distance,
                        int32_t layerMask, std::vector<RaycastHit2D>& results)
{
    if (!Usable(scene))
        return;
    float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(len > 0.0f))
        return;
    Vector3f dir(direction.x / len, direction.y / len, direction.z / len);
    bool infinite = std::isinf(distance) && distance > 0.0f;
    float length = infinite ? kInfiniteDistance : distance;
    float endDepth = origin.z + dir.z * length;
    if (std::fabs(origin.z - endDepth) <= 0.000001f)
        return;
    ContactFilter2D filter;
    filter.useTriggers = QueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = layerMask;
    filter.useDepth = true;
    filter.minDepth = origin.z;
    filter.maxDepth = endDepth;
    std::vector<RaycastHit2D> hits;
    Linecast(scene, Vector2f(origin.x, origin.y), Vector2f(origin.x + dir.x * length, origin.y + dir.y * length), filter,
             nullptr, true, hits);
    bool towardsPlus = endDepth > origin.z;
    auto zOf = [](const RaycastHit2D& h) {
        Object* o = PPtrDereference(h.collider);
        return o != nullptr ? ColliderZ(static_cast<Collider2D*>(o)) : 0.0f;
    };
    std::sort(hits.begin(), hits.end(), [&](const RaycastHit2D& a, const RaycastHit2D& b) {
        return towardsPlus ? zOf(a) < zOf(b) : zOf(a) > zOf(b);
    });
    for (RaycastHit2D& h : hits)
    {
        auto* collider = static_cast<Collider2D*>(PPtrDereference(h.collider));
        if (collider == nullptr || dir.z == 0.0f)
            continue;
        float z = ColliderZ(collider);
        float d = (z - origin.z) / dir.z;
        if (!(d >= 0.0f))
            continue;
        Vector2f p(origin.x + dir.x * d, origin.y + dir.y * d);
        if (!collider->OverlapPoint(p))
            continue;
        h.point = p;
        h.distance = d;
        h.fraction = infinite ? d : d / distance;
        results.push_back(h);
    }
}

void OverlapPoint(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filter, const Collider2D* ignore,
                  std::vector<Collider2D*>& results)
{
    if (!Usable(scene))
        return;
    b2Vec2 p(point.x, point.y);
    b2AABB box;
    box.lowerBound = box.upperBound = p;
    RunOverlap(scene, box, filter, ignore, results, [p](const b2Fixture* f) { return f->TestPoint(p); });
}

Collider2D* OverlapPointOne(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filter)
{
    std::vector<Collider2D*> results;
    OverlapPoint(scene, point, filter, nullptr, results);
    return results.empty() ? nullptr : results[0];
}

void OverlapCircle(PhysicsScene2D* scene, const Vector2f& centre, float radius, const ContactFilter2D& filter,
                   std::vector<Collider2D*>& results)
{
    if (radius < 0.00001f)
    {
        OverlapPoint(scene, centre, filter, nullptr, results);
        return;
    }
    if (!Usable(scene))
        return;
    b2CircleShape circle;
    circle.m_p.Set(centre.x, centre.y);
    circle.m_radius = radius;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    circle.ComputeAABB(&box, identity, 0);
    RunOverlap(scene, box, filter, nullptr, results, [&](const b2Fixture* f) { return OverlapShapes(circle, identity, f); });
}

void OverlapBox(PhysicsScene2D* scene, const Vector2f& centre, const Vector2f& size, float angleDegrees,
                const ContactFilter2D& filter, std::vector<Collider2D*>& results)
{
    if (!Usable(scene))
        return;
    b2PolygonShape polygon;
    polygon.SetAsBox(std::max(size.x * 0.5f, 0.0001f), std::max(size.y * 0.5f, 0.0001f), b2Vec2(centre.x, centre.y),
                     angleDegrees * 0.017453292f);
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    polygon.ComputeAABB(&box, identity, 0);
    RunOverlap(scene, box, filter, nullptr, results, [&](const b2Fixture* f) { return OverlapShapes(polygon, identity, f); });
}

void OverlapCollider(Collider2D* collider, const ContactFilter2D& filter, std::vector<Collider2D*>& results)
{
    if (collider == nullptr || collider->GetShapeCount() == 0)
        return;
    PhysicsScene2D* scene = collider->GetScene();
    if (!Usable(scene))
        return;
    b2AABB box;
    if (!collider->ComputeShapeAABB(box))
        return;
    RunOverlap(scene, box, filter, collider, results, [collider](const b2Fixture* f) {
        for (b2Fixture* own : collider->GetShapes())
            if (OverlapShapes(*own->GetShape(), own->GetBody()->GetTransform(), f))
                return true;
        return false;
    });
}

ColliderDistance2D Distance(Collider2D* a, Collider2D* b)
{
    ColliderDistance2D result;
    if (a == nullptr || b == nullptr || a->GetShapeCount() == 0 || b->GetShapeCount() == 0)
        return result;
    float best = 3.4028235e38f;
    bool found = false;
    for (b2Fixture* fa : a->GetShapes())
    {
        const b2Shape* sa = fa->GetShape();
        const b2Transform& xa = fa->GetBody()->GetTransform();
        for (b2Fixture* fb : b->GetShapes())
        {
            const b2Shape* sb = fb->GetShape();
            const b2Transform& xb = fb->GetBody()->GetTransform();
            for (int32 ca = 0; ca < sa->GetChildCount(); ++ca)
            {
                for (int32 cb = 0; cb < sb->GetChildCount(); ++cb)
                {
                    b2DistanceInput input;
                    input.proxyA.Set(sa, ca);
                    input.proxyB.Set(sb, cb);
                    input.transformA = xa;
                    input.transformB = xb;
                    input.useRadii = false;
                    b2SimplexCache cache;
                    cache.count = 0;
                    b2DistanceOutput out;
                    b2Distance(&out, &cache, &input);
                    float rA = sa->m_radius, rB = sb->m_radius;
                    float d = out.distance;
                    float r = rA + rB;
                    b2Vec2 pA, pB, n;
                    float dist, compared;
                    b2Vec2 diff = out.pointA - out.pointB;
                    n = diff;
                    float nl = diff.Length();
                    if (nl >= 1.1920929e-7f)
                        n *= 1.0f / nl;
                    pA = out.pointA - rA * n;
                    pB = out.pointB + rB * n;
                    dist = d - r;
                    compared = d;
                    if (!(d > r && d > 1.1920929e-7f))
                    {
                        b2WorldManifold world;
                        int32 count = 0;
                        float seps[2] = {0.0f, 0.0f};
                        bool aFirst = true;
                        if (Physics2D::CollideShapes(*sa, ca, xa, *sb, cb, xb, world, count, seps, aFirst) && count > 0)
                        {
                            n = aFirst ? world.normal : -world.normal; // from the first collider to the second
                            b2Vec2 p = world.points[0];
                            float s = seps[0];
                            if (count == 2)
                            {
                                p = 0.5f * (world.points[0] + world.points[1]);
                                s = 0.5f * (seps[0] + seps[1]);
                            }
                            pA = p - (0.5f * s) * n;
                            pB = p + (0.5f * s) * n;
                            dist = s;
                            compared = s;
                        }
                        else
                        {
                            compared = dist;
                        }
                    }
                    if (compared < best)
                    {
                        best = compared;
                        found = true;
                        result.pointA = Vector2f(pA.x, pA.y);
                        result.pointB = Vector2f(pB.x, pB.y);
                        result.normal = Vector2f(n.x, n.y);
                        result.distance = dist;
                    }
                }
            }
        }
    }
    result.valid = found ? 1 : 0;
    return result;
}

bool IsTouching(Collider2D* collider, const ContactFilter2D& filter)
{
    if (collider == nullptr || collider->GetScene() == nullptr || collider->GetScene()->GetContacts() == nullptr)
        return false;
    ContactFilter2D f = filter;
    f.Normalize();
    for (const ContactRecord2D* r : collider->GetScene()->GetContacts()->GetRecords())
    {
        if ((r->colliderA != collider && r->colliderB != collider) || !r->enabled || !r->IsTouchingState())
            continue;
        if (r->trigger && !f.useTriggers)
            continue;
        const Collider2D* other = r->colliderA == collider ? r->colliderB : r->colliderA;
        GameObject* go = other->GetGameObject();
        if (f.useLayerMask && (go == nullptr || (f.layerMask & static_cast<int32_t>(go->GetLayerMask())) == 0))
            continue;
        if (f.useDepth)
        {
            float z = ColliderZ(other);
            bool outside = z > f.maxDepth || z < f.minDepth;
            if (outside != f.useOutsideDepth)
                continue;
        }
        if (!f.useNormalAngle || r->trigger)
            return true;
        for (int i = 0; i < r->entryCount; ++i)
        {
            Vector2f n = r->entries[i].normal;
            if (r->colliderB == collider)
                n = Vector2f(-n.x, -n.y);
            if (AcceptNormal(b2Vec2(n.x, n.y), f))
                return true;
        }
    }
    return false;
}

bool IsTouchingLayers(Collider2D* collider, int32_t layerMask)
{
    if (collider == nullptr || collider->GetScene() == nullptr || collider->GetScene()->GetContacts() == nullptr)
        return false;
    for (const ContactRecord2D* r : collider->GetScene()->GetContacts()->GetRecords())
    {
        if ((r->colliderA != collider && r->colliderB != collider) || !r->enabled || !r->IsTouchingState())
            continue;
        const Collider2D* other = r->colliderA == collider ? r->colliderB : r->colliderA;
        GameObject* go = other->GetGameObject();
        if (go != nullptr && (layerMask & static_cast<int32_t>(go->GetLayerMask())) != 0)
            return true;
    }
    return false;
}
} // namespace PhysicsQuery2D
