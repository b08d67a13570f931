#pragma once
// Blending of value arrays: weighted accumulation completed from defaults, layering in override
// or additive mode, subtraction of an additive reference pose, and loop-pose compensation. Each
// rule exists over whole arrays, over the float section alone and over the three values of one
// transform (position, rotation and scale index; -1 skips that value). A value takes part only where
// the presence mask is set, and the operations keep the destination mask up to date.

#include "Runtime/Animation/Kernels/ValueArray.h"

namespace zizedez::animation
{
// The three value indices of one transform in a value array.
struct TransformValueIndex
{
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

// ---- weighted accumulation ----
void Accumulate(const ValueArray& source, const ValuePresenceMask& sourceMask, ValueArray& destination,
                ValuePresenceMask& destinationMask, ValueWeightArray& weights, float w);
void AccumulateFloats(const ValueArray& source, const ValuePresenceMask& sourceMask, ValueArray& destination,
                      ValuePresenceMask& destinationMask, ValueWeightArray& weights, float w);
void AccumulateTransform(const TransformValueIndex& index, const ValueArray& source, const ValuePresenceMask& sourceMask,
                         ValueArray& destination, ValuePresenceMask& destinationMask, ValueWeightArray& weights, float w);

// ---- completion: the missing weight taken from the defaults (may be null), rotations normalised ----
void Complete(const ValueArray* defaults, const ValuePresenceMask& mask, const ValueWeightArray& weights, ValueArray& values);
void CompleteFloats(const ValueArray& defaults, const ValuePresenceMask& mask, const ValueWeightArray& weights,
                    ValueArray& values);
void CompleteTransform(const TransformValueIndex& index, const ValueArray* defaults, const ValuePresenceMask& mask,
                       const ValueWeightArray& weights, ValueArray& values);

// ---- layers ----
void BlendLayer(const ValueArray& baseDefaults, const ValueArray& layer, const ValuePresenceMask& layerMask, bool additive,
                ValueArray& output, ValuePresenceMask& outputMask, float w);
void BlendLayerFloats(const ValueArray& baseDefaults, const ValueArray& layer, const ValuePresenceMask& layerMask,
                      bool additive, ValueArray& output, ValuePresenceMask& outputMask, float w);
void BlendLayerTransform(const TransformValueIndex& index, const ValueArray& baseDefaults, const ValueArray& layer,
                         const ValuePresenceMask& layerMask, bool additive, ValueArray& output,
                         ValuePresenceMask& outputMask, float w);

// ---- additive reference subtraction: reference ⊗ result gives the value back ----
void Subtract(const ValueArray& reference, const ValuePresenceMask& mask, ValueArray& values);
void SubtractFloats(const ValueArray& reference, const ValuePresenceMask& mask, ValueArray& values);
void SubtractTransform(const TransformValueIndex& index, const math::xform& reference, const ValuePresenceMask& mask,
                       ValueArray& values);

// ---- loop-pose compensation by the fraction t of the loop ----
void CompensateLoop(const ValueArray& start, const ValueArray& stop, const ValuePresenceMask& mask, ValueArray& values, float t);
void CompensateLoopFloats(const ValueArray& start, const ValueArray& stop, const ValuePresenceMask& mask, ValueArray& values,
                          float t);
void CompensateLoopTransform(const TransformValueIndex& index, const math::xform& start, const math::xform& stop,
                             const ValuePresenceMask& mask, ValueArray& values, float t);

// ---- single-transform helpers ----
void CopyTransformValues(const TransformValueIndex& index, const ValueArray& source, ValueArray& destination);
void SetTransformMask(const TransformValueIndex& index, ValuePresenceMask& mask, bool value);
inline void ClearTransformMask(const TransformValueIndex& index, ValuePresenceMask& mask) { SetTransformMask(index, mask, false); }
void CopyTransformMask(const TransformValueIndex& index, const ValuePresenceMask& source, ValuePresenceMask& destination);
} // namespace zizedez::animation
