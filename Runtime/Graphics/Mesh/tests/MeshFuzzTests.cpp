// The mesh readers' fuzz bodies over their samples and deterministic truncations and mutations.

#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/MeshFuzz.h"

namespace
{
typedef bool (*MeshFuzzBody)(const uint8_t*, size_t);

void RunMutations(MeshFuzzBody body, const std::vector<std::vector<uint8_t> >& samples, unsigned seed)
{
    std::mt19937 random(seed);
    for (const std::vector<uint8_t>& sample : samples)
    {
        for (size_t cut = 0; cut < sample.size(); cut += 5)
            body(sample.data(), cut);
        for (int round = 0; round < 200; ++round)
        {
            std::vector<uint8_t> m = sample;
            const int flips = 1 + static_cast<int>(random() % 6);
            for (int f = 0; f < flips; ++f)
                m[1 + random() % (m.size() - 1)] = static_cast<uint8_t>(random());
            body(m.data(), m.size());
        }
    }
}
} // namespace

TEST(MeshFuzz, SamplesReadCleanly)
{
    for (const auto& s : BuildVertexDataFuzzSamples())
        EXPECT_TRUE(VertexDataFuzzOneInput(s.data(), s.size()));
    for (const auto& s : BuildMeshReadFuzzSamples())
        EXPECT_TRUE(MeshReadFuzzOneInput(s.data(), s.size())) << int(s[0]);
    for (const auto& s : BuildCompressedMeshFuzzSamples())
        EXPECT_TRUE(CompressedMeshFuzzOneInput(s.data(), s.size()));
}

TEST(MeshFuzz, TruncatedAndMutatedInputsNeverCrash)
{
    RunMutations(&VertexDataFuzzOneInput, BuildVertexDataFuzzSamples(), 11);
    RunMutations(&MeshReadFuzzOneInput, BuildMeshReadFuzzSamples(), 12);
    RunMutations(&CompressedMeshFuzzOneInput, BuildCompressedMeshFuzzSamples(), 13);
}

// The writers' seeds read whole; inputs of faults found by fuzz runs (vertex data that kept the
// vertex count of a 4.8 GB block it did not hold) run to the end.
TEST(MeshFuzz, TheCommittedCorporaReadCleanly)
{
    const struct
    {
        const char* target;
        MeshFuzzBody body;
        std::vector<std::vector<uint8_t> > samples;
    } targets[] = {{"vertex_data", &VertexDataFuzzOneInput, BuildVertexDataFuzzSamples()},
                   {"mesh_read", &MeshReadFuzzOneInput, BuildMeshReadFuzzSamples()},
                   {"compressed_mesh", &CompressedMeshFuzzOneInput, BuildCompressedMeshFuzzSamples()}};
    for (const auto& t : targets)
    {
        WriteFuzzCorpus(t.target, FuzzCorpusInputs(t.samples));
        std::vector<std::string> names;
        const std::vector<std::string> corpus = ReadFuzzCorpus(t.target, &names);
        EXPECT_GE(corpus.size(), 1u) << t.target;
        for (size_t i = 0; i < corpus.size(); ++i)
            EXPECT_TRUE(t.body(FuzzCorpusBytes(corpus[i]), corpus[i].size()) || !IsFuzzSeedName(names[i])) << t.target << "/" << names[i];
    }
}
