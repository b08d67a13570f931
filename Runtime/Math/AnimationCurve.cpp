// Animation curve evaluation: segment search, the segment cache, wrapping, Hermite and
// weighted Bezier segments.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/AnimationCurveInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace curve_detail;

namespace
{
float HermiteComponent(float t, float lt, float lv, float lOut, float rt, float rv, float rIn)
{
    const float dx = rt - lt;
    float u, m0, m1;
    if (dx != 0.0f)
    {
        u = (t - lt) / dx;
        m0 = dx * lOut;
        m1 = dx * rIn;
    }
    else
    {
        u = 0.0f;
        m0 = 0.0f;
        m1 = 0.0f;
    }
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float a = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float b = u3 - 2.0f * u2 + u;
    const float c = u3 - u2;
    const float d = 3.0f * u2 - 2.0f * u3;
    return a * lv + b * m0 + c * m1 + d * rv;
}

float BezierComponent(float t, float lt, float lv, float lOut, float wOut, float rt, float rv, float rIn, float wIn)
{
    const float dx = rt - lt;
    if (dx == 0.0f)
        return lv;
    const float x = (t - lt) / dx;
    const float u = SolveBezierTime(x, wOut, 1.0f - wIn);
    const float p0 = lv;
    const float p1 = p0 + wOut * dx * lOut;
    const float p2 = rv - wIn * dx * rIn;
    const float p3 = rv;
    const float iu = 1.0f - u;
    return iu * iu * iu * p0 + 3.0f * u * iu * iu * p1 + 3.0f * u * u * iu * p2 + u * u * u * p3;
}

template<class T>
T InterpolateSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
{
    T out;
    const bool weighted = IsWeightedSegment(lhs, rhs);
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        if (weighted)
        {
            const float wOut = (lhs.weightedMode & kOutWeighted) ? Comp(lhs.outWeight)[i] : kDefaultWeight;
            const float wIn = (rhs.weightedMode & kInWeighted) ? Comp(rhs.inWeight)[i] : kDefaultWeight;
            Comp(out)[i] = BezierComponent(t, lhs.time, Comp(lhs.value)[i], Comp(lhs.outSlope)[i], wOut,
                                           rhs.time, Comp(rhs.value)[i], Comp(rhs.inSlope)[i], wIn);
        }
        else
        {
            Comp(out)[i] = HermiteComponent(t, lhs.time, Comp(lhs.value)[i], Comp(lhs.outSlope)[i],
                                            rhs.time, Comp(rhs.value)[i], Comp(rhs.inSlope)[i]);
        }
    }
    bool stepped[4];
    SteppedComponents(lhs, rhs, stepped);
    for (int i = 0; i < ComponentCount<T>(); ++i)
        if (stepped[i])
            Comp(out)[i] = Comp(lhs.value)[i];
    return out;
}

template<class T>
T EvaluateCache(const CurveCache<T>& c, float t)
{
    const float s = t - c.time;
    T out;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float a = Comp(c.coeff[0])[i], b = Comp(c.coeff[1])[i], cc = Comp(c.coeff[2])[i], d = Comp(c.coeff[3])[i];
        Comp(out)[i] = d + s * (cc + s * (s * a + b));
    }
    return out;
}

template<class T>
void SetConstantWindow(CurveCache<T>& c, float start, float end, const T& value)
{
    c.time = start;
    c.timeEnd = end;
    c.coeff[0] = c.coeff[1] = c.coeff[2] = Zero<T>();
    c.coeff[3] = value;
}

float Cbrt(float v)
{
    // Sign-preserving cube root through the logarithm (single) and exponential (double).
    const float l = logf(std::fabs(v));
    const float r = (float)std::exp((double)l / 3.0);
    return v < 0.0f ? -r : (v > 0.0f ? r : 0.0f * r);
}
} // namespace

float SolveBezierTime(float x, float x1, float x2)
{
    const float a = 3.0f * x1 - 3.0f * x2 + 1.0f;
    const float b = 3.0f * x2 - 6.0f * x1;
    const float c = 3.0f * x1;
    const float d = -x;
    const float fallback = x < 0.5f ? 0.0f : 1.0f;
    auto inRange = [](float u) { return u >= 0.0f && u <= 1.0f; };

    if (std::fabs(a) > 0.001f)
    {
        const float p = -b / (3.0f * a);
        const float q = p * p * p + (b * c - 3.0f * a * d) / (6.0f * a * a);
        const float r = c / (3.0f * a) - p * p;
        const float disc = q * q + r * r * r;
        if (!(disc < 0.0f))
        {
            const float s = std::sqrt(disc);
            const float u = p + Cbrt(q + s) + Cbrt(q - s);
            return inRange(u) ? u : fallback;
        }
        const float theta = atan2f(std::sqrt(-disc), q);
        const float m = Cbrt(std::sqrt(q * q - disc));
        const float third = theta / 3.0f;
        float u = p + 2.0f * m * cosf(third);
        if (inRange(u))
            return u;
        u = p + 2.0f * m * cosf(third + 2.0943952f);
        if (inRange(u))
            return u;
        u = p + 2.0f * m * cosf(third - 2.0943952f);
        if (inRange(u))
            return u;
        return fallback;
    }
    if (std::fabs(b) > 0.001f)
    {
        const float s = std::sqrt(c * c - 4.0f * b * d);
        float u = (-c - s) / (2.0f * b);
        if (inRange(u))
            return u;
        u = (s - c) / (2.0f * b);
        if (inRange(u))
            return u;
        return fallback;
    }
    if (std::fabs(c) > 0.001f)
        return x / c;
    return 0.0f;
}

