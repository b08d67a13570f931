#include "Runtime/Animation/Kernels/ValuesFromClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizedez::animation
{
namespace
{
// Sign rows (A, B): q = A∘P + B∘Q with P = (sx·cy·cz, sx·cy·sz, cx·cy·sz, cx·cy·cz) and
// Q = (cx·sy·sz, cx·sy·cz, sx·sy·cz, sx·sy·sz) of the half angles.
const float4 kRotationOrderRows[7][2] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
};

// cos(2πu) by an odd polynomial in r = 0.25 - |u - n| (n the nearest integer to u).
float CosTurns(float u)
{
    float n = std::nearbyint(u);
    float r = 0.25f - std::fabs(u - n);
    float r2 = r * r;
    return r * (6.283185f + r2 * (-41.34166f + r2 * (81.60182f + r2 * (-76.56862f + r2 * 39.657032f))));
}
float SinTurns(float u)
{
    return CosTurns(u - 0.25f);
}

// The first curve of a group of `n` when it lies inside the buffer, else -1.
int32_t Curve(const int16_t* map, uint32_t value, uint32_t n, const ClipSampleBuffer& buffer)
{
    if (map == nullptr)
        return -1;
    int32_t k = map[value];
    if (k < 0 || uint32_t(k) + n > buffer.curveCount)
        return -1;
    return k;
}

// The same against the clip's per-curve start/stop pairs.
int32_t DeltaCurve(const int16_t* map, uint32_t value, uint32_t n, const ClipMuscleConstant& clip)
{
    if (map == nullptr)
        return -1;
    int32_t k = map[value];
    if (k < 0 || uint32_t(k) + n > clip.m_ValueArrayDeltaCount)
        return -1;
    return k;
}

float4 NormalizedOrIdentity(const float4& q)
{
    if (dot(q, q) > 1e-30f)
        return q * (1.0f / std::sqrt(dot(q, q)));
    return math::quatIdentity();
}

int RotationOrder(const ClipCurveIndexTable& table, uint32_t value)
{
    return table.rotationOrders != nullptr ? table.rotationOrders[value] : 4;
}

bool Allowed(const ValuePresenceMask* input, bool* (ValuePresenceMask::*section)() const, uint32_t i)
{
    return input == nullptr || (input->*section)()[i];
}

// A saturating float → integer step: NaN gives 0, out-of-range values the nearest end.
int32_t TruncateToInt(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
uint32_t TruncateToUnsigned(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967295.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

float4 Vec3At(const float* b, int32_t k)
{
    return float4(b[k], b[k + 1], b[k + 2], 0.0f);
}

// Rotation value i from the samples: quaternion curves normalised, else Euler curves converted.
// False when neither exists.
bool RotationFromSamples(const ClipCurveIndexTable& table, uint32_t i, const ClipSampleBuffer& buffer, float4& out)
{
    const float* b = buffer.values;
    int32_t k = Curve(table.quaternions, i, 4, buffer);
    if (k >= 0)
    {
        out = NormalizedOrIdentity(float4(b[k], b[k + 1], b[k + 2], b[k + 3]));
        return true;
    }
    int32_t e = Curve(table.eulers, i, 3, buffer);
    if (e >= 0)
    {
        out = EulerToQuaternion(b[e], b[e + 1], b[e + 2], RotationOrder(table, i));
        return true;
    }
    return false;
}

void FloatsFromClip(const ValueArray& defaults, const ClipSampleBuffer& buffer, const ClipCurveIndexTable& table,
                    ValueArray& values, ValuePresenceMask& mask, bool defaultFlag, const ValuePresenceMask* inputMask)
{
    uint32_t n = std::min(values.m_FloatCount, mask.m_FloatCount);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!Allowed(inputMask, &ValuePresenceMask::Floats, i))
            continue;
        int32_t k = Curve(table.floats, i, 1, buffer);
        if (k < 0)
        {
            if (i < defaults.m_FloatCount)
                values.Floats()[i] = defaults.Floats()[i];
            mask.Floats()[i] = defaultFlag;
        }
        else
        {
            std::memcpy(&values.Floats()[i], &buffer.values[k], sizeof(float));
            mask.Floats()[i] = true;
        }
    }
}

void PositionLikeFromClip(const int16_t* map, const float4* defaults, uint32_t defaultCount, const ClipSampleBuffer& buffer,
                          float4* values, bool* flags, uint32_t i, bool defaultFlag)
{
    int32_t k = Curve(map, i, 3, buffer);
    if (k < 0)
    {
        if (i < defaultCount)
            values[i] = defaults[i];
        flags[i] = defaultFlag;
    }
    else
    {
        values[i] = Vec3At(buffer.values, k);
        flags[i] = true;
    }
}

void RotationFromClip(const ClipCurveIndexTable& table, const ValueArray& defaults, const ClipSampleBuffer& buffer,
                      ValueArray& values, ValuePresenceMask& mask, uint32_t i, bool defaultFlag)
{
    if (RotationFromSamples(table, i, buffer, values.Quaternions()[i]))
        mask.Quaternions()[i] = true;
    else
    {
        if (i < defaults.m_QuaternionCount)
            values.Quaternions()[i] = defaults.Quaternions()[i];
        mask.Quaternions()[i] = defaultFlag;
    }
}

// Start, stop and reference triples of a three-curve group from the clip's pairs.
void DeltaVec3(const ClipMuscleConstant& clip, int32_t k, float4& start, float4& stop, float4& reference)
{
    const ValueDelta* d = clip.m_ValueArrayDelta.Get();
    start = float4(d[k].m_Start, d[k + 1].m_Start, d[k + 2].m_Start, 0.0f);
    stop = float4(d[k].m_Stop, d[k + 1].m_Stop, d[k + 2].m_Stop, 0.0f);
    const float* ref = clip.m_ValueArrayReferencePose.Get();
    if (clip.m_ValueArrayReferencePoseCount != 0 && uint32_t(k) + 3 <= clip.m_ValueArrayReferencePoseCount)
        reference = float4(ref[k], ref[k + 1], ref[k + 2], 0.0f);
    else
        reference = start;
}

float DeltaReference(const ClipMuscleConstant& clip, int32_t k)
{
    if (clip.m_ValueArrayReferencePoseCount != 0 && uint32_t(k) < clip.m_ValueArrayReferencePoseCount)
        return clip.m_ValueArrayReferencePose.Get()[k];
    return clip.m_ValueArrayDelta.Get()[k].m_Start;
}

// Rotation loop values of value i: quaternions as stored, Euler triples converted. False without curves.
bool DeltaRotation(const ClipMuscleConstant& clip, const ClipCurveIndexTable& table, uint32_t i, float4& start, float4& stop,
                   float4& reference, bool normalize)
{
    const ValueDelta* d = clip.m_ValueArrayDelta.Get();
    const float* ref = clip.m_ValueArrayReferencePose.Get();
    int32_t k = DeltaCurve(table.quaternions, i, 4, clip);
    if (k >= 0)
    {
        start = float4(d[k].m_Start, d[k + 1].m_Start, d[k + 2].m_Start, d[k + 3].m_Start);
        stop = float4(d[k].m_Stop, d[k + 1].m_Stop, d[k + 2].m_Stop, d[k + 3].m_Stop);
        if (clip.m_ValueArrayReferencePoseCount != 0 && uint32_t(k) + 4 <= clip.m_ValueArrayReferencePoseCount)
            reference = float4(ref[k], ref[k + 1], ref[k + 2], ref[k + 3]);
        else
            reference = start;
        if (normalize)
        {
            start = NormalizedOrIdentity(start);
            stop = NormalizedOrIdentity(stop);
            reference = NormalizedOrIdentity(reference);
        }
        return true;
    }
    int32_t e = DeltaCurve(table.eulers, i, 3, clip);
    if (e < 0)
        return false;
    float4 s, t, r;
    DeltaVec3(clip, e, s, t, r);
    int order = RotationOrder(table, i);
    start = EulerToQuaternion(s.x, s.y, s.z, order);
    stop = EulerToQuaternion(t.x, t.y, t.z, order);
    reference = EulerToQuaternion(r.x, r.y, r.z, order);
    return true;
}

float4 Unit4() { return float4(1.0f, 1.0f, 1.0f, 1.0f); }
} // namespace

