#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/BindingNames.h"
#include "Runtime/Animation/Kernels/ClipBuilders.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"

using namespace zizedez::animation;

namespace
{
AnimationClip::ClipChangedHook s_ClipChangedHook = nullptr;

constexpr float kPlusInfinity = std::numeric_limits<float>::infinity();
// A stored size above this is not trusted for one reservation: the allocator grows block by block.
constexpr uint32_t kLargestReservation = 64u << 20;

uint32_t HashText(const core::string& text)
{
    return ComputeCRC32(text.c_str(), text.size());
}

template<class T>
void WidenByCurve(const AnimationCurveTpl<T>& curve, float& start, float& stop)
{
    float first, last;
    curve.GetKeyTimeRange(first, last);
    start = std::min(start, first);
    stop = std::max(stop, last);
}

// True when every key of the curve holds the same value with flat tangents: one constant serves.
template<class T>
bool IsConstantCurve(const AnimationCurveTpl<T>& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const T& first = curve.GetKey(0).value;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const auto& k = curve.GetKey(i);
        if (std::memcmp(&k.value, &first, sizeof(T)) != 0)
            return false;
        if (curve.GetKeyCount() > 1)
        {
            const float* in = reinterpret_cast<const float*>(&k.inSlope);
            const float* out = reinterpret_cast<const float*>(&k.outSlope);
            for (size_t c = 0; c < sizeof(T) / sizeof(float); ++c)
                if ((std::isfinite(in[c]) && in[c] != 0.0f && i > 0) || (std::isfinite(out[c]) && out[c] != 0.0f && i + 1 < curve.GetKeyCount()))
                    return false;
        }
    }
    return true;
}

template<class T>
bool CurveHasFiniteRange(const AnimationCurveTpl<T>& curve)
{
    float first, last;
    curve.GetKeyTimeRange(first, last);
    return curve.GetKeyCount() > 0 && std::isfinite(first) && std::isfinite(last);
}

const float* Components(const float& v) { return &v; }
const float* Components(const Vector3f& v) { return &v.x; }
const float* Components(const Quaternionf& v) { return &v.x; }

// The curves of a build, one store at a time: constant curves keep one value per component, the
// others become streamed key segments.
struct ClipBuildPlan
{
    StreamedClipBuilder streamed;
    std::vector<float> constants;
    std::vector<GenericBinding> streamedBindings;
    std::vector<GenericBinding> constantBindings;

    // Where the curve went: (constant store, index of its first value in that store).
    template<class T>
    std::pair<bool, uint32_t> Add(const AnimationCurveTpl<T>& curve, const GenericBinding& binding)
    {
        constexpr uint32_t n = sizeof(T) / sizeof(float);
        if (IsConstantCurve(curve))
        {
            const uint32_t at = static_cast<uint32_t>(constants.size());
            const float* v = Components(curve.GetKey(0).value);
            constants.insert(constants.end(), v, v + n);
            constantBindings.push_back(binding);
            return {true, at};
        }
        uint32_t index = streamed.curveCount;
        streamed.curveCount += n;
        if constexpr (std::is_same_v<T, float>)
            AddFloatCurveKeys(streamed, index, curve);
        else if constexpr (std::is_same_v<T, Vector3f>)
            AddVector3CurveKeys(streamed, index, curve);
        else
            AddQuaternionCurveKeys(streamed, index, curve);
        streamedBindings.push_back(binding);
        return {false, index};
    }
};

GenericBinding TransformBinding(const core::string& path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = HashText(path);
    b.attribute = attribute;
    b.typeID = PersistentTypeID::Transform;
    b.customType = customType;
    return b;
}
} // namespace

namespace clipstore
{
namespace
{
thread_local RuntimeBaseAllocator* t_RecordAllocator = nullptr;
}
RuntimeBaseAllocator* GetRecordAllocator()
{
    return t_RecordAllocator;
}
ScopedRecordAllocator::ScopedRecordAllocator(RuntimeBaseAllocator* alloc) : m_Previous(t_RecordAllocator)
{
    t_RecordAllocator = alloc;
}
ScopedRecordAllocator::~ScopedRecordAllocator()
{
    t_RecordAllocator = m_Previous;
}
} // namespace clipstore

