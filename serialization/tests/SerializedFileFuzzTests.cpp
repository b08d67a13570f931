// Runs the serialized file fuzz body over a few hundred fixed inputs: random bytes, truncations of a
// well-formed file and mutations of it. Every input must open or be refused, and load or leave no
// object behind; anything else (a crash, a hang) fails the test.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/SerializedFileFuzz.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
SERIALIZATION_TEST_BINDING(SerializedFileFuzz::BindClasses);

class SerializedFileFuzzTest : public ::testing::Test
{
protected:
    int m_Refused = 0;
    void Run(const std::vector<uint8_t>& input)
    {
        SerializationLogCapture quiet;
        const size_t before = Object::GetLoadedObjectCount();
        if (!SerializedFileFuzz::OneInput(input.data(), input.size()))
            ++m_Refused;
        EXPECT_EQ(before, Object::GetLoadedObjectCount()) << "the body deletes what it loaded";
    }
};
} // namespace

TEST_F(SerializedFileFuzzTest, TheSampleOpensAndLoads)
{
    const std::vector<uint8_t> sample = SerializedFileFuzz::BuildSample();
    ASSERT_GT(sample.size(), 200u);
    SerializationLogCapture log;
    size_t loaded = 0;
    EXPECT_TRUE(SerializedFileFuzz::OneInput(sample.data(), sample.size(), &loaded));
    EXPECT_EQ(3u, loaded);
    EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
}

TEST_F(SerializedFileFuzzTest, TheCommittedCorpusOpensAndLoads)
{
    WriteFuzzCorpus("serialized_file", FuzzCorpusInputs(std::vector<std::vector<uint8_t>>{SerializedFileFuzz::BuildSample()}));
    const std::vector<std::string> corpus = ReadFuzzCorpus("serialized_file");
    EXPECT_GE(corpus.size(), 1u);
    for (const std::string& s : corpus)
    {
        SerializationLogCapture quiet;
        size_t loaded = 0;
        EXPECT_TRUE(SerializedFileFuzz::OneInput(FuzzCorpusBytes(s), s.size(), &loaded));
        EXPECT_EQ(3u, loaded);
    }
}

TEST_F(SerializedFileFuzzTest, RandomBytesWithAPlausibleHeader)
{
    std::mt19937 rng(20261216);
    for (int i = 0; i < 100; ++i)
    {
        std::vector<uint8_t> input(rng() % 400);
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(rng());
        if (input.size() >= 20 && (i % 2) == 0)
        {
            // Header fields that pass the first checks, so the metadata parser is reached.
            const uint32_t metadataSize = static_cast<uint32_t>(input.size() - 20);
            const uint32_t fileSize = static_cast<uint32_t>(input.size());
            const uint32_t header[4] = {__builtin_bswap32(metadataSize), __builtin_bswap32(fileSize),
                                        __builtin_bswap32(9 + rng() % 9), __builtin_bswap32(fileSize)};
            std::memcpy(input.data(), header, 16);
            input[16] = static_cast<uint8_t>(rng() % 2);
        }
        Run(input);
    }
    EXPECT_GT(m_Refused, 90);
}

TEST_F(SerializedFileFuzzTest, TruncationsOfTheSample)
{
    const std::vector<uint8_t> sample = SerializedFileFuzz::BuildSample();
    // Every length through the header and metadata, then a stride through the object data.
    for (size_t n = 0; n < sample.size(); n += (n < 400 ? 3 : 17))
        Run(std::vector<uint8_t>(sample.begin(), sample.begin() + static_cast<ptrdiff_t>(n)));
    EXPECT_GT(m_Refused, 0);
}

TEST_F(SerializedFileFuzzTest, MutationsOfTheSample)
{
    const std::vector<uint8_t> sample = SerializedFileFuzz::BuildSample();
    const int32_t hostile[] = {-1, -2, 0, 1, 0x7FFFFFFF, int32_t(0x80000000), 0x40000000, 0x10000, 5001};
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
                int32_t v = hostile[rng() % (sizeof(hostile) / sizeof(hostile[0]))];
                if (rng() % 2)
                    v = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
                std::memcpy(input.data() + at, &v, 4);
            }
            else
                input[at + rng() % 4] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        Run(input);
    }
}
