#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Utilities/ChunkedStringBuilder.h"

TEST(ChunkedStringBuilder, PiecesJoinInOrder)
{
    ChunkedStringBuilder empty;
    EXPECT_EQ(0u, empty.ToString().size());

    // Pieces of capacity 3: "ab" then "cde" fill the first and start a second.
    ChunkedStringBuilder b(kMemString, 3);
    b.Append("ab", 2);
    b.Append("cde", 3);
    ASSERT_EQ(2u, b.GetPieces().size());
    EXPECT_EQ(3u, b.GetPieces()[0].used);
    const core::string s = b.ToString();
    ASSERT_EQ(5u, s.size());
    EXPECT_EQ(0, std::memcmp("abcde", s.c_str(), 5));

    // A piece of borrowed bytes is read but never written or freed; appending goes on after it.
    static const char borrowed[] = "XY";
    b.AppendExternal(borrowed, 2);
    b.Append("z");
    EXPECT_EQ(0, std::strcmp("XY", borrowed));
    const core::string t = b.ToString();
    EXPECT_EQ(0, std::memcmp("abcdeXYz", t.c_str(), 8));
    EXPECT_EQ(8u, t.size());
}