float4 EulerToQuaternion(float xDegrees, float yDegrees, float zDegrees, int order)
{
    if (order < 0 || order > 6)
        order = 0;
    // Half angle in turns: degrees × π/180 × 0.5 / 2π.
    const float toTurns = 0.5f / 360.0f;
    float ux = xDegrees * toTurns, uy = yDegrees * toTurns, uz = zDegrees * toTurns;
    float cx = CosTurns(ux), sx = SinTurns(ux);
    float cy = CosTurns(uy), sy = SinTurns(uy);
    float cz = CosTurns(uz), sz = SinTurns(uz);
    float4 p(sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz);
    float4 q(cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz);
    return kRotationOrderRows[order][0] * p + kRotationOrderRows[order][1] * q;
}

void ValuesFromClip(const ValueArray& defaults, const ClipSampleBuffer& buffer, const ClipCurveIndexTable& table,
                    uint32_t objectReferenceStride, ValueArray& values, ValuePresenceMask& mask, bool defaultFlag,
                    const ValuePresenceMask* inputMask)
{
    uint32_t n = std::min(values.m_PositionCount, mask.m_PositionCount);
    for (uint32_t i = 0; i < n; ++i)
        if (Allowed(inputMask, &ValuePresenceMask::Positions, i))
            PositionLikeFromClip(table.positions, defaults.Positions(), defaults.m_PositionCount, buffer, values.Positions(),
                                 mask.Positions(), i, defaultFlag);
    n = std::min(values.m_ScaleCount, mask.m_ScaleCount);
    for (uint32_t i = 0; i < n; ++i)
        if (Allowed(inputMask, &ValuePresenceMask::Scales, i))
            PositionLikeFromClip(table.scales, defaults.Scales(), defaults.m_ScaleCount, buffer, values.Scales(), mask.Scales(),
                                 i, defaultFlag);
    n = std::min(values.m_QuaternionCount, mask.m_QuaternionCount);
    for (uint32_t i = 0; i < n; ++i)
        if (Allowed(inputMask, &ValuePresenceMask::Quaternions, i))
            RotationFromClip(table, defaults, buffer, values, mask, i, defaultFlag);
    FloatsFromClip(defaults, buffer, table, values, mask, defaultFlag, inputMask);

    // Integers are written whatever the input mask says.
    n = std::min(values.m_IntCount, mask.m_IntCount);
    for (uint32_t i = 0; i < n; ++i)
    {
        int32_t k = Curve(table.ints, i, 1, buffer);
        if (k < 0)
        {
            if (i < defaults.m_IntCount)
                values.Ints()[i] = defaults.Ints()[i];
            mask.Ints()[i] = defaultFlag;
            continue;
        }
        float sample = buffer.values[k];
        if (table.objectReferenceFlags != nullptr && table.objectReferenceFlags[i] != 0)
        {
            // An index into the clip's object-reference table; one past its end reads as no object.
            uint64_t offset = uint64_t(TruncateToUnsigned(sample)) * objectReferenceStride;
            int32_t entry = 0;
            if (table.objectReferenceTable != nullptr && offset + sizeof(int32_t) <= table.objectReferenceTableSize)
                std::memcpy(&entry, table.objectReferenceTable + offset, sizeof entry);
            values.Ints()[i] = entry;
        }
        else
            values.Ints()[i] = TruncateToInt(sample);
        mask.Ints()[i] = true;
    }
}

