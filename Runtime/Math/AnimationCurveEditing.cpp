// Key editing of animation curves: setting and adding keys, shape-preserving insertion,
// tangent tools, loop closing, cutting, baking of weighted segments and component merging.

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/AnimationCurveInternal.h"

using namespace curve_detail;

namespace
{
template<class T>
bool IsNonFiniteKey(const KeyframeTpl<T>& k)
{
    if (!std::isfinite(k.time))
        return true;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        if (!std::isfinite(Comp(k.value)[i]))
            return true;
    return false;
}

template<class T>
bool IsFlatSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
{
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        if (Comp(lhs.value)[i] != Comp(rhs.value)[i] || Comp(lhs.outSlope)[i] != 0.0f || Comp(rhs.inSlope)[i] != 0.0f)
            return false;
    }
    return true;
}

// Applies the stepped sides of (lhs, rhs) to a key computed on that segment.
template<class T>
void ApplySteppedSides(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, KeyframeTpl<T>& key)
{
    bool stepped[4];
    bool any = false;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        stepped[i] = Comp(lhs.outSlope)[i] == kInfinity || Comp(rhs.inSlope)[i] == kInfinity;
        any = any || stepped[i];
    }
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        if (stepped[i])
        {
            Comp(key.inSlope)[i] = kInfinity;
            Comp(key.outSlope)[i] = kInfinity;
        }
        if (stepped[i] || (StepsTogether<T>() && any))
            Comp(key.value)[i] = Comp(lhs.value)[i];
    }
}

// Floor as the sample-frame rounding computes it (a negative value truncates value - 0.99999994).
float FrameFloor(float v)
{
    return v >= 0.0f ? std::trunc(v) : std::trunc(v - 0.99999994f);
}
} // namespace

template<class T>
KeyframeTpl<T> KeyOnSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
{
    KeyframeTpl<T> key(t, lhs.value);
    if (IsFlatSegment(lhs, rhs))
        return key;

    const float dx = rhs.time - lhs.time;
    float u = (t - lhs.time) / dx;
    if (u < -0.00001f)
        return key;
    if (u > 1.00001f)
        return KeyframeTpl<T>(t, rhs.value);
    // A zero-length segment gives 0/0: take its start.
    if (!(u == u))
        u = 0.0f;

    const float u2 = u * u;
    const float u3 = u2 * u;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float lv = Comp(lhs.value)[i];
        const float rv = Comp(rhs.value)[i];
        const float m0 = dx * Comp(lhs.outSlope)[i];
        const float m1 = dx * Comp(rhs.inSlope)[i];
        float slope;
        if (dx > 1.7453293e-7f)
            slope = ((6.0f * u2 - 6.0f * u) * lv + (3.0f * u2 - 4.0f * u + 1.0f) * m0 + (3.0f * u2 - 2.0f * u) * m1 + (6.0f * u - 6.0f * u2) * rv) / dx;
        else
            slope = 5729578.0f;
        const float value = (2.0f * u3 - 3.0f * u2 + 1.0f) * lv + (u3 - 2.0f * u2 + u) * m0 + (u3 - u2) * m1 + (3.0f * u2 - 2.0f * u3) * rv;
        Comp(key.value)[i] = value;
        Comp(key.inSlope)[i] = slope;
        Comp(key.outSlope)[i] = slope;
    }
    ApplySteppedSides(lhs, rhs, key);
    return key;
}

