#include "Runtime/Animation/Kernels/ClipBuilders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zizedez::animation
{
namespace
{
inline int Components(const float*) { return 1; }
inline int Components(const Vector3f*) { return 3; }
inline int Components(const Quaternionf*) { return 4; }
inline float Component(const float& v, int) { return v; }
inline float Component(const Vector3f& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
inline float Component(const Quaternionf& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

template<class T>
void SampleCurve(DenseClip& clip, uint32_t index, const AnimationCurveTpl<T>& curve)
{
    constexpr int n = sizeof(T) / sizeof(float);
    if (index + n > clip.m_CurveCount)
        return;
    typename AnimationCurveTpl<T>::Cache cache;
    float* samples = clip.m_SampleArray.Get();
    for (int32_t f = 0; f < clip.m_FrameCount; ++f)
    {
        T v = curve.Evaluate(clip.m_BeginTime + static_cast<float>(f) / clip.m_SampleRate, &cache);
        for (int c = 0; c < n; ++c)
            samples[index + c + size_t(f) * clip.m_CurveCount] = Component(v, c);
    }
}

template<class T>
void AddCurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurveTpl<T>& curve)
{
    const int n = curve.GetKeyCount();
    const int components = Components(static_cast<const T*>(nullptr));
    if (n == 0)
        return;
    auto constantKeys = [&](float time, const T& value) {
        for (int c = 0; c < components; ++c)
            builder.keys.push_back({time, index + c, 0.0f, 0.0f, 0.0f, Component(value, c)});
    };
    if (curve.GetKey(0).time != kStreamedClipLowestTime)
        constantKeys(kStreamedClipLowestTime, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        T coeff[4];
        curve.GetSegmentCoefficients(i, coeff);
        for (int c = 0; c < components; ++c)
            builder.keys.push_back({curve.GetKey(i).time, index + c, Component(coeff[0], c), Component(coeff[1], c),
                                    Component(coeff[2], c), Component(coeff[3], c)});
    }
    constantKeys(curve.GetKey(n - 1).time, curve.GetKey(n - 1).value);
}
} // namespace

void InitDenseClip(DenseClip& clip, uint32_t curveCount, RuntimeBaseAllocator& alloc, float beginTime, float endTime,
                   float sampleRate)
{
    float p = (endTime - beginTime) * sampleRate;
    int32_t frames = 2;
    if (p > 0.0f && std::isfinite(p))
    {
        // The ceiling as the integer part of p + (1 - ulp); a range too long for an int stays at 2.
        double ceiling = std::floor(double(p) + 0.99999994);
        if (ceiling + 1.0 < double(std::numeric_limits<int32_t>::max()))
            frames = std::max(2, static_cast<int32_t>(ceiling) + 1);
    }
    clip.m_FrameCount = frames;
    clip.m_CurveCount = curveCount;
    clip.m_SampleRate = sampleRate;
    clip.m_BeginTime = beginTime;
    clip.m_SampleArraySize = 0;
    clip.m_SampleArray.Set(nullptr);
    if (curveCount == 0)
        return;
    uint64_t count = uint64_t(curveCount) * uint64_t(frames);
    if (count > std::numeric_limits<uint32_t>::max())
        return;
    float* samples = static_cast<float*>(alloc.Allocate(sizeof(float) * count, 4));
    if (samples == nullptr)
        return;
    std::fill(samples, samples + count, 0.0f);
    clip.m_SampleArraySize = static_cast<uint32_t>(count);
    clip.m_SampleArray.Set(samples);
}

void SampleFloatCurve(DenseClip& clip, uint32_t index, const AnimationCurve& curve)
{
    SampleCurve(clip, index, curve);
}
void SampleVector3Curve(DenseClip& clip, uint32_t index, const AnimationCurveVec3& curve)
{
    SampleCurve(clip, index, curve);
}
void SampleQuaternionCurve(DenseClip& clip, uint32_t index, const AnimationCurveQuat& curve)
{
    SampleCurve(clip, index, curve);
}

void InitConstantClip(ConstantClip& clip, const float* values, uint32_t count, RuntimeBaseAllocator& alloc)
{
    clip.curveCount = 0;
    clip.data.Set(nullptr);
    if (count == 0)
        return;
    float* data = static_cast<float*>(alloc.Allocate(sizeof(float) * count, 4));
    if (data == nullptr)
        return;
    std::memcpy(data, values, sizeof(float) * count);
    clip.curveCount = count;
    clip.data.Set(data);
}

StreamedClipBuilder* NewStreamedClipBuilder(uint32_t curveCount, uint32_t keyTotal)
{
    StreamedClipBuilder* builder = new StreamedClipBuilder();
    builder->curveCount = curveCount;
    builder->keys.reserve(keyTotal);
    return builder;
}

void DeleteStreamedClipBuilder(StreamedClipBuilder* builder)
{
    delete builder;
}

void AddFloatCurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurve& curve)
{
    AddCurveKeys(builder, index, curve);
}
void AddVector3CurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurveVec3& curve)
{
    AddCurveKeys(builder, index, curve);
}
void AddQuaternionCurveKeys(StreamedClipBuilder& builder, uint32_t index, const AnimationCurveQuat& curve)
{
    AddCurveKeys(builder, index, curve);
}