void FloatValuesFromClip(const ValueArray& defaults, const ClipSampleBuffer& buffer, const ClipCurveIndexTable& table,
                         ValueArray& values, ValuePresenceMask& mask, bool defaultFlag, const ValuePresenceMask* inputMask)
{
    FloatsFromClip(defaults, buffer, table, values, mask, defaultFlag, inputMask);
}

void RootValuesFromClip(const TransformValueIndex& index, const ValueArray& defaults, const ClipSampleBuffer& buffer,
                        const ClipCurveIndexTable& table, ValueArray& values, ValuePresenceMask& mask, bool defaultFlag)
{
    if (index.position >= 0 && uint32_t(index.position) < std::min(values.m_PositionCount, mask.m_PositionCount))
        PositionLikeFromClip(table.positions, defaults.Positions(), defaults.m_PositionCount, buffer, values.Positions(),
                             mask.Positions(), index.position, defaultFlag);
    if (index.rotation >= 0 && uint32_t(index.rotation) < std::min(values.m_QuaternionCount, mask.m_QuaternionCount))
        RotationFromClip(table, defaults, buffer, values, mask, index.rotation, defaultFlag);
    if (index.scale >= 0 && uint32_t(index.scale) < std::min(values.m_ScaleCount, mask.m_ScaleCount))
        PositionLikeFromClip(table.scales, defaults.Scales(), defaults.m_ScaleCount, buffer, values.Scales(), mask.Scales(),
                             index.scale, defaultFlag);
}

