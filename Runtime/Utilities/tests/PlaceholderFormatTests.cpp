#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/PlaceholderFormat.h"

namespace
{
    std::string Int(int32_t v, const char* spec)
    {
        core::string out;
        FormatInteger(out, v, FormatTextView(spec));
        return std::string(out.c_str(), out.size());
    }

    template<int N, typename... A>
    std::string Fmt(const char* format, A... args)
    {
        FormatArgList<N> list(args...);
        const core::string s = FormatPlaceholdersToString(format, list.Get());
        return std::string(s.c_str(), s.size());
    }
}

TEST(PlaceholderFormatTest, PlaceholdersBracesAndMissingArguments)
{
    EXPECT_EQ((Fmt<3>("{0}.{1} {2}", "Job", "Worker", 3)), "Job.Worker 3");
    EXPECT_EQ((Fmt<1>("{{0}}", 1)), "{0}");
    EXPECT_EQ((Fmt<1>("a}b", 1)), "a}b");
    EXPECT_EQ((Fmt<1>("x{0", 1)), "x{0");
    EXPECT_EQ((Fmt<3>("{5}", 1, 2, 3)), "{5}");
    EXPECT_EQ((Fmt<1>("{99999999999999999999}", 1)), "{99999999999999999999}");
    EXPECT_EQ((Fmt<1>("{name}", 1)), "{name}");
    EXPECT_EQ((Fmt<1>("[{0:a{{b}]", 1)), "[1]");
}

TEST(PlaceholderFormatTest, Alignment)
{
    EXPECT_EQ((Fmt<1>("{0,4}", 7)), "   7");
    EXPECT_EQ((Fmt<1>("{0,-4}|", 7)), "7   |");
    EXPECT_EQ((Fmt<1>("{0,2}", 12345)), "12345");
    EXPECT_EQ((Fmt<1>("{0, 3:D2}", 5)), " 05");
    EXPECT_EQ((Fmt<1>("{0,x}", 5)), "5");
}

TEST(PlaceholderFormatTest, NamedArguments)
{
    FormatArgList<2> list("first", 2);
    list.SetName(1, "count");
    const core::string s = FormatPlaceholdersToString("{0}:{count,3}:{other}", list.Get());
    EXPECT_EQ(std::string(s.c_str(), s.size()), "first:  2:{other}");
}

TEST(PlaceholderFormatTest, IntegerForms)
{
    struct Case { int32_t value; const char* spec; const char* text; };
    const Case cases[] = {
        {-5, "D3", "-005"},
        {42, "d", "42"},
        {255, "x", "ff"},
        {10, "X4", "000A"},
        {5, "X", "05"},
        {0, "x", "00"},
        {256, "X", "0100"},
        {3, "F2", "3.00"},
        {3, "F", "3"},
        {123456, "E2", "1.23E+005"},
        {5, "e", "5.000000e+000"},
        {999, "E1", "1.0E+003"},
        {12345, "G2", "1.23E+04"},
        {12345, "g2", "1.23e+04"},
        {INT32_MIN, "", "-2147483648"},
        {INT32_MIN, "D", "-2147483648"},
        {INT32_MIN, "X", "-80000000"},
        {2147483647, "", "2147483647"},
        {7, "Q", "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Int(c.value, c.spec), c.text) << c.value << " " << c.spec;
}

namespace
{
    struct Builder
    {
        std::string text;
        Builder& Append(const char* p, size_t n)
        {
            text.append(p, n);
            return *this;
        }
    };
}

TEST(PlaceholderFormatTest, IntegersAppendToBuilders)
{
    Builder b;
    AppendUIntToBuilder(AppendIntToBuilder(b, -3), 4000000000u);
    EXPECT_EQ(b.text, "-34000000000");
}
