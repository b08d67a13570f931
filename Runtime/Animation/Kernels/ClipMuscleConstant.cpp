#include "Runtime/Animation/Kernels/ClipMuscleConstant.h"

namespace zizedez::animation
{
ClipMuscleConstant::ClipMuscleConstant()
{
    for (int32_t& index : m_IndexArray)
        index = -1;
}

uint32_t ClipValueCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip != nullptr ? GetClipCurveCount(*clip) : 0;
}

void ComputeClipValueDeltas(ClipMuscleConstant& constant, RuntimeBaseAllocator& alloc)
{
    constant.m_ValueArrayDeltaCount = 0;
    constant.m_ValueArrayDelta.Set(nullptr);
    const Clip* clip = constant.m_Clip.Get();
    uint32_t count = clip != nullptr ? GetClipCurveCount(*clip) : 0;
    if (count == 0)
        return;
    ValueDelta* deltas = alloc.Construct<ValueDelta>(count);
    zizedez::memory::HeapAllocator temp(kMemTempAlloc);
    ClipSampleCache* cache = CreateClipSampleCache(*clip, temp);
    ClipSampleBuffer* buffer = CreateClipSampleBuffer(*clip, temp);
    if (deltas != nullptr && cache != nullptr && buffer != nullptr)
    {
        SampleClipCurves(*clip, *cache, constant.m_StartTime, *buffer);
        for (uint32_t i = 0; i < count; ++i)
            deltas[i].m_Start = buffer->values[i];
        SampleClipCurves(*clip, *cache, constant.m_StopTime, *buffer);
        for (uint32_t i = 0; i < count; ++i)
            deltas[i].m_Stop = buffer->values[i];
        constant.m_ValueArrayDeltaCount = count;
        constant.m_ValueArrayDelta.Set(deltas);
    }
    DestroyClipSampleBuffer(buffer, temp);
    DestroyClipSampleCache(cache, temp);
}
} // namespace zizedez::animation
