// vivov: own unit (its file-scope names clash with other test files in a batch)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferRegistries.h"

namespace
{
std::string Print(JsonWriteTransfer& w, bool pretty = false)
{
    core::string text;
    w.OutputToString(text, pretty);
    return std::string(text.c_str(), text.size());
}

template<class T>
std::string WriteOne(T value, uint32_t metaFlags = 0, uint32_t options = 0)
{
    JsonWriteTransfer w(options);
    w.Transfer(value, "v", metaFlags);
    return Print(w);
}

struct Sample
{
    int32_t count = 0;
    core::string name;
    dynamic_array<int32_t> values;
    Vector3f position = Vector3f(0, 0, 0);
    static const char* GetTypeString() { return "Sample"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(name, "name", kObjectNameFlag);
        transfer.Transfer(values, "values");
        transfer.Transfer(position, "position");
    }
};

struct Renamed
{
    int32_t fresh = 0;
    static const char* GetTypeString() { return "Renamed"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(fresh, "fresh");
    }
};
} // namespace

TEST(JsonWrite, NumberFormat)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<double>(0.1f), "{\"v\":0.10000000149011612}"},
        {1.0, "{\"v\":1.0}"},
        {-0.0, "{\"v\":0.0}"},
        {1.5e-7, "{\"v\":1.5e-7}"},
        {1e21, "{\"v\":1e21}"},
        {1e20, "{\"v\":100000000000000000000.0}"},
        {12.5, "{\"v\":12.5}"},
        {0.00125, "{\"v\":0.00125}"},
        {std::numeric_limits<double>::quiet_NaN(), "{\"v\":NaN}"},
        {std::numeric_limits<double>::infinity(), "{\"v\":Infinity}"},
        {-std::numeric_limits<double>::infinity(), "{\"v\":-Infinity}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteOne(c.value), c.text) << c.value;
    EXPECT_EQ(WriteOne(0.1f), "{\"v\":0.10000000149011612}");
}

TEST(JsonWrite, IntegerFlagsStringsAndSkippedNames)
{
    EXPECT_EQ(WriteOne(static_cast<uint8_t>(2), kBoolInUInt8Flag), "{\"v\":true}");
    EXPECT_EQ(WriteOne(static_cast<uint8_t>(0), kBoolInUInt8Flag), "{\"v\":false}");
    EXPECT_EQ(WriteOne(static_cast<uint8_t>(200)), "{\"v\":200}");
    EXPECT_EQ(WriteOne(static_cast<int64_t>(1), kHexInt64Flag), "{\"v\":\"0100000000000000\"}");
    EXPECT_EQ(WriteOne(static_cast<int64_t>(-1), kHexInt64Flag), "{\"v\":\"ffffffffffffffff\"}");
    EXPECT_EQ(WriteOne(static_cast<int16_t>(-7)), "{\"v\":-7}");
    EXPECT_EQ(WriteOne(core::string("q\"b\\t\t\x01/")), "{\"v\":\"q\\\"b\\\\t\\t\\u0001/\"}");

    Sample s;
    s.count = 3;
    s.name = "n";
    JsonWriteTransfer skip(kSkipNameFields);
    skip.Transfer(s, "s");
    EXPECT_EQ(Print(skip), "{\"s\":{\"count\":3,\"values\":[],\"position\":{\"x\":0.0,\"y\":0.0,\"z\":0.0}}}");
}

TEST(JsonWrite, IndentedTextAndVersions)
{
    JsonWriteTransfer w;
    w.BeginNamedObject("list");
    w.EndNamedObject();
    EXPECT_EQ(Print(w, true), "{\n    \"list\": {}\n}");

    JsonWriteTransfer a;
    dynamic_array<Sample> one(1);
    a.Transfer(one, "a", 0);
    EXPECT_NE(Print(a, true).find("\"a\": [\n        {\n"), std::string::npos);

    JsonWriteTransfer empty;
    EXPECT_EQ(Print(empty, true), "{}");
    EXPECT_EQ(Print(empty, false), "{}");

    JsonWriteTransfer r;
    Gradient g;
    r.Transfer(g, "g");
    EXPECT_EQ(Print(r).rfind("{\"g\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0", 0), 0u);
}

