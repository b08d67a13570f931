#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

static BackgroundJobQueue* gBackgroundQueue = nullptr;
static JobBatch* gGlobalBatch = nullptr;

void InitializeJobSystem()
{
    if (GetJobQueue() == nullptr)
        CreateJobQueue("Job", "Worker", -1);
    if (gBackgroundQueue == nullptr)
        gBackgroundQueue = VIVOV_NEW(BackgroundJobQueue, kMemJobScheduler);
    if (gGlobalBatch == nullptr)
        gGlobalBatch = VIVOV_NEW(JobBatch, kMemJobScheduler, 0, -1);
}

void ShutdownJobSystem()
{
    if (gGlobalBatch != nullptr)
        gGlobalBatch->Kick();
    if (JobQueue* queue = GetJobQueue())
        queue->Shutdown(JobQueue::kQuitAtOnce);
    if (gBackgroundQueue != nullptr)
        gBackgroundQueue->GetQueue()->Shutdown(JobQueue::kQuitFinishWork);
}

void CleanupJobSystem()
{
    if (gGlobalBatch != nullptr)
    {
        VIVOV_DELETE(gGlobalBatch, kMemJobScheduler);
        gGlobalBatch = nullptr;
    }
    if (gBackgroundQueue != nullptr)
    {
        VIVOV_DELETE(gBackgroundQueue, kMemJobScheduler);
        gBackgroundQueue = nullptr;
    }
    DestroyJobQueue();
}

JobBatch* GetGlobalJobBatch()
{
    return gGlobalBatch;
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return gBackgroundQueue;
}

extern "C" void zirov_abort(const char* exceptionType, const char* message)
{
    // The compiled code keeps running after this returns: there is no jump back across C++ frames,
    // which would skip destructors of everything in between.
    core::string text = FormatString(
        "%s: %s\nThis Exception was thrown from a job compiled with Zivav, which has limited exception support. "
        "Turn off Zivav (Jobs -> Enable Zivav Compiler) to inspect full exceptions & stacktraces.",
        exceptionType != nullptr ? exceptionType : "", message != nullptr ? message : "");
    LogEntryData entry;
    entry.message = text.c_str();
    entry.mode = 0x460100;
    WriteLogEntry(entry);
}
