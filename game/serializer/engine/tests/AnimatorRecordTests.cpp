// vivov: own unit
// The animator's record: registered under its type, every tag written in order on every save, read
// back into a fresh animator (the recorder times are read and dropped), and a target of another
// type refused.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "tests/support/TestStartup.h"

namespace
{
std::vector<uint8_t> AnimatorBody(Object* target)
{
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    AnimatorSerializer::Write(target, context);
    return std::vector<uint8_t>(writer.GetBuffer(), writer.GetBuffer() + writer.GetLength());
}

void ReadAnimatorBody(Object* target, const std::vector<uint8_t>& body)
{
    TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    AnimatorSerializer::Read(target, context, reader.GetLength());
}

std::vector<int32_t> AnimatorTags(const std::vector<uint8_t>& body)
{
    TaggedBinaryReader r(body.data(), static_cast<int32_t>(body.size()));
    std::vector<int32_t> tags;
    while (r.GetBytesLeft() > 0)
    {
        tags.push_back(r.ReadInt32());
        r.SkipField();
    }
    return tags;
}

class AnimatorRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointerMaybeThreaded(*it, false))
                DestroyWithoutChecks(o);
        TestLog::Close();
    }
    Animator* MakeAnimator(const char* name)
    {
        const char* classes[] = {"Transform", "Animator", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, classes);
        m_Objects.push_back(go->GetInstanceID());
        return go->QueryComponent<Animator>();
    }
    std::vector<int32_t> m_Objects;
};
} // namespace

TEST_F(AnimatorRecordTest, EveryTagIsWrittenInOrderAndReadsBackIntoAFreshAnimator)
{
    const SaveTypeEntry* entry = SaveTypeRegistry::Get(SaveType::Native(&NativeType::Animator));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->writer, &AnimatorSerializer::Write);

    Animator* source = MakeAnimator("walker");
    source->SetApplyRootMotion(true);
    source->SetLogWarnings(false);
    source->SetFireEvents(false);
    source->SetEnabled(false);
    source->SetSpeed(2.5f);
    source->SetUpdateMode(kAnimatorUnscaledFrameTime);
    source->SetCullingMode(kAnimatorCullPoseWhenHidden);
    const std::vector<uint8_t> body = AnimatorBody(source);
    const std::vector<int32_t> expectedTags = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(AnimatorTags(body), expectedTags);

    Animator* copy = MakeAnimator("copy");
    ReadAnimatorBody(copy, body);
    EXPECT_TRUE(copy->GetApplyRootMotion());
    EXPECT_FALSE(copy->GetLogWarnings());
    EXPECT_FALSE(copy->GetFireEvents());
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetSpeed(), 2.5f);
    EXPECT_EQ(copy->GetUpdateMode(), kAnimatorUnscaledFrameTime);
    EXPECT_EQ(copy->GetCullingMode(), kAnimatorCullPoseWhenHidden);
    EXPECT_EQ(AnimatorBody(copy), body) << "the copy writes the same bytes";

    // The controller goes out as a reference to the asset.
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->Reset();
    m_Objects.push_back(controller->GetInstanceID());
    source->SetController(controller);
    const std::vector<uint8_t> withController = AnimatorBody(source);
    TaggedBinaryReader r(withController.data(), static_cast<int32_t>(withController.size()));
    ASSERT_EQ(r.ReadInt32(), 1);
    EXPECT_EQ(r.ReadIntField(), controller->GetInstanceID());
}

TEST_F(AnimatorRecordTest, ATargetOfAnotherTypeIsRefused)
{
    Animator* source = MakeAnimator("walker");
    const std::vector<uint8_t> body = AnimatorBody(source);
    Transform* other = source->GetGameObject()->QueryComponent<Transform>();
    EXPECT_THROW(AnimatorBody(other), std::logic_error);
    EXPECT_THROW(ReadAnimatorBody(other, body), std::logic_error);
}