template<class T>
void SplitWeightedSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t,
                          KeyframeTpl<T>& newKey, KeyframeTpl<T>& lhsOut, KeyframeTpl<T>& rhsOut)
{
    lhsOut = lhs;
    rhsOut = rhs;
    if (IsFlatSegment(lhs, rhs))
    {
        newKey = lhs;
        newKey.time = t;
        return;
    }
    const float dx = rhs.time - lhs.time;
    const float u0 = (t - lhs.time) / dx;
    if (u0 < -0.00001f)
    {
        newKey = KeyframeTpl<T>(t, lhs.value);
        return;
    }
    if (u0 > 1.00001f)
    {
        newKey = KeyframeTpl<T>(t, rhs.value);
        return;
    }
    // The split divides by u0 and 1 - u0: a time on (or a zero-length segment at) an end key
    // takes that key's value instead of infinite weights.
    if (!(u0 > 0.0f))
    {
        newKey = KeyframeTpl<T>(t, lhs.value);
        return;
    }
    if (!(u0 < 1.0f))
    {
        newKey = KeyframeTpl<T>(t, rhs.value);
        return;
    }

    newKey = KeyframeTpl<T>(t, lhs.value);
    newKey.weightedMode = kBothWeighted;
    if (!(lhsOut.weightedMode & kOutWeighted))
    {
        lhsOut.weightedMode |= kOutWeighted;
        lhsOut.outWeight = Splat<T>(kDefaultWeight);
    }
    if (!(rhsOut.weightedMode & kInWeighted))
    {
        rhsOut.weightedMode |= kInWeighted;
        rhsOut.inWeight = Splat<T>(kDefaultWeight);
    }

    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float wOut = (lhs.weightedMode & kOutWeighted) ? Comp(lhs.outWeight)[i] : kDefaultWeight;
        const float wIn = (rhs.weightedMode & kInWeighted) ? Comp(rhs.inWeight)[i] : kDefaultWeight;
        const float m0 = dx * Comp(lhs.outSlope)[i];
        const float m1 = dx * Comp(rhs.inSlope)[i];
        if (m0 == kInfinity || m1 == kInfinity)
        {
            Comp(newKey.value)[i] = Comp(lhs.value)[i];
            Comp(newKey.inSlope)[i] = kInfinity;
            Comp(newKey.outSlope)[i] = kInfinity;
            Comp(newKey.inWeight)[i] = 0.0f;
            Comp(newKey.outWeight)[i] = 0.0f;
            Comp(lhsOut.outWeight)[i] = 0.0f;
            Comp(rhsOut.inWeight)[i] = 0.0f;
            continue;
        }
        const float u = SolveBezierTime(u0, wOut, 1.0f - wIn);
        const float d = 1.0f - u;
        const float p0 = Comp(lhs.value)[i];
        const float p1 = p0 + m0 * wOut;
        const float p3 = Comp(rhs.value)[i];
        const float p2 = p3 - m1 * wIn;
        const float x0 = 0.0f, x1 = wOut, x2 = 1.0f - wIn, x3 = 1.0f;

        const float p01 = d * p0 + u * p1, p12 = d * p1 + u * p2, p23 = d * p2 + u * p3;
        const float p012 = d * p01 + u * p12, p123 = d * p12 + u * p23;
        const float p0123 = d * p012 + u * p123;
        const float x01 = d * x0 + u * x1, x12 = d * x1 + u * x2, x23 = d * x2 + u * x3;
        const float x012 = d * x01 + u * x12, x123 = d * x12 + u * x23;

        const float slope = (p123 - p012) / (x123 - x012) / dx;
        Comp(newKey.value)[i] = p0123;
        Comp(newKey.inSlope)[i] = slope;
        Comp(newKey.outSlope)[i] = slope;
        Comp(newKey.inWeight)[i] = (u0 - x012) / u0;
        Comp(newKey.outWeight)[i] = (x123 - u0) / (1.0f - u0);
        Comp(lhsOut.outWeight)[i] = x01 / u0;
        Comp(rhsOut.inWeight)[i] = (1.0f - x23) / (1.0f - u0);
    }
    ApplySteppedSides(lhs, rhs, newKey);
}

template<class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, int count)
{
    m_Curve.assign(keys, keys + std::max(count, 0));
    DropNonFiniteKeys();
    ResetCaches();
    Sort();
    ResetCaches();
}

template<class T>
void AnimationCurveTpl<T>::Sort()
{
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

template<class T>
void AnimationCurveTpl<T>::DropNonFiniteKeys()
{
    m_Curve.erase(std::remove_if(m_Curve.begin(), m_Curve.end(), [](const Keyframe& k) { return IsNonFiniteKey(k); }),
                  m_Curve.end());
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    ResetCaches();
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                     [](const Keyframe& k, float t) { return k.time < t; });
    // Equal times (or a NaN time) are refused.
    if (it != m_Curve.end() && !(it->time > key.time))
        return -1;
    const int index = (int)(it - m_Curve.begin());
    m_Curve.insert(it, key);
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int end)
{
    const int n = (int)m_Curve.size();
    first = std::clamp(first, 0, n);
    end = std::clamp(end, first, n);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + end);
    ResetCaches();
}

template<class T>
bool AnimationCurveTpl<T>::AnyWeightedKey() const
{
    if (m_Curve.size() < 2)
        return false;
    for (const Keyframe& k : m_Curve)
        if (k.weightedMode != 0)
            return true;
    return false;
}

