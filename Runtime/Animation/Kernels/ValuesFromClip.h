#pragma once
// Moving the sampled curves of a clip into a value array: a curve index table says which curve (or
// group of curves) of the clip drives each value; rotation curves are quaternions or Euler angles in
// one of six axis orders. The same mapping gives the clip's start, stop and additive reference
// values, and a value array can be written into a skeleton pose.

#include <cstdint>

#include "Runtime/Animation/Kernels/ClipMuscleConstant.h"
#include "Runtime/Animation/Kernels/ValueBlend.h"

namespace zizedez::animation
{
// Per value of each section, the first clip curve that drives it, or -1. A null array means no
// value of that section is driven. Indices whose curves lie past the sample buffer count as -1.
struct ClipCurveIndexTable
{
    const int16_t* positions = nullptr;      // x, y, z curves
    const int16_t* quaternions = nullptr;    // x, y, z, w curves
    const int16_t* eulers = nullptr;         // three angles in degrees, used when the quaternion index is -1
    const int16_t* rotationOrders = nullptr; // row of the rotation-order table per rotation value
    const int16_t* scales = nullptr;
    const int16_t* floats = nullptr;
    const int16_t* ints = nullptr;
    const uint16_t* objectReferenceFlags = nullptr; // non-zero: the integer curve indexes the table below
    const uint8_t* objectReferenceTable = nullptr;  // int32 entries at the caller's stride
    uint32_t objectReferenceTableSize = 0;          // in bytes
};

// Euler angles in degrees to a quaternion, for rotation orders 0-6: 0 XYZ, 1 XZY, 2 YZX, 3 YXZ,
// 4 ZXY, 5 ZYX (the axis applied first named first), 6 as 0. Other orders read as 0.
float4 EulerToQuaternion(float xDegrees, float yDegrees, float zDegrees, int order);

// Positions, scales, rotations and floats where the input mask (may be null) allows, integers
// always; a value without a curve takes the default and the default flag. Booleans are not filled.
void ValuesFromClip(const ValueArray& defaults, const ClipSampleBuffer& buffer, const ClipCurveIndexTable& table,
                    uint32_t objectReferenceStride, ValueArray& values, ValuePresenceMask& mask, bool defaultFlag,
                    const ValuePresenceMask* inputMask = nullptr);
// Floats only, over a float-only value array; the samples' bits are copied unchanged.
void FloatValuesFromClip(const ValueArray& defaults, const ClipSampleBuffer& buffer, const ClipCurveIndexTable& table,
                         ValueArray& values, ValuePresenceMask& mask, bool defaultFlag, const ValuePresenceMask* inputMask = nullptr);
// Positions, rotations and scales of one transform.
void RootValuesFromClip(const TransformValueIndex& index, const ValueArray& defaults, const ClipSampleBuffer& buffer,
                        const ClipCurveIndexTable& table, ValueArray& values, ValuePresenceMask& mask, bool defaultFlag);

// The clip's start and stop values, and its additive reference (the start without a reference
// pose), where the mask is set and a curve exists.
void LoopValuesFromClip(const ClipMuscleConstant& clip, const ClipCurveIndexTable& table, const ValuePresenceMask& mask,
                        ValueArray& start, ValueArray& stop, ValueArray& reference);
void FloatLoopValuesFromClip(const ClipMuscleConstant& clip, const ClipCurveIndexTable& table, const ValuePresenceMask& mask,
                             ValueArray& start, ValueArray& stop, ValueArray& reference);
// The same for the root transform's three values; a missing rotation gives the identity and a
// missing scale (1, 1, 1, 1) in all three.
void RootLoopValuesFromClip(const TransformValueIndex& index, const ClipMuscleConstant& clip, const ClipCurveIndexTable& table,
                            xform& start, xform& stop, xform& reference);

// The root transform at two sample times and at the clip's stop and start.
struct RootMotionValues
{
    xform x[4]; // first time, second time, stop, start
    bool hasPosition = false;
    bool hasRotation = false;
};
void RootMotionValuesFromClip(const ClipMuscleConstant& clip, const ClipSampleBuffer& first, const ClipSampleBuffer& second,
                              const ClipCurveIndexTable& table, int32_t positionValue, int32_t rotationValue,
                              RootMotionValues& result);

// A pose of bone transforms.
struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
};
SkeletonPose* CreateSkeletonPose(uint32_t boneCount, RuntimeBaseAllocator& alloc);
void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& alloc);
// Bones from `firstBone` on, unless skipList (may be null) holds a value other than -1 for them,
// start from the default pose and take the position, rotation and scale of their value triple.
void ValuesToSkeletonPose(uint32_t boneCount, const SkeletonPose& defaultPose, const ValueArray& values,
                          const TransformValueIndex* boneValueIndices, const int32_t* skipList, SkeletonPose& pose,
                          uint32_t firstBone = 0);
} // namespace zizedez::animation