TEST(JsonRead, ScalarConversions)
{
    struct Case
    {
        const char* member;
        int32_t asInt;
        uint32_t asUInt;
        uint8_t asByte;
    };
    const Case cases[] = {
        {"3.9", 3, 3, 3},
        {"-3.9", 0, 0, 0},
        {"-3", -3, 0, 0},
        {"3000000000", -1294967296, 3000000000u, 0},
        {"300", 300, 300, 44},
        {"-1", -1, 0, 0},
        {"\"12abc\"", 12, 12, 12},
        {"\" -7\"", -7, static_cast<uint32_t>(-7), static_cast<uint8_t>(-7)},
        {"\"\"", 0, 0, 0},
        {"true", 0, 0, 0},
        {"null", 0, 0, 0},
        {"[1]", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("{\"v\":") + c.member + "}";
        JsonReadTransfer r(text.c_str(), 0);
        ASSERT_EQ(r.GetParseErrorCode(), 0) << text;
        int32_t i = 99;
        uint32_t u = 99;
        uint8_t b = 99;
        r.Transfer(i, "v");
        r.Transfer(u, "v");
        r.Transfer(b, "v");
        EXPECT_EQ(i, c.asInt) << text;
        EXPECT_EQ(u, c.asUInt) << text;
        EXPECT_EQ(b, c.asByte) << text;
    }

    JsonReadTransfer r("{\"t\":true,\"T\":\"TRUE\",\"two\":2,\"f\":\"1e3\",\"n\":1e3,\"s\":1.5,\"i\":7,\"z\":null}", 0);
    uint8_t flag = 9;
    r.Transfer(flag, "t", kBoolInUInt8Flag);
    EXPECT_EQ(flag, 1);
    r.Transfer(flag, "T", kBoolInUInt8Flag);
    EXPECT_EQ(flag, 1);
    r.Transfer(flag, "two", kBoolInUInt8Flag);
    EXPECT_EQ(flag, 2);
    r.Transfer(flag, "t");
    EXPECT_EQ(flag, 0);
    float f = 0;
    r.Transfer(f, "f");
    EXPECT_EQ(f, 1.0f);
    r.Transfer(f, "n");
    EXPECT_EQ(f, 1000.0f);
    core::string s("x");
    r.Transfer(s, "s");
    EXPECT_STREQ(s.c_str(), "1.500000");
    r.Transfer(s, "i");
    EXPECT_STREQ(s.c_str(), "7");
    r.Transfer(s, "z");
    EXPECT_STREQ(s.c_str(), "");
    int64_t big = 5;
    r.Transfer(big, "z");
    EXPECT_EQ(big, 5);
    EXPECT_TRUE(r.DidReadLastField());
    r.Transfer(big, "absent");
    EXPECT_EQ(big, 5);
    EXPECT_FALSE(r.DidReadLastField());
}

TEST(JsonRead, HexInt64RefusesBadText)
{
    JsonReadTransfer r("{\"a\":\"0100000000000000\",\"b\":\"01\",\"c\":\"01000000000000zz\",\"d\":12}", 0);
    int64_t v = 7;
    r.Transfer(v, "a", kHexInt64Flag);
    EXPECT_EQ(v, 1);
    for (const char* name : {"b", "c", "d"})
    {
        v = 7;
        r.Transfer(v, name, kHexInt64Flag);
        EXPECT_EQ(v, 7) << name;
    }
}

TEST(JsonRead, CompoundsMembersAndVersions)
{
    JsonReadTransfer r("{\"p\":{\"x\":4},\"q\":[1,2,3],\"dup\":1,\"dup\":2,\"m\":{\"e10\":5},"
                       "\"g\":{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}},\"g1\":{\"m_NumColorKeys\":1,\"serializedVersion\":\"2\"},"
                       "\"arr\":[1,\"2\",true,null],\"bad\":5,\"old\":11}",
                       0);
    Vector3f p(1, 2, 3);
    r.Transfer(p, "p");
    EXPECT_EQ(p, Vector3f(4, 2, 3));
    r.Transfer(p, "q");
    EXPECT_EQ(p, Vector3f(4, 2, 3));
    EXPECT_TRUE(r.DidReadLastField());
    int32_t dup = 0;
    r.Transfer(dup, "dup");
    EXPECT_EQ(dup, 1);
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = 0;
    r.Transfer(m, "m");
    EXPECT_EQ(m.m_Data[1], 5.0f);

    Gradient g;
    r.Transfer(g, "g");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g.m_Keys[i], ColorRGBAf(1, 0, 0, 1)) << i;
    Gradient g1;
    r.Transfer(g1, "g1");
    EXPECT_EQ(g1.m_NumColorKeys, 2);
    EXPECT_EQ(g1.m_ColorTimes[1], 65535);

    dynamic_array<int32_t> arr;
    r.Transfer(arr, "arr");
    ASSERT_EQ(arr.size(), 4u);
    EXPECT_EQ(arr[0], 1);
    EXPECT_EQ(arr[1], 2);
    EXPECT_EQ(arr[2], 0);
    EXPECT_EQ(arr[3], 0);
    r.Transfer(arr, "bad");
    EXPECT_EQ(arr.size(), 4u);

    RegisterAllowedNameConversion("Renamed", "old", "fresh");
    JsonReadTransfer wrapped("{\"r\":{\"old\":11}}", 0);
    Renamed renamed;
    wrapped.Transfer(renamed, "r");
    EXPECT_EQ(renamed.fresh, 11);
}

