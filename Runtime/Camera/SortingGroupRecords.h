#pragma once
// What the render loops know of sorting groups: one record per registered group (those of root
// groups rewritten every frame). A renderer item whose sorting-group index is below the record count
// is sorted with its record's position and key in place of its own, so a group's whole subtree sorts
// as one renderer among the others; the group order inside the word keeps its members in order.
// The sorting-group module supplies the records; without it there are none.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

struct SortingGroupRecord
{
    Vector3f center{0, 0, 0};
    Vector3f extents{1, 1, 1};
    uint32_t sortKey = 0;
};

typedef void (*SortingGroupRecordSource)(std::vector<SortingGroupRecord>& out);
// Installed by the sorting-group module at class start-up (null removes it).
void SetSortingGroupRecordSource(SortingGroupRecordSource source);
// The current records, taken once per frame into the render-scene snapshot; empty without a source.
void CopySortingGroupRecords(std::vector<SortingGroupRecord>& out);
