// The animator component: its stored form and older data, Reset, the skeleton queries skinned
// renderers bind through (and the module interface's bone check), and the object events its
// listeners hear when it tears its bindings down.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tests/support/TestStartup.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "tests/support/ConvertingReadHelpers.h"

namespace
{
class AnimatorTest : public AnimationTest
{
};

// The layout of version 2: physics animation was a flag of its own.
struct AnimatorVersion2
{
    bool m_Enabled = true;
    int32_t m_CullingMode = 1;
    int32_t m_UpdateMode = 2;
    bool m_ApplyRootMotion = true;
    bool m_LinearVelocityBlending = false;
    bool m_AnimatePhysics = false;
    bool hasAnimatePhysics = true;
    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
        if (hasAnimatePhysics)
            transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
    }
};

int g_EventCalls = 0;
std::vector<int32_t> g_EventCodes;
void RecordEvent(void* userData, Object* sender, int32_t code)
{
    (void)sender;
    ++*static_cast<int*>(userData);
    g_EventCodes.push_back(code);
}
} // namespace

TEST_F(AnimatorTest, StoredFormRoundTripsAndTypeTreeHasTheFieldsInOrder)
{
    Animator* source = MakeAnimator();
    AnimatorController* avatar = MakeController("stands for an avatar");
    source->SetAvatar(PPtr<NamedObject>(avatar));
    source->SetCullingMode(kAnimatorCullAllWhenHidden);
    source->SetUpdateMode(kAnimatorUnscaledFrameTime);
    source->SetApplyRootMotion(true);
    source->SetHasTransformHierarchy(false);
    source->SetKeepAnimatorControllerStateOnDisable(true);

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    struct Field
    {
        const char* name;
        const char* type;
        int32_t size;
    };
    const Field fields[] = {{"m_Avatar", "PPtr<NamedObject>", -1},
                            {"m_Controller", "PPtr<RuntimeAnimatorController>", -1},
                            {"m_CullingMode", "int", 4},
                            {"m_UpdateMode", "int", 4},
                            {"m_ApplyRootMotion", "bool", 1},
                            {"m_LinearVelocityBlending", "bool", 1},
                            {"m_HasTransformHierarchy", "bool", 1},
                            {"m_AllowConstantClipSamplingOptimization", "bool", 1},
                            {"m_KeepAnimatorControllerStateOnDisable", "bool", 1}};
    for (const Field& f : fields)
    {
        TypeTreeIterator it = tree.Root().FindByPath(f.name);
        ASSERT_FALSE(it.IsNull()) << f.name;
        EXPECT_STREQ(it.TypeName(), f.type) << f.name;
        if (f.size > 0)
        {
            EXPECT_EQ(it.GetNode().m_ByteSize, f.size) << f.name;
        }
        if (f.size == 1)
        {
            EXPECT_NE(it.GetNode().m_MetaFlag & 0x800000u, 0u) << f.name;
        }
    }
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);

    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        TransferObject(*source, write);
        ASSERT_TRUE(write.FinishWriting());
    }
    Animator* copy = MakeAnimator();
    MemoryCacheReader reader(data.data(), data.size());
    BinaryReadTransfer read(0);
    read.BeginReading(&reader, 0, data.size());
    TransferObject(*copy, read);
    EXPECT_EQ(read.FinishReading(), data.size());
    EXPECT_EQ(copy->GetAvatar(), PPtr<NamedObject>(avatar));
    EXPECT_EQ(copy->GetCullingMode(), kAnimatorCullAllWhenHidden);
    EXPECT_EQ(copy->GetUpdateMode(), kAnimatorUnscaledFrameTime);
    EXPECT_TRUE(copy->GetApplyRootMotion());
    EXPECT_FALSE(copy->GetHasTransformHierarchy());
    EXPECT_TRUE(copy->GetAllowConstantClipSamplingOptimization());
    EXPECT_TRUE(copy->GetKeepAnimatorControllerStateOnDisable());
}

TEST_F(AnimatorTest, OlderDataTakesTheUpdateModeFromThePhysicsFlag)
{
    struct Case
    {
        bool present;
        bool animatePhysics;
        int32_t expected;
    };
    // The stored update mode (2) is never taken from version 2 data.
    const Case cases[] = {{true, true, kAnimatorFixedStepTime}, {true, false, kAnimatorScaledFrameTime}, {false, false, kAnimatorScaledFrameTime}};
    for (const Case& c : cases)
    {
        Animator* a = MakeAnimator();
        AnimatorVersion2 stored;
        stored.hasAnimatePhysics = c.present;
        stored.m_AnimatePhysics = c.animatePhysics;
        ASSERT_TRUE(ConvertInto(*a, stored));
        EXPECT_EQ(a->GetUpdateMode(), c.expected) << c.present << c.animatePhysics;
        EXPECT_EQ(a->GetCullingMode(), 1);
        EXPECT_TRUE(a->GetApplyRootMotion());
    }
}

