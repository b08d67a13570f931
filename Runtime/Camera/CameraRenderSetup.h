#pragma once
// What a camera sets up before anything is drawn for it: the device's target and viewport, its view
// and projection, and the built-in shader constants every shader reads; the clear the render loops
// ask for according to the clear flags; the sky of clear flag 1.

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class GfxDevice;
class Material;
struct PassStateContext;

// The snapshot the set-up consumes.
struct CameraRenderState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float stereoSeparation = 0.0f;
};

// Flags of the camera render driver that the set-up reads.
enum CameraRenderFlags : uint32_t
{
    kCameraRenderOnDemand = 1,
    kCameraRenderActivateTarget = 4,
    kCameraRenderNoStateBackup = 0x10,
    kCameraRenderReplacement = 0x40,
};

void ComputeCameraRenderState(const Camera& camera, CameraRenderState& out);
// Target (flags bit 4), device matrices, built-in constants, the HDR keyword.
void PrepareCameraRenderState(Camera& camera, PassStateContext& state, const CameraRenderState& renderState, uint32_t flags);
void PrepareCameraRenderState(Camera& camera, PassStateContext& state, uint32_t flags);
void ActivateCameraTargetAndViewport(Camera& camera);
// The clear of the camera's clear flags (colour only: depth and stencil are kept).
void ClearCamera(Camera& camera, bool colorOnly);
// The sky of clear flag 1, with camera events 14 and 15 around it; nothing without a sky material.
void RenderCameraSky(Camera& camera);
// The game object's enabled skybox material, else the render settings' sky material; may be null.
Material* GetCameraSkyMaterial(const Camera& camera);

// ---- the formulas, for the set-up and the render loops ----
// (1 - r, r, (1 - r)/far, 1/near) with r = far/near; reversed depth: (r - 1, 1, (r - 1)/far, 1/far).
Vector4f CalculateZBufferParams(float nearPlane, float farPlane, bool reversedDepth);
// (orthographic size x aspect, orthographic size, 0, 1 for an orthographic projection else 0).
Vector4f CalculateOrthoParams(const Matrix4x4f& projection, float orthographicSize, float aspect);
// Device clear bits for a clear type (0 for "clear nothing").
uint32_t CalculateCameraClearBits(uint32_t clearType, bool hasSky, bool fullClears, bool colorOnly);
// Whether the clear colour is converted from sRGB to linear on this device.
bool CameraClearColorIsLinearized(uint32_t renderer, bool linearColorSpace, bool deviceSRGBWrite);
ColorRGBAf CalculateCameraClearColor(const ColorRGBAf& background, bool linearize);
// The device's view-space clip planes as the built-in "vivov_CameraWorldClipPlanes" values.
void SetCameraClipPlaneConstants(GfxDevice& device);
