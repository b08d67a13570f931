#pragma once
// Moore-Penrose pseudo-inverse of a 3x3 matrix through a Jacobi singular value decomposition,
// for the particle, line and trail code when the ordinary inverse breaks down.

#include "Runtime/Math/Vector4.h"

// `a` and `out` are three columns of four floats; the fourth element is ignored (written as 0).
// Singular values below 1e-6 are dropped, so a singular matrix gives a finite best-fit inverse.
void PseudoInverse3x3(const Vector4f a[3], Vector4f out[3]);
