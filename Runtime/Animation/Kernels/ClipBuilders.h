#pragma once
// Construction of the dense and streamed stores of a compiled clip from keyframed curves. The dense
// store samples each curve at every frame of the clip's range; the streamed store holds each
// curve's key segments as one time-ordered stream of frames (see Clip.h for its layout).

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Kernels/Clip.h"
#include "Runtime/Math/AnimationCurve.h"

namespace zizedez::animation
{
// The lowest float: the time of the key that defines a streamed curve before its first key.
inline constexpr float kStreamedClipLowestTime = -3.4028235e38f;

// frame count = max(2, ceil((end - begin) × rate) + 1); samples zeroed.
void InitDenseClip(DenseClip& clip, uint32_t curveCount, RuntimeBaseAllocator& alloc, float beginTime, float endTime,
                   float sampleRate);
// Evaluate the curve at every frame and store its 1, 3 or 4 values from value `index` on.
void SampleFloatCurve(DenseClip& clip, uint32_t index, const AnimationCurve& curve);
void SampleVector3Curve(DenseClip& clip, uint32_t index, const AnimationCurveVec3& curve);
void SampleQuaternionCurve(DenseClip& clip, uint32_t index, const AnimationCurveQuat& curve);

// One value per constant curve.
void InitConstantClip(ConstantClip& clip, const float* values, uint32_t count, RuntimeBaseAllocator& alloc);

struct StreamedKey
{
    float time;
    uint32_t curveIndex;
    float c3, c2, c1, c0;
};

struct StreamedClipBuilder
{
    std::vector<StreamedKey> keys;
    uint32_t curveCount = 0;
};

StreamedClipBuilder* NewStreamedClipBuilder(uint32_t curveCount, uint32_t keyTotal);
void DeleteStreamedClipBuilder(StreamedClipBuilder* builder);
// A key at the lowest float holding the first value (unless the first key is there already), the
// cubic of each segment at its left key, and a constant key at the last key.
void AddFloatCurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurve& curve);
void AddVector3CurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurveVec3& curve);
void AddQuaternionCurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurveQuat& curve);
// Step keys whose 32-bit values are stored as they are (the first one at the lowest float).
void AddDiscreteKeys(StreamedClipBuilder& builder, uint32_t index, const float* times, const uint32_t* values, uint32_t count);
// Sorts the keys (time, then curve index), writes one frame per distinct time and the end frame.
void FinishStreamedClip(StreamedClipBuilder& builder, StreamedClip& clip, RuntimeBaseAllocator& alloc);

// A whole Clip of the three stores, built in one call: the shape the tests and the clip building use.
struct ClipStoreCurves
{
    std::vector<const AnimationCurve*> streamed;
    std::vector<const AnimationCurve*> dense;
    std::vector<float> constants;
    float beginTime = 0.0f;
    float endTime = 1.0f;
    float sampleRate = 60.0f;
};
Clip* BuildClip(const ClipStoreCurves& curves, RuntimeBaseAllocator& alloc);
} // namespace zizedez::animation
