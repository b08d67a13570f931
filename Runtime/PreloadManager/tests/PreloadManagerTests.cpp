#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/PreloadManager/GrowableRingQueue.h"
#include "Runtime/PreloadManager/PreloadManager.h"

namespace
{
std::mutex g_LogLock;
std::vector<std::string> g_Log;

void Note(const std::string& s)
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_Log.push_back(s);
}

class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(MemLabelId label, std::string name, int priority) : PreloadManagerOperation(label), m_Name(std::move(name))
    {
        SetPriority(priority);
    }
    void Perform() override
    {
        m_Started.store(true);
        while (m_Hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Note("perform " + m_Name);
        SetProgress(0.9f);
    }
    void IntegrateMainThread() override
    {
        Note("integrate " + m_Name);
        SetProgress(1.0f);
    }
    bool GetAllowSceneActivation() const override { return m_Allow.load(); }
    void SetAllowSceneActivation(bool allow) override { m_Allow.store(allow); }

    std::atomic<bool> m_Allow{true};
    std::atomic<bool> m_Hold{false};
    std::atomic<bool> m_Started{false};

private:
    std::string m_Name;
};

RecordingOperation* MakeOp(const char* name, int priority)
{
    return VIVOV_NEW(RecordingOperation, kMemTempAlloc, kMemDefault, name, priority);
}

void Pump(PreloadManager& manager, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        manager.UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { g_Log.clear(); }
    void TearDown() override { DestroyPreloadManager(); }
};
} // namespace

TEST_F(PreloadManagerTest, HighestPriorityIsPerformedFirstAndEqualPrioritiesKeepTheirOrder)
{
    PreloadManager& manager = GetPreloadManager();
    RecordingOperation* low = MakeOp("low", 0);
    RecordingOperation* high = MakeOp("high", 5);
    RecordingOperation* alsoLow = MakeOp("alsoLow", 0);
    manager.AddToQueue(low);
    manager.AddToQueue(high);
    manager.AddToQueue(alsoLow);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(low->IsDone() && high->IsDone() && alsoLow->IsDone());
    std::vector<std::string> performs;
    for (const std::string& s : g_Log)
        if (s.rfind("perform", 0) == 0)
            performs.push_back(s);
    EXPECT_EQ((std::vector<std::string>{"perform high", "perform low", "perform alsoLow"}), performs);
    EXPECT_EQ(1, manager.GetThreadPriority()); // restored after the wait
    for (RecordingOperation* op : {low, high, alsoLow})
    {
        EXPECT_EQ(1, op->GetRefCount());
        op->Release();
    }
}

TEST_F(PreloadManagerTest, HeldActivationStopsTheOperationsBehindIt)
{
    PreloadManager& manager = GetPreloadManager();
    RecordingOperation* scene = MakeOp("scene", 0);
    scene->SetAllowSceneActivation(false);
    RecordingOperation* behind = MakeOp("behind", 0);
    manager.AddToQueue(scene);
    manager.AddToQueue(behind);
    // Frames until the thread has read the scene (however slow the machine), then some more.
    for (int i = 0; i < 5000 && scene->GetProgress() < 0.9f; ++i)
        Pump(manager, 1);
    Pump(manager, 20);
    EXPECT_FALSE(scene->IsDone());
    EXPECT_FLOAT_EQ(0.9f, scene->GetProgress());
    EXPECT_FALSE(behind->IsDone());
    scene->SetAllowSceneActivation(true);
    for (int i = 0; i < 5000 && manager.HasPendingOperations(); ++i)
        Pump(manager, 1);
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(behind->IsDone());
    EXPECT_FALSE(manager.HasPendingOperations());
    scene->Release();
    behind->Release();
}

namespace
{
int g_Cleanups = 0;
int g_Completions = 0;
void Completed(Object*, void*) { ++g_Completions; }
void CleanedUp(void*) { ++g_Cleanups; }
} // namespace

