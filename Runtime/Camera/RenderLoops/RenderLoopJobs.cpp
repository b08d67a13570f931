#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"

void ExecuteRenderJobs(GfxDevice& device, int count, RenderJobFunction function, GfxDeviceAsyncCommand::ArgScratch* const* scratches,
                       const GfxDeviceAsyncCommand::Arg& loop, JobFence& dependency)
{
    if (!dependency.IsEmpty())
        dependency.Complete();
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncCommand::ArgScratch& scratch = *scratches[i];
        scratch.device = &device;
        function(scratch, loop);
        scratch.ReleaseAfterRun();
    }
}

namespace
{
std::vector<RenderJobRange> ConsecutiveRanges(int itemCount, int perJob)
{
    std::vector<RenderJobRange> out;
    int start = 0;
    do
    {
        RenderJobRange r;
        r.start = start;
        r.end = std::min(itemCount, start + perJob);
        out.push_back(r);
        start = r.end;
    } while (start < itemCount);
    return out;
}
} // namespace

std::vector<RenderJobRange> SplitForwardRenderJobs(int itemCount, int deviceJobCount, int minItems)
{
    const int jobs = std::max(1, deviceJobCount);
    const int perJob = std::max(std::max(1, minItems), itemCount / jobs + 1);
    return ConsecutiveRanges(std::max(0, itemCount), perJob);
}

std::vector<RenderJobRange> SplitMotionVectorRenderJobs(int itemCount, int workerCount)
{
    const int jobs = std::max(1, workerCount);
    return ConsecutiveRanges(std::max(0, itemCount), std::max(128, itemCount / jobs + 1));
}

std::vector<RenderJobRange> SplitDepthPassRenderJobs(int itemCount, int deviceJobCount)
{
    std::vector<RenderJobRange> out;
    if (itemCount <= 0)
        return out;
    const int jobs = std::max(1, std::min(deviceJobCount, itemCount / 256 + 1));
    const int count = itemCount / jobs;
    for (int i = 0; i < jobs; ++i)
    {
        RenderJobRange r;
        r.start = i * count;
        r.end = i + 1 == jobs ? itemCount : r.start + count;
        out.push_back(r);
    }
    return out;
}
