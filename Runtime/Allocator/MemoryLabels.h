#pragma once
// Memory labels: every engine allocation names the area it belongs to.

#include <cstdint>

enum MemLabelIdentifier : int32_t
{
#define DO_LABEL(num, name) kMem##name##Id = num,
#include "Runtime/Allocator/MemoryLabels.def"
#undef DO_LABEL
    kMemLabelCount = 150,
    kMemFirstRegularLabel = 5,
};

struct MemLabelId
{
    int32_t identifier = kMemDefaultId;

    constexpr MemLabelId() = default;
    constexpr explicit MemLabelId(int32_t id) : identifier(id) {}
    constexpr MemLabelIdentifier GetLabel() const { return static_cast<MemLabelIdentifier>(identifier); }
    constexpr bool operator==(const MemLabelId& o) const { return identifier == o.identifier; }
    constexpr bool operator!=(const MemLabelId& o) const { return identifier != o.identifier; }
};

// kMemString, kMemTempAlloc, ... : one constant per fixed label.
#define DO_LABEL(num, name) inline constexpr MemLabelId kMem##name{num};
#include "Runtime/Allocator/MemoryLabels.def"
#undef DO_LABEL

// True for labels 0-4, which are freed without asking the allocator whether it owns the block.
constexpr bool IsTempLabel(MemLabelId label) { return label.identifier >= 0 && label.identifier < kMemFirstRegularLabel; }

// The name printed for a label ("Custom" above 149).
const char* GetMemLabelName(MemLabelId label);
