#pragma once
// Start and stop of the job system as a whole: the main queue ("Job" workers), the background
// queue and the global batch that engine code kicks before it waits on work that may sit in it.

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"

// Engine start, right after the main thread is recorded: CreateJobQueue("Job", "Worker", -1), the
// background queue, then the global batch (never kicked automatically).
void InitializeJobSystem();
// Engine shutdown: kicks the global batch; the main queue quits at once (queued jobs are abandoned
// and their fences complete), the background queue finishes what it finds.
void ShutdownJobSystem();
// Engine cleanup: destroys the global batch, the background queue and the main queue with the pools.
void CleanupJobSystem();

JobBatch* GetGlobalJobBatch();
BackgroundJobQueue* GetBackgroundJobQueue();

// Called by compiled job code that raised an exception: logs "<type>: <message>" with the note on
// limited exception support, as an exception without a stack trace, and returns to the caller.
extern "C" void zirov_abort(const char* exceptionType, const char* message);