void LoopValuesFromClip(const ClipMuscleConstant& clip, const ClipCurveIndexTable& table, const ValuePresenceMask& mask,
                        ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    auto vec3Section = [&](const int16_t* map, uint32_t count, const bool* flags, float4* s, float4* t, float4* r) {
        for (uint32_t i = 0; i < count; ++i)
        {
            int32_t k = flags[i] ? DeltaCurve(map, i, 3, clip) : -1;
            if (k >= 0)
                DeltaVec3(clip, k, s[i], t[i], r[i]);
        }
    };
    vec3Section(table.positions, std::min({mask.m_PositionCount, start.m_PositionCount, stop.m_PositionCount, reference.m_PositionCount}),
                mask.Positions(), start.Positions(), stop.Positions(), reference.Positions());
    vec3Section(table.scales, std::min({mask.m_ScaleCount, start.m_ScaleCount, stop.m_ScaleCount, reference.m_ScaleCount}),
                mask.Scales(), start.Scales(), stop.Scales(), reference.Scales());
    uint32_t n = std::min({mask.m_QuaternionCount, start.m_QuaternionCount, stop.m_QuaternionCount, reference.m_QuaternionCount});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.Quaternions()[i])
            DeltaRotation(clip, table, i, start.Quaternions()[i], stop.Quaternions()[i], reference.Quaternions()[i], false);
    FloatLoopValuesFromClip(clip, table, mask, start, stop, reference);
}

void FloatLoopValuesFromClip(const ClipMuscleConstant& clip, const ClipCurveIndexTable& table, const ValuePresenceMask& mask,
                             ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    uint32_t n = std::min({mask.m_FloatCount, start.m_FloatCount, stop.m_FloatCount, reference.m_FloatCount});
    for (uint32_t i = 0; i < n; ++i)
    {
        int32_t k = mask.Floats()[i] ? DeltaCurve(table.floats, i, 1, clip) : -1;
        if (k < 0)
            continue;
        start.Floats()[i] = clip.m_ValueArrayDelta.Get()[k].m_Start;
        stop.Floats()[i] = clip.m_ValueArrayDelta.Get()[k].m_Stop;
        reference.Floats()[i] = DeltaReference(clip, k);
    }
}