TEST_F(PreloadManagerTest, StopFinishesTakenOperationsAndCancelsWaitingOnes)
{
    g_Cleanups = g_Completions = 0;
    PreloadManager& manager = GetPreloadManager();
    RecordingOperation* taken = MakeOp("taken", 0);
    taken->m_Hold = true;
    RecordingOperation* waiting = MakeOp("waiting", 0);
    waiting->SetCompletionCallback(&Completed, nullptr, nullptr, &CleanedUp);
    manager.AddToQueue(taken);
    manager.UpdatePreloadingSingleStep(0, 0); // starts the thread, which takes "taken"
    // Waits on events, not on time, so that a loaded machine cannot reorder the steps: "taken" is
    // being performed before "waiting" is queued, and is let go only once Stop has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!taken->m_Started.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(taken->m_Started.load());
    manager.AddToQueue(waiting);
    std::thread release([taken, &manager, deadline] {
        while (!manager.IsQuitRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        taken->m_Hold = false;
    });
    manager.Stop();
    release.join();
    EXPECT_TRUE(taken->IsDone());
    EXPECT_FALSE(waiting->IsDone());
    EXPECT_EQ(0, g_Completions);
    EXPECT_EQ(1, g_Cleanups);
    EXPECT_FALSE(manager.IsThreadRunning());
    EXPECT_EQ(1, waiting->GetRefCount());
    taken->Release();
    waiting->Release();
}

namespace
{
// Keeps the loading thread from taking the next operation until it is integrated, and once performed
// asks for one more pass before it finishes (as a scene does before it activates).
class SerialOperation : public RecordingOperation
{
public:
    using RecordingOperation::RecordingOperation;
    bool GetAllowParallelExecution() const override { return false; }
    bool IntegrateTimeSliced(int) override { return GetState() != kPerformed || m_PerformedPasses++ > 0; }
    int m_PerformedPasses = 0;
};
} // namespace

TEST_F(PreloadManagerTest, WaitFinishesASerialOperationAndThenTheOneBehindIt)
{
    PreloadManager& manager = GetPreloadManager();
    SerialOperation* first = VIVOV_NEW(SerialOperation, kMemTempAlloc, kMemDefault, "first", 0);
    first->m_Hold = true;
    RecordingOperation* second = MakeOp("second", 0);
    manager.AddToQueue(first);
    manager.AddToQueue(second);
    // "first" is let go once it is being performed, so the main thread waits for the loading thread.
    std::thread release([first] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!first->m_Started.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        first->m_Hold = false;
    });
    manager.WaitForAllAsyncOperationsToComplete();
    release.join();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(2, first->m_PerformedPasses);
    EXPECT_EQ((std::vector<std::string>{"perform first", "integrate first", "perform second", "integrate second"}), g_Log);
    EXPECT_FALSE(manager.HasPendingOperations());
    first->Release();
    second->Release();
}

TEST(PreloadManagerBudget, IntegrationBudgetFollowsThreadPriority)
{
    const int expected[] = {2, 4, 10, 4, 50, 4};
    for (int priority = 0; priority < 6; ++priority)
        EXPECT_EQ(expected[priority], PreloadManager::GetIntegrationBudget(priority)) << priority;
}

TEST(GrowableRingQueue, GrowsInDoublingBlocksAndLosesNothing)
{
    GrowableRingQueue<int32_t> queue(1024, GrowableRingQueue<int32_t>::kUnlimited, kMemDefault);
    for (int32_t i = 0; i < 1024 + 2048 + 100; ++i)
        ASSERT_TRUE(queue.Push(i));
    EXPECT_EQ(1024u + 2048u + 4096u, queue.GetTotalCapacity());
    for (int32_t i = 0; i < 1024 + 2048 + 100; ++i)
    {
        size_t available = 0;
        int32_t* p = queue.ReadPointer(1, available);
        ASSERT_EQ(1u, available) << i;
        ASSERT_EQ(i, *p);
        queue.ReadCommit(1);
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(4096u, queue.GetTotalCapacity()); // emptied blocks were unlinked
}

TEST(GrowableRingQueue, MaximumCapacityStopsTheProducer)
{
    GrowableRingQueue<int32_t> queue(4, 12, kMemDefault);
    int pushed = 0;
    while (queue.Push(pushed))
        ++pushed;
    EXPECT_EQ(12, pushed); // 4 + 8
    size_t available = 0;
    queue.ReadPointer(1, available);
    EXPECT_EQ(1u, available);
}
