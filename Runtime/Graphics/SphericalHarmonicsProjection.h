#pragma once
// Projection of one cube face, drawn into a CPU image, onto third-order spherical harmonics.

#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"

// Adds the face's solid-angle weighted contribution (normalised by its own weight sum, one sixth
// of the sphere) to output. Only square ARGB32 and ARGBFloat faces are read.
void ProjectCubemapFaceToSH(SphericalHarmonicsL2& output, const ImageView& face, const Vector3f& axisU, const Vector3f& axisV,
                            const Vector3f& faceCenter, bool sRGBInput);
