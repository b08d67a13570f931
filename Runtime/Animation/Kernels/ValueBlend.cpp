#include "Runtime/Animation/Kernels/ValueBlend.h"

#include <algorithm>
#include <initializer_list>

namespace zizedez::animation
{
using math::float4;
using math::quatAlign;
using math::quatConj;
using math::quatMul;
using math::quatNormalize;
using math::quatWeight;

namespace
{
enum class Part
{
    kPosition,
    kRotation,
    kScale,
    kFloat,
    kInt,
};

uint32_t MinCount(std::initializer_list<uint32_t> counts)
{
    return std::min(counts);
}

// The length of one section of a value array, mask or weight array (they share the count names).
template<class T>
uint32_t PartCount(Part part, const T& x)
{
    switch (part)
    {
    case Part::kPosition: return x.m_PositionCount;
    case Part::kRotation: return x.m_QuaternionCount;
    case Part::kScale: return x.m_ScaleCount;
    case Part::kFloat: return x.m_FloatCount;
    case Part::kInt: return x.m_IntCount;
    }
    return 0;
}

// The indices of a section that every one of the given stores has.
template<class... T>
uint32_t SharedCount(Part part, const T&... x)
{
    return MinCount({PartCount(part, x)...});
}

// Runs f(i) for every index of a section below all the given counts.
template<class F>
void ForIndices(uint32_t n, F f)
{
    for (uint32_t i = 0; i < n; ++i)
        f(i);
}

// Runs f(i) for one transform index when it names a value inside every given count.
template<class F>
void ForIndex(int32_t index, uint32_t n, F f)
{
    if (index >= 0 && static_cast<uint32_t>(index) < n)
        f(static_cast<uint32_t>(index));
}

// ---- per-element rules ----

template<class T>
void AccumulateLinear(const T& source, T& destination, bool& flag, float& weight, float w)
{
    if (!flag)
    {
        destination = T();
        weight = 0.0f;
        flag = true;
    }
    weight += w;
    destination = destination + source * w;
}

void AccumulateRotation(const float4& source, float4& destination, bool& flag, float& weight, float w)
{
    if (!flag)
    {
        destination = float4(0.0f, 0.0f, 0.0f, 0.0f);
        weight = 0.0f;
        flag = true;
    }
    weight += w;
    destination = destination + quatAlign(destination, source) * w;
}

void AccumulateInt(int32_t source, int32_t& destination, bool& flag, float& weight, float w)
{
    if (!flag)
    {
        destination = 0;
        weight = -1.0f;
        flag = true;
    }
    // The heaviest contributor wins; on a tie the earlier one keeps the value.
    if (w > weight)
    {
        weight = w;
        destination = source;
    }
}

template<class T>
void CompleteLinear(const T* defaults, uint32_t i, float weight, T& value)
{
    if (defaults != nullptr && weight < 1.0f)
        value = value + defaults[i] * (1.0f - weight);
}

void CompleteRotation(const float4* defaults, uint32_t i, float weight, float4& value)
{
    if (defaults != nullptr && weight < 1.0f)
        value = value + quatAlign(value, defaults[i]) * (1.0f - weight);
    value = quatNormalize(value);
}

template<class T>
void LayerLinear(const T& base, const T& layer, bool additive, float w, T& output)
{
    if (additive)
        output = layer * w + base;
    else if (w < 1.0f)
        output = base + (layer - base) * w;
    else
        output = layer;
}

void LayerRotation(const float4& base, const float4& layer, bool additive, float w, float4& output)
{
    if (additive)
        output = quatMul(base, quatWeight(layer, w));
    else if (w < 1.0f)
        output = quatNormalize(base + (quatAlign(base, layer) - base) * w);
    else
        output = layer;
}

// Picks the base of a layer: the output when already written, else the default.
template<class T>
T LayerBase(const T* output, const bool* outputFlags, const T* defaults, uint32_t defaultCount, uint32_t i)
{
    if (outputFlags[i])
        return output[i];
    return i < defaultCount ? defaults[i] : T();
}

float4 RotationBase(const float4* output, const bool* outputFlags, const float4* defaults, uint32_t defaultCount, uint32_t i)
{
    if (outputFlags[i])
        return output[i];
    return i < defaultCount ? defaults[i] : math::quatIdentity();
}

// ---- per-part drivers shared by the three forms ----

void AccumulatePart(Part part, uint32_t i, const ValueArray& s, ValueArray& d, ValuePresenceMask& dm, ValueWeightArray& wt, float w)
{
    switch (part)
    {
    case Part::kPosition: AccumulateLinear(s.Positions()[i], d.Positions()[i], dm.Positions()[i], wt.Positions()[i], w); break;
    case Part::kRotation: AccumulateRotation(s.Quaternions()[i], d.Quaternions()[i], dm.Quaternions()[i], wt.Quaternions()[i], w); break;
    case Part::kScale: AccumulateLinear(s.Scales()[i], d.Scales()[i], dm.Scales()[i], wt.Scales()[i], w); break;
    case Part::kFloat: AccumulateLinear(s.Floats()[i], d.Floats()[i], dm.Floats()[i], wt.Floats()[i], w); break;
    case Part::kInt: AccumulateInt(s.Ints()[i], d.Ints()[i], dm.Ints()[i], wt.Ints()[i], w); break;
    }
}

uint32_t AccumulateCount(Part part, const ValueArray& s, const ValuePresenceMask& sm, const ValueArray& d,
                         const ValuePresenceMask& dm, const ValueWeightArray& wt)
{
    return SharedCount(part, s, sm, d, dm, wt);
}

const bool* MaskFlags(Part part, const ValuePresenceMask& m)
{
    switch (part)
    {
    case Part::kPosition: return m.Positions();
    case Part::kRotation: return m.Quaternions();
    case Part::kScale: return m.Scales();
    case Part::kFloat: return m.Floats();
    case Part::kInt: return m.Ints();
    }
    return nullptr;
}

void AccumulateSection(Part part, const ValueArray& s, const ValuePresenceMask& sm, ValueArray& d, ValuePresenceMask& dm,
                       ValueWeightArray& wt, float w)
{
    const bool* flags = MaskFlags(part, sm);
    ForIndices(AccumulateCount(part, s, sm, d, dm, wt), [&](uint32_t i) {
        if (flags[i])
            AccumulatePart(part, i, s, d, dm, wt, w);
    });
}

void CompletePart(Part part, uint32_t i, const ValueArray* defaults, const ValueWeightArray& wt, ValueArray& v)
{
    switch (part)
    {
    case Part::kPosition:
        CompleteLinear(defaults && i < defaults->m_PositionCount ? defaults->Positions() : nullptr, i, wt.Positions()[i], v.Positions()[i]);
        break;
    case Part::kRotation:
        CompleteRotation(defaults && i < defaults->m_QuaternionCount ? defaults->Quaternions() : nullptr, i, wt.Quaternions()[i],
                         v.Quaternions()[i]);
        break;
    case Part::kScale:
        CompleteLinear(defaults && i < defaults->m_ScaleCount ? defaults->Scales() : nullptr, i, wt.Scales()[i], v.Scales()[i]);
        break;
    case Part::kFloat:
        CompleteLinear(defaults && i < defaults->m_FloatCount ? defaults->Floats() : nullptr, i, wt.Floats()[i], v.Floats()[i]);
        break;
    case Part::kInt: break;
    }
}

uint32_t CompleteCount(Part part, const ValuePresenceMask& m, const ValueWeightArray& wt, const ValueArray& v)
{
    return part == Part::kInt ? 0 : SharedCount(part, m, wt, v);
}

void CompleteSection(Part part, const ValueArray* defaults, const ValuePresenceMask& m, const ValueWeightArray& wt, ValueArray& v)
{
    const bool* flags = MaskFlags(part, m);
    ForIndices(CompleteCount(part, m, wt, v), [&](uint32_t i) {
        if (flags[i])
            CompletePart(part, i, defaults, wt, v);
    });
}

void LayerPart(Part part, uint32_t i, const ValueArray& defaults, const ValueArray& layer, bool additive, ValueArray& out,
               ValuePresenceMask& om, float w)
{
    switch (part)
    {
    case Part::kPosition:
        LayerLinear(LayerBase(out.Positions(), om.Positions(), defaults.Positions(), defaults.m_PositionCount, i),
                    layer.Positions()[i], additive, w, out.Positions()[i]);
        om.Positions()[i] = true;
        break;
    case Part::kRotation:
        LayerRotation(RotationBase(out.Quaternions(), om.Quaternions(), defaults.Quaternions(), defaults.m_QuaternionCount, i),
                      layer.Quaternions()[i], additive, w, out.Quaternions()[i]);
        om.Quaternions()[i] = true;
        break;
    case Part::kScale:
        LayerLinear(LayerBase(out.Scales(), om.Scales(), defaults.Scales(), defaults.m_ScaleCount, i), layer.Scales()[i],
                    additive, w, out.Scales()[i]);
        om.Scales()[i] = true;
        break;
    case Part::kFloat:
        LayerLinear(LayerBase(out.Floats(), om.Floats(), defaults.Floats(), defaults.m_FloatCount, i), layer.Floats()[i],
                    additive, w, out.Floats()[i]);
        om.Floats()[i] = true;
        break;
    case Part::kInt:
    {
        // An integer cannot be mixed: the layer takes it above half weight, else the base stays and
        // the value counts as not written.
        int32_t base = LayerBase(out.Ints(), om.Ints(), defaults.Ints(), defaults.m_IntCount, i);
        bool taken = w > 0.5f;
        out.Ints()[i] = taken ? layer.Ints()[i] : base;
        om.Ints()[i] = taken;
        break;
    }
    }
}

uint32_t LayerCount(Part part, const ValueArray& l, const ValuePresenceMask& lm, const ValueArray& o, const ValuePresenceMask& om)
{
    return SharedCount(part, l, lm, o, om);
}

void LayerSection(Part part, const ValueArray& defaults, const ValueArray& layer, const ValuePresenceMask& lm, bool additive,
                  ValueArray& out, ValuePresenceMask& om, float w)
{
    const bool* flags = MaskFlags(part, lm);
    ForIndices(LayerCount(part, layer, lm, out, om), [&](uint32_t i) {
        if (flags[i])
            LayerPart(part, i, defaults, layer, additive, out, om, w);
    });
}

void SubtractRotation(const float4& reference, float4& value)
{
    value = quatNormalize(quatMul(quatConj(reference), value));
}

void CompensateRotation(const float4& start, const float4& stop, float t, float4& value)
{
    value = quatNormalize(quatMul(value, quatWeight(quatMul(quatConj(stop), start), t)));
}

uint32_t MaskedCount(Part part, const ValueArray& a, const ValuePresenceMask& m, const ValueArray& v)
{
    return part == Part::kInt ? 0 : SharedCount(part, a, m, v);
}

void SubtractSection(Part part, const ValueArray& ref, const ValuePresenceMask& m, ValueArray& v)
{
    const bool* flags = MaskFlags(part, m);
    ForIndices(MaskedCount(part, ref, m, v), [&](uint32_t i) {
        if (!flags[i])
            return;
        switch (part)
        {
        case Part::kPosition: v.Positions()[i] = v.Positions()[i] - ref.Positions()[i]; break;
        case Part::kRotation: SubtractRotation(ref.Quaternions()[i], v.Quaternions()[i]); break;
        case Part::kScale: v.Scales()[i] = v.Scales()[i] - ref.Scales()[i]; break;
        case Part::kFloat: v.Floats()[i] -= ref.Floats()[i]; break;
        case Part::kInt: break;
        }
    });
}

void CompensateSection(Part part, const ValueArray& start, const ValueArray& stop, const ValuePresenceMask& m, ValueArray& v, float t)
{
    const bool* flags = MaskFlags(part, m);
    uint32_t n = std::min(MaskedCount(part, start, m, v), MaskedCount(part, stop, m, v));
    ForIndices(n, [&](uint32_t i) {
        if (!flags[i])
            return;
        switch (part)
        {
        case Part::kPosition: v.Positions()[i] = v.Positions()[i] + (start.Positions()[i] - stop.Positions()[i]) * t; break;
        case Part::kRotation: CompensateRotation(start.Quaternions()[i], stop.Quaternions()[i], t, v.Quaternions()[i]); break;
        case Part::kScale: v.Scales()[i] = v.Scales()[i] + (start.Scales()[i] - stop.Scales()[i]) * t; break;
        case Part::kFloat: v.Floats()[i] += t * (start.Floats()[i] - stop.Floats()[i]); break;
        case Part::kInt: break;
        }
    });
}

constexpr Part kTransformParts[] = {Part::kPosition, Part::kRotation, Part::kScale};

int32_t IndexOf(const TransformValueIndex& index, Part part)
{
    return part == Part::kPosition ? index.position : part == Part::kRotation ? index.rotation : index.scale;
}
} // namespace

void Accumulate(const ValueArray& source, const ValuePresenceMask& sourceMask, ValueArray& destination,
                ValuePresenceMask& destinationMask, ValueWeightArray& weights, float w)
{
    for (Part part : {Part::kPosition, Part::kRotation, Part::kScale, Part::kFloat, Part::kInt})
        AccumulateSection(part, source, sourceMask, destination, destinationMask, weights, w);
}

void AccumulateFloats(const ValueArray& source, const ValuePresenceMask& sourceMask, ValueArray& destination,
                      ValuePresenceMask& destinationMask, ValueWeightArray& weights, float w)
{
    AccumulateSection(Part::kFloat, source, sourceMask, destination, destinationMask, weights, w);
}

void AccumulateTransform(const TransformValueIndex& index, const ValueArray& source, const ValuePresenceMask& sourceMask,
                         ValueArray& destination, ValuePresenceMask& destinationMask, ValueWeightArray& weights, float w)
{
    for (Part part : kTransformParts)
        ForIndex(IndexOf(index, part), AccumulateCount(part, source, sourceMask, destination, destinationMask, weights), [&](uint32_t i) {
            if (MaskFlags(part, sourceMask)[i])
                AccumulatePart(part, i, source, destination, destinationMask, weights, w);
        });
}

void Complete(const ValueArray* defaults, const ValuePresenceMask& mask, const ValueWeightArray& weights, ValueArray& values)
{
    for (Part part : {Part::kPosition, Part::kRotation, Part::kScale, Part::kFloat})
        CompleteSection(part, defaults, mask, weights, values);
}

void CompleteFloats(const ValueArray& defaults, const ValuePresenceMask& mask, const ValueWeightArray& weights, ValueArray& values)
{
    CompleteSection(Part::kFloat, &defaults, mask, weights, values);
}

void CompleteTransform(const TransformValueIndex& index, const ValueArray* defaults, const ValuePresenceMask& mask,
                       const ValueWeightArray& weights, ValueArray& values)
{
    for (Part part : kTransformParts)
        ForIndex(IndexOf(index, part), CompleteCount(part, mask, weights, values), [&](uint32_t i) {
            if (MaskFlags(part, mask)[i])
                CompletePart(part, i, defaults, weights, values);
        });
}

void BlendLayer(const ValueArray& baseDefaults, const ValueArray& layer, const ValuePresenceMask& layerMask, bool additive,
                ValueArray& output, ValuePresenceMask& outputMask, float w)
{
    for (Part part : {Part::kPosition, Part::kRotation, Part::kScale, Part::kFloat, Part::kInt})
        LayerSection(part, baseDefaults, layer, layerMask, additive, output, outputMask, w);
}

void BlendLayerFloats(const ValueArray& baseDefaults, const ValueArray& layer, const ValuePresenceMask& layerMask,
                      bool additive, ValueArray& output, ValuePresenceMask& outputMask, float w)
{
    LayerSection(Part::kFloat, baseDefaults, layer, layerMask, additive, output, outputMask, w);
}

void BlendLayerTransform(const TransformValueIndex& index, const ValueArray& baseDefaults, const ValueArray& layer,
                         const ValuePresenceMask& layerMask, bool additive, ValueArray& output,
                         ValuePresenceMask& outputMask, float w)
{
    for (Part part : kTransformParts)
        ForIndex(IndexOf(index, part), LayerCount(part, layer, layerMask, output, outputMask), [&](uint32_t i) {
            if (MaskFlags(part, layerMask)[i])
                LayerPart(part, i, baseDefaults, layer, additive, output, outputMask, w);
        });
}

void Subtract(const ValueArray& reference, const ValuePresenceMask& mask, ValueArray& values)
{
    for (Part part : {Part::kPosition, Part::kRotation, Part::kScale, Part::kFloat})
        SubtractSection(part, reference, mask, values);
}

void SubtractFloats(const ValueArray& reference, const ValuePresenceMask& mask, ValueArray& values)
{
    SubtractSection(Part::kFloat, reference, mask, values);
}

void SubtractTransform(const TransformValueIndex& index, const math::xform& reference, const ValuePresenceMask& mask,
                       ValueArray& values)
{
    ForIndex(index.position, std::min(mask.m_PositionCount, values.m_PositionCount), [&](uint32_t i) {
        if (mask.Positions()[i])
            values.Positions()[i] = values.Positions()[i] - reference.t;
    });
    ForIndex(index.rotation, std::min(mask.m_QuaternionCount, values.m_QuaternionCount), [&](uint32_t i) {
        if (mask.Quaternions()[i])
            SubtractRotation(reference.q, values.Quaternions()[i]);
    });
    ForIndex(index.scale, std::min(mask.m_ScaleCount, values.m_ScaleCount), [&](uint32_t i) {
        if (mask.Scales()[i])
            values.Scales()[i] = values.Scales()[i] - reference.s;
    });
}

void CompensateLoop(const ValueArray& start, const ValueArray& stop, const ValuePresenceMask& mask, ValueArray& values, float t)
{
    for (Part part : {Part::kPosition, Part::kRotation, Part::kScale, Part::kFloat})
        CompensateSection(part, start, stop, mask, values, t);
}

void CompensateLoopFloats(const ValueArray& start, const ValueArray& stop, const ValuePresenceMask& mask, ValueArray& values, float t)
{
    CompensateSection(Part::kFloat, start, stop, mask, values, t);
}

void CompensateLoopTransform(const TransformValueIndex& index, const math::xform& start, const math::xform& stop,
                             const ValuePresenceMask& mask, ValueArray& values, float t)
{
    ForIndex(index.position, std::min(mask.m_PositionCount, values.m_PositionCount), [&](uint32_t i) {
        if (mask.Positions()[i])
            values.Positions()[i] = values.Positions()[i] + (start.t - stop.t) * t;
    });
    ForIndex(index.rotation, std::min(mask.m_QuaternionCount, values.m_QuaternionCount), [&](uint32_t i) {
        if (mask.Quaternions()[i])
            CompensateRotation(start.q, stop.q, t, values.Quaternions()[i]);
    });
    ForIndex(index.scale, std::min(mask.m_ScaleCount, values.m_ScaleCount), [&](uint32_t i) {
        if (mask.Scales()[i])
            values.Scales()[i] = values.Scales()[i] + (start.s - stop.s) * t;
    });
}

void CopyTransformValues(const TransformValueIndex& index, const ValueArray& source, ValueArray& destination)
{
    ForIndex(index.position, std::min(source.m_PositionCount, destination.m_PositionCount),
             [&](uint32_t i) { destination.Positions()[i] = source.Positions()[i]; });
    ForIndex(index.rotation, std::min(source.m_QuaternionCount, destination.m_QuaternionCount),
             [&](uint32_t i) { destination.Quaternions()[i] = source.Quaternions()[i]; });
    ForIndex(index.scale, std::min(source.m_ScaleCount, destination.m_ScaleCount),
             [&](uint32_t i) { destination.Scales()[i] = source.Scales()[i]; });
}

void SetTransformMask(const TransformValueIndex& index, ValuePresenceMask& mask, bool value)
{
    ForIndex(index.position, mask.m_PositionCount, [&](uint32_t i) { mask.Positions()[i] = value; });
    ForIndex(index.rotation, mask.m_QuaternionCount, [&](uint32_t i) { mask.Quaternions()[i] = value; });
    ForIndex(index.scale, mask.m_ScaleCount, [&](uint32_t i) { mask.Scales()[i] = value; });
}

void CopyTransformMask(const TransformValueIndex& index, const ValuePresenceMask& source, ValuePresenceMask& destination)
{
    ForIndex(index.position, std::min(source.m_PositionCount, destination.m_PositionCount),
             [&](uint32_t i) { destination.Positions()[i] = source.Positions()[i]; });
    ForIndex(index.rotation, std::min(source.m_QuaternionCount, destination.m_QuaternionCount),
             [&](uint32_t i) { destination.Quaternions()[i] = source.Quaternions()[i]; });
    ForIndex(index.scale, std::min(source.m_ScaleCount, destination.m_ScaleCount),
             [&](uint32_t i) { destination.Scales()[i] = source.Scales()[i]; });
}
} // namespace zizedez::animation
