#pragma once
// Keyframed animation curves: cubic Hermite segments (weighted keys give Bezier segments),
// a per-curve segment cache, and wrapping outside the key range. Instantiated for float,
// Vector3f and Quaternionf; vector and quaternion curves work component by component.
//
// Evaluation writes a cache. A curve evaluated from several threads at once needs a
// CurveCache per caller; a caller-owned cache should be reset when the curve changes (a stale
// one is tolerated: its segment index is range-checked before use).

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Bits of KeyframeTpl::weightedMode.
enum WeightedMode : int32_t
{
    kNotWeighted = 0,
    kInWeighted = 1,
    kOutWeighted = 2,
    kBothWeighted = 3,
};

// Infinity modes stored in m_PreInfinity and m_PostInfinity.
enum CurveInfinity : int32_t
{
    kInfinityPingPong = 0,
    kInfinityRepeat = 1,
    kInfinityClamp = 2,
    kInfinityUnset = 3,
};

// Default tangent weight: a third of the segment, bit pattern 0x3EAAAAAB.
constexpr float kDefaultWeight = 1.0f / 3.0f;

// The stored fields of a curve are hidden from editors (meta flag 0x1 of the transfers).
constexpr uint32_t kCurveStoredFieldFlags = 0x1;

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;      // value per second arriving from the left; +infinity marks a stepped side
    T outSlope;     // value per second leaving to the right; +infinity marks a stepped side
    int32_t weightedMode;
    T inWeight;     // fraction of the segment's duration; in force with kInWeighted
    T outWeight;    // in force with kOutWeighted

    KeyframeTpl();
    KeyframeTpl(float t, const T& v);

    // Stored form "Keyframe", version 3 (every transfer kind; vector and quaternion keys transfer
    // their values with their own type's transfer).
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
        transfer.Transfer(weightedMode, "weightedMode");
        transfer.Transfer(inWeight, "inWeight");
        transfer.Transfer(outWeight, "outWeight");
    }
};

template<class T>
struct CurveCache
{
    int32_t index;  // left key of the cached segment, and the next search's hint; -1 = none
    float time;     // window start
    float timeEnd;  // window end (exclusive)
    T coeff[4];     // value = ((a·s + b)·s + c)·s + d with s = t - time

    CurveCache() { Reset(); }
    void Reset();
};

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef CurveCache<T> Cache;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    // The keys are allocated under `label`.
    explicit AnimationCurveTpl(MemLabelId label = kMemAnimation);

    // Value at `time`. `cache` null means the curve's own segment cache.
    T Evaluate(float time, Cache* cache = nullptr) const;
    // Evaluation that always clamps outside the key range; null cache = the clamp cache.
    T EvaluateClampedToKeys(float time, Cache* cache = nullptr) const;
    // Full wrap, search and interpolation without touching any window.
    T EvaluateUncached(float time) const;

    // (first key time, last key time); (+inf, -inf) without keys.
    void GetKeyTimeRange(float& first, float& last) const;
    bool IsUsable() const;
    void ResetCaches() const;

    int GetKeyCount() const { return (int)m_Curve.size(); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Writable access; the caller resets the caches after editing.
    Keyframe& GetKeyWritable(int index) { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    KeyframeContainer& GetKeysWritable() { return m_Curve; }

    // Scripting wrap-mode values (0 unset, 1/3/other clamp, 2 repeat, 4 ping-pong).
    int GetPreInfinity() const;
    int GetPostInfinity() const;
    void SetPreInfinity(int wrapMode);
    void SetPostInfinity(int wrapMode);
    // Raw stored infinity modes.
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int mode) { m_PreInfinity = mode; ResetCaches(); }
    void SetPostInfinityInternal(int mode) { m_PostInfinity = mode; ResetCaches(); }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    // Key editing.
    void SetKeys(const Keyframe* keys, int count);
    // Index of the inserted key, or -1 when a key at that time exists.
    int AddKey(const Keyframe& key);
    // Erases [first, end); out-of-range bounds are clipped to the key array.
    void RemoveKeys(int first, int end);
    void DropNonFiniteKeys();
    void Sort();
    bool AnyWeightedKey() const;
    int NearestKeyIndex(float time) const;
    // Left key of the segment containing `time`, within [0, count - 2].
    int SegmentIndexAt(float time, int hint) const;
    // The cubic of the segment from key `lhs` to key `lhs` + 1 as the segment cache computes it:
    // value = ((coeff[0]·s + coeff[1])·s + coeff[2])·s + coeff[3] with s = time - key time (stepped
    // sides give a constant; weighted tangents are not taken into account).
    void GetSegmentCoefficients(int lhs, T coeff[4]) const;
    // Adds a key on the curve at `time` without changing its shape; -1 when within 2e-6 s of
    // an existing key. Only `cache.index` is used (as a search hint); the cache is reset after.
    int InsertKeyPreservingShape(float time, Cache& cache);
    void AutoTangentCyclic(int index, float bias);
    void AlignLastQuaternion();
    void MakeSegmentLinear(int index);
    void MakeAllSegmentsLinear();
    void CloseLoop(float time);
    void ScaleKeyTimes(float factor);

    bool operator==(const AnimationCurveTpl& other) const;

    // Stored form "AnimationCurve", version 2: the keys, the two infinity modes and the rotation
    // order. The same form serves engine objects and script fields; a read resets both caches.
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve", kCurveStoredFieldFlags);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kCurveStoredFieldFlags);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kCurveStoredFieldFlags);
        transfer.Transfer(m_RotationOrder, "m_RotationOrder", kCurveStoredFieldFlags);
        if (transfer.IsReading())
            ResetCaches();
    }