AnimationClip::AnimationClip(MemLabelId label)
    : Motion(label), m_ClipAllocator(4096, label), m_CachedStart(kPlusInfinity), m_CachedStop(-kPlusInfinity)
{
}

AnimationClip::~AnimationClip()
{
    ClearMuscleClip();
}

void AnimationClip::SetClipChangedHook(ClipChangedHook hook)
{
    s_ClipChangedHook = hook;
}

void AnimationClip::CallClipChangedHook(AnimationClip* clip)
{
    if (s_ClipChangedHook != nullptr)
        s_ClipChangedHook(clip, m_AnimationStates);
}

void AnimationClip::CleanupBeforeDestroy()
{
    CallClipChangedHook(nullptr);
    AnimationStateNode* node = m_AnimationStates.next;
    while (node != &m_AnimationStates)
    {
        AnimationStateNode* next = node->next;
        node->prev = node->next = node;
        node = next;
    }
    m_AnimationStates.prev = m_AnimationStates.next = &m_AnimationStates;
    NotifyObjectUsers(kOnDidDeleteMotion);
    ReleaseBeforeDestroy();
    Super::CleanupBeforeDestroy();
}

void AnimationClip::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    NotifyObjectUsers(kOnDidModifyMotion);
    InvalidateRange();
    CallClipChangedHook(this);
}

void AnimationClip::Reset()
{
    Super::Reset();
    m_WrapMode = 0;
}

void AnimationClip::SetName(const char* name)
{
    const core::string old(GetName(), kMemTempAlloc);
    Super::SetName(name);
    if (old != GetName())
        NotifyObjectUsers(kOnDidModifyMotion);
}

float AnimationClip::GetLength() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr ? clip->m_StopTime - clip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr ? clip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr ? Vector3f(clip->m_AverageSpeed.x, clip->m_AverageSpeed.y, clip->m_AverageSpeed.z) : Vector3f(0, 0, 0);
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f v = GetAverageSpeed();
    const float s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float a = GetAverageAngularSpeed();
    return s * (1.0f + (a / 2.0f) * (a / 2.0f));
}

namespace
{
// The humanoid binding entry an animator float curve names, or -1.
int32_t AnimatorBindingIndex(const FloatCurve& curve)
{
    if (curve.classID != PersistentTypeID::Animator)
        return -1;
    return BindingIndexFromCRC(HashText(curve.attribute));
}
} // namespace

bool AnimationClip::IsHumanMotion() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    if (clip == nullptr)
    {
        // Without a compiled form: an animator curve on a body, goal, muscle or finger binding.
        for (const FloatCurve& c : m_FloatCurves)
            if (AnimatorBindingIndex(c) > 13)
                return true;
        return false;
    }
    for (int i = 14; i < kClipIndexArrayCount; ++i)
        if (clip->m_IndexArray[i] != -1)
            return true;
    return false;
}

bool AnimationClip::IsLooping() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr && clip->m_LoopTime;
}

std::vector<int32_t> AnimationClip::GetAnimationClips() const
{
    return {GetInstanceID()};
}

void AnimationClip::InvalidateRange() const
{
    m_CachedStart = kPlusInfinity;
    m_CachedStop = -kPlusInfinity;
}

void AnimationClip::ClipWasModified(bool clearBuiltData)
{
    if (clearBuiltData)
        ClearMuscleClip();
    NotifyObjectUsers(kOnDidModifyMotion);
    InvalidateRange();
    CallClipChangedHook(this);
}

void AnimationClip::ClearMuscleClip()
{
    NotifyAnimationSetHolders(0);
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear();
    m_ClipBindingConstant.pptrCurveMapping.clear();
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified(true);
}

const ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::EnsureMuscleClip()
{
    if (m_MuscleClip == nullptr)
        GenerateMuscleClip();
}

