#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BindingNames.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Animation/Kernels/Clip.h"
#include "Runtime/Animation/tests/AnimationTestSupport.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

using namespace zizedez::animation;

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

AnimationCurve Ramp(float t0, float v0, float t1, float v1)
{
    AnimationCurve c;
    KeyframeFloat a(t0, v0), b(t1, v1);
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = (v1 - v0) / (t1 - t0);
    KeyframeFloat keys[] = {a, b};
    c.SetKeys(keys, 2);
    return c;
}

AnimationCurveVec3 RampVec3(float t0, const Vector3f& v0, float t1, const Vector3f& v1)
{
    AnimationCurveVec3 c;
    KeyframeTpl<Vector3f> a(t0, v0), b(t1, v1);
    Vector3f slope = (v1 - v0) * (1.0f / (t1 - t0));
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
    KeyframeTpl<Vector3f> keys[] = {a, b};
    c.SetKeys(keys, 2);
    return c;
}

AnimationCurveQuat TurnCurve(const std::vector<float>& times)
{
    AnimationCurveQuat c;
    std::vector<KeyframeTpl<Quaternionf> > keys;
    for (size_t i = 0; i < times.size(); ++i)
    {
        float h = 0.3f * float(i);
        keys.emplace_back(times[i], Quaternionf(0.0f, std::sin(h), 0.0f, std::cos(h)));
        keys.back().inSlope = keys.back().outSlope = Quaternionf(0, 0, 0, 0);
    }
    c.SetKeys(keys.data(), int(keys.size()));
    return c;
}

struct HolderCalls
{
    AnimationClip* clip = nullptr;
    int count = 0;
};
void LetGoOnFirstCall(void* userData, int32_t code)
{
    HolderCalls& calls = *static_cast<HolderCalls*>(userData);
    EXPECT_EQ(code, 0);
    ++calls.count;
    calls.clip->RemoveAnimationSetHolder(&LetGoOnFirstCall, userData);
}

void CountCalls(void* userData, int32_t)
{
    ++static_cast<HolderCalls*>(userData)->count;
}

} // namespace

class AnimationClipTest : public AnimationTest
{
protected:
    AnimationClip* MakeClip(const char* name = "clip")
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        clip->AwakeAfterLoad(0);
        clip->SetName(name);
        Track(clip->GetInstanceID());
        return clip;
    }

    dynamic_array<uint8_t> Write(AnimationClip& clip, uint32_t options = 0)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(options);
        write.BeginWriting(&writer);
        TransferObject(clip, write);
        EXPECT_TRUE(write.FinishWriting());
        return data;
    }

    AnimationClip* Read(const dynamic_array<uint8_t>& data, uint32_t options = 0)
    {
        AnimationClip* copy = MakeClip("copy");
        MemoryCacheReader reader(data.data(), data.size());
        BinaryReadTransfer read(options);
        read.BeginReading(&reader, 0, data.size());
        TransferObject(*copy, read);
        EXPECT_EQ(read.FinishReading(), data.size());
        return copy;
    }

    // Every curve of the compiled clip sampled at `time`.
    static std::vector<float> Sample(const AnimationClip& clip, float time)
    {
        const ClipMuscleConstant* m = clip.GetMuscleClip();
        if (m == nullptr || m->m_Clip.Get() == nullptr)
            return {};
        zizedez::memory::ChainedAllocator alloc(4096, kMemTempAlloc);
        ClipSampleCache* cache = CreateClipSampleCache(*m->m_Clip.Get(), alloc);
        ClipSampleBuffer* buffer = CreateClipSampleBuffer(*m->m_Clip.Get(), alloc);
        SampleClipCurves(*m->m_Clip.Get(), *cache, time, *buffer);
        return std::vector<float>(buffer->values, buffer->values + buffer->curveCount);
    }

    // A generic clip of a moving root, a turning child, a constant float and a sprite swap.
    AnimationClip* MakeAnimatedClip()
    {
        AnimationClip* clip = MakeClip("walk");
        clip->AddPositionCurve(RampVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(2, 0, 4)), "");
        clip->AddRotationCurve(TurnCurve({0.0f, 0.5f, 1.0f}), "Body/Arm");
        clip->AddFloatCurve(Ramp(0.0f, 3.0f, 1.0f, 3.0f), "Body", PersistentTypeID::SpriteRenderer, "m_Color.a");
        std::vector<PPtrKeyframe> keys(2);
        keys[0].time = 0.0f;
        keys[0].value = PPtr<Object>(clip);
        keys[1].time = 0.5f;
        keys[1].value = PPtr<Object>(clip);
        clip->AddPPtrCurve(keys, "Body", PersistentTypeID::SpriteRenderer, "m_Sprite");
        AnimationEvent e;
        e.time = 0.25f;
        e.functionName = "Step";
        clip->AddEvent(e);
        return clip;
    }
};

