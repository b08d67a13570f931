#pragma once
// Motion vectors: for a camera that asks for them, "_CameraMotionVectorsTexture" gets the screen
// motion of every pixel: a full-screen pass for the camera's own movement, then the objects that
// move by themselves (or must show no motion) drawn with a motion-vector pass. The camera's previous
// view-projection becomes this frame's at the end.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class Material;
class Pass;
class Shader;
class SharedMaterialData;

// Motion mode of a node (bits 10-11 of its flags word): 0 camera motion only, 1 per-object motion,
// 2 force no motion. Bit 9: the node has last-frame vertex positions.
int NodeMotionMode(const RenderNode& node);
bool NodeHasLastPositions(const RenderNode& node);

// Whether an object draws into the motion texture: never in mode 0; with last-frame positions;
// when its transform changed this frame by more than 1e-5 in some element; when its shader has its
// own motion pass; or in mode 2.
bool ObjectNeedsMotionDraw(const RenderNode& node, uint32_t frame, bool shaderHasMotionPass);

// One object's draw: what is applied and the matrices the pass reads.
struct MotionVectorDraw
{
    SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    Pass* pass = nullptr;
    uint32_t passIndex = 0;
    uint32_t objectIndex = 0;
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
    // Per eye on a single-pass stereo device (then the pass reads these, not the single view's).
    bool stereo = false;
    Matrix4x4f stereoPreviousVP[2];
    Matrix4x4f stereoNonJitteredVP[2];
};

// The graphics settings' motion-vector shader is on and supported, and the device renders two
// 16-bit float channels.
bool AreMotionVectorsSupported();
void RenderMotionVectors(CameraRenderContext& context);
// The camera part of a draw: the stored previous view-projection and this frame's non-jittered one;
// on a single-pass stereo device per eye, from the camera's stored eye matrices and the device's
// eye projection and view.
void ComputeMotionMatrices(const Camera& camera, MotionVectorDraw& draw);
// The non-jittered matrices are stored as the camera's current view-projections (both eyes' on a
// single-pass stereo device).
void StorePreviousMatrices(Camera& camera, const MotionVectorDraw& draw);
