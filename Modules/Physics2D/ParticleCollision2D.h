#pragma once
// The services through which particles collide with 2D colliders and push 2D rigid bodies: the
// particle collision query, the particle overlap test and the application of the collected forces.
// Particles come in blocks of four, one field after another, as the particle system keeps them.

#include <cstdint>
#include <vector>

class Collider2D;

// The collision module's parameters as the particle system hands them over.
struct ParticleCollisionParameters2D
{
    int32_t collidesWith = -1; // layer mask
    int32_t maxCollisionShapes = 256;
    float colliderForce = 0.0f;
    bool collidesWithDynamic = true;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = false;
};

struct ParticleBlock2D
{
    int32_t index[4];
    float x[4], y[4], z[4];
    float nextX[4], nextY[4], nextZ[4];
    float radius[4];
};

struct ParticleCollision2D
{
    int32_t particleIndex = 0;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float collisionPosition[3] = {0, 0, 0};
    int32_t colliderInstanceID = 0;
    int32_t rigidbodyOrColliderInstanceID = 0;
};

// A force the particle system hands back later in the frame. The rigid body is held by instance ID:
// it may be destroyed before the forces are applied.
struct ParticleForce2D
{
    float force[3] = {0, 0, 0};
    float point[3] = {0, 0, 0};
    int32_t rigidbodyInstanceID = 0;
};

// The overlap test's block: per field four values (three fields unread).
struct ParticleOverlapBlock2D
{
    float unused0[4];
    float startX[4], startY[4];
    float unused1[4];
    float endX[4], endY[4];
    float unused2[4], unused3[4];
    int32_t flags[4];
};

namespace ParticleCollision
{
void FindParticleCollisions(int32_t sceneHandle, const float* parameters, const ParticleBlock2D* blocks, int32_t blockCount,
                            int32_t particleCount, const ParticleCollisionParameters2D& collision,
                            std::vector<ParticleCollision2D>& collisions, std::vector<ParticleForce2D>& forces);
void TestParticleOverlaps(ParticleOverlapBlock2D* blocks, int32_t blockCount, Collider2D* const* colliders, int32_t colliderCount);
void ApplyParticleForces(const std::vector<ParticleForce2D>& forces);
} // namespace ParticleCollision