int WrapModeToInfinity(int wrapMode)
{
    switch (wrapMode)
    {
        case 0: return kInfinityUnset;
        case 2: return kInfinityRepeat;
        case 4: return kInfinityPingPong;
        default: return kInfinityClamp;
    }
}

int InfinityToWrapMode(int mode)
{
    switch (mode)
    {
        case kInfinityPingPong: return 4;
        case kInfinityRepeat: return 2;
        case kInfinityUnset: return 0;
        default: return 8;
    }
}

template<class T>
KeyframeTpl<T>::KeyframeTpl()
    : time(0.0f), value(Zero<T>()), inSlope(Zero<T>()), outSlope(Zero<T>()), weightedMode(0),
      inWeight(Splat<T>(kDefaultWeight)), outWeight(Splat<T>(kDefaultWeight))
{
}

template<class T>
KeyframeTpl<T>::KeyframeTpl(float t, const T& v)
    : time(t), value(v), inSlope(Zero<T>()), outSlope(Zero<T>()), weightedMode(0),
      inWeight(Splat<T>(kDefaultWeight)), outWeight(Splat<T>(kDefaultWeight))
{
}

template<class T>
void CurveCache<T>::Reset()
{
    index = 0;
    time = kInfinity;
    timeEnd = 0.0f;
    for (T& c : coeff)
        c = Zero<T>();
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(kInfinityClamp), m_PostInfinity(kInfinityClamp), m_RotationOrder(4)
{
}

template<class T>
void AnimationCurveTpl<T>::ResetCaches() const
{
    m_Cache.Reset();
    m_ClampCache.Reset();
}

template<class T>
void AnimationCurveTpl<T>::GetKeyTimeRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        first = kInfinity;
        last = -kInfinity;
        return;
    }
    first = m_Curve.front().time;
    last = m_Curve.back().time;
}

template<class T>
bool AnimationCurveTpl<T>::IsUsable() const
{
    return !m_Curve.empty() && IsFiniteTime(m_Curve.front().time) && IsFiniteTime(m_Curve.back().time);
}

template<class T>
int AnimationCurveTpl<T>::GetPreInfinity() const { return InfinityToWrapMode(m_PreInfinity); }
template<class T>
int AnimationCurveTpl<T>::GetPostInfinity() const { return InfinityToWrapMode(m_PostInfinity); }

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int wrapMode)
{
    m_PreInfinity = WrapModeToInfinity(wrapMode);
    ResetCaches();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int wrapMode)
{
    m_PostInfinity = WrapModeToInfinity(wrapMode);
    ResetCaches();
}

template<class T>
void AnimationCurveTpl<T>::LocateSegment(float t, int hint, int& lhs, int& rhs) const
{
    const int n = (int)m_Curve.size();
    // A hint from a stale cache may point past the keys: then it is no hint at all.
    if (hint >= 0 && hint < n)
    {
        if (m_Curve[hint].time < t)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (hint + 1 + i < n && m_Curve[hint + 1 + i].time > t)
                {
                    lhs = hint + i;
                    rhs = std::min(hint + i + 1, n - 1);
                    return;
                }
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                if (hint - i >= 0 && m_Curve[hint - i].time <= t)
                {
                    lhs = hint - i;
                    rhs = std::min(hint - i + 1, n - 1);
                    return;
                }
            }
        }
    }
    const auto it = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                     [](float v, const Keyframe& k) { return v < k.time; });
    const int p = (int)(it - m_Curve.begin());
    // A time that rounding put just before the first key uses the first segment.
    lhs = std::max(p - 1, 0);
    rhs = std::min(std::max(p, lhs), n - 1);
}

template<class T>
void AnimationCurveTpl<T>::FillSegmentCache(int lhsIndex, int rhsIndex, float offset, Cache& c) const
{
    const Keyframe& lhs = m_Curve[lhsIndex];
    const Keyframe& rhs = m_Curve[rhsIndex];
    c.index = lhsIndex;
    c.time = lhs.time + offset;
    c.timeEnd = rhs.time + offset;

    const float dt = std::max(rhs.time - lhs.time, 0.0001f);
    const float invDt2 = 1.0f / (dt * dt);
    bool stepped[4];
    SteppedComponents(lhs, rhs, stepped);
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float lv = Comp(lhs.value)[i];
        const float dv = Comp(rhs.value)[i] - lv;
        const float m0 = Comp(lhs.outSlope)[i];
        const float m1 = Comp(rhs.inSlope)[i];
        float a = invDt2 * (m0 * dt + dt * m1 - dv - dv) / dt;
        float b = invDt2 * (dv + 2.0f * dv - m0 * dt - m0 * dt - dt * m1);
        float cc = m0;
        if (stepped[i])
            a = b = cc = 0.0f;
        Comp(c.coeff[0])[i] = a;
        Comp(c.coeff[1])[i] = b;
        Comp(c.coeff[2])[i] = cc;
        Comp(c.coeff[3])[i] = lv;
    }
}