TEST_F(AnimationClipTest, StoredFieldsInOrder)
{
    const char* const fields[] = {"m_Name", "m_Legacy", "m_Compressed", "m_UseHighQualityCurve", "m_RotationCurves",
                                  "m_CompressedRotationCurves", "m_EulerCurves", "m_PositionCurves", "m_ScaleCurves",
                                  "m_FloatCurves", "m_PPtrCurves", "m_SampleRate", "m_WrapMode", "m_Bounds",
                                  "m_MuscleClipSize", "m_MuscleClip", "m_ClipBindingConstant", "m_HasGenericRootTransform",
                                  "m_HasMotionFloatCurves", "m_Events"};
    for (bool skipCompressed : {false, true})
    {
        AnimationClip* clip = MakeClip();
        clip->SetCompressed(true);
        TypeTree tree;
        BuildObjectTypeTree(*clip, tree, skipCompressed ? AnimationClip::kSkipCompressedRotationCurves : 0);
        EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
        std::vector<std::string> names;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.NextSibling())
            names.push_back(it.Name());
        std::vector<std::string> expected(std::begin(fields), std::end(fields));
        if (skipCompressed)
            expected.erase(expected.begin() + 5);
        EXPECT_EQ(names, expected);
        const struct
        {
            const char* path;
            const char* type;
        } nodes[] = {{"m_MuscleClip", "ClipMuscleConstant"},        {"m_MuscleClip.m_Clip", "OffsetPtr"},
                     {"m_MuscleClip.m_Clip.data", "Clip"},          {"m_MuscleClip.m_IndexArray", "staticvector"},
                     {"m_MuscleClip.m_StartX.t", "float3"},         {"m_MuscleClip.m_DeltaPose.m_TDoFArray", "staticvector"},
                     {"m_MuscleClip.m_ValueArrayDelta", "vector"},  {"m_FloatCurves", "vector"},
                     {"m_ClipBindingConstant.genericBindings", "vector"}, {"m_Bounds", "AABB"}};
        for (const auto& n : nodes)
        {
            TypeTreeIterator it = tree.Root().FindByPath(n.path);
            ASSERT_FALSE(it.IsNull()) << n.path;
            EXPECT_STREQ(it.TypeName(), n.type) << n.path;
        }
        EXPECT_EQ(tree.Root().FindByPath("m_MuscleClip").GetNode().m_Version, 3);
    }
}