template<class T>
int AnimationCurveTpl<T>::NearestKeyIndex(float t) const
{
    const int n = (int)m_Curve.size();
    if (n == 0)
        return -1;
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), t, [](const Keyframe& k, float v) { return k.time < v; });
    const int p = (int)(it - m_Curve.begin());
    if (p == n)
        return n - 1;
    if (p == 0)
        return 0;
    return std::fabs(m_Curve[p].time - t) < std::fabs(m_Curve[p - 1].time - t) ? p : p - 1;
}

template<class T>
int AnimationCurveTpl<T>::SegmentIndexAt(float t, int hint) const
{
    const int n = (int)m_Curve.size();
    if (n < 2)
        return 0;
    if (hint >= 0 && hint < n)
    {
        if (m_Curve[hint].time < t && hint + 3 < n)
        {
            for (int i = 0; i < 3; ++i)
                if (m_Curve[hint + 1 + i].time > t)
                    return hint + i;
        }
        else if (m_Curve[hint].time >= t && hint - 3 >= 0)
        {
            for (int i = 0; i < 3; ++i)
                if (m_Curve[hint - 1 - i].time < t)
                    return hint - 1 - i;
        }
    }
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), t, [](const Keyframe& k, float v) { return k.time < v; });
    const int p = (int)(it - m_Curve.begin());
    return std::clamp(p - 1, 0, n - 2);
}

template<class T>
int AnimationCurveTpl<T>::InsertKeyPreservingShape(float t, Cache& cache)
{
    const int n = (int)m_Curve.size();
    if (n == 0)
        return -1;
    Keyframe key;
    if (n >= 2)
    {
        const int s = SegmentIndexAt(t, cache.index);
        cache.index = s;
        cache.time = m_Curve[s].time;
        if (std::fabs(t - m_Curve[s].time) <= 0.000002f || std::fabs(t - m_Curve[s + 1].time) <= 0.000002f)
            return -1;
        if (IsWeightedSegment(m_Curve[s], m_Curve[s + 1]))
        {
            Keyframe lhs, rhs;
            SplitWeightedSegment(m_Curve[s], m_Curve[s + 1], t, key, lhs, rhs);
            m_Curve[s] = lhs;
            m_Curve[s + 1] = rhs;
        }
        else
        {
            key = KeyOnSegment(m_Curve[s], m_Curve[s + 1], t);
        }
    }
    else
    {
        key = Keyframe(t, m_Curve[0].value);
    }
    const int index = AddKey(key);
    cache.Reset();
    return index;
}

template<class T>
void AnimationCurveTpl<T>::AutoTangentCyclic(int index, float bias)
{
    const int n = (int)m_Curve.size();
    if (n < 2 || index < 0 || index >= n)
        return;
    const Keyframe& prev = index == 0 ? m_Curve[n - 2] : m_Curve[index - 1];
    const Keyframe& next = index == n - 1 ? m_Curve[1] : m_Curve[index + 1];
    Keyframe& key = m_Curve[index];
    const float dPrev = key.time - prev.time;
    const float dNext = key.time - next.time;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float v = Comp(key.value)[i];
        const float sPrev = std::fabs(dPrev) > 0.00001f ? (v - Comp(prev.value)[i]) / dPrev : 0.0f;
        const float sNext = std::fabs(dNext) > 0.00001f ? (v - Comp(next.value)[i]) / dNext : 0.0f;
        const float slope = (bias + 1.0f) * 0.5f * sPrev + (1.0f - bias) * 0.5f * sNext;
        Comp(key.inSlope)[i] = slope;
        Comp(key.outSlope)[i] = slope;
    }
    ResetCaches();
}

template<class T>
void AnimationCurveTpl<T>::AlignLastQuaternion()
{
    const int n = (int)m_Curve.size();
    if (n < 2)
        return;
    const float* a = Comp(m_Curve[n - 2].value);
    float* b = Comp(m_Curve[n - 1].value);
    float dot = 0.0f;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        dot += a[i] * b[i];
    if (dot < 0.0f)
        for (int i = 0; i < ComponentCount<T>(); ++i)
            b[i] = -b[i];
    AutoTangentCyclic(n - 1, 0.0f);
}

template<class T>
void AnimationCurveTpl<T>::MakeSegmentLinear(int index)
{
    const int n = (int)m_Curve.size();
    if (n < 2 || index < 0 || index + 1 >= n)
        return;
    Keyframe& a = m_Curve[index];
    Keyframe& b = m_Curve[index + 1];
    const float dt = a.time - b.time;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float s = (Comp(a.value)[i] - Comp(b.value)[i]) / dt;
        Comp(a.outSlope)[i] = s;
        Comp(b.inSlope)[i] = s;
    }
}

