#pragma once
// The screen-space shadow mask of a directional light: after its (cascaded) shadow map is rendered,
// one full-screen pass reads the camera's depth texture and the shadow map and writes a temporary
// texture of the camera's size that the receivers sample instead of the map. Also the cascade
// values every shadow shader reads and the shadow keyword bits.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class GfxDevice;
class LightSettingsBlock;
class Shader;
struct PassStateContext;

// vivov_WorldToShadow1..3, the split distances, spheres and radii, the cascade scales and the
// single-cascade keyword.
void SetCascadeShaderParams(GfxDevice& device, const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                            const Vector4f splitSpheres[4], PassStateContext& state);
// Clears the shadow keywords (bits 5 to 10).
void ClearShadowKeywords(PassStateContext& state);
// The mask pass of the shader by its "ShadowmapFilter" tag: soft and inverse-projection variants
// with their fall-backs; 0 when none is tagged.
int FindScreenSpaceShadowPass(const Shader& shader, int subShader, bool soft, bool inverseProjection);
// Whether the explicit projection of the camera needs the inverse-projection variants.
bool NeedsInverseProjectionShadowPass(int projectionMatrixMode, const Matrix4x4f& projection);
// Draws the mask and gives the shadow map back to the pool; answers the mask (instance ID), or 0
// when screen-space shadows are off in the graphics settings (the map is given back then too). A
// stereo camera's map is never given back here: the caller keeps it for the other eye.
int32_t RenderScreenSpaceShadowMask(Camera& camera, const LightSettingsBlock& light, int32_t shadowMap, int shadowType, int shadowProjection,
                                    PassStateContext& state, uint32_t activationFlags);
// Forgets the cached mask material (shutdown, settings change).
void CleanupScreenSpaceShadowMaterial();
