#pragma once
// AnimationClip: one piece of animation. Keyframed curves grouped by what they drive (transform
// rotations, Euler angles, positions and scales, float properties, object references), events,
// sample rate, wrap mode and bounds; for clips that are not legacy, a compiled form (the muscle
// clip, carved from the clip's own chained allocator) with the bindings that map its curves back
// to objects and properties. Users (animators, controllers, playables) are told when the clip
// changes or goes away.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/ClipMuscleConstantTransfer.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Geometry/AABBTransfer.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"

class AnimationState;

// A stored "Type*" field: the persistent type ID in memory, -1 for none.
template<class TransferFunction>
void TransferPersistentTypeID(TransferFunction& transfer, int32_t& typeID, const char* name)
{
    if constexpr (TransferFunction::kIsTypeTreeBuild)
        transfer.TransferBasicNode(&typeID, name, CommonName(kCommonString_Type), 4, 0);
    else if constexpr (TransferFunction::kIsConvertingRead)
        transfer.TransferBasic(typeID, name, CommonName(kCommonString_Type));
    else
        transfer.Transfer(typeID, name);
}

struct Vector3Curve
{
    Vector3Curve() = default;
    Vector3Curve(const AnimationCurveVec3& c, const core::string& p) : curve(c), path(p) {}

    AnimationCurveVec3 curve;
    core::string path;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    FloatCurve() = default;

