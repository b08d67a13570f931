#pragma once
// The stored form of a compiled clip (ClipMuscleConstant with its human pose, transforms, curve
// stores and value arrays). Arrays held in memory as a count and an OffsetPtr are stored as
// "vector"s; on reading, their storage comes from the record allocator the reader set up (the
// clip's own allocator), never from the general heap. Fixed arrays are stored as "staticvector"s
// with all their entries; a read keeps at most that many.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Kernels/ClipMuscleConstant.h"
#include "serialization/TransferBase.h"

namespace clipstore
{
// The allocator the records read next are carved from (one per thread: reads run on loading threads).
RuntimeBaseAllocator* GetRecordAllocator();
class ScopedRecordAllocator
{
public:
    explicit ScopedRecordAllocator(RuntimeBaseAllocator* alloc);
    ~ScopedRecordAllocator();

private:
    RuntimeBaseAllocator* m_Previous;
};

inline constexpr uint32_t kVectorMetaFlags = 0x200000; // on every float3 / float4 node

// A "staticvector": stored like a vector.
template<class T>
struct StaticVector : std::vector<T>
{
};

struct Float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// A four-float value stored as three floats.
template<class TransferFunction>
void TransferFloat3(TransferFunction& transfer, math::float4& value, const char* name)
{
    Float3 stored{value.x, value.y, value.z};
    transfer.Transfer(stored, name, kVectorMetaFlags);
    if constexpr (TransferFunction::kIsReading)
        value = math::float4(stored.x, stored.y, stored.z, 0.0f);
}

// A fixed array stored as a "staticvector" of `Stored` elements with all its entries.
template<class Stored, class T, class TransferFunction, class ToStored, class FromStored>
void TransferFixedArray(TransferFunction& transfer, T* data, size_t capacity, const char* name, ToStored toStored,
                        FromStored fromStored, uint32_t elementMetaFlags = 0)
{
    (void)elementMetaFlags;
    StaticVector<Stored> stored;
    if constexpr (!TransferFunction::kIsReading)
        for (size_t i = 0; i < capacity; ++i)
            stored.push_back(toStored(data[i]));
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
        for (size_t i = 0; i < std::min(capacity, stored.size()); ++i)
            data[i] = fromStored(stored[i]);
}

template<class T, class TransferFunction>
void TransferFixedArray(TransferFunction& transfer, T* data, size_t capacity, const char* name)
{
    TransferFixedArray<T>(transfer, data, capacity, name, [](const T& v) { return v; }, [](const T& v) { return v; });
}

// A count plus OffsetPtr array stored as a "vector".
template<class T, class TransferFunction>
void TransferOffsetArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    std::vector<T> stored;
    if constexpr (!TransferFunction::kIsReading)
        if (data.Get() != nullptr)
            stored.assign(data.Get(), data.Get() + count);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        count = 0;
        data.Set(nullptr);
        RuntimeBaseAllocator* alloc = GetRecordAllocator();
        if (stored.empty() || alloc == nullptr)
            return;
        T* block = static_cast<T*>(alloc->Allocate(sizeof(T) * stored.size(), alignof(T) < 4 ? 4 : alignof(T)));
        if (block == nullptr)
            return;
        std::memcpy(static_cast<void*>(block), stored.data(), sizeof(T) * stored.size());
        count = static_cast<uint32_t>(stored.size());
        data.Set(block);
    }
}

// The "OffsetPtr" record around a clip's curve stores: a missing Clip is written as an empty one
// and created from the record allocator on reading.
struct ClipReference
{
    OffsetPtr<zizedez::animation::Clip>* slot;
    static const char* GetTypeString() { return "OffsetPtr"; }
};
} // namespace clipstore

template<class T>
struct TransferDetail::ContainerTraits<clipstore::StaticVector<T> >
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = true;
    typedef T value_type;
    typedef T element_type;
    static const char* TypeName() { return CommonName(kCommonString_staticvector); }
    static void Resize(clipstore::StaticVector<T>& c, size_t n) { c.resize(n); }
};

