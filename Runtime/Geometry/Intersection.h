#pragma once
// Overlap and intersection tests: boxes against plane sets (also four planes at a time), rays,
// segments and lines against triangles and planes, spheres and capsules.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// False when the box lies wholly on the negative side of some plane; true for count 0.
bool AABBInsidePlanes(const AABB& box, const Plane* planes, int count);
inline bool AABBInsideFrustum(const AABB& box, const Plane planes[6]) { return AABBInsidePlanes(box, planes, 6); }
// Only the planes whose bit is set in `mask` (bit j selects plane j).
bool AABBInsidePlanesMasked(const AABB& box, const Plane* planes, unsigned mask);

// Writes planes in groups of four as structure-of-arrays (x[4], y[4], z[4], d[4]); the last group
// is padded with the last plane. `out` needs 4 floats per padded plane. Returns the padded count.
int PackPlanes(const Plane* planes, int count, float* out);
bool AABBInsidePackedPlanes(const AABB& box, const float* packed, int paddedCount);
bool SphereInsidePackedPlanes(const Vector3f& center, float radius, const float* packed, int paddedCount);
// Depth (positive) of the shallowest plane the point is behind; 0 when it is inside all planes.
float PointPlanePenetration(const Vector3f& point, const Plane* planes, int count);

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// Only planes facing the ray (normal·direction ≤ 0).
bool IntersectRayPlaneFront(const Ray& ray, const Plane& plane, float& t);
// Smallest front-facing hit; false with t = -1 and index -1 when there is none.
bool NearestRayPlaneHit(const Ray& ray, const Plane* planes, int count, float& t, int& index);
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& point);
// Only the first segment's parameter is range-tested: the second operand acts as a line.
bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f& point);
Vector2f ClosestPointOnSegment2D(const Vector2f& point, const Vector2f& a, const Vector2f& b);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool CapsuleInsideSphere(const Vector3f& p0, const Vector3f& p1, float capsuleRadius, const Vector3f& center, float radius);

// Kind flags of a transform for SphereIntersectsTransformedBox.
enum TransformKindFlags
{
    kTransformUniformScale = 1,
    kTransformNonUniformScale = 2,   // non-uniform scale or shear
};
// Sphere against a box given in local space with the transform's three axis columns and its
// translation.
bool SphereIntersectsTransformedBox(const AABB& box, const Vector3f axes[3], const Vector3f& translation, int kind,
                                    const Vector3f& center, float radius);
