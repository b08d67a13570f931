#pragma once
// Frustum corners, slices and bounding spheres, the part of a frustum inside a box extruded
// along a light direction, clip-space bounds of polygons, and square pyramid corners.

#include <cstdint>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

// Images of the clip-space cube corners: 0..3 the near face (-1,-1), (+1,-1), (+1,+1), (-1,+1)
// at z = -1, 4..7 the far face in the same order. A corner whose w is within 1e-7 of 0 is (0,0,0).
void FrustumCornersFromMatrix(const Matrix4x4f& m, Vector3f corners[8]);
// Corners between the depth fractions a (near) and b (far).
void FrustumSlice(const Vector3f corners[8], Vector3f out[8], float a, float b);
void FrustumBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);
// Sphere through four points. Coplanar points have no such sphere: the result is then false and
// the sphere around their centroid that holds all four is returned instead.
bool CircumsphereOf4(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, Vector3f& center, float& radius);

// Sutherland-Hodgman clip of a polygon by a plane (inside = non-negative side). Crossing points
// are also appended to `newPoints`. Returns false when nothing remains.
bool ClipPolygonByPlane(const std::vector<Vector3f>& polygon, const Plane& plane, std::vector<Vector3f>& out,
                        std::vector<Vector3f>& newPoints);
// Appends every vertex of the frustum part inside the box, each followed by the point where the
// ray from it along -lightDir leaves the box.
void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& lightDir, const MinMaxAABB& box,
                                std::vector<Vector3f>& out);
// Normalised-device-coordinate bounds of up to 8 polygons (at most 64 vertices) after clipping
// against w >= 0 and z + w >= 0; empty bounds when nothing is visible.
void ClipSpaceBoundsOfPolygons(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount, const Matrix4x4f& m,
                               MinMaxAABB& out);
// M·(-h,-h,a), M·(h,-h,a), M·(h,h,a), M·(-h,h,a) with h = a/k.
void SquarePyramidCorners(const Matrix4x4f& m, float depth, float divisor, Vector3f out[4]);