template<class T>
void AnimationCurveTpl<T>::MakeAllSegmentsLinear()
{
    for (int i = 0; i + 1 < (int)m_Curve.size(); ++i)
        MakeSegmentLinear(i);
}

template<class T>
void AnimationCurveTpl<T>::CloseLoop(float time)
{
    if (!IsUsable())
        return;
    Keyframe key(time, m_Curve[0].value);
    key.inSlope = m_Curve[0].outSlope;
    key.outSlope = m_Curve[0].outSlope;
    AddKey(key);
    AutoTangentCyclic(0, 0.0f);
    AutoTangentCyclic((int)m_Curve.size() - 1, 0.0f);
}

template<class T>
void AnimationCurveTpl<T>::ScaleKeyTimes(float factor)
{
    for (Keyframe& k : m_Curve)
    {
        k.time *= factor;
        for (int i = 0; i < ComponentCount<T>(); ++i)
        {
            Comp(k.inSlope)[i] /= factor;
            Comp(k.outSlope)[i] /= factor;
        }
    }
    ResetCaches();
}

template<class T>
bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    if (m_Curve.size() != other.m_Curve.size() || m_PreInfinity != other.m_PreInfinity ||
        m_PostInfinity != other.m_PostInfinity || m_RotationOrder != other.m_RotationOrder)
        return false;
    for (size_t k = 0; k < m_Curve.size(); ++k)
    {
        const Keyframe& a = m_Curve[k];
        const Keyframe& b = other.m_Curve[k];
        if (a.time != b.time || a.weightedMode != b.weightedMode)
            return false;
        for (int i = 0; i < ComponentCount<T>(); ++i)
        {
            if (Comp(a.value)[i] != Comp(b.value)[i] || Comp(a.inSlope)[i] != Comp(b.inSlope)[i] ||
                Comp(a.outSlope)[i] != Comp(b.outSlope)[i] || Comp(a.inWeight)[i] != Comp(b.inWeight)[i] ||
                Comp(a.outWeight)[i] != Comp(b.outWeight)[i])
                return false;
        }
    }
    return true;
}

bool CurvesEqual(const AnimationCurve& a, const AnimationCurve& b)
{
    return a == b;
}

template<class T>
bool ExtractTimeRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float start, float end)
{
    typedef KeyframeTpl<T> Key;
    if (!src.IsUsable())
        return false;
    float first, last;
    src.GetKeyTimeRange(first, last);
    const float s = start < first ? first : (start > last ? last : start);
    const float e = end < first ? first : (end > last ? last : end);
    if (std::fabs(s - e) <= 0.001f)
        return false;

    const int n = src.GetKeyCount();
    int i = src.NearestKeyIndex(s);
    int j = src.NearestKeyIndex(e);
    const float ds = std::fabs(s - src.GetKey(i).time);
    const float de = std::fabs(e - src.GetKey(j).time);
    if (i > 0 && src.GetKey(i).time - s > 0.001f)
        --i;
    if (j < n - 1 && e - src.GetKey(j).time > 0.001f)
        ++j;

    auto& keys = dst.GetKeysWritable();
    keys.reserve(keys.size() + std::max(j - i, 0) + 3);
    for (int k = i; k <= j; ++k)
        keys.push_back(src.GetKey(k));
    dst.DropNonFiniteKeys();
    dst.ResetCaches();

    const int m = (int)keys.size();
    if (ds > 0.001f && m >= 2)
    {
        if (IsWeightedSegment(keys[0], keys[1]))
        {
            Key newKey, lhs, rhs;
            SplitWeightedSegment(keys[0], keys[1], s, newKey, lhs, rhs);
            keys[0] = newKey;
            keys[1] = rhs;
        }
        else
        {
            keys[0] = KeyOnSegment(keys[0], keys[1], s);
        }
    }
    if (de > 0.001f && m >= 2)
    {
        if (IsWeightedSegment(keys[m - 2], keys[m - 1]))
        {
            Key newKey, lhs, rhs;
            SplitWeightedSegment(keys[m - 2], keys[m - 1], e, newKey, lhs, rhs);
            keys[m - 2] = lhs;
            keys[m - 1] = newKey;
        }
        else
        {
            keys[m - 1] = KeyOnSegment(keys[m - 2], keys[m - 1], e);
        }
    }
    for (Key& k : keys)
        k.time -= start;
    dst.ResetCaches();
    return dst.IsUsable();
}