TEST_F(AnimationClipTest, CompiledClipRoundTripsAndSamplesAlike)
{
    AnimationClip* clip = MakeAnimatedClip();
    clip->GetSettings().stopTime = 1.0f;
    clip->GenerateMuscleClip();
    ASSERT_TRUE(clip->HasMuscleClip());
    EXPECT_TRUE(clip->HasGenericRootTransform());
    // Position (3) + rotation (4) streamed, the sprite swap (1) streamed, the constant float (1).
    EXPECT_EQ(ClipValueCount(*clip->GetMuscleClip()), 9u);
    ASSERT_EQ(clip->GetBindingConstant().genericBindings.size(), 4u);
    EXPECT_EQ(clip->GetBindingConstant().genericBindings[0].attribute, 1u);
    EXPECT_EQ(clip->GetBindingConstant().genericBindings[2].isPPtrCurve, 1);
    EXPECT_EQ(clip->GetBindingConstant().pptrCurveMapping.size(), 2u);
    // The reservation covers the constant and everything it points to.
    EXPECT_GE(clip->GetMuscleClipSize(), clip->GetClipAllocator().GetPosition() - uintptr_t(clip->GetClipAllocator().GetCurrentDataStart()));

    AnimationClip* copy = Read(Write(*clip));
    ASSERT_TRUE(copy->HasMuscleClip());
    EXPECT_EQ(copy->GetMuscleClipSize(), clip->GetMuscleClipSize());
    EXPECT_EQ(copy->GetClipAllocator().GetBlockCount(), 1u); // read into one reserved block
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 0.75f, 1.0f, 2.0f})
        EXPECT_EQ(Sample(*copy, t), Sample(*clip, t)) << t;
    const ClipMuscleConstant& m = *copy->GetMuscleClip();
    ASSERT_EQ(m.m_ValueArrayDeltaCount, 9u);
    EXPECT_EQ(m.m_ValueArrayDelta.Get()[0].m_Stop, 2.0f); // the root's x at the stop time
    EXPECT_EQ(m.m_IndexArray[199], -1);
    EXPECT_EQ(copy->GetFloatCurves().size(), 1u);
    EXPECT_EQ(copy->GetFloatCurves()[0].attribute, "m_Color.a");
    EXPECT_EQ(copy->GetFloatCurves()[0].classID, PersistentTypeID::SpriteRenderer);
    EXPECT_EQ(copy->GetEvents().size(), 1u);
    EXPECT_EQ(copy->GetEvents()[0].functionName, "Step");
    EXPECT_EQ(copy->GetRotationCurves()[0].path, "Body/Arm");
    EXPECT_EQ(copy->GetRotationCurves()[0].curve.GetKeyCount(), 3);
    EXPECT_EQ(copy->GetBindingConstant().genericBindings.size(), 4u);
}

TEST_F(AnimationClipTest, CompressedRotationsAndTheSkipOption)
{
    AnimationClip* clip = MakeClip("turns");
    clip->SetLegacy(true);
    clip->SetCompressed(true);
    clip->AddRotationCurve(TurnCurve({0.0f, 0.5f, 1.004f}), "A");

    AnimationClip* copy = Read(Write(*clip));
    ASSERT_EQ(copy->GetRotationCurves().size(), 1u);
    const AnimationCurveQuat& back = copy->GetRotationCurves()[0].curve;
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.0f);
    EXPECT_NEAR(back.GetKey(1).value.y, std::sin(0.3f), 0.003f);
    EXPECT_EQ(copy->GetRotationCurves()[0].path, "A");

    // With the skip option nothing of the rotations is stored, and nothing comes back.
    AnimationClip* skipped = Read(Write(*clip, AnimationClip::kSkipCompressedRotationCurves), AnimationClip::kSkipCompressedRotationCurves);
    EXPECT_TRUE(skipped->GetRotationCurves().empty());
    EXPECT_LT(Write(*clip, AnimationClip::kSkipCompressedRotationCurves).size(), Write(*clip).size());
}

TEST_F(AnimationClipTest, NegativeKeyTimesAreReportedOncePerCompression)
{
    AnimationClip* clip = MakeClip("early");
    clip->SetCompressed(true);
    clip->SetLegacy(true);
    for (float first : {-1.0f, -1.0f, 0.0f, -1.0f})
        clip->AddRotationCurve(TurnCurve({first, first + 1.0f}), "A");
    const std::string message = "Animation Clip early contains negative time keys. This may cause your animation to look wrong, as "
                                "negative time keys are not supported in compressed animation clips!";
    size_t before = TestLog::Count(message);
    AnimationClip* copy = Read(Write(*clip));
    EXPECT_EQ(TestLog::Count(message), before + 1);
    // The shift to 0 is not undone.
    EXPECT_FLOAT_EQ(copy->GetRotationCurves()[0].curve.GetKey(0).time, 0.0f);
}

