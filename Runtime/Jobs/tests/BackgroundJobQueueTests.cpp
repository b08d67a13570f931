#include "Runtime/Jobs/tests/JobTestSupport.h"

namespace
{

TEST(BackgroundJobQueueTests, WorkersAreNamedAndBackgroundJobsRun)
{
    Thread::SetMainThread();
    BackgroundJobQueue queue;
    ASSERT_EQ(queue.GetWorkerCount(), 16u);
    EXPECT_STREQ(queue.GetQueue()->GetWorker(15)->GetName(), "Background Job.Worker 15");
    EXPECT_EQ(queue.GetQueue()->GetWorker(0)->GetPriority(), 0);

    std::atomic<int> counter{0};
    JobFence fences[20];
    for (JobFence& f : fences)
        f = ScheduleBackgroundJob(&queue, &Increment, &counter, JobFence(), 0);
    for (JobFence& f : fences)
    {
        while (!IsJobFenceDone(f))
            std::this_thread::yield();
    }
    EXPECT_EQ(counter.load(), 20);
}

struct MainThreadJobData
{
    BackgroundJobQueue* queue;
    std::vector<int> order;
    static void Record(void* p)
    {
        MainThreadJobData* d = static_cast<MainThreadJobData*>(p);
        d->order.push_back(static_cast<int>(d->order.size()));
        if (d->order.size() == 2)
            d->queue->ScheduleMainThreadJob(&Record, d); // queued while the queue is drained
    }
};

TEST(BackgroundJobQueueTests, MainThreadJobsRunInOrderIncludingThoseAddedMeanwhile)
{
    BackgroundJobQueue queue;
    MainThreadJobData data{&queue, {}};
    for (int round = 0; round < 3; ++round)
    {
        data.order.clear();
        ScheduleMainThreadJob(&queue, &MainThreadJobData::Record, &data);
        ScheduleMainThreadJob(&queue, &MainThreadJobData::Record, &data);
        ScheduleMainThreadJob(&queue, &MainThreadJobData::Record, &data);
        ExecuteMainThreadJobs(&queue);
        EXPECT_EQ(data.order.size(), 4u);
        ExecuteMainThreadJobs(&queue);
        EXPECT_EQ(data.order.size(), 4u);
    }
    // Nodes still queued at destruction are dropped without running.
    ScheduleMainThreadJob(&queue, &MainThreadJobData::Record, &data);
}

TEST(BackgroundJobQueueTests, MainThreadJobsFromManyThreadsAllArrive)
{
    BackgroundJobQueue queue;
    std::atomic<int> counter{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                queue.ScheduleMainThreadJob(&Increment, &counter);
        });
    while (counter.load() < 2000)
        queue.ExecuteMainThreadJobs();
    for (std::thread& t : producers)
        t.join();
    queue.ExecuteMainThreadJobs();
    EXPECT_EQ(counter.load(), 2000);
}

// Every job waits until all of them are running at once, which only happens when each of the
// queue's workers has been started and runs one of them.
struct AllWorkersProbe
{
    std::atomic<int> inside{0};
    std::atomic<int> gaveUp{0};
    int expected = 0;
    std::mutex lock;
    std::vector<pthread_t> threads;
    static void Run(void* p)
    {
        AllWorkersProbe* probe = static_cast<AllWorkersProbe*>(p);
        {
            std::lock_guard<std::mutex> hold(probe->lock);
            probe->threads.push_back(pthread_self());
        }
        probe->inside.fetch_add(1);
        // Bounded so that a missing worker fails the test instead of hanging it.
        for (int i = 0; i < 200000 && probe->inside.load() < probe->expected; ++i)
            std::this_thread::yield();
        if (probe->inside.load() < probe->expected)
            probe->gaveUp.fetch_add(1);
    }
};

