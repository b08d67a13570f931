#include "Runtime/Animation/Kernels/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zizedez::animation
{
namespace
{
size_t AlignUpSize(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

template<class T>
T* Carve(uint8_t* block, size_t& offset, uint32_t count, size_t alignment)
{
    offset = AlignUpSize(offset, alignment);
    T* first = reinterpret_cast<T*>(block + offset);
    offset += sizeof(T) * count;
    return first;
}

template<class T>
void SetSection(OffsetPtr<T>& slot, T* first, uint32_t count)
{
    slot.Set(count == 0 ? nullptr : first);
}

template<class T>
void CopyPrefix(T* destination, uint32_t destinationCount, const T* source, uint32_t sourceCount)
{
    uint32_t n = std::min(destinationCount, sourceCount);
    if (n != 0)
        std::memmove(destination, source, sizeof(T) * n);
}

template<class T>
void CopyMaskedSection(T* destination, uint32_t destinationCount, const T* source, uint32_t sourceCount, const bool* mask,
                       uint32_t maskCount)
{
    uint32_t n = std::min({destinationCount, sourceCount, maskCount});
    for (uint32_t i = 0; i < n; ++i)
        if (mask[i])
            destination[i] = source[i];
}

// The five flag sections of a mask, in order.
struct MaskSections
{
    bool* flags[5];
    uint32_t counts[5];
};
MaskSections SectionsOf(const ValuePresenceMask& m)
{
    return {{m.Positions(), m.Quaternions(), m.Scales(), m.Floats(), m.Ints()},
            {m.m_PositionCount, m.m_QuaternionCount, m.m_ScaleCount, m.m_FloatCount, m.m_IntCount}};
}

template<class Op>
void CombineMasks(const ValuePresenceMask& source, ValuePresenceMask& destination, Op op)
{
    MaskSections s = SectionsOf(source), d = SectionsOf(destination);
    for (int k = 0; k < 5; ++k)
    {
        uint32_t n = std::min(s.counts[k], d.counts[k]);
        for (uint32_t i = 0; i < n; ++i)
            d.flags[k][i] = op(d.flags[k][i], s.flags[k][i]);
    }
}

// Copies one element of a section of `type` from source index to destination index, when both
// lie inside their arrays.
void CopyElement(uint32_t type, const ValueArray& source, uint32_t from, ValueArray& destination, uint32_t to)
{
    switch (type)
    {
    case kFloatType:
        if (from < source.m_FloatCount && to < destination.m_FloatCount)
            destination.Floats()[to] = source.Floats()[from];
        break;
    case kInt32Type:
        if (from < source.m_IntCount && to < destination.m_IntCount)
            destination.Ints()[to] = source.Ints()[from];
        break;
    case kBoolType:
    case kTriggerType:
        if (from < source.m_BoolCount && to < destination.m_BoolCount)
            destination.Bools()[to] = source.Bools()[from];
        break;
    case kPositionType:
        if (from < source.m_PositionCount && to < destination.m_PositionCount)
            destination.Positions()[to] = source.Positions()[from];
        break;
    case kQuaternionType:
        if (from < source.m_QuaternionCount && to < destination.m_QuaternionCount)
            destination.Quaternions()[to] = source.Quaternions()[from];
        break;
    case kScaleType:
        if (from < source.m_ScaleCount && to < destination.m_ScaleCount)
            destination.Scales()[to] = source.Scales()[from];
        break;
    default:
        break;
    }
}

void CopyEntry(const ValueArrayConstant& sourceLayout, const ValueArray& source, uint32_t sourceEntry,
               const ValueArrayConstant& destinationLayout, ValueArray& destination, uint32_t destinationEntry)
{
    if (sourceEntry >= sourceLayout.m_Count || destinationEntry >= destinationLayout.m_Count)
        return;
    const ValueConstant& s = sourceLayout.Entries()[sourceEntry];
    const ValueConstant& d = destinationLayout.Entries()[destinationEntry];
    if (s.m_Type != d.m_Type)
        return;
    CopyElement(d.m_Type, source, s.m_Index, destination, d.m_Index);
}
} // namespace

ValueLayoutCounts CountLayoutValues(const ValueArrayConstant* layout)
{
    ValueLayoutCounts c;
    if (layout == nullptr)
        return c;
    const ValueConstant* entries = layout->Entries();
    for (uint32_t i = 0; i < layout->m_Count && entries != nullptr; ++i)
    {
        switch (entries[i].m_Type)
        {
        case kFloatType: ++c.floats; break;
        case kInt32Type: ++c.ints; break;
        case kBoolType:
        case kTriggerType: ++c.bools; break;
        case kPositionType: ++c.positions; break;
        case kQuaternionType: ++c.quaternions; break;
        case kScaleType: ++c.scales; break;
        default: break;
        }
    }
    return c;
}

ValueArray* CreateValueArray(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc)
{
    ValueLayoutCounts c = CountLayoutValues(layout);
    size_t size = sizeof(ValueArray) + 16 * (size_t(c.positions) + c.quaternions + c.scales) + 4 * size_t(c.floats) +
                  4 * size_t(c.ints) + c.bools;
    uint8_t* block = static_cast<uint8_t*>(alloc.Allocate(size, 64));
    if (block == nullptr)
        return nullptr;
    size_t offset = 0;
    ValueArray* values = new (Carve<ValueArray>(block, offset, 1, 8)) ValueArray();
    float4* positions = Carve<float4>(block, offset, c.positions, 16);
    float4* quaternions = Carve<float4>(block, offset, c.quaternions, 16);
    float4* scales = Carve<float4>(block, offset, c.scales, 16);
    float* floats = Carve<float>(block, offset, c.floats, 4);
    int32_t* ints = Carve<int32_t>(block, offset, c.ints, 4);
    bool* bools = Carve<bool>(block, offset, c.bools, 1);
    for (uint32_t i = 0; i < c.positions; ++i)
        new (positions + i) float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < c.quaternions; ++i)
        new (quaternions + i) float4(0.0f, 0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < c.scales; ++i)
        new (scales + i) float4(1.0f, 1.0f, 1.0f, 0.0f);
    std::fill(floats, floats + c.floats, 0.0f);
    std::fill(ints, ints + c.ints, 0);
    std::fill(bools, bools + c.bools, false);
    values->m_PositionCount = c.positions;
    SetSection(values->m_PositionValues, positions, c.positions);
    values->m_QuaternionCount = c.quaternions;
    SetSection(values->m_QuaternionValues, quaternions, c.quaternions);
    values->m_ScaleCount = c.scales;
    SetSection(values->m_ScaleValues, scales, c.scales);
    values->m_FloatCount = c.floats;
    SetSection(values->m_FloatValues, floats, c.floats);
    values->m_IntCount = c.ints;
    SetSection(values->m_IntValues, ints, c.ints);
    values->m_BoolCount = c.bools;
    SetSection(values->m_BoolValues, bools, c.bools);
    return values;
}

ValueArray* CreateFloatValueArray(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc)
{
    ValueLayoutCounts c = CountLayoutValues(layout);
    uint8_t* block = static_cast<uint8_t*>(alloc.Allocate(sizeof(ValueArray) + 4 * size_t(c.floats), 64));
    if (block == nullptr)
        return nullptr;
    size_t offset = 0;
    ValueArray* values = new (Carve<ValueArray>(block, offset, 1, 8)) ValueArray();
    float* floats = Carve<float>(block, offset, c.floats, 4);
    std::fill(floats, floats + c.floats, 0.0f);
    values->m_FloatCount = c.floats;
    SetSection(values->m_FloatValues, floats, c.floats);
    return values;
}

void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& alloc)
{
    alloc.Deallocate(values);
}

