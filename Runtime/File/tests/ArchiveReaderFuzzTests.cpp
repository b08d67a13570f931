// Runs the archive reader's fuzz body over fixed inputs: archives made by the writer, every
// truncation of them, mutations with hostile sizes and counts, and random bytes. Each must open and
// read or be refused; a crash, hang or unchecked allocation fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "fuzz/ArchiveReaderFuzz.h"
#include "fuzz/FuzzCorpus.h"

namespace
{
bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

class ArchiveReaderFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetConsoleHook(QuietConsole);
        RegisterArchiveFileSystems(); // the converter writes into the memory file system
        CreateFileSystem();
        m_Samples = BuildArchiveReaderSamples();
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SetPlayerDataArchiveFactory(nullptr);
        SetMemoryFileSystemFactory(nullptr);
        SetConsoleHook(nullptr);
    }
    int m_Refused = 0;
    std::vector<std::vector<uint8_t>> m_Samples;
    void Run(const std::vector<uint8_t>& input)
    {
        if (!ArchiveReaderFuzzOneInput(input.data(), input.size()))
            ++m_Refused;
    }
};
} // namespace

TEST_F(ArchiveReaderFuzz, TheSamplesOpen)
{
    ASSERT_EQ(m_Samples.size(), 3u);
    for (const std::vector<uint8_t>& s : m_Samples)
        EXPECT_TRUE(ArchiveReaderFuzzOneInput(s.data(), s.size()));
}

TEST_F(ArchiveReaderFuzz, EveryTruncation)
{
    for (const std::vector<uint8_t>& s : m_Samples)
        for (size_t n = 0; n < s.size(); n += 3)
            Run(std::vector<uint8_t>(s.begin(), s.begin() + static_cast<ptrdiff_t>(n)));
    EXPECT_GT(m_Refused, 0);
}

TEST_F(ArchiveReaderFuzz, MutationsWithHostileNumbers)
{
    const uint32_t hostile[] = { 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000000u, 0, 1, 0xFFFFu, 0x41u, 0x42u, 0x81u, 0xC1u };
    std::mt19937 rng(5);
    for (int i = 0; i < 600; ++i)
    {
        std::vector<uint8_t> input = m_Samples[static_cast<size_t>(i) % m_Samples.size()];
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = rng() % (input.size() - 4);
            if (rng() % 2)
            {
                const uint32_t v = hostile[rng() % (sizeof(hostile) / sizeof(hostile[0]))];
                for (int k = 0; k < 4; ++k)
                    input[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
            }
            else
            {
                input[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
        }
        Run(input);
    }
    EXPECT_GT(m_Refused, 0);
}

TEST_F(ArchiveReaderFuzz, RandomBytesAndSignatures)
{
    std::mt19937 rng(9);
    const char* signatures[] = { "VivovFS", "VivovWeb", "VivovRaw", "VivovArchive" };
    for (int i = 0; i < 400; ++i)
    {
        std::vector<uint8_t> input(rng() % 300);
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
        const char* sig = signatures[i % 4];
        if (input.size() > std::strlen(sig))
            std::memcpy(input.data(), sig, std::strlen(sig) + 1);
        Run(input);
    }
    EXPECT_GT(m_Refused, 0);
}

TEST_F(ArchiveReaderFuzz, TheCommittedCorpusOpens)
{
    WriteFuzzCorpus("archive_reader", FuzzCorpusInputs(m_Samples));
    std::vector<std::string> names;
    const std::vector<std::string> corpus = ReadFuzzCorpus("archive_reader", &names);
    EXPECT_GE(corpus.size(), 3u);
    for (size_t i = 0; i < corpus.size(); ++i)
        EXPECT_TRUE(ArchiveReaderFuzzOneInput(FuzzCorpusBytes(corpus[i]), corpus[i].size()) || !IsFuzzSeedName(names[i])) << names[i];
}

// A 37-byte archive whose header claims a 64 MB compressed blocks-info section made every open
// allocate and clear 64 MB before the decompressor refused the section (seconds per open under the
// sanitizers). A size the codec cannot make from the stored bytes is refused before any allocation.
TEST_F(ArchiveReaderFuzz, ABlocksInfoSizeTheStoredBytesCannotHoldIsRefused)
{
    std::vector<std::string> names;
    const std::vector<std::string> corpus = ReadFuzzCorpus("archive_reader", &names);
    const auto found = std::find(names.begin(), names.end(), "blocks-info-claiming-64-mb");
    ASSERT_NE(found, names.end());
    const std::string& input = corpus[static_cast<size_t>(found - names.begin())];
    ArchiveStorageReader* reader = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    std::vector<uint8_t> bytes(input.begin(), input.end());
    EXPECT_EQ(kArchiveReadFormatError,
              OpenArchiveStorage(reader, MakeMemoryFileEntry(kMemFile, kFileModeRead, bytes.data(), bytes.size()), 0, false, false));
    reader->Release();
}
