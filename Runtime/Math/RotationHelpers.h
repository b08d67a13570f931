#pragma once
// Rotations built from directions, and direction-space interpolation (move, rotate, slerp).

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Rotation carrying the unit vector `from` onto the unit vector `to`.
void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
Matrix3x3f FromToRotation(const Vector3f& from, const Vector3f& to);
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);
// Any lengths; the identity when either is shorter than 1e-5.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);

// Rotation whose z axis looks along viewVec with y towards upVec. False for a zero view vector
// or an up hint parallel to it (identity written), or a basis that fails the orthonormality
// check (output untouched).
bool LookRotationToMatrix(const Vector3f& viewVec, const Vector3f& upVec, Matrix3x3f& out);
// As above; on false the quaternion is left unchanged.
bool LookRotationToQuaternion(const Vector3f& viewVec, const Vector3f& upVec, Quaternionf& out);

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVectorFast(const Vector3f& n);
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta);
// Spherical interpolation of directions and lengths; t is not clamped.
Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t);
// Unit vector robust against tiny and huge components; (0, 1, 0) with invLength 0 when every
// component is within epsilon of zero.
Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon);
