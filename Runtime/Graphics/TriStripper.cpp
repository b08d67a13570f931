#include "Runtime/Graphics/TriStripper.h"

namespace
{
template<typename T>
uint32_t Count(const T* indices, uint32_t count)
{
    if (indices == nullptr || count < 3)
        return 0;
    uint32_t n = 0;
    for (uint32_t j = 0; j + 2 < count; ++j)
    {
        const T a = indices[j], b = indices[j + 1], c = indices[j + 2];
        if (a != b && b != c && a != c)
            ++n;
    }
    return n;
}

template<typename T>
void Convert(const T* indices, uint32_t count, uint32_t* out)
{
    if (indices == nullptr || count < 3)
        return;
    for (uint32_t j = 0; j + 2 < count; ++j)
    {
        const uint32_t a = indices[j], b = indices[j + 1], c = indices[j + 2];
        if (a == b || b == c || a == c)
            continue;
        if ((j & 1) == 0)
        {
            *out++ = a;
            *out++ = b;
        }
        else
        {
            *out++ = b;
            *out++ = a;
        }
        *out++ = c;
    }
}

template<typename T>
void Append(const T* indices, uint32_t count, dynamic_array<uint32_t>& list)
{
    const size_t added = 3 * (size_t)Count(indices, count);
    if (added == 0)
        return;
    const size_t start = list.size();
    list.resize_uninitialized(start + added);
    Convert(indices, count, list.data() + start);
}
} // namespace

uint32_t CountStripTriangles(const uint16_t* indices, uint32_t count) { return Count(indices, count); }
uint32_t CountStripTriangles(const uint32_t* indices, uint32_t count) { return Count(indices, count); }
void StripToTriangles(const uint16_t* indices, uint32_t count, uint32_t* output) { Convert(indices, count, output); }
void StripToTriangles(const uint32_t* indices, uint32_t count, uint32_t* output) { Convert(indices, count, output); }
void AppendStripTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& list) { Append(indices, count, list); }
void AppendStripTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& list) { Append(indices, count, list); }