ValuePresenceMask* CreateValuePresenceMask(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc)
{
    ValueLayoutCounts c = CountLayoutValues(layout);
    void* header = alloc.Allocate(sizeof(ValuePresenceMask), 8);
    if (header == nullptr)
        return nullptr;
    ValuePresenceMask* mask = new (header) ValuePresenceMask();
    uint32_t counts[5] = {c.positions, c.quaternions, c.scales, c.floats, c.ints};
    size_t total = size_t(counts[0]) + counts[1] + counts[2] + counts[3] + counts[4];
    bool* flags = nullptr;
    if (total != 0)
    {
        flags = static_cast<bool*>(alloc.Allocate(total, 1));
        if (flags == nullptr)
        {
            alloc.Deallocate(header);
            return nullptr;
        }
        std::fill(flags, flags + total, false);
    }
    OffsetPtr<bool>* slots[5] = {&mask->m_PositionValues, &mask->m_QuaternionValues, &mask->m_ScaleValues,
                                 &mask->m_FloatValues, &mask->m_IntValues};
    uint32_t* countSlots[5] = {&mask->m_PositionCount, &mask->m_QuaternionCount, &mask->m_ScaleCount, &mask->m_FloatCount,
                               &mask->m_IntCount};
    size_t at = 0;
    for (int k = 0; k < 5; ++k)
    {
        *countSlots[k] = counts[k];
        SetSection(*slots[k], flags + at, counts[k]);
        at += counts[k];
    }
    return mask;
}

void DestroyValuePresenceMask(ValuePresenceMask* mask, RuntimeBaseAllocator& alloc)
{
    if (mask == nullptr)
        return;
    // The flag block starts at the first non-empty section.
    MaskSections s = SectionsOf(*mask);
    for (int k = 0; k < 5; ++k)
        if (s.counts[k] != 0)
        {
            alloc.Deallocate(s.flags[k]);
            break;
        }
    alloc.Deallocate(mask);
}