template<>
struct SerializeTraits<math::float4>
{
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    static void Transfer(math::float4& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

template<>
struct SerializeTraits<math::xform>
{
    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    static void Transfer(math::xform& x, TransferFunction& transfer)
    {
        clipstore::TransferFloat3(transfer, x.t, "t");
        transfer.Transfer(x.q, "q", clipstore::kVectorMetaFlags);
        clipstore::TransferFloat3(transfer, x.s, "s");
    }
};

template<>
struct SerializeTraits<zizedez::animation::HumanGoal>
{
    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::HumanGoal& g, TransferFunction& transfer)
    {
        transfer.Transfer(g.m_X, "m_X");
        transfer.Transfer(g.m_WeightT, "m_WeightT");
        transfer.Transfer(g.m_WeightR, "m_WeightR");
        clipstore::TransferFloat3(transfer, g.m_HintT, "m_HintT");
        transfer.Transfer(g.m_HintWeightT, "m_HintWeightT");
    }
};

template<>
struct SerializeTraits<zizedez::animation::HandPose>
{
    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::HandPose& h, TransferFunction& transfer)
    {
        transfer.Transfer(h.m_GrabX, "m_GrabX");
        clipstore::TransferFixedArray(transfer, h.m_DoFArray, zizedez::animation::kHandDoFCount, "m_DoFArray");
        transfer.Transfer(h.m_Override, "m_Override");
        transfer.Transfer(h.m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(h.m_InOut, "m_InOut");
        transfer.Transfer(h.m_Grab, "m_Grab");
    }
};

template<>
struct SerializeTraits<zizedez::animation::HumanPose>
{
    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::HumanPose& p, TransferFunction& transfer)
    {
        using namespace zizedez::animation;
        transfer.SetVersion(2);
        transfer.Transfer(p.m_RootX, "m_RootX");
        clipstore::TransferFloat3(transfer, p.m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(p.m_LookAtWeight, "m_LookAtWeight", clipstore::kVectorMetaFlags);
        clipstore::TransferFixedArray(transfer, p.m_GoalArray, kHumanGoalCount, "m_GoalArray");
        transfer.Transfer(p.m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(p.m_RightHandPose, "m_RightHandPose");
        clipstore::TransferFixedArray(transfer, p.m_DoFArray, kBodyDoFCount, "m_DoFArray");
        clipstore::TransferFixedArray<clipstore::Float3>(
            transfer, p.m_TDoFArray, kTDoFCount, "m_TDoFArray", [](const math::float4& v) { return clipstore::Float3{v.x, v.y, v.z}; },
            [](const clipstore::Float3& s) { return math::float4(s.x, s.y, s.z, 0.0f); });
    }
};

template<>
struct SerializeTraits<zizedez::animation::ValueDelta>
{
    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::ValueDelta& d, TransferFunction& transfer)
    {
        transfer.Transfer(d.m_Start, "m_Start");
        transfer.Transfer(d.m_Stop, "m_Stop");
    }
};

template<>
struct SerializeTraits<zizedez::animation::StreamedClip>
{
    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::StreamedClip& c, TransferFunction& transfer)
    {
        clipstore::TransferOffsetArray(transfer, c.dataSize, c.data, "data");
        transfer.Transfer(c.curveCount, "curveCount");
    }
};

template<>
struct SerializeTraits<zizedez::animation::DenseClip>
{
    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::DenseClip& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.m_FrameCount, "m_FrameCount");
        transfer.Transfer(c.m_CurveCount, "m_CurveCount");
        transfer.Transfer(c.m_SampleRate, "m_SampleRate");
        transfer.Transfer(c.m_BeginTime, "m_BeginTime");
        clipstore::TransferOffsetArray(transfer, c.m_SampleArraySize, c.m_SampleArray, "m_SampleArray");
    }
};

template<>
struct SerializeTraits<zizedez::animation::ConstantClip>
{
    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::ConstantClip& c, TransferFunction& transfer)
    {
        clipstore::TransferOffsetArray(transfer, c.curveCount, c.data, "data");
    }
};

template<>
struct SerializeTraits<zizedez::animation::Clip>
{
    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::Clip& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(c.m_DenseClip, "m_DenseClip");
        transfer.Transfer(c.m_ConstantClip, "m_ConstantClip");
    }
};

template<>
struct SerializeTraits<clipstore::ClipReference>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    static void Transfer(clipstore::ClipReference& r, TransferFunction& transfer)
    {
        zizedez::animation::Clip* clip = r.slot->Get();
        if constexpr (TransferFunction::kIsReading)
        {
            if (clip == nullptr && clipstore::GetRecordAllocator() != nullptr)
            {
                clip = zizedez::animation::CreateClip(*clipstore::GetRecordAllocator());
                r.slot->Set(clip);
            }
        }
        zizedez::animation::Clip empty;
        transfer.Transfer(clip != nullptr ? *clip : empty, "data");
    }
};

template<>
struct SerializeTraits<zizedez::animation::ClipMuscleConstant>
{
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    static void Transfer(zizedez::animation::ClipMuscleConstant& c, TransferFunction& transfer)
    {
        using namespace zizedez::animation;
        transfer.SetVersion(3);
        transfer.Transfer(c.m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(c.m_StartX, "m_StartX");
        transfer.Transfer(c.m_StopX, "m_StopX");
        transfer.Transfer(c.m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(c.m_RightFootStartX, "m_RightFootStartX");
        clipstore::TransferFloat3(transfer, c.m_AverageSpeed, "m_AverageSpeed");
        clipstore::ClipReference clip{&c.m_Clip};
        transfer.Transfer(clip, "m_Clip");
        transfer.Transfer(c.m_StartTime, "m_StartTime");
        transfer.Transfer(c.m_StopTime, "m_StopTime");
        transfer.Transfer(c.m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(c.m_Level, "m_Level");
        transfer.Transfer(c.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(c.m_AverageAngularSpeed, "m_AverageAngularSpeed");
        clipstore::TransferFixedArray(transfer, c.m_IndexArray, kClipIndexArrayCount, "m_IndexArray");
        clipstore::TransferOffsetArray(transfer, c.m_ValueArrayDeltaCount, c.m_ValueArrayDelta, "m_ValueArrayDelta");
        clipstore::TransferOffsetArray(transfer, c.m_ValueArrayReferencePoseCount, c.m_ValueArrayReferencePose,
                                       "m_ValueArrayReferencePose");
        transfer.Transfer(c.m_Mirror, "m_Mirror");
        transfer.Transfer(c.m_LoopTime, "m_LoopTime");
        transfer.Transfer(c.m_LoopBlend, "m_LoopBlend");
        transfer.Transfer(c.m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(c.m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(c.m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(c.m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(c.m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(c.m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(c.m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(c.m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            // Older constants: the loop flag came from the loop-blend flag, and the human index
            // table had three entries fewer from entry 48 on.
            if (transfer.IsVersionAtMost(1))
                c.m_LoopTime = c.m_LoopBlend;
            if (transfer.IsVersionAtMost(2))
                for (int i = kClipIndexArrayCount - 1; i >= 51; --i)
                    c.m_IndexArray[i] = c.m_IndexArray[i - 3];
        }
    }
};
