// vivov: own unit (its file-scope names clash with other test files in a batch)
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

static std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }

TEST(WordTest, ComparisonsFoldOnlyAsciiLetters)
{
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("HeLLo", "hell"));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_FALSE(EndsWith("xt", 2, ".txt", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("FILE.TXT", 8, ".txt", 4));
    EXPECT_EQ(StrICmp("ABC", "abc"), 0);
    EXPECT_LT(StrICmp("abc", "abd"), 0);
    EXPECT_NE(StrICmp("\xC3\x84", "\xC3\xA4"), 0); // non-ASCII letters are not folded
    EXPECT_EQ(StrNICmp("abcX", "ABCy", 3), 0);
    EXPECT_GT(StrCmp("b", "a"), 0);
    EXPECT_EQ(StrNCmp("abX", "abY", 2), 0);
    const char* text = "hello world";
    EXPECT_EQ(StrNStr(text, "world", 11), text + 6);
    EXPECT_EQ(StrNStr(text, "world", 10), nullptr);
    EXPECT_EQ(StrNStr(text, "", 0), text);
}

TEST(WordTest, FindOperations)
{
    const core::string s("  ab  ");
    EXPECT_EQ(FindFirstNotOf(s, " "), 2u);
    EXPECT_EQ(FindLastNotOf(s, " "), 3u);
    EXPECT_EQ(FindLastOf(s, "a"), 2u);
    EXPECT_EQ(FindLastOf(s, "z"), kWordNotFound);
    EXPECT_EQ(FindInRange("abcabc", 6, "bc", 2, 2), 4u);
    EXPECT_EQ(FindInRange("abc", 3, "bc", 2, 5), kWordNotFound);
}

TEST(WordTest, IntegerParsing)
{
    EXPECT_EQ(StringToInt("  -42abc"), -42);
    EXPECT_EQ(StringToInt("   "), 0);
    EXPECT_EQ(StringToInt("+7"), 7);
    EXPECT_EQ(StringToUInt("-7"), 0u);
    EXPECT_EQ(StringToInt("12", 1), 1); // the range ends before the second digit
    EXPECT_EQ(StringToSInt64("-9223372036854775808", 20), INT64_MIN);
    EXPECT_EQ(StringToUInt64("18446744073709551615", 20), UINT64_MAX);
    // Too large: wraps modulo 2^32 (documented), without undefined behaviour.
    EXPECT_EQ(StringToInt("4294967297"), 1);
    EXPECT_EQ(StringToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StringToInt("2147483648"), INT32_MIN);
    const std::string huge(5000, '9');
    StringToInt(huge.c_str());
}

TEST(WordTest, FloatParsing)
{
    size_t consumed = 0;
    EXPECT_FLOAT_EQ(StringToFloat("3.25", &consumed), 3.25f);
    EXPECT_EQ(consumed, 4u);
    EXPECT_FLOAT_EQ(StringToFloat("1e5", &consumed), 1.0f);
    EXPECT_EQ(consumed, 1u);
    EXPECT_FLOAT_EQ(StringToFloat("-0.5"), -0.5f);
}

