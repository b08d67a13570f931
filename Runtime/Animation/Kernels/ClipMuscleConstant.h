#pragma once
// The compiled form of a clip: its curve stores, the start and stop values of every curve (for loop
// compensation), the additive reference pose, the root and body transforms at the clip's ends and
// the clip settings that playback reads. Position independent (OffsetPtr references), carved from
// the clip's own chained allocator.

#include <cstdint>

#include "Runtime/Animation/Kernels/Clip.h"
#include "Runtime/Animation/Kernels/Float4.h"

namespace zizedez::animation
{
using math::float4;
using math::xform;

inline constexpr int kHumanGoalCount = 4;
inline constexpr int kHandDoFCount = 20;
inline constexpr int kBodyDoFCount = 55;
inline constexpr int kTDoFCount = 21;
inline constexpr int kClipIndexArrayCount = 200;

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT;
    float m_HintWeightT = 0.0f;
};

struct HandPose
{
    xform m_GrabX;
    float m_DoFArray[kHandDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
};

struct HumanPose
{
    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kHumanGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kBodyDoFCount] = {};
    float4 m_TDoFArray[kTDoFCount];
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct alignas(16) ClipMuscleConstant
{
    ClipMuscleConstant();

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kClipIndexArrayCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta; // start and stop value of every curve
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose; // one value per curve when present
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
};

// The sum of the clip's three curve-store counts; 0 without curves.
uint32_t ClipValueCount(const ClipMuscleConstant& constant);
// Fills the start and stop value of every curve by sampling the clip at its start and stop times.
void ComputeClipValueDeltas(ClipMuscleConstant& constant, RuntimeBaseAllocator& alloc);
} // namespace zizedez::animation
