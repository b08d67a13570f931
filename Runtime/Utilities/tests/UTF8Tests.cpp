// UTF-8 / UTF-16 conversion: legality, cut-off input, surrogate pairs in both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/UTF8.h"

namespace
{
std::vector<uint16_t> ToUtf16(const std::string& s, bool* ok)
{
    std::vector<uint16_t> out(s.size() + 1);
    size_t n = 0;
    *ok = ConvertUtf8ToUtf16(s.data(), s.size(), out.data(), &n);
    out.resize(n);
    return out;
}

std::string ToUtf8(const std::vector<uint16_t>& u, bool* ok)
{
    std::string out(u.size() * 4 + 1, '\0');
    size_t n = 0;
    *ok = ConvertUtf16ToUtf8(u.data(), u.size(), out.data(), &n);
    out.resize(n);
    return out;
}

TEST(UTF8, Utf8ToUtf16Cases)
{
    struct Case
    {
        std::string utf8;
        bool ok;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"abc", true, {'a', 'b', 'c'}},
        {"\xC3\xA9", true, {0x00E9}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        // Above U+FFFF: a surrogate pair, not a replacement character.
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        // Encoded surrogates, overlong forms, bytes that never start a character: illegal.
        {"\xED\xA0\x80", false, {}},
        {"\xC0\xAF", false, {}},
        {"\xE0\x80\xAF", false, {}},
        {"a\x80", false, {}},
        {"\xF4\x90\x80\x80", false, {}},
        {"\xF8\x88\x80\x80\x80", false, {}},
        // A character cut off at the end is dropped; the rest converts.
        {"ab\xE2", true, {'a', 'b'}},
        {"ab\xE2\x82", true, {'a', 'b'}},
        {"", true, {}},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        std::vector<uint16_t> units = ToUtf16(c.utf8, &ok);
        EXPECT_EQ(ok, c.ok) << c.utf8;
        EXPECT_EQ(units, c.units) << c.utf8;
    }
}

TEST(UTF8, Utf16ToUtf8Cases)
{
    struct Case
    {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    const Case cases[] = {
        {{'h', 'i'}, "hi"},
        {{0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        // Lenient: lone surrogates are written as themselves.
        {{0xDC00}, "\xED\xB0\x80"},
        {{0xD83D, 'a'}, "\xED\xA0\xBD" "a"},
        {{'a', 0xD83D}, "a\xED\xA0\xBD"},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(ToUtf8(c.units, &ok), c.utf8);
        EXPECT_TRUE(ok);
    }
}

TEST(UTF8, StrictModeAndTargetLimits)
{
    const uint16_t lone[] = {'a', 0xDC00};
    const uint16_t* src = lone;
    uint8_t out[16];
    uint8_t* dst = out;
    EXPECT_EQ(Utf16ToUtf8(&src, lone + 2, &dst, out + 16, kStrictConversion), kSourceIllegal);
    EXPECT_EQ(src, lone + 1); // stopped at the offending unit
    EXPECT_EQ(dst, out + 1);

    const uint16_t euro[] = {'x', 0x20AC};
    src = euro;
    dst = out;
    EXPECT_EQ(Utf16ToUtf8(&src, euro + 2, &dst, out + 3, kStrictConversion), kTargetExhausted);
    EXPECT_EQ(src, euro + 1);

    const uint8_t cut[] = {'a', 0xF0, 0x9F};
    const uint8_t* s8 = cut;
    uint16_t units[4];
    uint16_t* d16 = units;
    EXPECT_EQ(Utf8ToUtf16(&s8, cut + 3, &d16, kStrictConversion), kSourceExhausted);
    EXPECT_EQ(s8, cut + 1);
}

TEST(UTF8, SupplementaryCharactersRoundTrip)
{
    const std::string text = "a\xF0\x9F\x98\x80 b\xF0\x90\x8D\x88\xE6\x97\xA5";
    bool ok = false;
    std::vector<uint16_t> units = ToUtf16(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ToUtf8(units, &ok), text);
}
} // namespace