TEST(WordTest, NumberToText)
{
    EXPECT_EQ(S(IntToString(-5)), "-5");
    EXPECT_EQ(S(UnsignedIntToString(4000000000u)), "4000000000");
    EXPECT_EQ(S(Int64ToString(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(S(UnsignedInt64ToString(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(S(DoubleToString(1.5)), "1.500000");
}

TEST(WordTest, FormatStringCutsLongOutputWithoutOverrun)
{
    EXPECT_EQ(S(FormatString("%d-%s", 3, "x")), "3-x");
    const std::string big(20000, 'a');
    core::string s = FormatString("%s", big.c_str());
    EXPECT_EQ(s.size(), 10239u);
    core::string t = FormatTempString("%s", big.c_str());
    EXPECT_EQ(t.size(), 10240u);
    EXPECT_EQ(t.get_memory_label(), kMemTempAlloc);
    EXPECT_EQ(FormatTempString("%s", "").get_memory_label(), kMemString);

    char buffer[4];
    EXPECT_EQ(FormatBuffer(buffer, 4, "%s", "ab"), 2);
    EXPECT_EQ(FormatBuffer(buffer, 4, "%s", "abcdef"), 4);
    EXPECT_STREQ(buffer, "abc");
}

TEST(WordTest, FormatPositional)
{
    EXPECT_EQ(S(FormatPositional("Sprite {0} matches more than one atlases ({1}). Default to first atlas.", "s", "a, b", nullptr)),
              "Sprite s matches more than one atlases (a, b). Default to first atlas.");
    EXPECT_EQ(S(FormatPositional("{0}-{1}", "a", nullptr)), "a-{1}");
    EXPECT_EQ(S(FormatPositional("{{0}}", "a", nullptr)), "{0}");
    EXPECT_EQ(S(FormatPositional("{{0}}", nullptr)), "{{0}}");
    EXPECT_EQ(S(FormatPositional("a{x}b", "t", nullptr)), "ab");
    EXPECT_EQ(S(FormatPositional("{12}", "zero", "one", nullptr)), "one");
    EXPECT_EQ(S(FormatPositional("lone } and {0", "t", nullptr)), "lone } and t");
}

TEST(WordTest, FormatByteSize)
{
    struct Case { int64_t n; const char* text; };
    const Case cases[] = {{0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {524287, "512.0 KB"},
                          {524288, "0.5 MB"}, {536870912, "0.50 GB"}, {-1, "Unknown"}};
    for (const Case& c : cases)
        EXPECT_EQ(S(FormatByteSize(c.n)), c.text) << c.n;
}

TEST(WordTest, HexAndIdentifiers)
{
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0, 0, 0, 0, 0xff, 0, 0, 0x10};
    char hex[32];
    BytesToHexString(bytes, 16, hex);
    EXPECT_EQ(std::string(hex, 32), "0123456789abcdef00000000ff000010");
    EXPECT_EQ(S(Bytes16ToHexString(bytes)), "0123456789abcdef00000000ff000010");
    uint8_t back[16];
    EXPECT_TRUE(HexStringToBytes("0123456789ABCDEF00000000FF000010", 16, back));
    EXPECT_EQ(0, memcmp(back, bytes, 16));
    EXPECT_FALSE(HexStringToBytes("0g", 1, back));

    const EngineIdentifier id = IdentifierFromBytes(bytes);
    EXPECT_EQ(id.data[0], 0x67452301u);
    EXPECT_EQ(S(IdentifierToString(id)).substr(0, 8), "10325476");
    EXPECT_EQ(IdentifierHash32(id), id.data[0] ^ id.data[1] ^ id.data[2] ^ id.data[3]);

    const EngineIdentifier a = NewIdentifier(), b = NewIdentifier();
    EXPECT_FALSE(a == b);
    EXPECT_EQ((a.data[1] >> 20) & 0xF, 4u); // version 4, byte 6 high nibble
}

TEST(WordTest, Editing)
{
    EXPECT_EQ(S(Concat("ab", "cd")), "abcd");
    EXPECT_EQ(S(Append(core::string("ab"), "c")), "abc");
    EXPECT_EQ(S(JoinWithSeparator(core::string("a"), "/", core::string("b"))), "a/b");
    EXPECT_EQ(S(JoinWithSeparator(core::string(""), "/", core::string("b"))), "b");
    EXPECT_EQ(S(Trim(core::string("  x y \t"), " \t")), "x y");
    EXPECT_EQ(S(Trim(core::string("   "), " ")), "");

    core::string r("a.b.c");
    ReplaceAll(r, ".", "/");
    EXPECT_EQ(S(r), "a/b/c");
    r = "aXXbXX";
    ReplaceAll(r, "XX", "-", 2);
    EXPECT_EQ(S(r), "aXXb-");
    r = "abab";
    ReplaceAll(r, "ab", "cd");
    EXPECT_EQ(S(r), "cdcd");
    ReplaceAll(r, "", "z");
    EXPECT_EQ(S(r), "cdcd");

    core::string f("ab");
    ResizeWithFill(f, 4, '*');
    EXPECT_EQ(S(f), "ab**");
    char dst[4];
    CopyTruncated(dst, "abcdef", sizeof(dst), 6);
    EXPECT_STREQ(dst, "abc");

    EXPECT_TRUE(HasURLScheme("ab://x"));
    EXPECT_FALSE(HasURLScheme("://x"));
    EXPECT_FALSE(HasURLScheme("c:\\x"));
    EXPECT_EQ(BitsToWords32(33), 2u);
}

TEST(WordTest, SplitSkipsEmptyPiecesAndHonoursTheLimit)
{
    std::vector<core::string> parts;
    Split(",a,,b,", 6, ',', parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(S(parts[0]), "a");
    EXPECT_EQ(S(parts[1]), "b");

    parts.clear();
    Split("a,b,c", 5, ',', parts, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(S(parts[1]), "b,c");

    parts.clear();
    Split("a,b", 3, ',', parts, 1);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(S(parts[0]), "a,b");

    std::vector<TextRange> ranges;
    SplitToRanges("x::y", 4, "::", ranges);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(std::string(ranges[1].data, ranges[1].length), "y");

    const std::vector<core::string> pieces = SplitOnChar("/a//b/", 6, '/');
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(S(pieces[1]), "b");
}

TEST(WordTest, Ticks)
{
    EXPECT_EQ(SecondsSince1970ToTicks(0), 621355968000000000LL);
    EXPECT_EQ(SecondsSince1970ToTicks(1), 621355968010000000LL);
    EXPECT_GT(GetCurrentTicks(), SecondsSince1970ToTicks(1700000000));
}

TEST(WordTest, UTF16StringsAndTheirCRC)
{
    const char* text = "h\xC3\xA9llo";
    UTF16String u(text, strlen(text));
    ASSERT_EQ(u.Length(), 5u);
    EXPECT_EQ(u.Data()[1], 0xE9);
    EXPECT_TRUE(u.OwnsMemory());
    EXPECT_STREQ(u.ToUTF8().c_str(), text);

    UTF16String copy(u);
    EXPECT_NE(copy.Data(), u.Data());
    UTF16String borrowed(u.Data(), u.Length(), true);
    EXPECT_EQ(borrowed.Data(), u.Data());
    EXPECT_FALSE(borrowed.OwnsMemory());

    UTF16String empty("", 0);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Length(), 0u);

    // "123456789" has the standard check value; non-ASCII text hashes its UTF-8 form.
    const uint16_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ScriptingStringToCRC32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(ScriptingStringToCRC32(u.Data(), u.Length()), ComputeCRC32(text, strlen(text)));
}
