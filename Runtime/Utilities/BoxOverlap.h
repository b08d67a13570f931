#pragma once
// Whether any axis-aligned box of a list overlaps any of four reference boxes. The 3D physics
// queries use it to reject candidates quickly: the reference boxes are held in
// structure-of-arrays form so each listed box is compared with all four at once.

#include <cstdint>

// Component k of each vector belongs to reference box k.
struct alignas(16) FourBoxVectors
{
    float x[4];
    float y[4];
    float z[4];
};

// One listed box: centre x, y, z, then half extent x, y, z (24 bytes).
struct ListedBox
{
    float centre[3];
    float extent[3];
};
static_assert(sizeof(ListedBox) == 24, "listed boxes are six packed floats");

// Boxes that only touch overlap; a NaN in any term makes that comparison fail. A count of 0
// answers false without reading the list.
bool AnyBoxOverlapsFourBoxes(const FourBoxVectors& centres, const FourBoxVectors& extents, const ListedBox* list,
                             uint64_t count);