template<class T>
void AnimationCurveTpl<T>::GetSegmentCoefficients(int lhs, T coeff[4]) const
{
    Cache c;
    FillSegmentCache(lhs, lhs + 1, 0.0f, c);
    for (int i = 0; i < 4; ++i)
        coeff[i] = c.coeff[i];
}

template<class T>
float AnimationCurveTpl<T>::WrapTimeIntoRange(float t) const
{
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float length = last - first;
    auto repeat = [&]() { return first + ((t - first) - length * floorf((t - first) / length)); };
    auto pingPong = [&]() {
        const float u = (t - first) - 2.0f * length * floorf((t - first) / (2.0f * length)) - length;
        return first + (length - std::fabs(u));
    };
    if (t < first)
    {
        if (m_PreInfinity == kInfinityClamp || !(length > 0.0f))
            return first;
        return m_PreInfinity == kInfinityPingPong ? pingPong() : repeat();
    }
    if (t > last)
    {
        if (m_PostInfinity == kInfinityClamp || !(length > 0.0f))
            return last;
        return m_PostInfinity == kInfinityPingPong ? pingPong() : repeat();
    }
    return t;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    const int n = (int)m_Curve.size();
    if (n == 0)
        return Zero<T>();
    if (n == 1)
        return m_Curve[0].value;
    const float w = WrapTimeIntoRange(t);
    int lhs, rhs;
    LocateSegment(w, m_Cache.index, lhs, rhs);
    return InterpolateSegment(m_Curve[lhs], m_Curve[rhs], w);
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t, Cache* cache) const
{
    const int n = (int)m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (n == 0)
        return Zero<T>();
    Cache& c = cache ? *cache : m_Cache;
    if (c.time <= t && t < c.timeEnd)
        return EvaluateCache(c, t);

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (!IsFiniteTime(first) || !IsFiniteTime(last))
        return Zero<T>();

    float w, offset;
    if (t >= last)
    {
        if (m_PostInfinity == kInfinityClamp)
        {
            SetConstantWindow(c, last, kInfinity, m_Curve.back().value);
            return EvaluateCache(c, t);
        }
        if (m_PostInfinity != kInfinityRepeat || !(last > first))
            return EvaluateUncached(t);
        w = first + ((t - first) - (last - first) * floorf((t - first) / (last - first)));
        if (!(w >= first))
            w = first;
        if (w > last)
            w = last;
        offset = t - w;
    }
    else if (t < first)
    {
        if (m_PreInfinity == kInfinityClamp)
        {
            SetConstantWindow(c, t - 1000.0f, first, m_Curve.front().value);
            return EvaluateCache(c, t);
        }
        if (m_PreInfinity != kInfinityRepeat || !(last > first))
            return EvaluateUncached(t);
        w = first + ((t - first) - (last - first) * floorf((t - first) / (last - first)));
        offset = t - w;
    }
    else
    {
        if (!(t == t))
            return EvaluateUncached(t);
        w = t;
        offset = 0.0f;
    }

    int lhs, rhs;
    LocateSegment(w, c.index, lhs, rhs);
    if (IsWeightedSegment(m_Curve[lhs], m_Curve[rhs]))
        return EvaluateUncached(t);
    FillSegmentCache(lhs, rhs, offset, c);
    return EvaluateCache(c, t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClampedToKeys(float t, Cache* cache) const
{
    const int n = (int)m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    // An empty curve has no key to clamp to.
    if (n == 0)
        return Zero<T>();
    Cache& c = cache ? *cache : m_ClampCache;
    if (c.time <= t && t < c.timeEnd)
        return EvaluateCache(c, t);

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (t > last)
    {
        SetConstantWindow(c, last, kInfinity, m_Curve.back().value);
    }
    else if (t < first)
    {
        SetConstantWindow(c, t - 1000.0f, first, m_Curve.front().value);
    }
    else
    {
        int lhs, rhs;
        LocateSegment(t, c.index, lhs, rhs);
        if (IsWeightedSegment(m_Curve[lhs], m_Curve[rhs]))
            return InterpolateSegment(m_Curve[lhs], m_Curve[rhs], t);
        FillSegmentCache(lhs, rhs, 0.0f, c);
    }
    return EvaluateCache(c, t);
}

template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct CurveCache<float>;
template struct CurveCache<Vector3f>;
template struct CurveCache<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