TEST_F(AnimationClipTest, RangeFromCurvesEventsAndCompiledClip)
{
    AnimationClip* empty = MakeClip();
    empty->SetLegacy(true);
    float start, stop;
    empty->GetRange(start, stop);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(stop, 1.0f);

    AnimationClip* swap = MakeClip();
    swap->SetLegacy(true);
    swap->SetSampleRate(10.0f);
    std::vector<PPtrKeyframe> keys(2);
    keys[1].time = 2.0f;
    swap->AddPPtrCurve(keys, "", PersistentTypeID::SpriteRenderer, "m_Sprite");
    swap->GetRange(start, stop);
    EXPECT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(stop, 2.1f);

    AnimationClip* events = MakeClip();
    events->SetLegacy(true);
    events->AddFloatCurve(Ramp(1.0f, 0.0f, 3.0f, 1.0f), "", PersistentTypeID::Transform, "x");
    for (float t : {-kInf, std::nanf(""), 5.0f})
    {
        AnimationEvent e;
        e.time = t;
        events->AddEvent(e);
    }
    events->ClipWasModified();
    events->GetRange(start, stop);
    EXPECT_EQ(start, 1.0f);
    EXPECT_EQ(stop, 5.0f);

    // A compiled clip without curves keeps the settings' range.
    AnimationClip* compiled = MakeClip();
    AnimationEvent e;
    e.time = 0.5f;
    compiled->AddEvent(e);
    compiled->GetSettings().startTime = 0.5f;
    compiled->GetSettings().stopTime = 3.0f;
    compiled->GenerateMuscleClip();
    ASSERT_TRUE(compiled->HasMuscleClip());
    compiled->GetRange(start, stop);
    EXPECT_EQ(start, 0.5f);
    EXPECT_EQ(stop, 3.0f);
    EXPECT_EQ(compiled->GetLength(), 2.5f);
}

TEST_F(AnimationClipTest, DamagedOrMissingCompiledFormsOnLoad)
{
    // Stored before it was compiled: the reader drops the placeholder, so the first use compiles.
    AnimationClip* uncompiled = MakeClip("uncompiled");
    uncompiled->AddFloatCurve(Ramp(0.0f, 0.0f, 1.0f, 1.0f), "", PersistentTypeID::SpriteRenderer, "m_Color.r");
    AnimationClip* copy = Read(Write(*uncompiled));
    EXPECT_FALSE(copy->HasMuscleClip());
    copy->EnsureMuscleClip();
    EXPECT_TRUE(copy->HasMuscleClip());

    // A compiled stream whose key names a curve past the count is refused with an error.
    AnimationClip* damaged = MakeAnimatedClip();
    damaged->GenerateMuscleClip();
    Clip* clip = const_cast<Clip*>(damaged->GetMuscleClip()->m_Clip.Get());
    clip->m_StreamedClip.data.Get()[2] = 999;
    const size_t errors = TestLog::Entries().size();
    AnimationClip* refused = Read(Write(*damaged));
    EXPECT_FALSE(refused->HasMuscleClip());
    ASSERT_GT(TestLog::Entries().size(), errors);
    EXPECT_NE(TestLog::Entries().back().message.find("damaged compiled curves"), std::string::npos);
}

TEST_F(AnimationClipTest, SpeedsAndNotificationsOfTheCompiledForm)
{
    AnimationClip* clip = MakeClip();
    clip->AddFloatCurve(Ramp(0.0f, 0.0f, 1.0f, 1.0f), "", PersistentTypeID::SpriteRenderer, "m_Color.r");
    EXPECT_EQ(clip->GetApparentSpeed(), 0.0f);
    clip->EnsureMuscleClip();
    ClipMuscleConstant& m = const_cast<ClipMuscleConstant&>(*clip->GetMuscleClip());
    m.m_AverageSpeed = math::float4(3, 0, 4, 0);
    m.m_AverageAngularSpeed = 2.0f;
    EXPECT_FLOAT_EQ(clip->GetApparentSpeed(), 10.0f);

    // Users caching data built from the clip hear when it is cleared, and may let go meanwhile.
    HolderCalls calls;
    calls.clip = clip;
    clip->AddAnimationSetHolder(&LetGoOnFirstCall, &calls);
    clip->ClipWasModified(true);
    EXPECT_EQ(calls.count, 1);
    EXPECT_FALSE(clip->HasMuscleClip());
    EXPECT_EQ(clip->GetClipAllocator().GetBlockCount(), 0u);
    clip->EnsureMuscleClip();
    clip->EnsureMuscleClip();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(clip->GetClipAllocator().GetBlockCount(), 1u); // a rebuild starts from an empty allocator
}

