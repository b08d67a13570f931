// Runs the save reader's fuzz body over a few hundred fixed inputs: random bytes, every truncation
// of a well-formed record body, and mutations of it. Each must read or be refused with
// SaveDataError; anything else (crash, hang, other exception) fails the test.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "fuzz/FuzzCorpus.h"
#include "fuzz/SaveReaderFuzz.h"

namespace
{
bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

class SaveReaderFuzz : public ::testing::Test
{
protected:
    void SetUp() override { SetConsoleHook(QuietConsole); }
    void TearDown() override { SetConsoleHook(nullptr); }

    // Counts the inputs the reader refused, to show the inputs do reach the checks.
    int m_Refused = 0;
    void Run(const std::vector<uint8_t>& input)
    {
        bool read = true;
        ASSERT_NO_THROW(read = SaveReaderFuzzOneInput(input.data(), input.size()));
        if (!read)
            ++m_Refused;
    }
};
} // namespace

TEST_F(SaveReaderFuzz, TheSampleReadsCleanly)
{
    const std::vector<uint8_t> sample = BuildSaveReaderSample();
    ASSERT_GT(sample.size(), 300u);
    EXPECT_TRUE(SaveReaderFuzzOneInput(sample.data(), sample.size()));
}

TEST_F(SaveReaderFuzz, TheCommittedCorpusReadsCleanly)
{
    WriteFuzzCorpus("save_reader", FuzzCorpusInputs(std::vector<std::vector<uint8_t>>{BuildSaveReaderSample()}));
    const std::vector<std::string> corpus = ReadFuzzCorpus("save_reader");
    EXPECT_GE(corpus.size(), 1u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(SaveReaderFuzzOneInput(FuzzCorpusBytes(s), s.size()));
}

TEST_F(SaveReaderFuzz, RandomBytes)
{
    std::mt19937 rng(20261216);
    for (int i = 0; i < 200; ++i)
    {
        std::vector<uint8_t> input(rng() % 512);
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(rng());
        // Keep the tags small now and then, so that the known fields are reached too.
        for (size_t at = 0; at + 4 <= input.size(); at += 4 + (rng() % 24))
            if (rng() % 2)
                input[at + 1] = input[at + 2] = input[at + 3] = 0;
        Run(input);
    }
    EXPECT_GT(m_Refused, 0);
}

TEST_F(SaveReaderFuzz, EveryTruncationOfTheSample)
{
    const std::vector<uint8_t> sample = BuildSaveReaderSample();
    for (size_t n = 0; n < sample.size(); ++n)
        Run(std::vector<uint8_t>(sample.begin(), sample.begin() + static_cast<ptrdiff_t>(n)));
    EXPECT_GT(m_Refused, static_cast<int>(sample.size()) / 2);
}

TEST_F(SaveReaderFuzz, MutationsOfTheSample)
{
    const std::vector<uint8_t> sample = BuildSaveReaderSample();
    const int32_t hostile[] = { -1, -2, -4, 0, 1, 0x7FFFFFFF, int32_t(0x80000000), 0x40000000, 0x10000 };
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i)
    {
        std::vector<uint8_t> input = sample;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = (rng() % (input.size() / 4)) * 4;
            if (rng() % 2)
            {
                const int32_t v = hostile[rng() % (sizeof(hostile) / sizeof(hostile[0]))];
                std::memcpy(input.data() + at, &v, 4);
            }
            else
            {
                input[at + rng() % 4] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
        }
        Run(input);
    }
    EXPECT_GT(m_Refused, 0);
}
