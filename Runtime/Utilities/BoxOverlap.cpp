#include "Runtime/Utilities/BoxOverlap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

bool AnyBoxOverlapsFourBoxes(const FourBoxVectors& centres, const FourBoxVectors& extents, const ListedBox* list,
                             uint64_t count)
{
    if (count == 0)
        return false;
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 cx = _mm_load_ps(centres.x), cy = _mm_load_ps(centres.y), cz = _mm_load_ps(centres.z);
    const __m128 ex = _mm_load_ps(extents.x), ey = _mm_load_ps(extents.y), ez = _mm_load_ps(extents.z);
    for (uint64_t i = 0; i < count; ++i)
    {
        const ListedBox& b = list[i];
        // Ordered compares: false when either side is NaN.
        const __m128 inX = _mm_cmpge_ps(_mm_add_ps(ex, _mm_set1_ps(b.extent[0])),
                                        _mm_and_ps(absMask, _mm_sub_ps(cx, _mm_set1_ps(b.centre[0]))));
        const __m128 inY = _mm_cmpge_ps(_mm_add_ps(ey, _mm_set1_ps(b.extent[1])),
                                        _mm_and_ps(absMask, _mm_sub_ps(cy, _mm_set1_ps(b.centre[1]))));
        const __m128 inZ = _mm_cmpge_ps(_mm_add_ps(ez, _mm_set1_ps(b.extent[2])),
                                        _mm_and_ps(absMask, _mm_sub_ps(cz, _mm_set1_ps(b.centre[2]))));
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(inX, inY), inZ)) != 0)
            return true;
    }
    return false;
#else
    for (uint64_t i = 0; i < count; ++i)
    {
        const ListedBox& b = list[i];
        for (int k = 0; k < 4; ++k)
        {
            if (extents.x[k] + b.extent[0] >= std::fabs(centres.x[k] - b.centre[0]) &&
                extents.y[k] + b.extent[1] >= std::fabs(centres.y[k] - b.centre[1]) &&
                extents.z[k] + b.extent[2] >= std::fabs(centres.z[k] - b.centre[2]))
                return true;
        }
    }
    return false;
#endif
}
