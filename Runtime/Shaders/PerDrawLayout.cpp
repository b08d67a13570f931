#include "Runtime/Shaders/PerDrawLayout.h"

#include <cstring>

namespace
{
struct PerDrawEntry
{
    const char* name;
    int32_t rows;
};

const PerDrawEntry kGroup0[] = {{"vivov_ObjectToWorld", 4}, {"vivov_WorldToObject", 4}, {"vivov_LODFade", 1}, {"vivov_WorldTransformParams", 1},
                                {"vivov_RenderingLayer", 1}};
const PerDrawEntry kGroup1[] = {{"vivov_LightmapST", 1}, {"vivov_DynamicLightmapST", 1}};
const PerDrawEntry kGroup2[] = {{"vivov_SHAr", 1}, {"vivov_SHAg", 1}, {"vivov_SHAb", 1}, {"vivov_SHBr", 1},
                                {"vivov_SHBg", 1}, {"vivov_SHBb", 1}, {"vivov_SHC", 1}};
const PerDrawEntry kGroup3[] = {{"vivov_ProbeVolumeParams", 1}, {"vivov_ProbeVolumeWorldToObject", 4}, {"vivov_ProbeVolumeSizeInv", 1},
                                {"vivov_ProbeVolumeMin", 1}};
const PerDrawEntry kGroup4[] = {{"vivov_ProbesOcclusion", 1}};
const PerDrawEntry kGroup5[] = {{"vivov_MatrixPreviousM", 4}, {"vivov_MatrixPreviousMI", 4}, {"vivov_MotionVectorsParams", 1}};
const PerDrawEntry kGroup6[] = {{"vivov_SpecCube0_HDR", 1}};
const PerDrawEntry kGroup7[] = {{"vivov_SpecCube1_HDR", 1}};
const PerDrawEntry kGroup8[] = {{"vivov_LightIndicesOffsetAndCount", 1}, {"vivov_4LightIndices0", 1}, {"vivov_4LightIndices1", 1}};

struct Group
{
    const PerDrawEntry* entries;
    int count;
};
#define PER_DRAW_GROUP(g) {g, static_cast<int>(sizeof(g) / sizeof(g[0]))}
const Group kGroups[kPerDrawGroupCount] = {PER_DRAW_GROUP(kGroup0), PER_DRAW_GROUP(kGroup1), PER_DRAW_GROUP(kGroup2),
                                           PER_DRAW_GROUP(kGroup3), PER_DRAW_GROUP(kGroup4), PER_DRAW_GROUP(kGroup5),
                                           PER_DRAW_GROUP(kGroup6), PER_DRAW_GROUP(kGroup7), PER_DRAW_GROUP(kGroup8)};
#undef PER_DRAW_GROUP

int32_t OffsetInGroup(int group, int member)
{
    int32_t rows = 0;
    for (int i = 0; i < member; ++i)
        rows += kGroups[group].entries[i].rows;
    return rows * 16;
}
} // namespace

bool IsBuiltinPerDrawName(const char* name)
{
    for (const Group& g : kGroups)
        for (int i = 0; i < g.count; ++i)
            if (std::strcmp(g.entries[i].name, name) == 0)
                return true;
    return false;
}

int32_t GetPerDrawGroupSize(int group)
{
    return group >= 0 && group < kPerDrawGroupCount ? OffsetInGroup(group, kGroups[group].count) : 0;
}

int32_t GetPerDrawTotalSize()
{
    int32_t total = 0;
    for (int g = 0; g < kPerDrawGroupCount; ++g)
        total += GetPerDrawGroupSize(g);
    return total;
}

void ResetPerDrawLayoutResult(int32_t result[11])
{
    result[0] = 0;
    for (int i = 1; i < 11; ++i)
        result[i] = -1;
}

PerDrawLayoutCheck::PerDrawLayoutCheck() = default;

void PerDrawLayoutCheck::SetError(int32_t code, const char* name)
{
    errorCode = code;
    errorName = core::string(name != nullptr ? name : "");
}

void PerDrawLayoutCheck::SetBufferSize(int32_t size)
{
    if (bufferSize == 0)
        bufferSize = size;
    else if (bufferSize != size)
        SetError(7, "");
}

void PerDrawLayoutCheck::AddMember(const PerDrawMember& m)
{
    if (errorCode != 0)
        return;
    if (m.dataType != 0 && m.dataType != 1 && m.dataType != 5)
    {
        SetError(12, m.name);
        return;
    }
    int group = -1, member = -1;
    for (int g = 0; g < kPerDrawGroupCount && group < 0; ++g)
        for (int i = 0; i < kGroups[g].count; ++i)
        {
            if (std::strcmp(kGroups[g].entries[i].name, m.name) != 0)
                continue;
            if (m.dataType != 0)
            {
                SetError(2, m.name);
                continue;
            }
            if ((m.classKind == 3 || m.classKind == 4) && m.rowCount == kGroups[g].entries[i].rows)
            {
                group = g;
                member = i;
                break;
            }
            SetError(3, m.name);
        }
    if (group < 0)
        return;
    const int32_t rows = kGroups[group].entries[member].rows;
    if (m.offset % 16 != 0)
    {
        SetError(4, m.name);
        return;
    }
    if (m.offset + rows * 16 > bufferSize)
    {
        SetError(5, m.name);
        return;
    }
    const int32_t first = m.offset / 16;
    const int32_t end = first + rows;
    if (first < 0 || end > kPerDrawRowCount || rows < 1)
        return;
    const int32_t base = OffsetInGroup(group, member);
    for (int32_t r = first; r < end; ++r)
    {
        Row expected{group, member, base + (r - first) * 16};
        Row& slot = m_Rows[r];
        if (slot.group == -1)
        {
            slot = expected;
            groupMask |= 1u << group;
        }
        else if (slot.group != expected.group || slot.member != expected.member || slot.offset != expected.offset)
        {
            SetError(6, m.name);
            return;
        }
    }
}

bool PerDrawLayoutCheck::ComputeGroupOffsets(int32_t out[10]) const
{
    for (int i = 0; i < 10; ++i)
        out[i] = -1;
    for (int r = 0; r < kPerDrawRowCount; ++r)
    {
        const Row& slot = m_Rows[r];
        if (slot.group == -1)
            continue;
        const int32_t d = r * 16 - slot.offset;
        if (d < 0)
            return false;
        if (out[slot.group] == -1)
            out[slot.group] = d;
        else if (out[slot.group] != d)
            return false;
    }
    return true;
}