template<class T>
bool BakeWeightedSegments(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float rate)
{
    typedef KeyframeTpl<T> Key;
    const int n = src.GetKeyCount();
    if (n < 2)
        return false;
    auto& out = dst.GetKeysWritable();
    bool seen = false;
    for (int k = 0; k + 1 < n; ++k)
    {
        const Key& a = src.GetKey(k);
        const Key& b = src.GetKey(k + 1);
        if (IsWeightedSegment(a, b))
        {
            if (!seen)
            {
                for (int c = 0; c < k; ++c)
                    out.push_back(src.GetKey(c));
                Key start(a.time, a.value);
                start.inSlope = a.inSlope;
                out.push_back(start);
            }
            int g = (int)out.size() - 1;
            const float fa = FrameFloor(a.time * rate + 0.5f);
            const float fb = FrameFloor(b.time * rate + 0.5f);
            for (float f = fa + 1.0f; f < fb; f += 1.0f)
            {
                const float t = f / rate;
                out.push_back(Key(t, src.Evaluate(t)));
                dst.MakeSegmentLinear(g);
                ++g;
            }
            Key endKey(b.time, b.value);
            endKey.outSlope = b.outSlope;
            out.push_back(endKey);
            dst.MakeSegmentLinear(g);
            seen = true;
        }
        else if (seen)
        {
            // The copy's weight bits only ever concern segments that are baked here.
            Key copy = b;
            copy.weightedMode = kNotWeighted;
            out.push_back(copy);
        }
    }
    dst.ResetCaches();
    return seen;
}

template<class T>
void MergeComponentCurve(const AnimationCurve& src, int c, AnimationCurveTpl<T>& dst, const T& defaultValue)
{
    typedef KeyframeTpl<T> Key;
    if (c < 0 || c >= ComponentCount<T>())
        return;
    if (c == 0)
    {
        dst.SetPreInfinityInternal(src.GetPreInfinityInternal());
        dst.SetPostInfinityInternal(src.GetPostInfinityInternal());
    }

    auto& keys = dst.GetKeysWritable();
    const int m = src.GetKeyCount();
    if (keys.empty())
    {
        keys.resize(m);
        for (int k = 0; k < m; ++k)
        {
            const KeyframeFloat& s = src.GetKey(k);
            Key d(s.time, defaultValue);
            d.weightedMode = s.weightedMode;
            Comp(d.value)[c] = s.value;
            Comp(d.inSlope)[c] = s.inSlope;
            Comp(d.outSlope)[c] = s.outSlope;
            Comp(d.inWeight)[c] = s.inWeight;
            Comp(d.outWeight)[c] = s.outWeight;
            keys[k] = d;
        }
        dst.ResetCaches();
        dst.SetRotationOrder(src.GetRotationOrder());
        return;
    }

    if (m > 0)
    {
        if (src.GetKey(0).time < keys.front().time)
            keys.front().inSlope = Zero<T>();
        if (src.GetKey(m - 1).time > keys.back().time)
            keys.back().outSlope = Zero<T>();
    }

    CurveCache<T> dstSearch;
    for (int k = 0; k < m; ++k)
    {
        const float t = src.GetKey(k).time;
        if (dst.IsUsable() && dst.GetKeyCount() > 1)
        {
            dst.InsertKeyPreservingShape(t, dstSearch);
        }
        else
        {
            Key copy = keys[0];
            copy.time = t;
            dst.AddKey(copy);
            dstSearch.Reset();
        }
    }

    const int n = dst.GetKeyCount();
    if (src.IsUsable() && m > 1)
    {
        AnimationCurve tmp = src;
        auto& tk = tmp.GetKeysWritable();
        if (keys.front().time < tk.front().time)
            tk.front().inSlope = 0.0f;
        if (tk.back().time < keys.back().time)
            tk.back().outSlope = 0.0f;
        tk.reserve(tk.size() + n);
        CurveCache<float> tmpSearch;
        for (int k = 0; k < n; ++k)
            tmp.InsertKeyPreservingShape(keys[k].time, tmpSearch);

        const int count = std::min(n, tmp.GetKeyCount());
        for (int k = 0; k < count; ++k)
        {
            const KeyframeFloat& s = tk[k];
            Key& d = keys[k];
            Comp(d.value)[c] = s.value;
            Comp(d.inSlope)[c] = s.inSlope;
            Comp(d.outSlope)[c] = s.outSlope;
            if ((s.weightedMode & kInWeighted) && !(d.weightedMode & kInWeighted))
            {
                d.weightedMode |= kInWeighted;
                d.inWeight = Splat<T>(kDefaultWeight);
            }
            if ((s.weightedMode & kOutWeighted) && !(d.weightedMode & kOutWeighted))
            {
                d.weightedMode |= kOutWeighted;
                d.outWeight = Splat<T>(kDefaultWeight);
            }
            Comp(d.inWeight)[c] = s.inWeight;
            Comp(d.outWeight)[c] = s.outWeight;
        }
    }
    else
    {
        const float v = m == 1 ? src.GetKey(0).value : 0.0f;
        for (Key& d : keys)
        {
            Comp(d.value)[c] = v;
            Comp(d.inSlope)[c] = 0.0f;
            Comp(d.outSlope)[c] = 0.0f;
        }
    }
    dst.ResetCaches();
}

