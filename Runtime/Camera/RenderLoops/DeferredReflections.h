#pragma once
// Deferred reflections: instead of binding reflection probes per object, the deferred path draws
// the default reflection over every deferred pixel and then each active probe's box, blended by
// importance and size, into a screen-sized reflections target; a second pass adds the target,
// weighted by the G-buffer's specular colour, into the light buffer before the lights are drawn.

#include <cstdint>

class Material;
class ReflectionProbe;
struct CameraRenderContext;
struct RenderSurfaceBase;

// a before b: a null probe counts as importance 1 and no extents; lower importance first, then the
// larger box (squared extents length) first, so that smaller boxes blend over larger ones.
bool CompareReflectionProbesForDeferred(const ReflectionProbe* a, const ReflectionProbe* b);

// Draws the probes into the camera's "Deferred Reflections" texture (bound with the given depth
// surface, whose stencil holds the G-buffer's bits) and answers it (0 when it could not be made).
int32_t DeferredReflectionsPass(CameraRenderContext& context, Material& material, RenderSurfaceBase* depth, bool hdr);
// Adds the reflections into the light buffer with the material's second pass (nothing when the
// shader has only one pass).
void AddReflectionsToLightBuffer(CameraRenderContext& context, Material& material, int32_t reflections, int32_t lightBuffer, bool hdr);

// The values of one probe box as the probe pass reads them (pure, for the pass and tests).
struct DeferredProbeBox
{
    float boxMin[4];
    float boxMax[4];
    float probePosition[4];
    float blend[4];  // vivov_SpecCube1_ProbePosition: w the blend distance (at least 0.001)
    float volumeScale[3];
    bool nearCrossing = false;
    bool farCrossing = false;
};
DeferredProbeBox ComputeDeferredProbeBox(const float centre[3], const float extents[3], float blendDistance, const float probePosition[3],
                                         bool boxProjection, const float cameraPosition[3], const float viewDirection[3], float nearPlane,
                                         float farPlane);