ValueWeightArray* CreateValueWeightArray(const ValueArrayConstant* layout, RuntimeBaseAllocator& alloc)
{
    ValueLayoutCounts c = CountLayoutValues(layout);
    void* header = alloc.Allocate(sizeof(ValueWeightArray), 8);
    if (header == nullptr)
        return nullptr;
    ValueWeightArray* weights = new (header) ValueWeightArray();
    uint32_t counts[5] = {c.positions, c.quaternions, c.scales, c.ints, c.floats};
    size_t total = size_t(counts[0]) + counts[1] + counts[2] + counts[3] + counts[4];
    float* data = nullptr;
    if (total != 0)
    {
        data = static_cast<float*>(alloc.Allocate(total * sizeof(float), 4));
        if (data == nullptr)
        {
            alloc.Deallocate(header);
            return nullptr;
        }
        std::fill(data, data + total, 0.0f);
    }
    OffsetPtr<float>* slots[5] = {&weights->m_PositionValues, &weights->m_QuaternionValues, &weights->m_ScaleValues,
                                  &weights->m_IntValues, &weights->m_FloatValues};
    uint32_t* countSlots[5] = {&weights->m_PositionCount, &weights->m_QuaternionCount, &weights->m_ScaleCount,
                               &weights->m_IntCount, &weights->m_FloatCount};
    size_t at = 0;
    for (int k = 0; k < 5; ++k)
    {
        *countSlots[k] = counts[k];
        SetSection(*slots[k], data + at, counts[k]);
        at += counts[k];
    }
    return weights;
}

void DestroyValueWeightArray(ValueWeightArray* weights, RuntimeBaseAllocator& alloc)
{
    if (weights == nullptr)
        return;
    float* sections[5] = {weights->Positions(), weights->Quaternions(), weights->Scales(), weights->Ints(), weights->Floats()};
    for (float* first : sections)
        if (first != nullptr)
        {
            alloc.Deallocate(first);
            break;
        }
    alloc.Deallocate(weights);
}