TEST_F(AnimationClipTest, SetCurveRoutesTransformPropertiesAndFloatCurves)
{
    AnimationCurve ramp = Ramp(0.0f, 1.0f, 2.0f, 5.0f);
    const std::string invalidEuler = "Can't assign curve because m_LocalEuler.w is not a valid Transform property.";
    struct Row
    {
        const TypeRecord* type;
        const char* property;
        size_t rotations, eulers, positions, scales, floats;
    } rows[] = {
        {TypeOf<Transform>(), "localPosition.y", 0, 0, 1, 0, 0},
        {&NativeType::RectTransform, "localPosition.y", 0, 0, 0, 0, 1}, // positions only on the exact class
        {&NativeType::RectTransform, "localScale.z", 0, 0, 0, 1, 0},
        {TypeOf<Transform>(), "m_LocalRotation.w", 1, 0, 0, 0, 0},
        {TypeOf<Transform>(), "m_LocalEuler.w", 0, 1, 0, 0, 0}, // invalid letter: an empty curve stays
        {TypeOf<Transform>(), "m_LocalScaleX", 0, 0, 0, 1, 0},
        {TypeOf<Transform>(), "m_Color.a", 0, 0, 0, 0, 1},
    };
    for (const Row& r : rows)
    {
        AnimationClip* clip = MakeClip();
        clip->SetLegacy(true);
        clip->SetCurve("", r.type, 0, r.property, &ramp);
        EXPECT_EQ(clip->GetRotationCurves().size(), r.rotations) << r.property;
        EXPECT_EQ(clip->GetEulerCurves().size(), r.eulers) << r.property;
        EXPECT_EQ(clip->GetPositionCurves().size(), r.positions) << r.property;
        EXPECT_EQ(clip->GetScaleCurves().size(), r.scales) << r.property;
        EXPECT_EQ(clip->GetFloatCurves().size(), r.floats) << r.property;
    }
    EXPECT_GE(TestLog::Count(invalidEuler), 1u);

    AnimationClip* clip = MakeClip();
    clip->SetLegacy(true);
    clip->SetCurve("", TypeOf<Transform>(), 0, "localPosition.y", &ramp);
    const AnimationCurveVec3& position = clip->GetPositionCurves()[0].curve;
    ASSERT_EQ(position.GetKeyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(position.GetKey(i).value.x, 0.0f);
        EXPECT_EQ(position.GetKey(i).value.z, 0.0f);
    }
    EXPECT_EQ(position.GetKey(1).value.y, 5.0f);
    clip->SetCurve("", TypeOf<Transform>(), 0, "localPosition.x", &ramp);
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.GetKey(1).value.x, 5.0f);
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.GetKey(1).value.y, 5.0f);
}

TEST_F(AnimationClipTest, SetCurveRemovalsRefusalsAndNotifications)
{
    AnimationCurve ramp = Ramp(0.0f, 1.0f, 2.0f, 5.0f);
    AnimationClip* compiled = MakeClip();
    const size_t refusals = TestLog::Count("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
    compiled->SetCurve("", TypeOf<Transform>(), 0, "localPosition.y", &ramp);
    EXPECT_EQ(TestLog::Count("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"), refusals + 1);
    EXPECT_TRUE(compiled->GetPositionCurves().empty());

    AnimationClip* clip = MakeClip();
    clip->SetLegacy(true);
    HolderCalls calls;
    calls.clip = clip;
    clip->AddAnimationSetHolder(&CountCalls, &calls);
    clip->SetCurve("", TypeOf<Transform>(), 0, "m_LocalScale.x", &ramp);
    EXPECT_EQ(calls.count, 1);
    clip->SetCurve("", TypeOf<Transform>(), 0, "m_LocalScale.x", nullptr);
    EXPECT_EQ(TestLog::Count("Can't remove individual scale animation curve m_LocalScale.x you must remove the entire animation "
                             "curve with m_LocalScale."),
              1u);
    EXPECT_EQ(clip->GetScaleCurves().size(), 1u);
    clip->SetCurve("", TypeOf<Transform>(), 0, "m_LocalScale", nullptr);
    EXPECT_TRUE(clip->GetScaleCurves().empty());
    EXPECT_EQ(calls.count, 2);
    clip->SetCurve("Nowhere", TypeOf<Transform>(), 0, "m_LocalScale", nullptr); // nothing there: no notification
    clip->SetCurve("", &NativeType::SpriteRenderer, 0, "m_Color.a", nullptr);
    EXPECT_EQ(calls.count, 2);

    // Float curves differing only in their script are two curves; setting one replaces only it.
    AnimationCurve flat = Ramp(0.0f, 7.0f, 1.0f, 7.0f);
    clip->SetCurve("", &NativeType::MonoBehaviour, 11, "speed", &ramp);
    clip->SetCurve("", &NativeType::MonoBehaviour, 12, "speed", &ramp);
    clip->SetCurve("", &NativeType::MonoBehaviour, 12, "speed", &flat);
    ASSERT_EQ(clip->GetFloatCurves().size(), 2u);
    EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetKey(0).value, 1.0f);
    EXPECT_EQ(clip->GetFloatCurves()[1].curve.GetKey(0).value, 7.0f);
    EXPECT_EQ(clip->GetFloatCurves()[1].script.GetInstanceID(), 12);
}

