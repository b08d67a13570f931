#pragma once
// The shape every render loop shares: a loop object owning what is drawn, scratch objects that each
// draw one consecutive range of it, the split of a list into those ranges, and the device's run of
// the scratch jobs. Loop and scratch objects are counted (the render thread may hold them longer
// than the main thread) and freed by whoever drops the last reference.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxSharedObjects.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/PassStateContext.h"

class GfxDevice;

namespace GfxDeviceAsyncCommand
{
// The thread-shared part of a loop object.
class Arg : public ThreadSharedObject
{
public:
    explicit Arg(MemLabelId label) : ThreadSharedObject(label) {}
};

// One job of a loop: the device that runs it (set just before the job function is called), a
// private copy of the caller's global shader state, and the job's range.
class ArgScratch : public Arg
{
public:
    ArgScratch(MemLabelId label, const PassStateContext& state) : Arg(label) { shaderState = state; }
    // Called by the device after the job function; the base only forgets the device.
    virtual void ReleaseAfterRun() { device = nullptr; }

    GfxDevice* device = nullptr;
    PassStateContext shaderState;
    int32_t begin = 0;
    int32_t end = 0; // exclusive (forward and motion scratches); a count for the depth scratches
};
} // namespace GfxDeviceAsyncCommand

typedef void (*RenderJobFunction)(GfxDeviceAsyncCommand::ArgScratch& scratch, const GfxDeviceAsyncCommand::Arg& loop);

// Waits for the dependency (the list's sort), then runs the scratches in order on the calling
// thread: device set, job function, ReleaseAfterRun. Every device of this system runs them so.
void ExecuteRenderJobs(GfxDevice& device, int count, RenderJobFunction function, GfxDeviceAsyncCommand::ArgScratch* const* scratches,
                       const GfxDeviceAsyncCommand::Arg& loop, JobFence& dependency);

struct RenderJobRange
{
    int32_t start = 0;
    int32_t end = 0;
};

// Forward loop: one job with a grab pass, else the device's job count; each job takes
// max(minItems, n / jobs + 1) items; at least one (possibly empty) job.
std::vector<RenderJobRange> SplitForwardRenderJobs(int itemCount, int deviceJobCount, int minItems);
// Motion vectors: max(1, workers) jobs of max(128, n / jobs + 1) items.
std::vector<RenderJobRange> SplitMotionVectorRenderJobs(int itemCount, int workerCount);
// Depth and replacement passes: min(device jobs, n / 256 + 1) jobs of n / jobs items, the last
// one taking the rest.
std::vector<RenderJobRange> SplitDepthPassRenderJobs(int itemCount, int deviceJobCount);