ValueArrayConstant* CreateUniformLayout(uint32_t type, uint32_t count, RuntimeBaseAllocator& alloc)
{
    ValueArrayConstant* layout = alloc.Construct<ValueArrayConstant>();
    if (layout == nullptr)
        return nullptr;
    if (count == 0)
        return layout;
    ValueConstant* entries = alloc.Construct<ValueConstant>(count);
    if (entries == nullptr)
    {
        alloc.Deallocate(layout);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_ID = 0;
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    layout->m_Count = count;
    layout->m_ValueArray.Set(entries);
    return layout;
}

ValueArrayConstant* CopyLayout(const ValueArrayConstant* layout, uint32_t count, RuntimeBaseAllocator& alloc)
{
    ValueArrayConstant* copy = alloc.Construct<ValueArrayConstant>();
    if (copy == nullptr)
        return nullptr;
    if (layout != nullptr)
        count = std::min(count, layout->m_Count);
    else
        count = 0;
    if (count == 0)
        return copy;
    ValueConstant* entries = static_cast<ValueConstant*>(alloc.Allocate(sizeof(ValueConstant) * count, alignof(ValueConstant)));
    if (entries == nullptr)
    {
        alloc.Deallocate(copy);
        return nullptr;
    }
    std::memcpy(entries, layout->Entries(), sizeof(ValueConstant) * count);
    copy->m_Count = count;
    copy->m_ValueArray.Set(entries);
    return copy;
}

void DestroyLayout(ValueArrayConstant* layout, RuntimeBaseAllocator& alloc)
{
    if (layout == nullptr)
        return;
    alloc.Deallocate(layout->Entries());
    alloc.Deallocate(layout);
}

ValueFloatBlock* CreateFloatBlock(uint32_t count, RuntimeBaseAllocator& alloc)
{
    ValueFloatBlock* block = alloc.Construct<ValueFloatBlock>();
    if (block == nullptr || count == 0)
        return block;
    float* data = static_cast<float*>(alloc.Allocate(sizeof(float) * count, 4));
    if (data == nullptr)
    {
        alloc.Deallocate(block);
        return nullptr;
    }
    std::fill(data, data + count, 0.0f);
    block->m_Count = count;
    block->m_Data.Set(data);
    return block;
}

void CopyFloatBlock(const ValueFloatBlock* block, uint32_t count, float* destination)
{
    if (block == nullptr)
        return;
    count = std::min(count, block->m_Count);
    if (count != 0)
        std::memcpy(destination, block->m_Data.Get(), sizeof(float) * count);
}

void DestroyFloatBlock(ValueFloatBlock* block, RuntimeBaseAllocator& alloc)
{
    if (block == nullptr)
        return;
    alloc.Deallocate(block->m_Data.Get());
    alloc.Deallocate(block);
}

int32_t FindValueIndex(const ValueArrayConstant* layout, uint32_t id)
{
    if (layout == nullptr || layout->Entries() == nullptr)
        return -1;
    const ValueConstant* entries = layout->Entries();
    for (uint32_t i = 0; i < layout->m_Count; ++i)
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

void FillMask(ValuePresenceMask& mask, bool value)
{
    MaskSections s = SectionsOf(mask);
    for (int k = 0; k < 5; ++k)
        std::fill(s.flags[k], s.flags[k] + s.counts[k], value);
}

void FillFloatMask(ValuePresenceMask& mask, bool value)
{
    std::fill(mask.Floats(), mask.Floats() + mask.m_FloatCount, value);
}

void CopyMask(const ValuePresenceMask& source, ValuePresenceMask& destination)
{
    CombineMasks(source, destination, [](bool, bool s) { return s; });
}

void CopyFloatMask(const ValuePresenceMask& source, ValuePresenceMask& destination)
{
    CopyPrefix(destination.Floats(), destination.m_FloatCount, source.Floats(), source.m_FloatCount);
}

void OrMask(const ValuePresenceMask& source, ValuePresenceMask& destination)
{
    CombineMasks(source, destination, [](bool d, bool s) { return d || s; });
}

void AndMask(const ValuePresenceMask& source, ValuePresenceMask& destination)
{
    CombineMasks(source, destination, [](bool d, bool s) { return d && s; });
}

void InvertMask(ValuePresenceMask& mask)
{
    MaskSections s = SectionsOf(mask);
    for (int k = 0; k < 5; ++k)
        for (uint32_t i = 0; i < s.counts[k]; ++i)
            s.flags[k][i] = !s.flags[k][i];
}

void CopyValues(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(destination.Positions(), destination.m_PositionCount, source.Positions(), source.m_PositionCount);
    CopyPrefix(destination.Quaternions(), destination.m_QuaternionCount, source.Quaternions(), source.m_QuaternionCount);
    CopyPrefix(destination.Scales(), destination.m_ScaleCount, source.Scales(), source.m_ScaleCount);
    CopyPrefix(destination.Floats(), destination.m_FloatCount, source.Floats(), source.m_FloatCount);
    CopyPrefix(destination.Ints(), destination.m_IntCount, source.Ints(), source.m_IntCount);
    CopyPrefix(destination.Bools(), destination.m_BoolCount, source.Bools(), source.m_BoolCount);
}

void CopyFloatValues(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(destination.Floats(), destination.m_FloatCount, source.Floats(), source.m_FloatCount);
}

void CopyMaskedValues(const ValueArray& source, ValueArray& destination, const ValuePresenceMask& mask)
{
    CopyMaskedSection(destination.Positions(), destination.m_PositionCount, source.Positions(), source.m_PositionCount,
                      mask.Positions(), mask.m_PositionCount);
    CopyMaskedSection(destination.Quaternions(), destination.m_QuaternionCount, source.Quaternions(),
                      source.m_QuaternionCount, mask.Quaternions(), mask.m_QuaternionCount);
    CopyMaskedSection(destination.Scales(), destination.m_ScaleCount, source.Scales(), source.m_ScaleCount, mask.Scales(),
                      mask.m_ScaleCount);
    CopyMaskedFloatValues(source, destination, mask);
    CopyMaskedSection(destination.Ints(), destination.m_IntCount, source.Ints(), source.m_IntCount, mask.Ints(),
                      mask.m_IntCount);
}

void CopyMaskedFloatValues(const ValueArray& source, ValueArray& destination, const ValuePresenceMask& mask)
{
    CopyMaskedSection(destination.Floats(), destination.m_FloatCount, source.Floats(), source.m_FloatCount, mask.Floats(),
                      mask.m_FloatCount);
}

void ZeroFloatValues(ValueArray& values)
{
    std::fill(values.Floats(), values.Floats() + values.m_FloatCount, 0.0f);
}

void CopyAcrossLayouts(const ValueArrayConstant& sourceLayout, const ValueArray& source,
                       const ValueArrayConstant& destinationLayout, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationLayout.m_Count; ++i)
        if (map[i] != -1)
            CopyEntry(sourceLayout, source, static_cast<uint32_t>(map[i]), destinationLayout, destination, i);
}

void CopyAcrossLayoutsBack(const ValueArrayConstant& sourceLayout, const ValueArray& source,
                           const ValueArrayConstant& destinationLayout, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceLayout.m_Count; ++i)
        if (map[i] != -1)
            CopyEntry(sourceLayout, source, i, destinationLayout, destination, static_cast<uint32_t>(map[i]));
}
} // namespace zizedez::animation
