#pragma once
// World values carried into the space of one transform of a transform hierarchy, one ancestor at
// a time from the root down. Transform's world setters and InverseTransformPoint use these, and so
// does other engine code that writes world values into a hierarchy. The caller has completed the
// hierarchy's pending jobs and is its only user during the call; the walks trust the index and the
// parent indices they read.

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct TransformHierarchy;
struct TransformAccess;

// The point is replaced by its value in the space of the transform at `index`: per level the
// record's position is subtracted, the inverse rotation applied and the scale divided out; a scale
// component below 1e-9 in magnitude gives 0 in its place rather than an infinity.
void InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, Vector3f& point);

// The rotation is replaced by the rotation relative to the transform's space: per level
// conj(rotation) * q, then mirrored by the signs of the scale. Not normalised here.
void InverseTransformRotationInHierarchy(const TransformAccess& access, Quaternionf& rotation);

// The reciprocal of a scale component as the walks take it: 0 below 1e-9 in magnitude and for an
// infinite or invalid scale, else a hardware estimate refined by two Newton steps (exact for powers
// of two, elsewhere within one unit in the last place of 1 / s).
float HierarchyScaleReciprocal(float scale);
