#pragma once
// The image-effect chain of a camera (full-screen effects run after the opaque objects and after
// everything, each reading the previous result) and blits: a texture copied into a render texture
// or the back buffer by drawing a full-screen quad with a material.

#include <cstdint>

class Camera;
class Material;
struct CameraRenderLoopHolder;
struct ImageEffectEntry;
struct PassStateContext;

// Blit flags.
enum BlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1,
    kBlitSetMainTexture = 2,
    kBlitKeepViewport = 4,
};

// Replaces any entry of the same behaviour and function; kept sorted by kind, then component order.
void AddImageEffect(CameraRenderLoopHolder& holder, const ImageEffectEntry& entry);
void RemoveImageEffect(CameraRenderLoopHolder& holder, void* behaviour, void (*renderFunction)(void*, int32_t, int32_t));
bool HasImageEffects(const CameraRenderLoopHolder& holder);
// The same on a camera's own chain (its holder is made on first use).
void AddCameraImageEffect(Camera& camera, const ImageEffectEntry& entry);
void RemoveCameraImageEffect(Camera& camera, void* behaviour, void (*renderFunction)(void*, int32_t, int32_t));
// The opaque list over the stack's current target; answers the stack's intermediate target.
int32_t RenderOpaqueImageEffects(CameraRenderLoopHolder& holder, Camera& camera, PassStateContext& state);
// The after-everything list; answers the final target for the last camera of the stack, else the
// intermediate.
int32_t RenderImageEffects(CameraRenderLoopHolder& holder, Camera& camera, PassStateContext& state);

// Source and destination are texture instance IDs (destination 0: the back buffer).
void BlitToTarget(PassStateContext& state, int32_t source, int32_t destination, int depthSlice, const float scale[2], const float offset[2],
                  uint32_t flags);
// Pass -1 runs every pass of the active sub-shader; an invalid pass logs and draws nothing.
void BlitWithMaterial(PassStateContext& state, int32_t source, int32_t destination, int depthSlice, Material& material, int pass, uint32_t flags,
                      int face, const float scale[2], const float offset[2]);
// The cached material of a built-in blit shader (0 "Hidden/BlitCopy", 2 "Hidden/BlitCopyDepth",
// 3 "Hidden/ConvertTexture", ...); null (logged) when the shader is missing.
Material* GetBlitMaterial(int index);
// Forgets the cached blit materials (engine shut-down).
void CleanupBlitMaterials();