private:
    void LocateSegment(float time, int hint, int& lhs, int& rhs) const;
    void FillSegmentCache(int lhs, int rhs, float offset, Cache& cache) const;
    float WrapTimeIntoRange(float time) const;

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef KeyframeTpl<float> KeyframeFloat;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Maps between scripting wrap-mode values and stored infinity modes.
int WrapModeToInfinity(int wrapMode);
int InfinityToWrapMode(int mode);

// Finds u in [0, 1] with X(u) = x for the Bezier time polynomial with inner control points
// x1 and x2, in closed form.
float SolveBezierTime(float x, float x1, float x2);

// The key on the unweighted segment (lhs, rhs) at time t.
template<class T>
KeyframeTpl<T> KeyOnSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t);
// De Casteljau split of a weighted segment: the new key at t plus adjusted copies of both ends.
template<class T>
void SplitWeightedSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t,
                          KeyframeTpl<T>& newKey, KeyframeTpl<T>& lhsOut, KeyframeTpl<T>& rhsOut);

// Same key count, keys equal field by field, equal infinity modes and rotation order.
bool CurvesEqual(const AnimationCurve& a, const AnimationCurve& b);

// Copies the part of `src` between two times into the empty `dst`, with exact keys at the cut
// points and times shifted so that `start` becomes 0. False (dst untouched) for an unusable
// source or a range no longer than 0.001 s.
template<class T>
bool ExtractTimeRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float start, float end);
// Replaces every weighted segment by linear segments sampled at `sampleRate`; false (nothing
// written) when the source has no weighted segment.
template<class T>
bool BakeWeightedSegments(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float sampleRate);
// Writes a float curve into component `component` of a vector or quaternion curve, giving both
// keys at the same times. `defaultValue` fills the other components of an empty destination.
template<class T>
void MergeComponentCurve(const AnimationCurve& src, int component, AnimationCurveTpl<T>& dst, const T& defaultValue);

// Scripting-facing operations of the float curve.
AnimationCurve* AnimationCurve_Internal_Create(const KeyframeFloat* keys, int count);
void AnimationCurve_Internal_Destroy(AnimationCurve* curve);
bool AnimationCurve_Internal_Equals(const AnimationCurve* a, const AnimationCurve* b);
// False for an index outside the keys: `out` is then the default key and the binding raises
// an index-out-of-range exception with kGetKeyExceptionMessage.
bool AnimationCurve_GetKey(const AnimationCurve& curve, int index, KeyframeFloat& out);
extern const char* const kGetKeyExceptionMessage;