void RootLoopValuesFromClip(const TransformValueIndex& index, const ClipMuscleConstant& clip, const ClipCurveIndexTable& table,
                            xform& start, xform& stop, xform& reference)
{
    start = stop = reference = xform();
    start.s = stop.s = reference.s = Unit4();
    if (index.position >= 0)
    {
        int32_t k = DeltaCurve(table.positions, index.position, 3, clip);
        if (k >= 0)
            DeltaVec3(clip, k, start.t, stop.t, reference.t);
    }
    if (index.rotation >= 0)
        DeltaRotation(clip, table, index.rotation, start.q, stop.q, reference.q, false);
    if (index.scale >= 0)
    {
        int32_t k = DeltaCurve(table.scales, index.scale, 3, clip);
        if (k >= 0)
            DeltaVec3(clip, k, start.s, stop.s, reference.s);
    }
}

void RootMotionValuesFromClip(const ClipMuscleConstant& clip, const ClipSampleBuffer& first, const ClipSampleBuffer& second,
                              const ClipCurveIndexTable& table, int32_t positionValue, int32_t rotationValue,
                              RootMotionValues& result)
{
    result = RootMotionValues();
    for (xform& x : result.x)
        x.s = Unit4();
    if (positionValue >= 0)
    {
        int32_t a = Curve(table.positions, positionValue, 3, first);
        int32_t b = Curve(table.positions, positionValue, 3, second);
        int32_t d = DeltaCurve(table.positions, positionValue, 3, clip);
        if (a >= 0 && b >= 0 && d >= 0)
        {
            result.x[0].t = Vec3At(first.values, a);
            result.x[1].t = Vec3At(second.values, b);
            float4 reference;
            DeltaVec3(clip, d, result.x[3].t, result.x[2].t, reference);
            result.hasPosition = true;
        }
    }
    if (rotationValue >= 0)
    {
        float4 reference;
        bool fromFirst = RotationFromSamples(table, rotationValue, first, result.x[0].q);
        bool fromSecond = RotationFromSamples(table, rotationValue, second, result.x[1].q);
        bool fromClip = DeltaRotation(clip, table, rotationValue, result.x[3].q, result.x[2].q, reference, true);
        result.hasRotation = fromFirst && fromSecond && fromClip;
        if (!result.hasRotation)
            for (xform& x : result.x)
                x.q = math::quatIdentity();
    }
}

SkeletonPose* CreateSkeletonPose(uint32_t boneCount, RuntimeBaseAllocator& alloc)
{
    SkeletonPose* pose = alloc.Construct<SkeletonPose>();
    if (pose == nullptr || boneCount == 0)
        return pose;
    xform* bones = alloc.Construct<xform>(boneCount);
    if (bones == nullptr)
    {
        alloc.Deallocate(pose);
        return nullptr;
    }
    pose->m_Count = boneCount;
    pose->m_X.Set(bones);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& alloc)
{
    if (pose == nullptr)
        return;
    alloc.Deallocate(pose->m_X.Get());
    alloc.Deallocate(pose);
}

void ValuesToSkeletonPose(uint32_t boneCount, const SkeletonPose& defaultPose, const ValueArray& values,
                          const TransformValueIndex* boneValueIndices, const int32_t* skipList, SkeletonPose& pose,
                          uint32_t firstBone)
{
    boneCount = std::min({boneCount, pose.m_Count, defaultPose.m_Count});
    for (uint32_t b = firstBone; b < boneCount; ++b)
    {
        if (skipList != nullptr && skipList[b] != -1)
            continue;
        xform x = defaultPose.m_X.Get()[b];
        const TransformValueIndex& v = boneValueIndices[b];
        if (v.position >= 0 && uint32_t(v.position) < values.m_PositionCount)
            x.t = values.Positions()[v.position];
        if (v.rotation >= 0 && uint32_t(v.rotation) < values.m_QuaternionCount)
            x.q = values.Quaternions()[v.rotation];
        if (v.scale >= 0 && uint32_t(v.scale) < values.m_ScaleCount)
            x.s = values.Scales()[v.scale];
        pose.m_X.Get()[b] = x;
    }
}
} // namespace zizedez::animation
