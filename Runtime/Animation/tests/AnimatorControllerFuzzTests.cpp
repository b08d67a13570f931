// The animator controller fuzz body (on the animation tests' engine) over the controllers the
// builder writes, the committed corpus, and every truncation and seeded mutations of them: each
// reads or is refused, and playing what was read stays inside its lists.

#include <gtest/gtest.h>


#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/tests/AnimationTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"
#include "fuzz/AnimatorControllerFuzz.h"
#include "fuzz/FuzzCorpus.h"

namespace
{
class AnimatorControllerFuzz : public AnimationTest
{
};
} // namespace

TEST_F(AnimatorControllerFuzz, SamplesAndCorpusReadAndDamagedFormsNeverCrash)
{
    const FuzzCorpusRun run = RunFuzzBodyOverCorpus("animator_controller", BuildAnimatorControllerFuzzSamples(), &AnimatorControllerFuzzOneInput);
    EXPECT_TRUE(run.unreadSeeds.empty()) << run.unreadSeeds.front();
    EXPECT_GE(run.corpusInputs, 2u);
    EXPECT_GT(run.refusedTruncations, 0);
}

// A behaviour range's start and count come from the file: a damaged count made every state message
// of that state walk up to four billion places past the index list (the frame hung). Ranges that
// reach past the list are dropped at load, with an error; ranges inside it stay.
TEST_F(AnimatorControllerFuzz, BehaviourRangesPastTheIndexListAreDroppedAtLoad)
{
    const struct
    {
        uint32_t start, count;
        bool kept;
    } cases[] = {{0, 1, true}, {0, 0xFFFFFFFFu, false}, {0xFFFFFFFFu, 1, false}, {1, 1, false}};
    for (const auto& c : cases)
    {
        AnimatorController* source = MakeController("damaged");
        const int32_t layer = source->AddLayer("Base Layer");
        source->AddState(layer, "Run");
        source->AddStateBehaviour(layer, "Run", PPtr<MonoBehaviour>(123456));
        // As a file with damaged numbers would give them.
        StateRange& range = const_cast<StateMachineBehaviourVectorDescription&>(source->GetStateMachineBehaviourRanges())
                                .m_StateMachineBehaviourRanges.at(0)
                                .second;
        range.m_StartIndex = c.start;
        range.m_Count = c.count;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        WriteObjectToMemory(*source, image, 0);
        AnimatorController* read = MakeController("read");
        TestLog::Clear();
        ASSERT_TRUE(ReadObjectFromMemory(*read, image, 0));
        const uint32_t runHash = AnimatorStringToHash("Base Layer.Run");
        EXPECT_EQ(c.kept, read->GetStateMachineBehaviourRanges().Find(runHash, layer) != nullptr) << c.start << "/" << c.count;
        EXPECT_EQ(c.kept ? 0u : 1u, TestLog::Entries().size()) << c.start << "/" << c.count;
    }
}
