#pragma once
// Float to integer conversion for values that may come from files or scripts: a plain cast of NaN,
// an infinity or a value beyond the integer's range is undefined.

#include <cstdint>
#include <limits>

// NaN gives 0; values beyond the range give its nearest end; others truncate toward zero.
inline int32_t SaturatingToInt32(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
