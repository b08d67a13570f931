#include "Modules/Physics2D/ParticleCollision2D.h"

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace
{
struct ParticleCandidate
{
    b2AABB box;
    b2Fixture* fixture = nullptr;
    int32 childIndex = 0;
    bool flags[4] = {false, false, false, false};
};

// Collects the fixtures whose broad-phase boxes meet the particles' box.
class FindParticleCandidates
{
public:
    FindParticleCandidates(const b2BroadPhase& broadPhase, const ParticleCollisionParameters2D& parameters,
                           std::vector<ParticleCandidate>& out)
        : m_BroadPhase(broadPhase), m_Parameters(parameters), m_Out(out)
    {
    }
    bool QueryCallback(int32 proxyId)
    {
        auto* proxy = static_cast<b2FixtureProxy*>(m_BroadPhase.GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        if (fixture->IsSensor())
            return true;
        if (fixture->GetBody()->GetType() == b2_dynamicBody && !m_Parameters.collidesWithDynamic)
            return true;
        Collider2D* collider = GetFixtureCollider(fixture);
        if (collider == nullptr)
            return true;
        GameObject* go = collider->GetGameObject();
        uint32_t layer = go != nullptr ? (go->GetLayer() & 31u) : 0u;
        if ((static_cast<uint32_t>(m_Parameters.collidesWith) & (1u << layer)) == 0)
            return true;
        ParticleCandidate c;
        c.box = proxy->aabb;
        c.fixture = fixture;
        c.childIndex = proxy->childIndex;
        m_Out.push_back(c);
        return static_cast<int32_t>(m_Out.size()) < m_Parameters.maxCollisionShapes;
    }

private:
    const b2BroadPhase& m_BroadPhase;
    const ParticleCollisionParameters2D& m_Parameters;
    std::vector<ParticleCandidate>& m_Out;
};

b2AABB SegmentBox(float x0, float y0, float x1, float y1, float grow)
{
    b2AABB box;
    box.lowerBound.Set(std::min(x0, x1) - grow, std::min(y0, y1) - grow);
    box.upperBound.Set(std::max(x0, x1) + grow, std::max(y0, y1) + grow);
    return box;
}

Rigidbody2D* AttachedRigidbodyOf(const Collider2D* collider)
{
    return collider != nullptr ? collider->GetAttachedRigidbody(false) : nullptr;
}
} // namespace

namespace ParticleCollision
{
void FindParticleCollisions(int32_t sceneHandle, const float* parameters, const ParticleBlock2D* blocks, int32_t blockCount,
                            int32_t particleCount, const ParticleCollisionParameters2D& collision,
                            std::vector<ParticleCollision2D>& collisions, std::vector<ParticleForce2D>& forces)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    PhysicsScene2D* scene = manager != nullptr ? manager->GetPhysicsScene(sceneHandle) : nullptr;
    if (scene == nullptr || scene->IsEmpty() || collision.maxCollisionShapes <= 0 || blocks == nullptr || blockCount <= 0 ||
        parameters == nullptr)
        return;
    b2World* world = scene->GetWorld();
    if (world->IsLocked())
        return;
    const float timeStep = parameters[0];

    // One box for every particle.
    float largest = 0.0f;
    b2AABB all;
    all.lowerBound.Set(b2_maxFloat, b2_maxFloat);
    all.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
    for (int32_t b = 0; b < blockCount; ++b)
        for (int i = 0; i < 4; ++i)
        {
            const ParticleBlock2D& block = blocks[b];
            largest = std::max(largest, block.radius[i]);
            all.Combine(SegmentBox(block.x[i], block.y[i], block.nextX[i], block.nextY[i], 0.0f));
        }
    float grow = largest + 0.00001f;
    all.lowerBound -= b2Vec2(grow, grow);
    all.upperBound += b2Vec2(grow, grow);
    if (!all.IsValid())
        return;

    std::vector<ParticleCandidate> candidates;
    const b2BroadPhase& broadPhase = world->GetContactManager().m_broadPhase;
    FindParticleCandidates query(broadPhase, collision, candidates);
    broadPhase.Query(&query, all);
    if (candidates.empty())
        return;

    const Physics2DTuning& tuning = GetPhysics2DTuning();
    const bool playing = IsWorldPlaying();
    for (int32_t b = 0; b < blockCount; ++b)
    {
        const ParticleBlock2D& block = blocks[b];
        float blockRadius = 0.0f;
        for (int i = 0; i < 4; ++i)
            blockRadius = std::max(blockRadius, block.radius[i]);
        bool anyFlag = false;
        bool particleFlag[4] = {false, false, false, false};
        for (ParticleCandidate& c : candidates)
            for (int i = 0; i < 4; ++i)
            {
                c.flags[i] = b2TestOverlap(SegmentBox(block.x[i], block.y[i], block.nextX[i], block.nextY[i], blockRadius), c.box);
                particleFlag[i] = particleFlag[i] || c.flags[i];
                anyFlag = anyFlag || c.flags[i];
            }
        if (!anyFlag)
            continue;
        for (int i = 0; i < 4; ++i)
        {
            float radius = block.radius[i];
            if (block.index[i] >= particleCount || !particleFlag[i] || !(radius > 0.0001f))
                continue;
            b2Vec2 start(block.x[i], block.y[i]);
            b2Vec2 end(block.nextX[i], block.nextY[i]);
            b2CircleShape circle;
            circle.m_radius = radius;
            b2TOIInput input;
            input.proxyA.Set(&circle, 0);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = start;
            input.sweepA.c = end;
            input.sweepA.a0 = input.sweepA.a = 0.0f;
            input.sweepA.alpha0 = 0.0f;
            input.tMax = 1.0f;
            const ParticleCandidate* kept = nullptr;
            float keptT = 0.0f;
            for (const ParticleCandidate& c : candidates)
            {
                if (!c.flags[i])
                    continue;
                const b2Body* body = c.fixture->GetBody();
                input.proxyB.Set(c.fixture->GetShape(), c.childIndex);
                input.sweepB.localCenter.SetZero();
                input.sweepB.c0 = input.sweepB.c = body->GetPosition();
                input.sweepB.a0 = input.sweepB.a = body->GetAngle();
                input.sweepB.alpha0 = 0.0f;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                if (output.state != b2TOIOutput::e_overlapped && output.state != b2TOIOutput::e_touching)
                    continue;
                // On equal fractions the later candidate wins.
                if (kept == nullptr || output.t <= keptT)
                {
                    kept = &c;
                    keptT = output.t;
                }
            }
            if (kept == nullptr)
                continue;
            b2Vec2 centre = start + keptT * (end - start);
            b2Transform circleXf(centre, b2Rot(0.0f));
            const b2Body* body = kept->fixture->GetBody();
            b2WorldManifold manifold;
            int32 pointCount = 0;
            float separations[2] = {0.0f, 0.0f};
            bool shapeFirst = true;
            if (!Physics2D::CollideShapes(*kept->fixture->GetShape(), kept->childIndex, body->GetTransform(), circle, 0, circleXf,
                                          manifold, pointCount, separations, shapeFirst) ||
                pointCount == 0)
                continue;
            b2Vec2 n = shapeFirst ? manifold.normal : -manifold.normal;
            float s = separations[0];
            if (pointCount > 1)
                s = std::min(s, separations[1]);
            if (s < 1.1920929e-6f)
            {
                float push = -b2Clamp(tuning.baumgarte * (s + b2_linearSlop), -tuning.maxLinearCorrection, 0.0f);
                centre += push * n;
            }
            Collider2D* collider = GetFixtureCollider(kept->fixture);
            Rigidbody2D* rigidbody = AttachedRigidbodyOf(collider);
            ParticleCollision2D record;
            record.particleIndex = block.index[i];
            record.position[0] = start.x;
            record.position[1] = start.y;
            record.position[2] = block.z[i];
            b2Vec2 motion = end - start;
            float moved = motion.Length();
            if (moved > 0.00001f)
            {
                record.direction[0] = motion.x / moved;
                record.direction[1] = motion.y / moved;
            }
            record.normal[0] = n.x;
            record.normal[1] = n.y;
            record.collisionPosition[0] = centre.x;
            record.collisionPosition[1] = centre.y;
            record.collisionPosition[2] = block.z[i];
            record.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
            record.rigidbodyOrColliderInstanceID = rigidbody != nullptr ? rigidbody->GetInstanceID() : record.colliderInstanceID;
            collisions.push_back(record);

            if (!playing || rigidbody == nullptr || rigidbody->GetBodyType() != kRigidbodyDynamic || !(collision.colliderForce > 0.0f) ||
                !(timeStep > 0.0f))
                continue;
            b2Vec2 velocity = (1.0f / timeStep) * motion;
            float speed = velocity.Length();
            b2Vec2 u = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
            float f = collision.colliderForce;
            if (collision.multiplyColliderForceByCollisionAngle)
                f *= std::max(0.0f, -b2Dot(u, n));
            if (collision.multiplyColliderForceByParticleSpeed)
                f *= speed;
            if (collision.multiplyColliderForceByParticleSize)
                f *= b2_pi * radius * radius;
            ParticleForce2D force;
            force.force[0] = u.x * f;
            force.force[1] = u.y * f;
            force.point[0] = centre.x - radius * n.x;
            force.point[1] = centre.y - radius * n.y;
            force.rigidbodyInstanceID = rigidbody->GetInstanceID();
            forces.push_back(force);
        }
    }
}

void TestParticleOverlaps(ParticleOverlapBlock2D* blocks, int32_t blockCount, Collider2D* const* colliders, int32_t colliderCount)
{
    if (blocks == nullptr || colliders == nullptr)
        return;
    for (int32_t b = 0; b < blockCount; ++b)
    {
        ParticleOverlapBlock2D& block = blocks[b];
        for (int i = 0; i < 4; ++i)
        {
            b2RayCastInput ray;
            ray.p1.Set(block.startX[i], block.startY[i]);
            ray.p2.Set(block.endX[i], block.endY[i]);
            ray.maxFraction = 1.0f;
            for (int32_t c = 0; c < colliderCount; ++c)
            {
                const Collider2D* collider = colliders[c];
                if (collider == nullptr || collider->GetIsTrigger())
                    continue;
                for (b2Fixture* fixture : collider->GetShapes())
                {
                    const b2Transform& xf = fixture->GetBody()->GetTransform();
                    b2RayCastOutput output;
                    if (fixture->GetShape()->TestPoint(xf, ray.p1) || fixture->GetShape()->RayCast(&output, ray, xf, 0))
                    {
                        block.flags[i] = 1;
                        break;
                    }
                }
                if (block.flags[i] == 1)
                    break;
            }
        }
    }
}

void ApplyParticleForces(const std::vector<ParticleForce2D>& forces)
{
    for (const ParticleForce2D& f : forces)
    {
        // The body may have gone since the force was collected.
        Object* o = Object::IDToPointerMaybeThreaded(f.rigidbodyInstanceID, false);
        if (o == nullptr || !o->IsDerivedFrom(&NativeType::Rigidbody2D))
            continue;
        b2Body* body = static_cast<Rigidbody2D*>(o)->GetBody();
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        body->ApplyForce(b2Vec2(f.force[0], f.force[1]), b2Vec2(f.point[0], f.point[1]), true);
    }
}
} // namespace ParticleCollision

void PhysicsManager2D::FindParticleCollisions(int32_t handle, const float* parameters, const ParticleBlock2D* blocks, int32_t blockCount,
                                              int32_t particleCount, const ParticleCollisionParameters2D& collision,
                                              std::vector<ParticleCollision2D>& collisions, std::vector<ParticleForce2D>& forces)
{
    ParticleCollision::FindParticleCollisions(handle, parameters, blocks, blockCount, particleCount, collision, collisions, forces);
}

void PhysicsManager2D::TestParticleOverlaps(ParticleOverlapBlock2D* blocks, int32_t blockCount, Collider2D* const* colliders,
                                            int32_t colliderCount)
{
    ParticleCollision::TestParticleOverlaps(blocks, blockCount, colliders, colliderCount);
}

void PhysicsManager2D::ApplyParticleForces(const std::vector<ParticleForce2D>& forces)
{
    ParticleCollision::ApplyParticleForces(forces);
}