void AnimationClip::GetRange(float& start, float& stop) const
{
    if (m_CachedStart != kPlusInfinity || m_CachedStop != -kPlusInfinity)
    {
        start = m_CachedStart;
        stop = m_CachedStop;
        return;
    }
    start = kPlusInfinity;
    stop = -kPlusInfinity;
    if (!m_Legacy && GetMuscleClip() != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    for (const QuaternionCurve& c : m_RotationCurves)
        WidenByCurve(c.curve, start, stop);
    for (const std::vector<Vector3Curve>* list : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
        for (const Vector3Curve& c : *list)
            WidenByCurve(c.curve, start, stop);
    for (const FloatCurve& c : m_FloatCurves)
        WidenByCurve(c.curve, start, stop);
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        if (c.curve.empty())
            continue;
        start = std::min(start, c.curve.front().time);
        stop = std::max(stop, c.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // Only finite event times move the range.
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
    }
    if (start == kPlusInfinity && stop == -kPlusInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedStart = start;
    m_CachedStop = stop;
}

void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path)
{
    m_RotationCurves.push_back(QuaternionCurve{path, curve});
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_EulerCurves.push_back(Vector3Curve{curve, path});
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_PositionCurves.push_back(Vector3Curve{curve, path});
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_ScaleCurves.push_back(Vector3Curve{curve, path});
}

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const core::string& path, int32_t classID,
                                  const core::string& attribute, PPtr<MonoScript> script)
{
    FloatCurve c;
    c.curve = curve;
    c.path = path;
    c.classID = classID;
    c.attribute = attribute;
    c.script = script;
    m_FloatCurves.push_back(std::move(c));
}

void AnimationClip::AddPPtrCurve(const std::vector<PPtrKeyframe>& keys, const core::string& path, int32_t classID,
                                 const core::string& attribute, PPtr<MonoScript> script)
{
    PPtrCurve c;
    c.curve = keys;
    c.path = path;
    c.classID = classID;
    c.attribute = attribute;
    c.script = script;
    m_PPtrCurves.push_back(std::move(c));
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Events are kept in ascending time order; equal times keep their order of arrival.
    auto at = std::upper_bound(m_Events.begin(), m_Events.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    m_Events.insert(at, event);
}

namespace
{
enum ClipCurveKind
{
    kRotationCurveKind,
    kEulerCurveKind,
    kPositionCurveKind,
    kScaleCurveKind,
    kFloatCurveKind,
};

struct TransformCurveKind
{
    const char* prefixes[2];
    bool derivedTypesToo;
    const char* removeFirst;
    const char* removeSecond;
    int components;
};

const TransformCurveKind kTransformKinds[4] = {
    {{"m_LocalRotation", "localRotation"}, true, "Can't remove individual animation rotation curve ",
     " you must remove the entire animation curve with m_LocalRotation.", 4},
    {{"m_LocalEuler", "localEuler"}, true, "Can't remove individual rotation animation curve ",
     " you must remove the entire animation curve with m_LocalEuler.", 3},
    {{"m_LocalPosition", "localPosition"}, false, "Can't remove individual position animation curve ",
     " you must remove the entire animation curve with m_LocalPosition.", 3},
    {{"m_LocalScale", "localScale"}, true, "Can't remove individual scale animation curve ",
     " you must remove the entire animation curve with m_LocalScale.", 3},
};

bool StartsWith(const core::string& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

ClipCurveKind KindOf(const TypeRecord* type, const core::string& property)
{
    const bool isTransform = type == TypeOf<Transform>();
    const bool derivesFromTransform = type != nullptr && type->IsDerivedFrom(TypeOf<Transform>());
    for (int k = 0; k < 4; ++k)
    {
        const TransformCurveKind& kind = kTransformKinds[k];
        if (!(kind.derivedTypesToo ? derivesFromTransform : isTransform))
            continue;
        if (StartsWith(property, kind.prefixes[0]) || StartsWith(property, kind.prefixes[1]))
            return static_cast<ClipCurveKind>(k);
    }
    return kFloatCurveKind;
}

// Component c of a multi-component curve replaced by a float curve: a key at every key time of
// either curve; component c's values and tangents from the float curve, the others' values and
// tangents evaluated on the old curve; component 0 brings its infinity modes along.
template<class T>
void SetCurveComponent(AnimationCurveTpl<T>& target, int c, const AnimationCurve& source)
{
    constexpr int n = sizeof(T) / sizeof(float);
    std::vector<float> times;
    for (int i = 0; i < target.GetKeyCount(); ++i)
        times.push_back(target.GetKey(i).time);
    for (int i = 0; i < source.GetKeyCount(); ++i)
        times.push_back(source.GetKey(i).time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const bool hadKeys = target.GetKeyCount() != 0;
    std::vector<KeyframeTpl<T> > keys;
    for (float t : times)
    {
        KeyframeTpl<T> key;
        key.time = t;
        float* v = reinterpret_cast<float*>(&key.value);
        float* in = reinterpret_cast<float*>(&key.inSlope);
        float* out = reinterpret_cast<float*>(&key.outSlope);
        if (hadKeys)
        {
            const T value = target.EvaluateClampedToKeys(t);
            std::memcpy(v, &value, sizeof(T));
            // The slope of the old curve around t, on both sides.
            const float h = 1e-3f;
            const T before = target.EvaluateClampedToKeys(t - h);
            const T after = target.EvaluateClampedToKeys(t + h);
            for (int k = 0; k < n; ++k)
            {
                in[k] = (v[k] - reinterpret_cast<const float*>(&before)[k]) / h;
                out[k] = (reinterpret_cast<const float*>(&after)[k] - v[k]) / h;
            }
        }
        else
            for (int k = 0; k < n; ++k)
                v[k] = in[k] = out[k] = 0.0f;
        // Component c follows the float curve exactly where it has a key, else its value there.
        int match = -1;
        for (int i = 0; i < source.GetKeyCount(); ++i)
            if (source.GetKey(i).time == t)
                match = i;
        if (match >= 0)
        {
            const KeyframeFloat& f = source.GetKey(match);
            v[c] = f.value;
            in[c] = f.inSlope;
            out[c] = f.outSlope;
            reinterpret_cast<float*>(&key.inWeight)[c] = f.inWeight;
            reinterpret_cast<float*>(&key.outWeight)[c] = f.outWeight;
            key.weightedMode = f.weightedMode;
        }
        else
        {
            v[c] = source.EvaluateClampedToKeys(t);
            const float h = 1e-3f;
            in[c] = (v[c] - source.EvaluateClampedToKeys(t - h)) / h;
            out[c] = (source.EvaluateClampedToKeys(t + h) - v[c]) / h;
        }
        keys.push_back(key);
    }
    target.SetKeys(keys.data(), int(keys.size()));
    if (c == 0)
    {
        target.SetPreInfinityInternal(source.GetPreInfinityInternal());
        target.SetPostInfinityInternal(source.GetPostInfinityInternal());
    }
}

template<class Curve>
Curve* FindByPath(std::vector<Curve>& curves, const core::string& path)
{
    for (Curve& c : curves)
        if (c.path == path)
            return &c;
    return nullptr;
}
} // namespace

void AnimationClip::SetCurve(const core::string& relativePath, const TypeRecord* type, int32_t scriptInstanceID,
                             const core::string& propertyName, const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy())
    {
        ErrorStringObject("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips", GetInstanceID());
        return;
    }
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<Object>()))
    {
        ErrorStringObject("Can't assign curve because the type does not inherit from Object.", GetInstanceID());
        return;
    }
    const ClipCurveKind kind = KindOf(type, propertyName);
    if (kind != kFloatCurveKind)
    {
        const TransformCurveKind& k = kTransformKinds[kind];
        auto withCurves = [&](auto& curves) {
            auto* found = FindByPath(curves, relativePath);
            if (curve == nullptr)
            {
                if (propertyName != k.prefixes[0] && propertyName != k.prefixes[1])
                {
                    ErrorStringObject((core::string(k.removeFirst) + propertyName + k.removeSecond).c_str(), GetInstanceID());
                    return false;
                }
                if (found == nullptr)
                    return false;
                curves.erase(curves.begin() + (found - curves.data()));
                return true;
            }
            if (found == nullptr)
            {
                curves.emplace_back();
                curves.back().path = relativePath;
                found = &curves.back();
            }
            const char last = propertyName.empty() ? 0 : propertyName[propertyName.size() - 1];
            int component = last == 'x' ? 0 : last == 'y' ? 1 : last == 'z' ? 2 : (last == 'w' && k.components == 4) ? 3 : -1;
            if (component < 0)
            {
                ErrorStringObject((core::string("Can't assign curve because ") + propertyName + " is not a valid Transform property.").c_str(),
                                  GetInstanceID());
                return true;
            }
            SetCurveComponent(found->curve, component, *curve);
            return true;
        };
        bool changed = kind == kRotationCurveKind ? withCurves(m_RotationCurves)
                       : kind == kEulerCurveKind  ? withCurves(m_EulerCurves)
                       : kind == kPositionCurveKind ? withCurves(m_PositionCurves)
                                                    : withCurves(m_ScaleCurves);
        if (changed && notify)
            ClipWasModified(true);
        return;
    }

    FloatCurve* found = nullptr;
    for (FloatCurve& c : m_FloatCurves)
        if (c.classID == type->persistentTypeID && c.path == relativePath && c.attribute == propertyName &&
            c.script.GetInstanceID() == scriptInstanceID)
        {
            found = &c;
            break;
        }
    if (curve == nullptr)
    {
        if (found == nullptr)
            return;
        m_FloatCurves.erase(m_FloatCurves.begin() + (found - m_FloatCurves.data()));
    }
    else if (found != nullptr)
        found->curve = *curve;
    else
        AddFloatCurve(*curve, relativePath, type->persistentTypeID, propertyName, PPtr<MonoScript>(scriptInstanceID));
    if (notify)
        ClipWasModified(true);
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& out) const
{
    out.clear();
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        if (!warned && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            DebugStringToFile(FormatString("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, "
                                           "as negative time keys are not supported in compressed animation clips!",
                                           GetName())
                                  .c_str(),
                              "", __LINE__, kLog, GetInstanceID());
            warned = true;
        }
        CompressedAnimationCurve::CompressQuaternionCurve(out[i], m_RotationCurves[i]);
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& in)
{
    m_RotationCurves.clear();
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        CompressedAnimationCurve::DecompressQuaternionCurve(in[i], m_RotationCurves[i]);
}

void AnimationClip::CreateDefaultMuscleClip(uint32_t reserveSize)
{
    if (m_MuscleClip != nullptr)
        return;
    if (reserveSize != 0 && reserveSize <= kLargestReservation)
        m_ClipAllocator.ReserveForSize(reserveSize);
    void* memory = m_ClipAllocator.Allocate(sizeof(ClipMuscleConstant), 16);
    m_MuscleClip = memory != nullptr ? new (memory) ClipMuscleConstant() : nullptr;
    if (m_MuscleClip == nullptr)
        m_MuscleClipSize = 0;
}

void AnimationClip::DropMuscleClipForRead()
{
    if (m_MuscleClip == nullptr)
        return;
    const uint32_t size = m_MuscleClipSize;
    NotifyAnimationSetHolders(0);
    m_MuscleClip = nullptr;
    m_ClipAllocator.Reset();
    m_MuscleClipSize = size;
}

void AnimationClip::CheckLoadedMuscleClip()
{
    if (m_MuscleClip == nullptr)
        return;
    const char* problem = nullptr;
    const Clip* clip = m_MuscleClip->m_Clip.Get();
    const uint32_t values = clip != nullptr ? GetClipCurveCount(*clip) : 0;
    if (clip != nullptr && !ValidateClip(*clip, &problem))
        (void)0; // the store's own problem is reported
    else if (m_MuscleClip->m_ValueArrayDeltaCount != 0 && m_MuscleClip->m_ValueArrayDeltaCount != values)
        problem = "start and stop values do not match its curves";
    else if (m_MuscleClip->m_ValueArrayReferencePoseCount != 0 && m_MuscleClip->m_ValueArrayReferencePoseCount != values)
        problem = "reference pose does not match its curves";
    else
    {
        for (int32_t index : m_MuscleClip->m_IndexArray)
            if (index < -1 || (index >= 0 && uint32_t(index) >= values))
            {
                problem = "human curve index out of range";
                break;
            }
    }
    if (problem != nullptr)
    {
        ErrorStringObject(FormatString("AnimationClip '%s' has damaged compiled curves (%s); it plays without them", GetName(), problem).c_str(),
                          GetInstanceID());
        ClearMuscleClip();
    }
    else if (!m_Legacy && m_MuscleClipSize == 0)
    {
        // Stored before it was compiled: compile it on first use instead of playing nothing.
        bool hasCurves = !m_RotationCurves.empty() || !m_EulerCurves.empty() || !m_PositionCurves.empty() || !m_ScaleCurves.empty() ||
                         !m_FloatCurves.empty() || !m_PPtrCurves.empty();
        if (hasCurves)
            ClearMuscleClip();
    }
}

void AnimationClip::UpgradeOldMotionCurves()
{
    // Humanoid clips keep their motion curves: a compiled form with human curves, or an animator
    // curve naming a muscle.
    if (IsHumanMotion())
        return;
    for (const FloatCurve& c : m_FloatCurves)
        if (AnimatorBindingIndex(c) > 13)
            return;
    static const char* const kMotion[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    static const char* const kRoot[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
    for (FloatCurve& c : m_FloatCurves)
    {
        if (c.classID != PersistentTypeID::Animator)
            continue;
        for (int i = 0; i < 7; ++i)
            if (c.attribute == kMotion[i])
            {
                c.attribute = kRoot[i];
                break;
            }
    }
}

template<class T>
AnimationCurveTpl<T> ResampleWeightedSegments(const AnimationCurveTpl<T>& curve, float sampleRate)
{
    constexpr int n = sizeof(T) / sizeof(float);
    if (curve.GetKeyCount() < 2 || !curve.AnyWeightedKey() || !(sampleRate > 0.0f))
        return curve;
    std::vector<KeyframeTpl<T> > keys;
    typename AnimationCurveTpl<T>::Cache cache;
    const float h = std::min(1e-3f, 0.25f / sampleRate);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        KeyframeTpl<T> key = curve.GetKey(i);
        key.weightedMode = kNotWeighted;
        key.inWeight = key.outWeight = KeyframeTpl<T>().inWeight;
        keys.push_back(key);
        if (i + 1 == curve.GetKeyCount())
            break;
        const KeyframeTpl<T>& next = curve.GetKey(i + 1);
        const bool weighted = (curve.GetKey(i).weightedMode & kOutWeighted) != 0 || (next.weightedMode & kInWeighted) != 0;
        if (!weighted)
            continue;
        // Whole frames strictly inside the segment.
        const int64_t first = static_cast<int64_t>(std::floor(double(key.time) * sampleRate)) + 1;
        for (int64_t f = first; double(f) / sampleRate < double(next.time); ++f)
        {
            KeyframeTpl<T> frame;
            frame.time = static_cast<float>(double(f) / sampleRate);
            frame.value = curve.Evaluate(frame.time, &cache);
            const T before = curve.Evaluate(frame.time - h, &cache);
            const T after = curve.Evaluate(frame.time + h, &cache);
            float* slope = reinterpret_cast<float*>(&frame.inSlope);
            for (int c = 0; c < n; ++c)
                slope[c] = (reinterpret_cast<const float*>(&after)[c] - reinterpret_cast<const float*>(&before)[c]) / (2.0f * h);
            frame.outSlope = frame.inSlope;
            keys.push_back(frame);
        }
    }
    AnimationCurveTpl<T> resampled = curve;
    resampled.SetKeys(keys.data(), int(keys.size()));
    return resampled;
}
template AnimationCurve ResampleWeightedSegments(const AnimationCurve&, float);
template AnimationCurveVec3 ResampleWeightedSegments(const AnimationCurveVec3&, float);
template AnimationCurveQuat ResampleWeightedSegments(const AnimationCurveQuat&, float);

void AnimationClip::GenerateMuscleClip()
{
    ClearMuscleClip();
    if (m_Legacy)
        return;
    InvalidateRange();
    float start, stop;
    GetRange(start, stop);

    m_HasGenericRootTransform = false;
    m_HasMotionFloatCurves = false;
    for (const FloatCurve& c : m_FloatCurves)
    {
        if (c.classID != PersistentTypeID::Animator)
            continue;
        const int32_t index = AnimatorBindingIndex(c);
        m_HasMotionFloatCurves = index >= 0 && index <= 6;
        if (m_HasMotionFloatCurves)
            break;
    }
    ClipBuildPlan plan;
    // Animator curves on humanoid and root-motion bindings: (binding entry, where the curve went).
    std::vector<std::pair<int32_t, std::pair<bool, uint32_t> > > humanCurves;
    for (const Vector3Curve& c : m_PositionCurves)
        if (CurveHasFiniteRange(c.curve))
        {
            m_HasGenericRootTransform = m_HasGenericRootTransform || c.path.empty();
            plan.Add(ResampleWeightedSegments(c.curve, m_SampleRate), TransformBinding(c.path, 1));
        }
    for (const QuaternionCurve& c : m_RotationCurves)
        if (CurveHasFiniteRange(c.curve))
        {
            m_HasGenericRootTransform = m_HasGenericRootTransform || c.path.empty();
            plan.Add(ResampleWeightedSegments(c.curve, m_SampleRate), TransformBinding(c.path, 2));
        }
    for (const Vector3Curve& c : m_EulerCurves)
        if (CurveHasFiniteRange(c.curve))
        {
            m_HasGenericRootTransform = m_HasGenericRootTransform || c.path.empty();
            plan.Add(ResampleWeightedSegments(c.curve, m_SampleRate),
                     TransformBinding(c.path, 4, static_cast<uint8_t>(c.curve.GetRotationOrder())));
        }
    for (const Vector3Curve& c : m_ScaleCurves)
        if (CurveHasFiniteRange(c.curve))
            plan.Add(ResampleWeightedSegments(c.curve, m_SampleRate), TransformBinding(c.path, 3));
    for (const FloatCurve& c : m_FloatCurves)
    {
        if (c.classID == -1)
        {
            ErrorStringObject(FormatString("Can't use curve '%s'%s in clip '%s', because curve type is invalid.", c.attribute.c_str(),
                                           c.path.empty() ? "" : (" (" + std::string(c.path.c_str()) + ")").c_str(), GetName())
                                  .c_str(),
                              GetInstanceID());
            continue;
        }
        if (!CurveHasFiniteRange(c.curve))
            continue;
        GenericBinding b;
        b.path = HashText(c.path);
        b.attribute = HashText(c.attribute);
        b.script = PPtr<Object>(c.script.GetInstanceID());
        b.typeID = c.classID;
        const std::pair<bool, uint32_t> at = plan.Add(ResampleWeightedSegments(c.curve, m_SampleRate), b);
        const int32_t human = AnimatorBindingIndex(c);
        if (human >= 0)
            humanCurves.push_back({human, at});
    }
    // Object-reference curves step between the objects of their keys, by index into the mapping.
    std::vector<GenericBinding> pptrBindings;
    uint32_t pptrFirst = plan.streamed.curveCount;
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        if (c.classID == -1)
        {
            ErrorStringObject(FormatString("Can't use curve '%s' %s in clip '%s', because curve type is invalid.", c.attribute.c_str(),
                                           c.path.empty() ? "" : (" (" + std::string(c.path.c_str()) + ")").c_str(), GetName())
                                  .c_str(),
                              GetInstanceID());
            continue;
        }
        if (c.curve.empty())
            continue;
        std::vector<float> times;
        std::vector<uint32_t> values;
        for (const PPtrKeyframe& k : c.curve)
        {
            times.push_back(k.time);
            float index = static_cast<float>(m_ClipBindingConstant.pptrCurveMapping.size());
            uint32_t bits;
            std::memcpy(&bits, &index, sizeof bits);
            values.push_back(bits);
            m_ClipBindingConstant.pptrCurveMapping.push_back(k.value);
        }
        AddDiscreteKeys(plan.streamed, plan.streamed.curveCount, times.data(), values.data(), static_cast<uint32_t>(times.size()));
        ++plan.streamed.curveCount;
        GenericBinding b;
        b.path = HashText(c.path);
        b.attribute = HashText(c.attribute);
        b.script = PPtr<Object>(c.script.GetInstanceID());
        b.typeID = c.classID;
        b.isPPtrCurve = 1;
        pptrBindings.push_back(b);
    }
    (void)pptrFirst;

    const bool anything = plan.streamed.curveCount != 0 || !plan.constants.empty();
    if (!anything && m_Events.empty())
    {
        CreateDefaultMuscleClip(0);
        m_MuscleClipSize = 0;
        return;
    }

    void* memory = m_ClipAllocator.Allocate(sizeof(ClipMuscleConstant), 16);
    if (memory == nullptr)
        return;
    m_MuscleClip = new (memory) ClipMuscleConstant();
    Clip* clip = CreateClip(m_ClipAllocator);
    if (plan.streamed.curveCount != 0)
        FinishStreamedClip(plan.streamed, clip->m_StreamedClip, m_ClipAllocator);
    InitConstantClip(clip->m_ConstantClip, plan.constants.data(), static_cast<uint32_t>(plan.constants.size()), m_ClipAllocator);
    m_MuscleClip->m_Clip.Set(clip);

    // Bindings in value order: streamed store first, object references last in it, then constants.
    std::vector<GenericBinding>& bindings = m_ClipBindingConstant.genericBindings;
    bindings = plan.streamedBindings;
    bindings.insert(bindings.end(), pptrBindings.begin(), pptrBindings.end());
    bindings.insert(bindings.end(), plan.constantBindings.begin(), plan.constantBindings.end());

    // The settings decide the played range.
    const AnimationClipSettings& s = m_AnimationClipSettings;
    ClipMuscleConstant& m = *m_MuscleClip;
    m.m_StartTime = s.startTime;
    m.m_StopTime = s.stopTime;
    m.m_OrientationOffsetY = s.orientationOffsetY;
    m.m_Level = s.level;
    m.m_CycleOffset = s.cycleOffset;
    m.m_LoopTime = s.loopTime;
    m.m_LoopBlend = s.loopBlend;
    m.m_LoopBlendOrientation = s.loopBlendOrientation;
    m.m_LoopBlendPositionY = s.loopBlendPositionY;
    m.m_LoopBlendPositionXZ = s.loopBlendPositionXZ;
    m.m_KeepOriginalOrientation = s.keepOriginalOrientation;
    m.m_KeepOriginalPositionY = s.keepOriginalPositionY;
    m.m_KeepOriginalPositionXZ = s.keepOriginalPositionXZ;
    m.m_HeightFromFeet = s.heightFromFeet;
    m.m_Mirror = s.mirror;
    ComputeClipValueDeltas(m, m_ClipAllocator);
    // Constant curves are numbered after the streamed ones (no dense store is built here).
    for (const auto& h : humanCurves)
        m.m_IndexArray[h.first] = static_cast<int32_t>(h.second.first ? clip->m_StreamedClip.curveCount + h.second.second : h.second.second);

    // The size of the constant laid out as one block: records at their alignment, arrays behind.
    const uint32_t curves = GetClipCurveCount(*clip);
    size_t size = sizeof(ClipMuscleConstant) + 16 + sizeof(Clip) + 8;
    size += sizeof(uint32_t) * clip->m_StreamedClip.dataSize + 8;
    size += sizeof(float) * clip->m_DenseClip.m_SampleArraySize + 8;
    size += sizeof(float) * clip->m_ConstantClip.curveCount + 8;
    size += sizeof(ValueDelta) * curves + 8;
    m_MuscleClipSize = static_cast<uint32_t>(size);
    InvalidateRange();
}

void BindAnimationClipClasses()
{
    NativeClassBinding motion;
    motion.factory = &ProduceNothing;
    motion.size = sizeof(Motion);
    BindNativeClass(NativeType::Motion, motion);

    NativeClassBinding clip;
    clip.factory = &ProduceNativeObject<AnimationClip>;
    clip.size = sizeof(AnimationClip);
    clip.callbacks.staticInitialize = [] {
        RegisterAllowedNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
        RegisterAllowedNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
    };
    BindNativeClass(NativeType::AnimationClip, clip);
    RegisterObjectTransfer<AnimationClip>();
}
