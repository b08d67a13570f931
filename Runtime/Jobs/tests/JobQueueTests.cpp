#include "Runtime/Jobs/tests/JobTestSupport.h"

#include <cstring>
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{

TEST(JobQueueSetup, WorkerCountFromProcessorCount)
{
    struct Case { int requested; int processors; uint32_t expected; };
    const Case cases[] = {
        {-1, 8, 7}, {-1, 1, 1}, {-1, 2, 1}, {-1, 300, 128}, {0, 8, 1}, {5, 8, 5}, {500, 8, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeJobWorkerCount(c.requested, c.processors), c.expected) << c.requested << " " << c.processors;
}

TEST(JobQueueSetup, WorkersAreNamedAfterGroupThreadAndIndex)
{
    JobQueue queue(3, 0x8000, -1, 0, "Background Job", "Worker");
    ASSERT_EQ(queue.GetThreadCount(), 3u);
    EXPECT_STREQ(queue.GetWorker(0)->GetName(), "Background Job.Worker 0");
    EXPECT_STREQ(queue.GetWorker(2)->GetName(), "Background Job.Worker 2");
    EXPECT_EQ(queue.GetWorker(3), nullptr);
}

TEST(JobQueueSetup, IdleWorkersSleepOnTheWakeSemaphore)
{
    GetBootConfig().Set("max-num-loops-no-job-before-going-idle", "0");
    {
        JobQueue queue(2, 0x8000, -1, 0, "Test", "Worker");
        for (int i = 0; i < 2000 && queue.GetWakeSemaphore().GetCount() != -2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(queue.GetActiveWorkerCount(), 0);
        EXPECT_EQ(queue.GetWakeSemaphore().GetCount(), -2);
    }
    GetBootConfig().Clear();
}

using JobFenceTests = MainQueueFixture;

TEST_F(JobFenceTests, EmptyFenceIsDoneAndCompletesAtOnce)
{
    JobFence fence;
    EXPECT_TRUE(IsJobFenceDone(fence));
    fence.Complete();
    fence.Complete();
    fence.Wait();
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_F(JobFenceTests, ImmediateAndDeferredJobsRunAndCompleteTheirFence)
{
    for (int flags : {1, 0, 2})
    {
        std::atomic<int> counter{0};
        JobFence fence;
        ScheduleJob(fence, &Increment, &counter, flags);
        EXPECT_FALSE(fence.IsEmpty());
        fence.Complete();
        EXPECT_EQ(counter.load(), 1) << flags;
        EXPECT_TRUE(fence.IsEmpty());
    }
}

TEST_F(JobFenceTests, SchedulingIntoAFenceCompletesItsPreviousGroup)
{
    Gate gate;
    JobFence fence;
    ScheduleJob(fence, &Gate::Run, &gate, kJobScheduleImmediate);
    JobFence first = fence;
    std::thread opener([&] {
        gate.WaitEntered();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open = true;
    });
    std::atomic<int> counter{0};
    ScheduleJob(fence, &Increment, &counter, kJobScheduleImmediate);
    EXPECT_TRUE(IsJobFenceDone(first));
    fence.Complete();
    opener.join();
    EXPECT_EQ(counter.load(), 1);
}

TEST_F(JobFenceTests, FenceOfARecycledGroupReadsAsDone)
{
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter, kJobScheduleImmediate);
    JobFence old = fence;
    fence.Complete();

    // Groups are pooled: hold new ones in a batch until the old group is handed out again.
    Gate gate;
    JobBatch batch(0, -1);
    JobFence held[64];
    JobFence next;
    for (int i = 0; i < 64 && next.group != old.group; ++i)
    {
        batch.AddJob(held[i], &Gate::Run, &gate);
        next = held[i];
    }
    ASSERT_EQ(next.group, old.group);
    EXPECT_NE(next.version, old.version);
    EXPECT_TRUE(IsJobFenceDone(old));
    EXPECT_FALSE(IsJobFenceDone(next));
    old.Complete(); // returns at once although the group is in use again
    gate.open = true;
    batch.Kick();
    CompleteJobFences(held, 64);
}

struct OrderLog
{
    std::atomic<int> sequence{0};
    int position[3] = {-1, -1, -1};
};
struct OrderStep
{
    OrderLog* log;
    int index;
    static void Run(void* p)
    {
        OrderStep* s = static_cast<OrderStep*>(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s->log->position[s->index] = s->log->sequence.fetch_add(1);
    }
};

TEST_F(JobFenceTests, DependentJobsRunAfterTheirDependency)
{
    // Every combination of deferred and immediate scheduling along a chain of three.
    for (int mask = 0; mask < 8; ++mask)
    {
        OrderLog log;
        OrderStep steps[3] = {{&log, 0}, {&log, 1}, {&log, 2}};
        JobFence a, b, c;
        ScheduleJob(a, &OrderStep::Run, &steps[0], mask & 1);
        ScheduleJobDepends(b, &OrderStep::Run, &steps[1], a, (mask >> 1) & 1);
        ScheduleJobDepends(c, &OrderStep::Run, &steps[2], b, (mask >> 2) & 1);
        c.Complete();
        EXPECT_EQ(log.position[0], 0) << mask;
        EXPECT_EQ(log.position[1], 1) << mask;
        EXPECT_EQ(log.position[2], 2) << mask;
        EXPECT_TRUE(IsJobFenceDone(a));
        EXPECT_TRUE(IsJobFenceDone(b));
    }
}

TEST_F(JobFenceTests, WaitingOnADependentOfAnUnkickedGroupKicksIt)
{
    OrderLog log;
    OrderStep steps[2] = {{&log, 0}, {&log, 1}};
    JobBatch batch(0, -1);
    JobFence a, b;
    batch.AddJob(a, &OrderStep::Run, &steps[0]);
    ScheduleJobDepends(b, &OrderStep::Run, &steps[1], a, kJobScheduleImmediate);
    b.Complete(); // the batch was never kicked: attaching claimed it
    EXPECT_EQ(log.position[0], 0);
    EXPECT_EQ(log.position[1], 1);
    EXPECT_TRUE(IsJobFenceDone(a));
}

struct ForEachData
{
    static constexpr uint32_t kCount = 1000;
    std::atomic<int> hits[kCount];
    std::atomic<int> combines{0};
    std::atomic<bool> allDoneAtCombine{false};
    ForEachData()
    {
        for (auto& h : hits)
            h = 0;
    }
    static void Each(void* p, uint32_t i) { static_cast<ForEachData*>(p)->hits[i].fetch_add(1); }
    static void Combine(void* p)
    {
        ForEachData* d = static_cast<ForEachData*>(p);
        bool all = true;
        for (auto& h : d->hits)
            all = all && h.load() == 1;
        d->allDoneAtCombine = all;
        d->combines.fetch_add(1);
    }
};

TEST_F(JobFenceTests, ParallelForRunsEveryIndexOnceAndCombinesOnceAfterThem)
{
    for (int flags : {1, 0})
    {
        ForEachData data;
        JobFence fence;
        ScheduleJobForEach(fence, &ForEachData::Each, &data, ForEachData::kCount, &ForEachData::Combine, flags);
        fence.Complete();
        EXPECT_EQ(data.combines.load(), 1);
        EXPECT_TRUE(data.allDoneAtCombine.load());
    }
}

TEST_F(JobFenceTests, ParallelForOfNothingLeavesAnEmptyFence)
{
    ForEachData data;
    JobFence fence;
    ScheduleJobForEach(fence, &ForEachData::Each, &data, 0, &ForEachData::Combine, kJobScheduleImmediate);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(data.combines.load(), 0);
}

TEST_F(JobFenceTests, DifferentJobsRunEachOnceAndCountZeroKeepsTheFence)
{
    std::atomic<int> a{0}, b{0};
    JobDescription jobs[2] = {{&Increment, &a}, {&Increment, &b}};
    JobFence fence;
    ScheduleDifferentJobs(fence, jobs, 2, JobFence(), kJobScheduleImmediate);
    fence.Complete();
    EXPECT_EQ(a.load(), 1);
    EXPECT_EQ(b.load(), 1);

    Gate gate;
    ScheduleJob(fence, &Gate::Run, &gate, kJobScheduleImmediate);
    JobFence held = fence;
    ScheduleDifferentJobs(fence, jobs, 0, JobFence(), kJobScheduleImmediate);
    EXPECT_EQ(fence, held); // not completed, not replaced
    gate.open = true;
    fence.Complete();
}

TEST_F(JobFenceTests, CombineAndCompleteFences)
{
    JobBatch batch(0, -1);
    JobFence out;
    CombineJobFences(out, batch, nullptr, 0);
    EXPECT_TRUE(out.IsEmpty());

    Gate gate;
    JobFence a;
    ScheduleJob(a, &Gate::Run, &gate, kJobScheduleImmediate);
    JobFence same[3] = {a, a, a};
    CombineJobFences(out, batch, same, 3);
    EXPECT_EQ(out, a);

    std::atomic<int> counter{0};
    JobFence b;
    batch.AddJob(b, &Increment, &counter);
    JobFence both[2] = {a, b};
    CombineJobFences(out, batch, both, 2);
    EXPECT_TRUE(batch.IsEmpty()); // kicked before combining
    EXPECT_NE(out.group, a.group);
    gate.WaitEntered();
    EXPECT_FALSE(IsJobFenceDone(out));
    gate.open = true;
    out.Complete();
    EXPECT_TRUE(IsJobFenceDone(a));
    EXPECT_TRUE(IsJobFenceDone(b));
    EXPECT_EQ(counter.load(), 1);

    JobFence done[3] = {a, b, JobFence()};
    CompleteJobFences(done, 3);
    CompleteJobFences(nullptr, 0);
}

TEST_F(JobFenceTests, BatchRunsNothingBeforeItsKickAndKicksAtItsMaximum)
{
    std::atomic<int> counter{0};
    JobFence fences[3];
    {
        JobBatch batch(0, 3);
        batch.AddJob(fences[0], &Increment, &counter);
        batch.AddJob(fences[1], &Increment, &counter);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(counter.load(), 0);
        EXPECT_FALSE(IsJobFenceDone(fences[0]));
        EXPECT_EQ(batch.GetJobCount(), 2);
        batch.AddJob(fences[2], &Increment, &counter);
        EXPECT_EQ(batch.GetJobCount(), 0); // the third job reached the maximum
    }
    CompleteJobFences(fences, 3);
    EXPECT_EQ(counter.load(), 3);

    JobBatch defaultSized(0, -2);
    EXPECT_EQ(defaultSized.GetMaximumJobCount(), kWorkers);
}

TEST_F(JobFenceTests, WaiterRunsAnUnkickedGroupItself)
{
    struct Where
    {
        std::thread::id id;
        static void Run(void* p) { static_cast<Where*>(p)->id = std::this_thread::get_id(); }
    } where;
    JobBatch batch(0, -1);
    JobFence fence;
    batch.AddJob(fence, &Where::Run, &where);
    fence.Complete();
    EXPECT_EQ(where.id, std::this_thread::get_id());
    // The worker that dequeues the group later only drops its pending reference.
    batch.Kick();
    std::atomic<int> counter{0};
    for (int i = 0; i < 50; ++i)
    {
        JobFence f;
        ScheduleJob(f, &Increment, &counter, kJobScheduleDeferred);
        f.Complete();
    }
    EXPECT_EQ(counter.load(), 50);
}

TEST_F(JobFenceTests, RunOneQueuedJobRunsOrKicksWork)
{
    JobQueue* queue = GetJobQueue();
    ASSERT_NE(queue, nullptr);
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter, kJobScheduleImmediate);
    while (RunOneQueuedJob())
    {
    }
    fence.Complete();
    EXPECT_EQ(counter.load(), 1);
    EXPECT_EQ(GetJobWorkerCount(), static_cast<uint32_t>(kWorkers));
}

TEST_F(JobFenceTests, ResolveDependencyLogsOnceWhileWaitingAndClaimsUnkickedGroups)
{
    JobQueue* queue = GetJobQueue();
    {
        LogCapture log;
        Gate gate;
        JobFence running;
        ScheduleJob(running, &Gate::Run, &gate, kJobScheduleImmediate);
        gate.WaitEntered();
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.open = true;
        });
        queue->ResolveDependency(running);
        opener.join();
        EXPECT_TRUE(IsJobFenceDone(running));
        EXPECT_EQ(log.Count("JobQueue::ResolveDependency should no longer be used. (-1)"), 1);
    }
    {
        LogCapture log;
        std::atomic<int> counter{0};
        JobBatch batch(0, -1);
        JobFence unkicked;
        batch.AddJob(unkicked, &Increment, &counter);
        queue->ResolveDependency(unkicked);
        EXPECT_EQ(counter.load(), 1);
        EXPECT_EQ(log.Count("JobQueue::ResolveDependency should no longer be used. (-2)"), 1);
        EXPECT_EQ(log.Count("JobQueue::ResolveDependency should no longer be used. (-1)"), 0);
    }
}

// Many threads schedule chains with dependencies and parallel-for groups at once.
struct StressChain
{
    std::atomic<int> stage{0};
    std::atomic<int> errors{0};
    std::atomic<int> each{0};
    std::atomic<int> combined{0};
    static void First(void* p)
    {
        StressChain* s = static_cast<StressChain*>(p);
        if (s->stage.exchange(1) != 0)
            s->errors.fetch_add(1);
    }
    static void Second(void* p)
    {
        StressChain* s = static_cast<StressChain*>(p);
        if (s->stage.exchange(2) != 1)
            s->errors.fetch_add(1);
    }
    static void Each(void* p, uint32_t)
    {
        StressChain* s = static_cast<StressChain*>(p);
        if (s->stage.load() != 2)
            s->errors.fetch_add(1);
        s->each.fetch_add(1);
    }
    static void Combine(void* p)
    {
        StressChain* s = static_cast<StressChain*>(p);
        if (s->each.load() != 7)
            s->errors.fetch_add(1);
        s->combined.fetch_add(1);
    }
};

TEST_F(JobFenceTests, ConcurrentSchedulersKeepEveryOrderingRule)
{
    std::atomic<int> failures{0};
    auto body = [&](int seed) {
        for (int i = 0; i < 3000; ++i)
        {
            StressChain chain;
            JobFence a, b, c;
            ScheduleJob(a, &StressChain::First, &chain, (i + seed) & 1);
            ScheduleJobDepends(b, &StressChain::Second, &chain, a, (i >> 1) & 1);
            ScheduleJobForEachDepends(c, &StressChain::Each, &chain, 7, b, &StressChain::Combine, (i >> 2) & 1);
            if (i % 3 == 0)
                a.Complete();
            c.Complete();
            if (chain.errors.load() != 0 || chain.combined.load() != 1 || chain.each.load() != 7 || !IsJobFenceDone(b))
                failures.fetch_add(1);
            b.Complete();
            a.Complete();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(body, t);
    body(7); // the main thread as well, which sleeps while it waits
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(JobQueueShutdown, AbandonedJobsCompleteTheirFencesWithoutRunning)
{
    JobQueue queue(1, 0x8000, -1, 0, "Test", "Worker");
    Gate gate;
    std::atomic<int> counter{0};

    auto schedule = [&](JobFunc f, void* data, int mode, const JobFence& dep) {
        JobGroup* group = JobQueue::AllocGroup(1, dep);
        JobNode* job = static_cast<JobNode*>(group->head.LoadPointer());
        job->SetFunction(reinterpret_cast<void*>(f));
        job->SetUserData(data);
        job->SetFlags(0);
        return queue.ScheduleGroup(group, mode);
    };
    JobFence blocking = schedule(&Gate::Run, &gate, kJobScheduleImmediate, JobFence());
    gate.WaitEntered();
    JobFence queued = schedule(&Increment, &counter, kJobScheduleImmediate, JobFence());
    JobFence pending = schedule(&Increment, &counter, kJobScheduleDeferred, JobFence());
    JobFence dependent = schedule(&Increment, &counter, kJobScheduleImmediate, queued);

    std::thread stopper([&] { queue.Shutdown(JobQueue::kQuitAtOnce); });
    while (queue.GetQuitMode() != JobQueue::kQuitAtOnce)
        std::this_thread::yield();
    gate.open = true;
    stopper.join();

    EXPECT_TRUE(IsJobFenceDone(blocking));
    EXPECT_TRUE(IsJobFenceDone(queued));
    EXPECT_TRUE(IsJobFenceDone(pending));
    EXPECT_TRUE(IsJobFenceDone(dependent));
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(queue.GetThreadCount(), 0u);
    queue.Shutdown(JobQueue::kQuitFinishWork); // a second shutdown does nothing
}

TEST(JobRangesTests, JobCountFollowsWorkersIterationsAndMinimum)
{
    struct Case { int iterations, minimum, workers, expected, capped; };
    const Case cases[] = {
        {1000, 16, 0, 1, 1},   {1000, 16, 4, 10, 4}, {20, 16, 3, 2, 2},
        {100000, 1, 8, 16, 8}, {0, 16, 4, 0, 1},     {5, 1, 100, 5, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CalculateJobCountForWorkers(c.iterations, c.minimum, c.workers), c.expected) << c.iterations;
        EXPECT_EQ(CalculateJobCountCappedForWorkers(c.iterations, c.minimum, c.workers), c.capped) << c.iterations;
    }
}

TEST(JobRangesTests, RangesSplitIterationsEvenlyWithTheRemainderLast)
{
    JobRange r[kMaxJobRanges];
    ASSERT_EQ(ConfigureJobRanges(r, 10, 4), 4);
    const int64_t starts[] = {0, 3, 6, 9}, counts[] = {3, 3, 3, 1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r[i].start, starts[i]);
        EXPECT_EQ(r[i].count, counts[i]);
        EXPECT_EQ(r[i].rangeCount, 4);
    }
    ASSERT_EQ(ConfigureJobRanges(r, 5, 16), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r[i].count, 1);
    EXPECT_EQ(ConfigureJobRanges(r, 0, 4), 0);
    EXPECT_EQ(ConfigureJobRanges(r, 10, 0), 0);
    EXPECT_LE(ConfigureJobRanges(r, 100, 40), kMaxJobRanges);

    ConfigureJobRanges(r, 10, 4);
    EXPECT_EQ(LastRangeEnd(r, 4), 10);
    EXPECT_EQ(PopLastRangeElement(r, 4, 0), 9);
    EXPECT_EQ(LastRangeEnd(r, 4), 9); // range 3 is empty now, range 2 ends at 9
    EXPECT_EQ(PopLastRangeElement(r, 4, 0), 8);
    EXPECT_EQ(PopLastRangeElement(r, 4, 2), -1); // nothing above range 2 is left
    JobRange empty[2];
    EXPECT_EQ(LastRangeEnd(empty, 2), 0);
}

} // namespace

namespace
{
TEST(JobRangesTests, ItemsAreSpreadOverBlocksOfFixedCapacity)
{
    RangeBlock blocks[8];
    RangeBlockState state;
    state.blocks = blocks;
    state.capacity = 4;
    blocks[1].userWord = 77;
    std::vector<ItemRange> ranges;
    std::vector<uint32_t> items;

    RangeBlockAddResult a = AddItemToRangeBlocks(state, 3, ranges, items); // block 0: 3
    RangeBlockAddResult b = AddItemToRangeBlocks(state, 6, ranges, items); // block 0: +1, block 1: 4, block 2: 1
    RangeBlockAddResult c = AddItemToRangeBlocks(state, 0, ranges, items); // nothing, counter still grows
    AddItemToRangeBlocks(state, 1, ranges, items);                         // block 2: +1

    EXPECT_EQ(a.firstRange, 0u);
    EXPECT_EQ(a.rangesAdded, 1u);
    EXPECT_EQ(b.firstRange, 1u);
    EXPECT_EQ(b.rangesAdded, 3u);
    EXPECT_EQ(c.rangesAdded, 0u);
    ASSERT_EQ(ranges.size(), 5u);
    const uint32_t offsets[] = {0, 0, 1, 5, 0}, counts[] = {3, 1, 4, 1, 1}, owners[] = {0, 1, 1, 1, 3};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ranges[i].offset, offsets[i]) << i;
        EXPECT_EQ(ranges[i].count, counts[i]) << i;
        EXPECT_EQ(items[i], owners[i]) << i;
    }
    EXPECT_EQ(state.currentBlock, 2);
    EXPECT_EQ(blocks[0].firstRange, 0u);
    EXPECT_EQ(blocks[0].rangeCount, 2u);
    EXPECT_EQ(blocks[1].firstRange, 2u);
    EXPECT_EQ(blocks[1].rangeCount, 1u);
    EXPECT_EQ(blocks[1].userWord, 77u);
    EXPECT_EQ(blocks[2].rangeCount, 2u);
    EXPECT_EQ(state.blockFill, 2u);
    EXPECT_EQ(state.itemCounter, 4u);
}
} // namespace