namespace
{
// An AnimationClip as older versions stored it: the clip kind as a type code, float curves.
struct OlderClip
{
    int version = 5;
    bool hasType = false;
    int32_t m_AnimationType = 1;
    core::string m_Name;
    std::vector<FloatCurve> m_FloatCurves;

    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Name, "m_Name");
        if (hasType)
            transfer.Transfer(m_AnimationType, "m_AnimationType");
        transfer.Transfer(m_FloatCurves, "m_FloatCurves");
    }
};
} // namespace

TEST_F(AnimationClipTest, OlderStoredClipsAreUpgraded)
{
    const struct
    {
        int version;
        bool hasType;
        int32_t type;
        bool legacy;
    } kinds[] = {{5, false, 0, true}, {5, true, 2, false}, {5, true, 1, true}, {6, true, 2, false}};
    for (const auto& k : kinds)
    {
        OlderClip stored;
        stored.version = k.version;
        stored.hasType = k.hasType;
        stored.m_AnimationType = k.type;
        AnimationClip* clip = MakeClip();
        ASSERT_TRUE(ConvertInto(*clip, stored));
        // A version-6 clip has no type code: it keeps the flag it had (not legacy).
        EXPECT_EQ(clip->IsLegacy(), k.legacy) << k.version << " " << k.type;
    }

    // Up to version 4 the root motion of a generic clip was named "Motion"; only the animator's curves move.
    OlderClip generic;
    generic.version = 4;
    generic.hasType = true;
    generic.m_AnimationType = 2;
    generic.m_FloatCurves.resize(2);
    generic.m_FloatCurves[0].attribute = "MotionT.x";
    generic.m_FloatCurves[0].classID = PersistentTypeID::Animator;
    generic.m_FloatCurves[1].attribute = "MotionQ.w";
    generic.m_FloatCurves[1].classID = PersistentTypeID::SpriteRenderer;
    AnimationClip* clip = MakeClip();
    ASSERT_TRUE(ConvertInto(*clip, generic));
    ASSERT_EQ(clip->GetFloatCurves().size(), 2u);
    EXPECT_EQ(clip->GetFloatCurves()[0].attribute, "RootT.x");
    EXPECT_EQ(clip->GetFloatCurves()[1].attribute, "MotionQ.w");
}