TEST(BackgroundJobQueueTests, EveryWorkerIsStartedWithTheQueuePriority)
{
    Thread::SetMainThread();
    BackgroundJobQueue queue;
    JobQueue* jobs = queue.GetQueue();
    AllWorkersProbe probe;
    probe.expected = static_cast<int>(jobs->GetThreadCount());
    std::vector<JobFence> fences;
    for (int i = 0; i < probe.expected; ++i)
        fences.push_back(ScheduleBackgroundJob(&queue, &AllWorkersProbe::Run, &probe, JobFence(), 0));
    for (JobFence& f : fences)
    {
        while (!IsJobFenceDone(f))
            std::this_thread::yield();
    }
    EXPECT_EQ(probe.gaveUp.load(), 0);
    ASSERT_EQ(probe.threads.size(), static_cast<size_t>(probe.expected));
    // Each job ran on its own worker, and each worker is a record of the queue at priority 0.
    for (uint32_t i = 0; i < jobs->GetThreadCount(); ++i)
    {
        const Thread* worker = jobs->GetWorker(i);
        EXPECT_TRUE(worker->IsRunning()) << i;
        EXPECT_EQ(worker->GetPriority(), 0) << i;
        int matches = 0;
        for (pthread_t t : probe.threads)
            matches += pthread_equal(t, worker->GetThreadId()) ? 1 : 0;
        EXPECT_EQ(matches, 1) << i;
    }
}

TEST(BackgroundJobQueueTests, QueuesShutDownRightAfterTheyAreMade)
{
    // Worker 0 may still be starting the others when the queue goes away; either way every
    // started worker is joined and queued work is not left waiting.
    for (uint32_t workers : {1u, 2u, 16u})
    {
        for (int quitMode : {JobQueue::kQuitAtOnce, JobQueue::kQuitFinishWork})
        {
            JobQueue queue(workers, 0x8000, -1, 0, "Quick", "Worker");
            queue.Shutdown(quitMode);
            EXPECT_EQ(queue.GetThreadCount(), 0u) << workers << " " << quitMode;
            EXPECT_EQ(queue.GetWorker(0), nullptr);
        }
    }
}

struct PriorityProbe
{
    PriorityJob* job;
    std::atomic<int> seenPriority{-1};
    const Thread* worker = nullptr;
    JobQueue* queue;
    static void Run(void* p)
    {
        PriorityProbe* probe = static_cast<PriorityProbe*>(p);
        for (uint32_t i = 0; i < probe->queue->GetThreadCount(); ++i)
            if (pthread_equal(probe->queue->GetWorker(i)->GetThreadId(), pthread_self()))
                probe->worker = probe->queue->GetWorker(i);
        if (probe->worker != nullptr)
            probe->seenPriority = probe->worker->GetPriority();
    }
};

TEST(BackgroundJobQueueTests, PriorityJobRaisesItsWorkerWhileItRuns)
{
    BackgroundJobQueue queue;
    PriorityProbe probe;
    PriorityJob job;
    probe.job = &job;
    probe.queue = queue.GetQueue();
    job.function = &PriorityProbe::Run;
    job.userData = &probe;
    job.priority = 4;
    JobFence fence = ScheduleBackgroundPriorityJob(&queue, &job, JobFence(), 0);
    while (!IsJobFenceDone(fence))
        std::this_thread::yield();
    ASSERT_NE(probe.worker, nullptr);
    EXPECT_EQ(probe.seenPriority.load(), 4);
    EXPECT_FALSE(job.running);
    EXPECT_EQ(probe.worker->GetPriority(), 0); // set back after the job
}

TEST(JobSystemTests, StartShutdownAndCleanup)
{
    Thread::SetMainThread();
    InitializeJobSystem();
    ASSERT_NE(GetJobQueue(), nullptr);
    ASSERT_NE(GetBackgroundJobQueue(), nullptr);
    ASSERT_NE(GetGlobalJobBatch(), nullptr);
    EXPECT_EQ(GetGlobalJobBatch()->GetMaximumJobCount(), -1);
    EXPECT_STREQ(GetJobQueue()->GetWorker(0)->GetName(), "Job.Worker 0");

    std::atomic<int> counter{0};
    JobFence inBatch;
    GetGlobalJobBatch()->AddJob(inBatch, &Increment, &counter);
    ShutdownJobSystem(); // kicks the batch first
    EXPECT_TRUE(IsJobFenceDone(inBatch));
    inBatch.Complete();
    CleanupJobSystem();
    EXPECT_EQ(GetJobQueue(), nullptr);
    EXPECT_EQ(GetBackgroundJobQueue(), nullptr);
}

TEST(JobSystemTests, AbortHandlerLogsTheExceptionAndReturns)
{
    LogCapture log;
    zirov_abort("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    std::vector<std::string> messages = log.Get();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("IndexOutOfRangeException: Index was outside the bounds of the array.\nThis Exception was thrown from a job compiled with Zivav", 0), 0u);
}

} // namespace
