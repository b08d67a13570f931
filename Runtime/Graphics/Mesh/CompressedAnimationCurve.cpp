#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hundredths of a second since base, truncated; times that cannot be counted in 32 bits saturate.
uint32_t Hundredths(float time, float base)
{
    const float t = (time - base) * 100.0f;
    if (!(t >= 0.0f))
        return 0;
    if (t >= 4294967040.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
}

bool SameSlopes(const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
} // namespace

void CompressedAnimationCurve::CompressTimes(CompressedAnimationCurve& record, const AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    float base = 0.0f;
    for (int i = 0; i < n; ++i)
        base = std::min(base, curve.GetKey(i).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(size_t(n));
    uint32_t previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const uint32_t t = Hundredths(curve.GetKey(i).time, base);
        deltas[size_t(i)] = t - previous;
        previous = t;
    }
    record.m_Times.PackInts(deltas.data(), static_cast<uint32_t>(n));
}

void CompressedAnimationCurve::DecompressTimes(const CompressedAnimationCurve& record, AnimationCurveQuat& curve)
{
    // Only the times the data really holds: a count beyond the bytes is outside input.
    const uint32_t n = record.m_Times.GetAvailableItems();
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_initialized(n, 0);
    record.m_Times.UnpackInts(deltas.data());
    AnimationCurveQuat::KeyframeContainer& keys = curve.GetKeysWritable();
    keys.resize_initialized(n, AnimationCurveQuat::Keyframe());
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        sum += deltas[i];
        keys[i].time = static_cast<float>(double(sum) * 0.01);
    }
    curve.ResetCaches();
}

void CompressedAnimationCurve::CompressQuaternionCurve(CompressedAnimationCurve& record, const QuaternionCurve& source)
{
    const AnimationCurveQuat& curve = source.curve;
    const int n = curve.GetKeyCount();
    CompressTimes(record, curve);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = curve.GetKey(i).value;
    record.m_Values.Pack(values.data(), static_cast<uint32_t>(n));

    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(size_t(n) * 8);
    bool same = true;
    for (int i = 0; i < n; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = curve.GetKey(i);
        const float in[4] = {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w};
        const float out[4] = {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
        std::copy(in, in + 4, slopes.data() + size_t(i) * 4);
        std::copy(out, out + 4, slopes.data() + size_t(n) * 4 + size_t(i) * 4);
        same = same && SameSlopes(key.inSlope, key.outSlope);
    }
    record.m_Slopes.PackFloats(slopes.data(), 1, 4, (same ? 4 : 8) * n, 6, false);
    record.m_PreInfinity = curve.GetPreInfinityInternal();
    record.m_PostInfinity = curve.GetPostInfinityInternal();
    record.m_Path = source.path;
}

void CompressedAnimationCurve::DecompressQuaternionCurve(const CompressedAnimationCurve& record, QuaternionCurve& target)
{
    AnimationCurveQuat& curve = target.curve;
    DecompressTimes(record, curve);
    const uint32_t n = static_cast<uint32_t>(curve.GetKeyCount());

    // Only the quaternions the data holds, and never more keys than there are times.
    const uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(record.m_Values.m_NumItems, record.m_Values.m_Data.size() / 4));
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_initialized(m, Quaternionf(0, 0, 0, 1));
    record.m_Values.Unpack(values.data());

    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_initialized(size_t(m) * 8, 0.0f);
    const uint64_t slopeItems = record.m_Slopes.m_NumItems;
    const int chunks = static_cast<int>(std::min<uint64_t>(slopeItems, uint64_t(m) * 8));
    record.m_Slopes.UnpackFloats(slopes.data(), 1, 4, 0, chunks);
    const size_t outStart = slopeItems == uint64_t(m) * 8 ? size_t(m) * 4 : 0;

    AnimationCurveQuat::KeyframeContainer& keys = curve.GetKeysWritable();
    const uint32_t count = std::min(n, m);
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCurveQuat::Keyframe& key = keys[i];
        key.value = values[i];
        const float* in = slopes.data() + size_t(i) * 4;
        const float* out = slopes.data() + outStart + size_t(i) * 4;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        key.weightedMode = kNotWeighted;
        key.inWeight = Quaternionf(kDefaultWeight, kDefaultWeight, kDefaultWeight, kDefaultWeight);
        key.outWeight = key.inWeight;
    }
    curve.SetPreInfinityInternal(record.m_PreInfinity);
    curve.SetPostInfinityInternal(record.m_PostInfinity);
    target.path = record.m_Path;
}
