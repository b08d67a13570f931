// The transfer readers' fuzz body over deterministic truncations and mutations of its samples.

#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/TransferReadFuzz.h"
#include "serialization/tests/SerializationTestSupport.h"

TEST(TransferReadFuzz, SamplesReadCleanly)
{
    for (const std::vector<uint8_t>& s : BuildTransferReadSamples())
        EXPECT_TRUE(TransferReadFuzzOneInput(s.data(), s.size())) << "mode " << int(s[0]);
}

TEST(TransferReadFuzz, TruncatedAndMutatedInputsNeverCrash)
{
    std::mt19937 random(2024);
    std::vector<std::vector<uint8_t> > samples = BuildTransferReadSamples();
    int inputs = 0;
    for (const std::vector<uint8_t>& sample : samples)
    {
        for (size_t cut = 0; cut < sample.size(); cut += 7)
        {
            TransferReadFuzzOneInput(sample.data(), cut);
            ++inputs;
        }
        for (int round = 0; round < 150; ++round)
        {
            std::vector<uint8_t> m = sample;
            int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f)
                m[1 + random() % (m.size() - 1)] = static_cast<uint8_t>(random());
            if (round % 5 == 0)
                m[0] = static_cast<uint8_t>(random());
            TransferReadFuzzOneInput(m.data(), m.size());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 400);
}

TEST(TransferReadFuzz, TheCommittedCorpusReadsCleanly)
{
    WriteFuzzCorpus("transfer_read", FuzzCorpusInputs(BuildTransferReadSamples()));
    const std::vector<std::string> corpus = ReadFuzzCorpus("transfer_read");
    EXPECT_GE(corpus.size(), 3u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(TransferReadFuzzOneInput(FuzzCorpusBytes(s), s.size())) << "mode " << int(s[0]);
}