    AnimationCurve curve;
    core::string attribute;
    core::string path;
    int32_t classID = -1; // persistent type ID of the animated class
    PPtr<MonoScript> script;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        TransferPersistentTypeID(transfer, classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    std::vector<PPtrKeyframe> curve;
    core::string attribute;
    core::string path;
    int32_t classID = -1;
    PPtr<MonoScript> script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        TransferPersistentTypeID(transfer, classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct AnimationClipBindingConstant
{
    std::vector<GenericBinding> genericBindings;
    std::vector<PPtr<Object> > pptrCurveMapping;

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// The settings copied into the muscle clip when it is built (not stored in player data).
struct AnimationClipSettings
{
    PPtr<Object> additiveReferencePoseClip;
    float additiveReferencePoseTime = 0.0f;
    float startTime = 0.0f;
    float stopTime = 1.0f;
    float orientationOffsetY = 0.0f;
    float level = 0.0f;
    float cycleOffset = 0.0f;
    bool hasAdditiveReferencePose = false;
    bool loopTime = false;
    bool loopBlend = false;
    bool loopBlendOrientation = false;
    bool loopBlendPositionY = false;
    bool loopBlendPositionXZ = false;
    bool keepOriginalOrientation = false;
    bool keepOriginalPositionY = true;
    bool keepOriginalPositionXZ = false;
    bool heightFromFeet = false;
    bool mirror = false;
};

// A legacy animation state that plays a clip links such a node into the clip's list.
struct AnimationStateNode
{
    AnimationStateNode* prev = this;
    AnimationStateNode* next = this;
    AnimationState* state = nullptr;
};

class AnimationClip : public Motion
{
    DECLARE_NATIVE_CLASS(AnimationClip, Motion, AnimationClip)
public:
    // Transfer option: compressed rotation curves are neither written nor read.
    static constexpr uint32_t kSkipCompressedRotationCurves = 0x2000000;

    explicit AnimationClip(MemLabelId label);
    ~AnimationClip() override;

    // ---- Object ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    void SetName(const char* name) override;

    // ---- Motion ----
    float GetLength() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    std::vector<int32_t> GetAnimationClips() const override;

    // ---- changes ----
    // Built data dropped when asked, users told, cached range dropped, the legacy hook called.
    void ClipWasModified(bool clearBuiltData = true);
    void ClearMuscleClip();
    // Every curve array emptied (events stay), then ClipWasModified.
    void ClearCurves();
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    float GetSampleRate() const { return m_SampleRate; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetCompressed() const { return m_Compressed; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    AnimationClipSettings& GetSettings() { return m_AnimationClipSettings; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    // ---- curves (appended as given: no search, no notification) ----
    void AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const core::string& path, int32_t classID, const core::string& attribute,
                       PPtr<MonoScript> script = PPtr<MonoScript>());
    void AddPPtrCurve(const std::vector<PPtrKeyframe>& keys, const core::string& path, int32_t classID,
                      const core::string& attribute, PPtr<MonoScript> script = PPtr<MonoScript>());
    void AddEvent(const AnimationEvent& event);
    // A curve set while the game runs (legacy clips only): a transform property ("localPosition.y",
    // "m_LocalRotation.w", ...) merges the curve into one component of the path's transform curve;
    // anything else replaces or adds the float curve of (type, path, property, script). A null curve
    // removes. Refusals are logged; the clip is then left as it was.
    void SetCurve(const core::string& relativePath, const TypeRecord* type, int32_t scriptInstanceID,
                  const core::string& propertyName, const AnimationCurve* curve, bool notify = true);
    const std::vector<QuaternionCurve>& GetRotationCurves() const { return m_RotationCurves; }
    const std::vector<Vector3Curve>& GetEulerCurves() const { return m_EulerCurves; }
    const std::vector<Vector3Curve>& GetPositionCurves() const { return m_PositionCurves; }
    const std::vector<Vector3Curve>& GetScaleCurves() const { return m_ScaleCurves; }
    const std::vector<FloatCurve>& GetFloatCurves() const { return m_FloatCurves; }
    const std::vector<PPtrCurve>& GetPPtrCurves() const { return m_PPtrCurves; }
    const std::vector<AnimationEvent>& GetEvents() const { return m_Events; }

    // ---- the compiled form ----
    // Builds it when missing (legacy clips never get one).
    void EnsureMuscleClip();
    void GenerateMuscleClip();
    // The muscle clip when it exists and has a size; else null.
    const zizedez::animation::ClipMuscleConstant* GetMuscleClip() const;
    bool HasMuscleClip() const { return GetMuscleClip() != nullptr; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    const AnimationClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }
    bool HasGenericRootTransform() const { return m_HasGenericRootTransform; }
    bool HasMotionFloatCurves() const { return m_HasMotionFloatCurves; }
    const zizedez::memory::ChainedAllocator& GetClipAllocator() const { return m_ClipAllocator; }

    // (start, stop) of the curves, events and muscle clip; (0, 1) when nothing gives a range.
    void GetRange(float& start, float& stop) const;

    // ---- legacy states ----
    AnimationStateNode& GetAnimationStateList() { return m_AnimationStates; }
    // Called after a load or a change with the clip, at destruction with null.
    typedef void (*ClipChangedHook)(AnimationClip* clip, AnimationStateNode& states);
    static void SetClipChangedHook(ClipChangedHook hook);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void InvalidateRange() const;
    void CallClipChangedHook(AnimationClip* clip);
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& out) const;
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& in);
    // Makes the default constant (size 0) when there is none, carved from the clip allocator.
    void CreateDefaultMuscleClip(uint32_t reserveSize);
    // A read replaces the compiled form: the old one's memory goes first (the size just read stays).
    void DropMuscleClipForRead();
    // After a read: a compiled form whose stores or indices do not fit is dropped with an error.
    void CheckLoadedMuscleClip();
    void UpgradeOldMotionCurves();

    zizedez::memory::ChainedAllocator m_ClipAllocator;
    AnimationStateNode m_AnimationStates;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_EulerCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;
    std::vector<AnimationEvent> m_Events;
    bool m_Legacy = false;
    AnimationClipSettings m_AnimationClipSettings;
    bool m_HasGenericRootTransform = false;
    bool m_HasMotionFloatCurves = false;
    zizedez::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    mutable float m_CachedStart;
    mutable float m_CachedStop;
    AABB m_Bounds;
};

// The option the writer and reader are given decides whether compressed rotation curves move.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    constexpr uint32_t kCurveArrayFlags = 0x1;
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", 0x10);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 0x10);
    transfer.Align();

    const bool skipCompressed = m_Compressed && (transfer.GetFlags() & kSkipCompressedRotationCurves) != 0;
    if constexpr (TransferFunction::kIsReading)
    {
        std::vector<QuaternionCurve> rotations;
        transfer.Transfer(m_Compressed ? rotations : m_RotationCurves, "m_RotationCurves", kCurveArrayFlags);
        if (!skipCompressed)
        {
            std::vector<CompressedAnimationCurve> compressed;
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveArrayFlags);
            bool found = true;
            if constexpr (TransferFunction::kIsConvertingRead)
                found = transfer.LastFieldFound();
            if (m_Compressed)
            {
                m_RotationCurves.clear();
                if (found)
                    DecompressRotationCurves(compressed);
            }
        }
        else
            m_RotationCurves.clear();
    }
    else
    {
        std::vector<QuaternionCurve> none;
        std::vector<CompressedAnimationCurve> compressed;
        if constexpr (TransferFunction::kIsWriting && !TransferFunction::kIsTypeTreeBuild)
            if (m_Compressed && !skipCompressed)
                CompressRotationCurves(compressed);
        transfer.Transfer(m_Compressed ? none : m_RotationCurves, "m_RotationCurves", kCurveArrayFlags);
        if (!skipCompressed)
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveArrayFlags);
    }
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kCurveArrayFlags);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kCurveArrayFlags);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kCurveArrayFlags);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kCurveArrayFlags);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kCurveArrayFlags);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");

    // The size comes first: the reader reserves one block for the constant before reading it.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (TransferFunction::kIsReading)
        DropMuscleClipForRead();
    if (m_MuscleClip == nullptr)
        CreateDefaultMuscleClip(TransferFunction::kIsReading ? m_MuscleClipSize : 0);
    {
        clipstore::ScopedRecordAllocator records(&m_ClipAllocator);
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    }
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_HasGenericRootTransform, "m_HasGenericRootTransform", 0x10);
    transfer.Transfer(m_HasMotionFloatCurves, "m_HasMotionFloatCurves", 0x10);
    transfer.Align();
    transfer.Transfer(m_Events, "m_Events", kCurveArrayFlags);

    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(5))
        {
            // Before the flag was stored the clip kind was a type code: 1 (or nothing) is legacy.
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
        if (transfer.IsVersionAtMost(4))
            UpgradeOldMotionCurves();
    }
    if constexpr (TransferFunction::kIsReading)
        CheckLoadedMuscleClip();
}

// A copy of the curve whose weighted segments become keys at every whole frame of `sampleRate`
// inside them (values and slopes of the original shape, default weights), so that clip building,
// which follows tangents without weights, keeps the shape. A curve without weighted keys comes
// back unchanged.
template<class T>
AnimationCurveTpl<T> ResampleWeightedSegments(const AnimationCurveTpl<T>& curve, float sampleRate);

void BindAnimationClipClasses();
