#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Kernels/Allocators.h"
#include "Runtime/Animation/MotionUserList.h"
#include "Runtime/Animation/tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/DestroyObjects.h"

namespace
{
// One subscriber: what it heard, in order, and what it does when called.
struct Subscriber
{
    std::vector<int32_t> codes;
    MotionUserRecord record;
    std::function<void()> onCall;

    void Subscribe(MotionUserList& list) { record = MotionUserRecord(&list, this, &Heard); }
    static void Heard(void* userData, int32_t code)
    {
        Subscriber& s = *static_cast<Subscriber*>(userData);
        s.codes.push_back(code);
        if (s.onCall)
            s.onCall();
    }
};

} // namespace

TEST(MotionUserList, RecordsMoveBetweenListsAndLeaveOnDestruction)
{
    MotionUserList a, b;
    Subscriber first, second;
    first.Subscribe(a);
    second.Subscribe(a);
    EXPECT_EQ(a.GetUserCount(), 2u);
    EXPECT_EQ(first.record.GetList(), &a);

    // Assigning from itself, or from a record with the same list and user data, changes nothing.
    first.record = first.record;
    first.record = MotionUserRecord(&a, &first, &Subscriber::Heard);
    EXPECT_EQ(a.GetUserCount(), 2u);

    // Assigning another list's record moves it there.
    first.record = MotionUserRecord(&b, &first, &Subscriber::Heard);
    EXPECT_EQ(a.GetUserCount(), 1u);
    EXPECT_EQ(b.GetUserCount(), 1u);
    EXPECT_TRUE(b.Contains(first.record));
    // A copy subscribes a second time, in the same list.
    {
        MotionUserRecord copy(first.record);
        EXPECT_EQ(b.GetUserCount(), 2u);
    }
    EXPECT_EQ(b.GetUserCount(), 1u);

    // Removing a record not in the list is ignored; a cleared record no longer reports a list.
    MotionUserRecord stranger;
    a.RemoveUser(stranger);
    EXPECT_EQ(a.GetUserCount(), 1u);
    second.record.Detach();
    EXPECT_EQ(a.GetUserCount(), 0u);
    EXPECT_EQ(second.record.GetList(), nullptr);
    EXPECT_EQ(second.record.GetUserData(), &second); // detaching keeps the callback and user data
    second.record.Clear();
    EXPECT_EQ(second.record.GetCallback(), nullptr);

    // A list that goes away first cuts its records loose, which then leave nothing behind.
    auto dying = std::make_unique<MotionUserList>();
    second.Subscribe(*dying);
    dying.reset();
    EXPECT_EQ(second.record.GetList(), nullptr);
}

TEST(MotionUserList, NotifyWalksACopyWhileUsersComeAndGo)
{
    MotionUserList list;
    Subscriber quitter, victim, last, late;
    quitter.Subscribe(list);
    victim.Subscribe(list);
    last.Subscribe(list);
    // The first user leaves and drops the second one (whose record then goes away); a new user joins.
    quitter.onCall = [&] {
        quitter.record.Detach();
        victim.record.Detach();
        late.Subscribe(list);
    };
    list.NotifyUsers(MotionUserRecord::kDataCleared);
    EXPECT_EQ(quitter.codes, std::vector<int32_t>({0}));
    EXPECT_TRUE(victim.codes.empty()); // it had left before its turn
    EXPECT_EQ(last.codes, std::vector<int32_t>({0}));
    EXPECT_TRUE(late.codes.empty()); // joined during the pass: heard from the next one on
    list.NotifyUsers(MotionUserRecord::kDataCleared);
    EXPECT_EQ(quitter.codes.size(), 1u);
    EXPECT_EQ(last.codes.size(), 2u);
    EXPECT_EQ(late.codes.size(), 1u);
}

TEST(MotionUserList, ReleaseTellsEveryUserOnceAndEmptiesTheList)
{
    MotionUserList list;
    std::vector<std::unique_ptr<Subscriber> > subs;
    for (int i = 0; i < 3; ++i)
    {
        subs.push_back(std::make_unique<Subscriber>());
        subs.back()->Subscribe(list);
    }
    // The first user destroys the third one while it hears the news.
    subs[0]->onCall = [&] { subs[2].reset(); };
    list.ReleaseUsers();
    EXPECT_EQ(list.GetUserCount(), 0u);
    for (int i : {0, 1})
    {
        EXPECT_EQ(subs[i]->codes, std::vector<int32_t>({1})) << i;
        EXPECT_EQ(subs[i]->record.GetList(), nullptr) << i;
        EXPECT_EQ(subs[i]->record.GetCallback(), nullptr) << i;
    }
    list.NotifyUsers(MotionUserRecord::kDataCleared);
    EXPECT_EQ(subs[1]->codes.size(), 1u);
}

class MotionUsersTest : public AnimationTest
{
};

TEST_F(MotionUsersTest, ClipsAndControllersTellSubscribersOfRebuildsAndDestruction)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->AwakeAfterLoad(0);
    AnimatorController* controller = MakeController();

    clip->AddFloatCurve(AnimationCurve(), "", PersistentTypeID::SpriteRenderer, "m_Color.r");
    clip->EnsureMuscleClip();

    Subscriber onClip, onController;
    onClip.Subscribe(clip->GetUserList());
    onController.Subscribe(controller->GetUserList());
    // The controller also uses the clip: its tie is cut when the clip goes away.
    UsageNode tie(controller);
    clip->GetDependencyLinks().AddNode(tie);
    ASSERT_EQ(clip->GetDependencyLinks().GetEntryCount(), 1u);
    clip->ClipWasModified(true); // the built data is thrown away
    controller->NotifyChanged();
    EXPECT_EQ(onClip.codes, std::vector<int32_t>({0}));
    EXPECT_EQ(onController.codes, std::vector<int32_t>({0}));

    DestroyWithoutChecks(clip);
    EXPECT_EQ(tie.GetList(), nullptr);
    DestroyWithoutChecks(controller);
    EXPECT_EQ(onClip.codes, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(onController.codes, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(onClip.record.GetList(), nullptr);
    EXPECT_EQ(onController.record.GetList(), nullptr);
}

TEST(InPlaceAllocator, CarvesAlignedBlocksUntilTheRegionIsFull)
{
    alignas(16) unsigned char region[64];
    zizedez::memory::InPlaceAllocator alloc(region, sizeof(region));
    struct Case
    {
        size_t size;
        unsigned char* expected;
    };
    // 40 at 0; 24 would end at 72 (48 + 24 > 64): refused, position unchanged; 16 fits at 48 exactly.
    const Case cases[] = {{40, region}, {24, nullptr}, {16, region + 48}, {1, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(alloc.Allocate(c.size, 16), c.expected) << c.size;
    alloc.Deallocate(region); // single blocks are never given back
    EXPECT_EQ(alloc.GetUsed(), 64u);
}
