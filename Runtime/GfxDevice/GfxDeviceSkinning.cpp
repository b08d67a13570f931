// The device's default compute skinning: it hands the requests to the compute shaders the shader
// system installed, and uploads a frame's bone matrices once their job is done.

#include "Runtime/GfxDevice/GfxDeviceSkinning.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GfxComputeSkinningHooks& GetGfxComputeSkinningHooks()
{
    static GfxComputeSkinningHooks hooks;
    return hooks;
}

void SharedPoseData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        VIVOV_DELETE(this, label);
    }
}

void GfxDevice::SkinOnGPUWithCompute(const ComputeSkinJob* jobs, int count)
{
    if (GetGfxComputeSkinningHooks().skin == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        GetGfxComputeSkinningHooks().skin(*this, jobs[i]);
}

void GfxDevice::ApplyBlendShape(const BlendShapeJob& job)
{
    if (GetGfxComputeSkinningHooks().blendShape != nullptr)
        GetGfxComputeSkinningHooks().blendShape(*this, job);
}

void GfxDevice::UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SharedPoseData* poses)
{
    if (poses == nullptr)
        return;
    if (!poses->fence.IsEmpty())
        poses->fence.Complete();
    if (buffer != nullptr && poses->bones != nullptr && poses->count != 0)
        SetComputeBufferData(buffer, poses->bones, static_cast<size_t>(poses->count) * 64, 0);
    poses->Release();
}
