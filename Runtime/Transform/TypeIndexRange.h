#pragma once

#include <cstdint>

// The smallest and largest type index a dispatcher's type-interest map holds: most components lie
// outside it, and are then passed over without a hash lookup.
struct TypeIndexRange
{
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    void Add(uint32_t index)
    {
        low = index < low ? index : low;
        high = index > high ? index : high;
    }
    bool Covers(uint32_t index) const { return index >= low && index <= high; }
};