TEST_F(AnimationClipTest, DamagedImagesNeverCrashTheReader)
{
    AnimationClip* source = MakeAnimatedClip();
    source->SetCompressed(true);
    source->GenerateMuscleClip();
    const dynamic_array<uint8_t> image = Write(*source);
    size_t readable = 0;
    // Reads whatever the bytes hold into a fresh clip, uses it, and destroys it.
    auto readAndUse = [&](const dynamic_array<uint8_t>& bytes) {
        AnimationClip* copy = MakeClip("damaged");
        MemoryCacheReader reader(bytes.data(), bytes.size());
        BinaryReadTransfer read(0);
        read.BeginReading(&reader, 0, bytes.size());
        TransferObject(*copy, read);
        read.FinishReading();
        if (copy->HasMuscleClip())
        {
            ++readable;
            for (float t : {-1.0f, 0.25f, 3.0f})
                Sample(*copy, t);
        }
        float start, stop;
        copy->GetRange(start, stop);
        DestroyWithoutChecks(copy);
    };
    for (size_t at = 0; at < image.size(); at += 3)
        for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F)})
        {
            dynamic_array<uint8_t> damaged(kMemTempAlloc);
            damaged.assign(image.begin(), image.end());
            damaged[at] = value;
            readAndUse(damaged);
        }
    // Cut short anywhere.
    for (size_t length = 0; length < image.size(); length += 37)
    {
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        cut.assign(image.begin(), image.begin() + length);
        readAndUse(cut);
    }
    EXPECT_GT(readable, 0u);
}

TEST_F(AnimationClipTest, HumanoidBindingNamesDecideMotionAndHumanCurves)
{
    const struct
    {
        const char* name;
        int32_t index;
    } names[] = {{"RootQ.w", 13}, {"LeftHand.Thumb.1 Stretched", 97}, {"RightHandTDOF.z", 199}, {"Spine Front-Back", 42},
                 {"MotionQ.x", 3}, {"NoSuchName", -1}};
    for (const auto& n : names)
        EXPECT_EQ(BindingIndexFromCRC(ComputeCRC32(n.name, std::strlen(n.name))), n.index) << n.name;
    EXPECT_EQ(BindingName(42), "Spine Front-Back");
    EXPECT_EQ(TDoFBone(21), -1);
    EXPECT_EQ(TDoFBone(-1), -1);
    EXPECT_EQ(TDoFBone(0), 7);

    // An animator curve on binding 3 (motion) marks motion curves; binding 20 (a goal) or an unknown
    // name does not, and a goal curve makes the clip humanoid.
    const struct
    {
        const char* attribute;
        bool motion;
        bool human;
    } curves[] = {{"MotionQ.x", true, false}, {"LeftFootQ.z", false, true}, {"Unknown", false, false}};
    for (const auto& c : curves)
    {
        AnimationClip* clip = MakeClip();
        clip->AddFloatCurve(Ramp(0.0f, 0.0f, 1.0f, 1.0f), "", PersistentTypeID::Animator, c.attribute);
        EXPECT_EQ(clip->IsHumanMotion(), c.human) << c.attribute;
        clip->GenerateMuscleClip();
        EXPECT_EQ(clip->HasMotionFloatCurves(), c.motion) << c.attribute;
        EXPECT_EQ(clip->IsHumanMotion(), c.human) << c.attribute; // now from the compiled form's index table
    }
}

TEST_F(AnimationClipTest, WeightedSegmentsAreResampledForTheBuild)
{
    AnimationCurve curve = Ramp(0.0f, 0.0f, 1.0f, 1.0f);
    KeyframeFloat& first = curve.GetKeyWritable(0);
    first.weightedMode = kOutWeighted;
    first.outWeight = 0.9f;
    first.outSlope = 3.0f;
    curve.ResetCaches();
    AnimationCurve resampled = ResampleWeightedSegments(curve, 30.0f);
    ASSERT_EQ(resampled.GetKeyCount(), 31);
    EXPECT_EQ(resampled.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(resampled.GetKey(1).time, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(resampled.GetKey(29).time, 29.0f / 30.0f);
    EXPECT_EQ(resampled.GetKey(30).time, 1.0f);
    EXPECT_FALSE(resampled.AnyWeightedKey());
    EXPECT_EQ(ResampleWeightedSegments(Ramp(0.0f, 0.0f, 1.0f, 1.0f), 30.0f).GetKeyCount(), 2);

    // The compiled clip follows the weighted shape.
    AnimationClip* clip = MakeClip();
    clip->SetSampleRate(30.0f);
    clip->AddFloatCurve(curve, "", PersistentTypeID::SpriteRenderer, "m_Color.r");
    clip->EnsureMuscleClip();
    for (float t : {0.1f, 0.37f, 0.5f, 0.83f})
        EXPECT_NEAR(Sample(*clip, t)[0], curve.Evaluate(t), 2e-3f) << t;
}