TEST_F(AnimatorTest, ResetKeepsBlendingAndSamplingChoicesAndSpeedClampsOutsideRecording)
{
    Animator* a = MakeAnimator();
    a->SetLinearVelocityBlending(true);
    a->SetAllowConstantClipSamplingOptimization(false);
    a->SetApplyRootMotion(true);
    a->SetUpdateMode(kAnimatorFixedStepTime);
    a->SetCullingMode(kAnimatorCullPoseWhenHidden);
    a->SetHasTransformHierarchy(false);
    a->SetKeepAnimatorControllerStateOnDisable(true);
    a->Reset();
    EXPECT_TRUE(a->GetLinearVelocityBlending());
    EXPECT_FALSE(a->GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(a->GetApplyRootMotion());
    EXPECT_EQ(a->GetUpdateMode(), kAnimatorScaledFrameTime);
    EXPECT_EQ(a->GetCullingMode(), kAnimatorNeverCull);
    EXPECT_TRUE(a->GetHasTransformHierarchy());
    EXPECT_FALSE(a->GetKeepAnimatorControllerStateOnDisable());

    const float cases[][2] = {{2.5f, 2.5f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
    {
        a->SetSpeed(c[0]);
        EXPECT_EQ(a->GetSpeed(), c[1]) << c[0];
    }
}

TEST_F(AnimatorTest, SkeletonQueriesMapBoneHashesToNodeIndices)
{
    Animator* a = MakeAnimator();
    uint16_t index = 0;
    const uint32_t bones[] = {30, 10, 20};
    uint16_t mapped[3] = {7, 7, 7};
    // Without an avatar there is no skeleton to map onto.
    EXPECT_FALSE(a->GetSkeletonIndexFromBoneHash(10, index));
    EXPECT_EQ(index, kNoSkeletonIndex);
    EXPECT_FALSE(a->MapBoneHashesToSkeleton(bones, 3, mapped));

    // The first node carrying a hash wins.
    a->SetAvatarSkeleton({10, 20, 30, 20});
    ASSERT_TRUE(a->GetSkeletonIndexFromBoneHash(20, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(a->GetSkeletonIndexFromBoneHash(99, index));
    EXPECT_EQ(index, kNoSkeletonIndex);

    ASSERT_TRUE(a->MapBoneHashesToSkeleton(bones, 3, mapped));
    EXPECT_EQ(mapped[0], 2);
    EXPECT_EQ(mapped[1], 0);
    EXPECT_EQ(mapped[2], 1);
    EXPECT_TRUE(a->MapBoneHashesToSkeleton(nullptr, 0, nullptr));

    // Mapping stops at the first unknown bone: earlier slots are filled, later ones untouched.
    const uint32_t broken[] = {10, 99, 30};
    uint16_t partial[3] = {7, 7, 7};
    EXPECT_FALSE(a->MapBoneHashesToSkeleton(broken, 3, partial));
    EXPECT_EQ(partial[0], 0);
    EXPECT_EQ(partial[1], kNoSkeletonIndex);
    EXPECT_EQ(partial[2], 7);
}

TEST_F(AnimatorTest, ListenersHearEventThreeAtEveryTeardownAndTwoAtDestruction)
{
    Animator* a = MakeAnimator();
    int first = 0;
    int second = 0;
    g_EventCodes.clear();
    a->AddObjectEventCallback(&RecordEvent, &first);
    a->AddObjectEventCallback(&RecordEvent, &second);
    EXPECT_TRUE(a->HasObjectEventCallback(&RecordEvent, &first));

    // A new skeleton drops the bindings built on the old one.
    a->SetAvatarSkeleton({1});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // A removed pair hears nothing more; the other still does (game object deactivation).
    a->RemoveObjectEventCallback(&RecordEvent, &first);
    EXPECT_FALSE(a->HasObjectEventCallback(&RecordEvent, &first));
    a->GetGameObject()->SetActive(false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    a->GetGameObject()->SetActive(true);

    g_EventCodes.clear();
    DestroyAnimatorObject(a);
    ASSERT_GE(g_EventCodes.size(), 2u);
    EXPECT_EQ(g_EventCodes.front(), kAnimatorBindingsTornDownEvent);
    EXPECT_EQ(g_EventCodes.back(), kWillDestroyEvent);
}

TEST_F(AnimatorTest, TheModuleInterfaceIsPublishedOnceAndChecksTheBonesOfAnOptimisedAnimator)
{
    CleanupAnimationModule();
    EXPECT_EQ(GetIAnimation(), nullptr);
    InitializeAnimationModule();
    IAnimation* first = GetIAnimation();
    InitializeAnimationModule();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GetIAnimation(), first) << "a second load makes no second interface";

    Animator* a = MakeAnimator();
    a->SetAvatarSkeleton({10, 20, 30});
    const uint32_t good[] = {10, 30};
    int32_t out[3] = {7, 7, 7};
    EXPECT_FALSE(CheckBonesAgainstAvatar(*a, good, 2, out)) << "an animator with its hierarchy binds by transforms";
    a->SetHasTransformHierarchy(false);
    EXPECT_TRUE(CheckBonesAgainstAvatar(*a, good, 0, out));
    ASSERT_TRUE(CheckBonesAgainstAvatar(*a, good, 2, out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    const uint32_t broken[] = {10, 99, 30};
    int32_t partial[3] = {7, 7, 7};
    EXPECT_FALSE(CheckBonesAgainstAvatar(*a, broken, 3, partial));
    EXPECT_EQ(partial[0], 0);
    EXPECT_EQ(partial[1], -1);
    EXPECT_EQ(partial[2], 7);
    EXPECT_EQ(TestLog::Count("The input bones do not match the skeleton of the Avatar(NULL)."), 1u);
    CleanupAnimationModule();
    EXPECT_EQ(GetIAnimation(), nullptr);
}

TEST_F(AnimatorTest, AControllerRoundTripsItsLayersStatesParametersAndNames)
{
    AnimatorController* source = MakeController("walk");
    source->AddLayer("Base Layer");
    source->AddState(0, "Idle");
    source->AddState(0, "Run", 2.0f);
    source->SetDefaultState(0, 1);
    source->AddParameter("open", kAnimatorParameterBool, 0.0f, 0, true);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        TransferObject(*source, write);
        ASSERT_TRUE(write.FinishWriting());
    }
    AnimatorController* copy = MakeController("copy");
    MemoryCacheReader reader(data.data(), data.size());
    BinaryReadTransfer read(0);
    read.BeginReading(&reader, 0, data.size());
    TransferObject(*copy, read);
    EXPECT_EQ(read.FinishReading(), data.size());
    const ControllerConstant* c = copy->GetControllerConstant();
    ASSERT_EQ(c->m_LayerArray.size(), 1u);
    ASSERT_EQ(c->m_LayerArray[0].m_StateConstantArray.size(), 2u);
    EXPECT_EQ(c->m_LayerArray[0].m_DefaultState, 1u);
    EXPECT_EQ(c->m_LayerArray[0].m_StateConstantArray[1].m_FullPathID, AnimatorStringToHash("Base Layer.Run"));
    EXPECT_EQ(copy->GetNameFromHash(AnimatorStringToHash("Base Layer.Run")), "Base Layer.Run");
    ASSERT_EQ(c->m_Values.size(), 1u);
    EXPECT_TRUE(c->m_Values[0].m_DefaultBool);
    EXPECT_STREQ(copy->GetName(), "walk");

    // The converting read (data written with its type tree) takes the same fields.
    AnimatorController* converted = MakeController("converted");
    ASSERT_TRUE(ConvertInto(*converted, *source));
    ASSERT_EQ(converted->GetControllerConstant()->m_LayerArray.size(), 1u);
    EXPECT_EQ(converted->GetControllerConstant()->m_LayerArray[0].m_StateConstantArray.size(), 2u);
    EXPECT_EQ(converted->GetNameFromHash(AnimatorStringToHash("Run")), "Run");
}

TEST_F(AnimatorTest, DeactivationKeepsTheControllerStateOnlyWhenAskedWhileDisablingAlwaysKeepsIt)
{
    AnimatorController* controller = MakeController();
    controller->AddLayer("Base Layer");
    controller->AddState(0, "Idle");
    controller->AddState(0, "Run");
    struct Case
    {
        bool keepState;
        bool deactivateObject; // else only the component is disabled
        int32_t stateAfter;
    };
    const Case cases[] = {{false, true, 0}, {true, true, 1}, {false, false, 1}, {true, false, 1}};
    for (const Case& c : cases)
    {
        Animator* a = MakeAnimator();
        a->SetKeepAnimatorControllerStateOnDisable(c.keepState);
        a->SetController(controller);
        ASSERT_TRUE(a->IsPlaying());
        ASSERT_TRUE(AnimatorPlay(*a, AnimatorStringToHash("Run"), -1, -std::numeric_limits<float>::infinity()));
        if (c.deactivateObject)
        {
            a->GetGameObject()->SetActive(false);
            EXPECT_FALSE(AnimatorPlay(*a, AnimatorStringToHash("Idle"), -1, 0.0f)) << "an inactive animator plays nothing";
            a->GetGameObject()->SetActive(true);
        }
        else
        {
            a->SetEnabled(false);
            EXPECT_EQ(GetActiveAnimatorCount(), 0u) << "a disabled animator leaves the state pass";
            a->SetEnabled(true);
        }
        ASSERT_NE(a->GetControllerPlayable(), nullptr);
        EXPECT_EQ(a->GetControllerPlayable()->GetCurrentState(0), c.stateAfter) << c.keepState << c.deactivateObject;
        DestroyAnimatorObject(a);
    }
}