const char* const kGetKeyExceptionMessage = "GetKey";

AnimationCurve* AnimationCurve_Internal_Create(const KeyframeFloat* keys, int count)
{
    AnimationCurve* curve = new AnimationCurve();
    if (keys != nullptr && count > 0)
        curve->SetKeys(keys, count);
    return curve;
}

void AnimationCurve_Internal_Destroy(AnimationCurve* curve)
{
    delete curve;
}

bool AnimationCurve_Internal_Equals(const AnimationCurve* a, const AnimationCurve* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return CurvesEqual(*a, *b);
}

bool AnimationCurve_GetKey(const AnimationCurve& curve, int index, KeyframeFloat& out)
{
    if (index < 0 || index >= curve.GetKeyCount())
    {
        out = KeyframeFloat();
        return false;
    }
    out = curve.GetKey(index);
    return true;
}

#define INSTANTIATE_CURVE_EDITING(T)                                                                            \
    template KeyframeTpl<T> KeyOnSegment<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                \
    template void SplitWeightedSegment<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float, KeyframeTpl<T>&, \
                                          KeyframeTpl<T>&, KeyframeTpl<T>&);                                     \
    template bool ExtractTimeRange<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);          \
    template bool BakeWeightedSegments<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float);

INSTANTIATE_CURVE_EDITING(float)
INSTANTIATE_CURVE_EDITING(Vector3f)
INSTANTIATE_CURVE_EDITING(Quaternionf)
template void MergeComponentCurve<Vector3f>(const AnimationCurve&, int, AnimationCurveVec3&, const Vector3f&);
template void MergeComponentCurve<Quaternionf>(const AnimationCurve&, int, AnimationCurveQuat&, const Quaternionf&);

#define INSTANTIATE_CURVE_MEMBERS(T)                                           \
    template void AnimationCurveTpl<T>::SetKeys(const KeyframeTpl<T>*, int);   \
    template void AnimationCurveTpl<T>::Sort();                                \
    template void AnimationCurveTpl<T>::DropNonFiniteKeys();                   \
    template int AnimationCurveTpl<T>::AddKey(const KeyframeTpl<T>&);          \
    template void AnimationCurveTpl<T>::RemoveKeys(int, int);                  \
    template bool AnimationCurveTpl<T>::AnyWeightedKey() const;                \
    template int AnimationCurveTpl<T>::NearestKeyIndex(float) const;           \
    template int AnimationCurveTpl<T>::SegmentIndexAt(float, int) const;       \
    template int AnimationCurveTpl<T>::InsertKeyPreservingShape(float, CurveCache<T>&); \
    template void AnimationCurveTpl<T>::AutoTangentCyclic(int, float);         \
    template void AnimationCurveTpl<T>::AlignLastQuaternion();                 \
    template void AnimationCurveTpl<T>::MakeSegmentLinear(int);                \
    template void AnimationCurveTpl<T>::MakeAllSegmentsLinear();               \
    template void AnimationCurveTpl<T>::CloseLoop(float);                      \
    template void AnimationCurveTpl<T>::ScaleKeyTimes(float);                  \
    template bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl<T>&) const;

INSTANTIATE_CURVE_MEMBERS(float)
INSTANTIATE_CURVE_MEMBERS(Vector3f)
INSTANTIATE_CURVE_MEMBERS(Quaternionf)
