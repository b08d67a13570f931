// Engine string storage states, editing rules and ordering.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Utilities/CoreString.h"

namespace
{
TEST(CoreString, LayoutAndDefaultLabel)
{
    core::string s;
    EXPECT_TRUE(s.is_embedded());
    EXPECT_EQ(s.capacity(), 15u);
    EXPECT_EQ(s.get_memory_label(), kMemString);
    EXPECT_STREQ(s.c_str(), "");
    // data pointer, 16 bytes of embedded text or capacity, size, label
    EXPECT_LE(sizeof(core::string), 40u);
}

TEST(CoreString, FifteenCharactersStayEmbeddedSixteenAllocate)
{
    core::string s("123456789012345");
    EXPECT_TRUE(s.is_embedded());
    EXPECT_EQ(s.size(), 15u);
    s.assign("1234567890123456");
    EXPECT_TRUE(s.owns_data());
    EXPECT_EQ(s.capacity(), 16u); // a block of 17 bytes with the terminator
    EXPECT_STREQ(s.c_str(), "1234567890123456");
    // Shrinking the size keeps the block.
    s.resize(3);
    EXPECT_TRUE(s.owns_data());
    EXPECT_STREQ(s.c_str(), "123");
}

TEST(CoreString, AssignOwnSubstring)
{
    core::string s("hello wonderful world");
    s.assign(s.c_str() + 6, 9);
    EXPECT_STREQ(s.c_str(), "wonderful");
    core::string e("abcdef");
    e.assign(e.c_str() + 2, 100); // clamped to the text
    EXPECT_STREQ(e.c_str(), "cdef");
}

TEST(CoreString, AppendToItselfDoublesContent)
{
    for (const char* text : {"abc", "0123456789abcdefXYZ"})
    {
        core::string s(text);
        s.append(s.c_str(), s.size());
        EXPECT_EQ(s.to_std(), std::string(text) + text);
        s += s;
        EXPECT_EQ(s.size(), 4 * std::strlen(text));
    }
}

TEST(CoreString, BorrowedCopyIsBorrowedAndCopiesOnWrite)
{
    static const char kText[] = "borrowed text that is long";
    core::string b(core::borrow, kText, sizeof(kText) - 1);
    EXPECT_TRUE(b.is_borrowed());
    EXPECT_EQ(b.capacity(), b.size());
    {
        core::string copy(b);
        EXPECT_TRUE(copy.is_borrowed());
        EXPECT_EQ(copy.c_str(), kText);
    } // destroying the copy frees nothing of kText
    core::string w(b);
    w[0] = 'B';
    EXPECT_TRUE(w.owns_data());
    EXPECT_STREQ(w.c_str(), "Borrowed text that is long");
    EXPECT_EQ(kText[0], 'b');
    // Reserving a borrowed string's own size makes it owned.
    core::string r(b);
    r.reserve(r.size());
    EXPECT_TRUE(r.owns_data());
    EXPECT_STREQ(r.c_str(), kText);
    // A short borrowed text moves into the embedded buffer when written to.
    core::string s(core::borrow, "abcXYZ", 3);
    s.erase(0, 1);
    EXPECT_TRUE(s.is_embedded());
    EXPECT_STREQ(s.c_str(), "bc");
}

TEST(CoreString, AssigningBorrowedKeepsOwnLabel)
{
    static const char kText[] = "some constant";
    core::string b(core::borrow, kText, sizeof(kText) - 1);
    core::string target("an owned string of some length", kMemTempAlloc);
    target = b;
    EXPECT_TRUE(target.is_borrowed());
    EXPECT_EQ(target.get_memory_label(), kMemTempAlloc);
}

TEST(CoreString, EraseReplaceFind)
{
    core::string s("hello world");
    s.erase(5, 100);
    EXPECT_STREQ(s.c_str(), "hello");
    s.erase(10, 1); // past the end: nothing
    EXPECT_STREQ(s.c_str(), "hello");

    core::string r("abcdef");
    r.replace(1, 2, "XYZW", 4);
    EXPECT_STREQ(r.c_str(), "aXYZWdef");
    r.replace(0, 5, "-", 1);
    EXPECT_STREQ(r.c_str(), "-def");
    // Replacing with a piece of itself.
    core::string self("0123456789");
    self.replace(0, 2, self.c_str() + 5, 5);
    EXPECT_STREQ(self.c_str(), "5678923456789");

    core::string f("abcabc");
    EXPECT_EQ(f.find("bc", 0, 2), 1u);
    EXPECT_EQ(f.find("bc", 2, 2), 4u);
    EXPECT_EQ(f.find("zz", 0, 2), core::string::npos);
    EXPECT_EQ(f.find("", 3, 0), 3u);
}

TEST(CoreString, ResizeRules)
{
    core::string s("abc");
    s.resize(20, true); // capacity 15 doubles to 30 since 20 < 30
    EXPECT_EQ(s.capacity(), 30u);
    EXPECT_EQ(s.size(), 20u);
    EXPECT_EQ(s.c_str()[20], 0);
    core::string t("abc");
    t.resize(40, true); // 40 >= 30: exactly 40
    EXPECT_EQ(t.capacity(), 40u);
    core::string u("ab");
    u.resize(5, 'x');
    EXPECT_STREQ(u.c_str(), "abxxx");
}

TEST(CoreString, CompareModes)
{
    struct Case
    {
        const char* s;
        const char* text;
        int mode;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 1, 0}, {"abc", "ABC", 0, 1}, {"ab", "abc", 0, -1}, {"abc", "ab", 0, 1},
        {"abc", "abc", 0, 0}, {"", "", 0, 0},       {"", "a", 0, -1},     {"a\xff", "a\x01", 0, 1},
    };
    for (const Case& c : cases)
    {
        core::string s(c.s);
        int r = s.compare(c.text, c.mode);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.s << " vs " << c.text;
    }
    // A zero inside the string that meets the end of the text.
    core::string z("ab\0c", 4);
    EXPECT_EQ(z.compare("ab"), 1);
}

TEST(CoreString, OrderingAndConcatenation)
{
    EXPECT_TRUE(core::string("ab") < core::string("abc"));
    EXPECT_TRUE(core::string("abc") < core::string("abd"));
    EXPECT_FALSE(core::string("abd") < core::string("abc"));
    EXPECT_TRUE(core::string("\x01") < core::string("\xff")); // unsigned bytes
    EXPECT_EQ(core::string("x"), core::string("x"));
    EXPECT_NE(core::string("x"), core::string("xy"));

    core::string left("left-", kMemTempAlloc);
    core::string joined = left + core::string("right");
    EXPECT_EQ(joined, core::string("left-right"));
    EXPECT_EQ(joined.get_memory_label(), kMemTempAlloc);
    EXPECT_EQ((left + "more text beyond fifteen").to_std(), "left-more text beyond fifteen");
}

TEST(CoreString, ToLowerInPlaceAndMoves)
{
    core::string s("Hello WORLD 123 Zz");
    ToLowerInPlace(s);
    EXPECT_STREQ(s.c_str(), "hello world 123 zz");

    core::string big("a long text that does not fit inline");
    const char* p = big.c_str();
    core::string moved(std::move(big));
    EXPECT_EQ(moved.c_str(), p);
    EXPECT_TRUE(big.empty());
}
} // namespace