TEST(JsonRead, RoundTripOfWrittenText)
{
    Sample s;
    s.count = -4;
    s.name = "tab\there";
    s.values.push_back(1);
    s.values.push_back(-2);
    s.position = Vector3f(0.1f, -2.5f, 1e-8f);
    JsonWriteTransfer w;
    w.Transfer(s, "s");
    const std::string text = Print(w, true);

    Sample back;
    JsonReadTransfer r(text.c_str(), 0);
    ASSERT_EQ(r.GetParseErrorCode(), 0);
    r.Transfer(back, "s");
    EXPECT_EQ(back.count, -4);
    EXPECT_STREQ(back.name.c_str(), "tab\there");
    ASSERT_EQ(back.values.size(), 2u);
    EXPECT_EQ(back.values[1], -2);
    EXPECT_EQ(back.position, s.position);
}

TEST(JsonRead, ParseErrorsAndDepthLimit)
{
    struct Case
    {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"", 1}, {"{}", 0}, {"{} 1", 2}, {"{", 4}, {"{\"a\" 1}", 5}, {"{\"a\":1,}", 4}, {"[1,]", 3}, {"{\"a\":\"\\x\"}", 10},
        {"{\"a\":\"abc", 11}, {"{\"a\":NaN,\"b\":-Infinity}", 0}, {"{\"a\":1e}", 15}, {"{\"a\":1.}", 14}, {"// c\n{}", 3},
    };
    for (const Case& c : cases)
    {
        JsonReadTransfer r(c.text, 0);
        EXPECT_EQ(r.GetParseErrorCode(), c.code) << c.text;
    }
    std::string deep(JsonReadTransfer::kMaxNestingDepth + 1, '[');
    deep += std::string(JsonReadTransfer::kMaxNestingDepth + 1, ']');
    JsonReadTransfer tooDeep(deep.c_str(), 0);
    EXPECT_EQ(tooDeep.GetParseErrorCode(), 16);
    std::string fine(JsonReadTransfer::kMaxNestingDepth, '[');
    fine += std::string(JsonReadTransfer::kMaxNestingDepth, ']');
    JsonReadTransfer ok(fine.c_str(), 0);
    EXPECT_EQ(ok.GetParseErrorCode(), 0);
    EXPECT_FALSE(ok.IsRootObject());

    std::string inSitu = "{\"s\":\"a\\nb\"}";
    JsonReadTransfer r(inSitu.data(), 0, true);
    core::string s;
    r.Transfer(s, "s");
    EXPECT_STREQ(s.c_str(), "a\nb");
}