void AddDiscreteKeys(StreamedClipBuilder& builder, uint32_t index, const float* times, const uint32_t* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        float c0;
        std::memcpy(&c0, &values[i], sizeof c0);
        builder.keys.push_back({i == 0 ? kStreamedClipLowestTime : times[i], index, 0.0f, 0.0f, 0.0f, c0});
    }
}

void FinishStreamedClip(StreamedClipBuilder& builder, StreamedClip& clip, RuntimeBaseAllocator& alloc)
{
    std::vector<StreamedKey>& keys = builder.keys;
    std::stable_sort(keys.begin(), keys.end(), [](const StreamedKey& a, const StreamedKey& b) {
        return a.time < b.time || (a.time == b.time && a.curveIndex < b.curveIndex);
    });
    std::vector<uint32_t> stream;
    stream.reserve(7 * (keys.size() + 1));
    for (size_t i = 0; i < keys.size();)
    {
        size_t end = i;
        while (end < keys.size() && keys[end].time == keys[i].time)
            ++end;
        stream.push_back(FloatBits(keys[i].time));
        stream.push_back(static_cast<uint32_t>(end - i));
        for (; i < end; ++i)
        {
            const StreamedKey& k = keys[i];
            stream.insert(stream.end(), {k.curveIndex, FloatBits(k.c3), FloatBits(k.c2), FloatBits(k.c1), FloatBits(k.c0)});
        }
    }
    stream.push_back(FloatBits(std::numeric_limits<float>::infinity()));
    stream.push_back(0);

    uint32_t* data = static_cast<uint32_t*>(alloc.Allocate(sizeof(uint32_t) * stream.size(), 4));
    clip.dataSize = 0;
    clip.data.Set(nullptr);
    clip.curveCount = builder.curveCount;
    if (data == nullptr)
        return;
    std::memcpy(data, stream.data(), sizeof(uint32_t) * stream.size());
    clip.dataSize = static_cast<uint32_t>(stream.size());
    clip.data.Set(data);
}

Clip* BuildClip(const ClipStoreCurves& curves, RuntimeBaseAllocator& alloc)
{
    Clip* clip = CreateClip(alloc);
    if (clip == nullptr)
        return nullptr;
    if (!curves.streamed.empty())
    {
        StreamedClipBuilder builder;
        builder.curveCount = static_cast<uint32_t>(curves.streamed.size());
        for (uint32_t i = 0; i < curves.streamed.size(); ++i)
            AddFloatCurveKeys(builder, i, *curves.streamed[i]);
        FinishStreamedClip(builder, clip->m_StreamedClip, alloc);
    }
    if (!curves.dense.empty())
    {
        InitDenseClip(clip->m_DenseClip, static_cast<uint32_t>(curves.dense.size()), alloc, curves.beginTime, curves.endTime,
                      curves.sampleRate);
        for (uint32_t i = 0; i < curves.dense.size(); ++i)
            SampleFloatCurve(clip->m_DenseClip, i, *curves.dense[i]);
    }
    InitConstantClip(clip->m_ConstantClip, curves.constants.data(), static_cast<uint32_t>(curves.constants.size()), alloc);
    return clip;
}
} // namespace zizedez::animation
