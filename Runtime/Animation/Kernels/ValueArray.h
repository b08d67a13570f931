#pragma once
// Typed value stores of animated quantities and controller parameters. A layout
// (ValueArrayConstant) lists the values by identifier and type; a ValueArray holds them in one
// contiguous section per type, with a presence mask saying which values were written and a weight
// array used while weighted blends accumulate. Every structure is position independent: references
// inside are self-relative OffsetPtrs, so a structure can be copied byte for byte.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kernels/Allocators.h"
#include "Runtime/Animation/Kernels/Float4.h"
#include "serialization/OffsetPtr.h"

namespace zizedez::animation
{
using math::float4;

enum ValueType : uint32_t
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9, // stored with the booleans
};

struct ValueConstant
{
    uint32_t m_ID = 0;    // hash of a parameter name, or of a binding path and property
    uint32_t m_Type = 0;  // ValueType
    uint32_t m_Index = 0; // index inside the section of its type
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    ValueConstant* Entries() const { return m_ValueArray.Get(); }
};

struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;

    float4* Positions() const { return m_PositionValues.Get(); }
    float4* Quaternions() const { return m_QuaternionValues.Get(); }
    float4* Scales() const { return m_ScaleValues.Get(); }
    float* Floats() const { return m_FloatValues.Get(); }
    int32_t* Ints() const { return m_IntValues.Get(); }
    bool* Bools() const { return m_BoolValues.Get(); }
};

// One flag per value; booleans and triggers have none.
struct ValuePresenceMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;

    bool* Positions() const { return m_PositionValues.Get(); }
    bool* Quaternions() const { return m_QuaternionValues.Get(); }
    bool* Scales() const { return m_ScaleValues.Get(); }
    bool* Floats() const { return m_FloatValues.Get(); }
    bool* Ints() const { return m_IntValues.Get(); }
};

// One weight per value while weighted blends accumulate (integers before floats).
struct ValueWeightArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;

    float* Positions() const { return m_PositionValues.Get(); }
    float* Quaternions() const { return m_QuaternionValues.Get(); }
    float* Scales() const { return m_ScaleValues.Get(); }
    float* Ints() const { return m_IntValues.Get(); }
    float* Floats() const { return m_FloatValues.Get(); }
};

// A count plus its zeroed floats.
struct ValueFloatBlock
{
    uint32_t m_Count = 0;
    OffsetPtr<float> m_Data;
};

// ---- creation (all storage from the given allocator) ----
ValueArray* CreateValueArray(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc);
// Only the float section is populated.
ValueArray* CreateFloatValueArray(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc);
void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& alloc);
ValuePresenceMask* CreateValuePresenceMask(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc);
void DestroyValuePresenceMask(ValuePresenceMask* mask, RuntimeBaseAllocator& alloc);
ValueWeightArray* CreateValueWeightArray(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc);
void DestroyValueWeightArray(ValueWeightArray* weights, RuntimeBaseAllocator& alloc);
// `count` entries of one type, identifier 0, indices 0, 1, 2, ...
ValueArrayConstant* CreateUniformLayout(uint32_t type, uint32_t count, RuntimeBaseAllocator& alloc);
// A byte copy of the first `count` entries (at most the layout's own count).
ValueArrayConstant* CopyLayout(const ValueArrayConstant* layout, uint32_t count, RuntimeBaseAllocator& alloc);
void DestroyLayout(ValueArrayConstant* layout, RuntimeBaseAllocator& alloc);
ValueFloatBlock* CreateFloatBlock(uint32_t count, RuntimeBaseAllocator& alloc);
void CopyFloatBlock(const ValueFloatBlock* block, uint32_t count, float* destination);
void DestroyFloatBlock(ValueFloatBlock* block, RuntimeBaseAllocator& alloc);

// Values of each section a layout asks for (types 2, 5 and unknown types get none).
struct ValueLayoutCounts
{
    uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
};
ValueLayoutCounts CountLayoutValues(const ValueArrayConstant* layout);

// ---- lookup ----
// The position of the first entry with this identifier; -1 when there is none.
int32_t FindValueIndex(const ValueArrayConstant* layout, uint32_t id);

// ---- masks (all five sections unless named for floats) ----
void FillMask(ValuePresenceMask& mask, bool value);
inline void ClearMask(ValuePresenceMask& mask) { FillMask(mask, false); }
void FillFloatMask(ValuePresenceMask& mask, bool value);
void CopyMask(const ValuePresenceMask& source, ValuePresenceMask& destination);
void CopyFloatMask(const ValuePresenceMask& source, ValuePresenceMask& destination);
void OrMask(const ValuePresenceMask& source, ValuePresenceMask& destination);
void AndMask(const ValuePresenceMask& source, ValuePresenceMask& destination);
void InvertMask(ValuePresenceMask& mask);

// ---- copies (each section copies the common prefix of the two arrays) ----
void CopyValues(const ValueArray& source, ValueArray& destination);
void CopyFloatValues(const ValueArray& source, ValueArray& destination);
// Positions, quaternions, scales, floats and integers where the mask's flag is set; never booleans.
void CopyMaskedValues(const ValueArray& source, ValueArray& destination, const ValuePresenceMask& mask);
void CopyMaskedFloatValues(const ValueArray& source, ValueArray& destination, const ValuePresenceMask& mask);
void ZeroFloatValues(ValueArray& values);
// For each destination entry i with map[i] != -1: the source entry map[i] is copied when both have
// the same type. Entries or indices outside either array are skipped.
void CopyAcrossLayouts(const ValueArrayConstant& sourceLayout, const ValueArray& source,
                       const ValueArrayConstant& destinationLayout, ValueArray& destination, const int32_t* map);
// The same map read the other way: indexed by source entry, naming destination entries.
void CopyAcrossLayoutsBack(const ValueArrayConstant& sourceLayout, const ValueArray& source,
                           const ValueArrayConstant& destinationLayout, ValueArray& destination, const int32_t* map);
} // namespace zizedez::animation
