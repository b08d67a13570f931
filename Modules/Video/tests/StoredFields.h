#pragma once
// Checks a stored form's fields, in order, by name and type-tree type.

#include <gtest/gtest.h>

#include <cstddef>

#include "serialization/TypeTree.h"

// The siblings from first on must be exactly these (name, type) pairs, in this order.
template<size_t N>
void ExpectStoredFields(TypeTreeIterator first, const char* const (&fields)[N][2])
{
    TypeTreeIterator field = first;
    for (const auto& expected : fields)
    {
        ASSERT_FALSE(field.IsNull()) << expected[0];
        EXPECT_STREQ(field.Name(), expected[0]);
        EXPECT_STREQ(field.TypeName(), expected[1]);
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
}
