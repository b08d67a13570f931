#pragma once
// Quaternion <-> Euler angle conversion for the six rotation orders. Angles are radians.

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// The letters name the axes in the order the rotations are applied to a vector:
// kOrderXYZ rotates about X first and Z last (R = Rz·Ry·Rx).
enum RotationOrder : int32_t
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderDefault = kOrderZXY,
};

// An order outside 0..5 gives (0, 0, 0, 0).
Quaternionf EulerToQuaternion(const Vector3f& euler, int order = kOrderDefault);
// Scalar conversion of a unit quaternion (platform atan2f, double asin); zeros for a bad order.
Vector3f QuaternionToEuler(const Quaternionf& q, int order = kOrderDefault);
// Polynomial conversion used by animation code; agrees with QuaternionToEuler away from the
// gimbal case but splits the combined angle onto the first-applied axis inside it. w unspecified.
Vector4f QuaternionToEulerVectorized(const Vector4f& q, int order);

namespace math_detail
{
// The polynomial arctangent of the vectorised conversion; odd, error below 8e-7 on [0, 1].
float PolyAtan(float r);
}
