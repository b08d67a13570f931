#pragma once
// The light pre-pass path: the objects' "PREPASSBASE" passes write normals and specular power, every
// light is added into a light buffer from those and the depth, and the objects' "PREPASSFINAL"
// passes draw again reading the light buffer as "_LightBuffer". With no light to draw a 16 x 16
// "Fake Light Buffer" holding no light takes its place. Objects without a pre-pass sub-shader go to
// the forward fall-back list.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"

class Camera;
class CullResults;
struct PassStateContext;

void RunLegacyDeferred(CameraRenderContext& context, std::vector<ObjectDrawRecord>& opaque, std::vector<ObjectDrawRecord>& fallback,
                       const CullResults& results, int32_t& depthTexture, int32_t& depthNormalsTexture, bool& depthCopied);
// The camera's light-buffer slot as a 16 x 16 texture.
int32_t GetTemporaryFakeLightBuffer(const Camera& camera);
// Where the depth buffer cannot be sampled afterwards (OpenGL ES 2), the objects' "PREPASSBASE"
// passes draw once more into a depth texture of the camera's size, "Deferred BasePassDepth",
// which the lights then read as the scene's depth. Answers the texture, 0 when none could be made.
int32_t RenderBasePassDepth(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& objects, PassStateContext& state);
