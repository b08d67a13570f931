#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RandomBytes.h"
#include "Runtime/Utilities/VersionStrings.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace
{
std::vector<std::string> g_Logged;
void RecordLog(const LogEntryData& e)
{
    g_Logged.push_back(e.message);
}

struct LogRecorder
{
    LogRecorder()
    {
        g_Logged.clear();
        SetLogEntryHook(&RecordLog);
    }
    ~LogRecorder() { SetLogEntryHook(nullptr); }
};
}

TEST(EngineVersion, ParsesFieldsAndReportsErrors)
{
    struct Case
    {
        const char* text;
        int32_t fields[5];
        const char* error; // expected log text, or null
    };
    const Case cases[] = {
        {"9.4.30f1", {9, 4, 30, 2, 1}, nullptr},
        {"5.6", {5, 6, 0, 2, 0}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"2017.1.0x2", {2017, 1, 0, 4, 0}, nullptr},
        {"2017.1.0B12", {2017, 1, 0, 1, 12}, nullptr},
        {"3.1.2p", {3, 1, 2, 3, 0}, nullptr},
        {"1.2,3", {1, 2, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"v1", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"1.2.3q4", {1, 2, 3, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"1.2.3f9x", {1, 2, 3, 2, 9}, nullptr}, // trailing text after the release number is not read
        {"99999999999.1", {2147483647, 1, 0, 2, 0}, nullptr},
    };
    for (const Case& c : cases)
    {
        LogRecorder log;
        const EngineVersion v = ParseEngineVersion(c.text);
        const int32_t got[5] = {v.major, v.minor, v.revision, v.releaseType, v.releaseNumber};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], c.fields[i]) << c.text << " field " << i;
        if (c.error != nullptr)
        {
            ASSERT_EQ(g_Logged.size(), 1u) << c.text;
            EXPECT_EQ(g_Logged[0], c.error);
        }
        else
            EXPECT_TRUE(g_Logged.empty()) << c.text;
    }
}

TEST(EngineVersion, OrdersByFieldsInTurn)
{
    const EngineVersion base = ParseEngineVersion("9.4.30f1");
    EXPECT_TRUE(EngineVersionLess(base, ParseEngineVersion("9.4.30p1")));
    EXPECT_TRUE(EngineVersionLess(base, ParseEngineVersion("9.4.31a1")));
    EXPECT_TRUE(EngineVersionLess(ParseEngineVersion("9.4.30b9"), base));
    EXPECT_FALSE(EngineVersionLess(base, ParseEngineVersion("9.4.30f1")));
    EXPECT_FALSE(EngineVersionLess(ParseEngineVersion("10.0"), base));
    const EngineVersion& current = GetCurrentEngineVersion();
    EXPECT_EQ(current.major, 9);
    EXPECT_EQ(current.revision, 30);
    EXPECT_STREQ(kEngineVersionWithRevision, "9.4.30f1 (5e1f0b7c9a24)");
}

TEST(RandomBytes, FillsFromTheSystemSource)
{
    uint8_t a[64] = {}, b[64] = {};
    ASSERT_TRUE(ReadRandomBytes(a, sizeof(a)));
    ASSERT_TRUE(ReadRandomBytes(b, sizeof(b)));
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
    std::vector<uint8_t> big(1 << 20);
    EXPECT_TRUE(ReadRandomBytes(big.data(), big.size()));
    EXPECT_TRUE(ReadRandomBytes(nullptr, 0));
}

namespace
{
size_t ShortSource(void* buffer, size_t size)
{
    std::memset(buffer, 0x5A, size / 2);
    return size / 2;
}
}

TEST(RandomBytes, AShortReadIsAnErrorNotAFallback)
{
    LogRecorder log;
    SetRandomSourceForTesting(&ShortSource);
    uint8_t buffer[16] = {};
    EXPECT_FALSE(ReadRandomBytes(buffer, sizeof(buffer)));
    SetRandomSourceForTesting(nullptr);
    ASSERT_EQ(g_Logged.size(), 1u);
    EXPECT_EQ(g_Logged[0], "ReadRandomBytes: the system's random source failed");
    EXPECT_TRUE(ReadRandomBytes(buffer, sizeof(buffer)));
}

namespace
{
struct Referenced
{
    int value = 3;
};
}

TEST(WeakPtrSharedData, LastReleaseFreesTheBlock)
{
    GetMemoryManager().InitializeMainThread();
    Referenced object;
    typedef WeakPtr<Referenced>::SharedData Data;
    Data* data = VIVOV_NEW(Data, kMemAudio, kMemAudio, &object);
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Retain();
    EXPECT_EQ(data->Get()->value, 3);
    data->Clear();
    EXPECT_EQ(data->Get(), nullptr);
    data->Release();
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release(); // frees under kMemAudio
}
