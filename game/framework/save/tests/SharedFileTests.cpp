// The byte layouts of the series' shared files and of the blob file: strings with their 7-bit
// counts, index records read back and damaged ones refused, blob records handed to their owners.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/framework/save/BlobRegistry.h"
#include "game/framework/save/SaveGameManager.h"

using namespace GameFramework;

namespace
{
TEST(SharedFiles, StringsCarryASevenBitCountOfTheirUtf8Bytes)
{
    struct Case
    {
        size_t length;
        std::vector<uint8_t> count;
    } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}}, {16384, {0x80, 0x80, 0x01}}};
    for (const Case& c : cases)
    {
        const std::string text(c.length, 'a');
        std::vector<uint8_t> out;
        SharedFiles::WriteString(out, text);
        ASSERT_EQ(out.size(), c.count.size() + c.length);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.count.size())), c.count) << c.length;
        size_t p = 0;
        std::string back;
        ASSERT_TRUE(SharedFiles::ReadString(out.data(), out.size(), p, back, 1 << 20));
        EXPECT_EQ(back, text);
        EXPECT_EQ(p, out.size());
    }
    // "é" is two bytes in UTF-8: the count is of bytes, not characters.
    std::vector<uint8_t> out;
    SharedFiles::WriteString(out, "\xC3\xA9");
    EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 0xC3, 0xA9}));
}

TEST(SharedFiles, IndexRecordsRoundTripAndDamageEndsTheWalk)
{
    IdentityRecord a{"com.example.toy", "com.example.kit", 12, 0}; // origin, owner
    IdentityRecord b{"com.example.toy", "com.example.toy", -3, 991};
    std::vector<uint8_t> file;
    SharedFiles::WriteIndexRecord(file, 0, a);
    SharedFiles::WriteIndexRecord(file, 4096, b);
    // offset 8 + owner (1 + 15) + origin (1 + 15) + id 4 + unique 4
    ASSERT_EQ(file.size(), 2u * 48u);
    EXPECT_EQ(file[8], 15);

    std::vector<SharedIndexEntry> entries;
    std::string error;
    ASSERT_TRUE(SharedFiles::ParseIndex(file.data(), file.size(), "d.bag", entries, error));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Offset, 4096);
    EXPECT_EQ(entries[1].DataPath, "d.bag");
    EXPECT_EQ(entries[0].Identity.ownerApp, "com.example.kit");
    EXPECT_EQ(entries[0].Identity.originApp, "com.example.toy");
    EXPECT_EQ(entries[1].Identity.localId, -3);
    EXPECT_EQ(entries[1].Identity.uniqueId, 991);

    entries.clear();
    EXPECT_TRUE(SharedFiles::ParseIndex(nullptr, 0, "d.bag", entries, error)) << "an empty index has no records";
    EXPECT_TRUE(entries.empty());

    struct Damage
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> negative;
    SharedFiles::WriteIndexRecord(negative, -8, a);
    std::vector<uint8_t> longCount(8, 0);
    longCount.insert(longCount.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    std::vector<uint8_t> pastEnd(8, 0);
    pastEnd.insert(pastEnd.end(), {0x20, 'a'});
    const Damage damages[] = {
        {"cut inside the second offset", std::vector<uint8_t>(file.begin(), file.begin() + 52)},
        {"cut inside the second identity", std::vector<uint8_t>(file.begin(), file.end() - 3)},
        {"negative offset", negative},
        {"count of six bytes", longCount},
        {"string past the end", pastEnd},
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.what);
        entries.clear();
        error.clear();
        EXPECT_FALSE(SharedFiles::ParseIndex(d.bytes.data(), d.bytes.size(), "d.bag", entries, error));
        EXPECT_FALSE(error.empty());
        EXPECT_LE(entries.size(), 1u);
    }
    // The records before the damage are kept.
    entries.clear();
    SharedFiles::ParseIndex(file.data(), file.size() - 3, "d.bag", entries, error);
    EXPECT_EQ(entries.size(), 1u);

    // An app id longer than the limit is refused before it is copied.
    std::vector<uint8_t> big;
    SharedFiles::WriteString(big, std::string(SaveGameManager::kMaxIndexText + 1, 'x'));
    size_t p = 0;
    std::string text;
    EXPECT_FALSE(SharedFiles::ReadString(big.data(), big.size(), p, text, SaveGameManager::kMaxIndexText));
}

TEST(BlobRegistry, RecordsGoToTheirKeysAndUnknownOrDamagedOnesAreSkipped)
{
    BlobRegistry::Clear();
    std::vector<uint8_t> seven{7, 7};
    std::vector<uint8_t> tookSeven, tookNine;
    BlobRegistry::Set(9, {[] { return std::vector<uint8_t>{1, 2, 3}; }, [&](const std::vector<uint8_t>& b) { tookNine = b; }});
    BlobRegistry::Set(7, {[&] { return seven; }, [&](const std::vector<uint8_t>& b) { tookSeven = b; }});
    const std::vector<uint8_t> file = BlobRegistry::WriteAll();
    // key 9 first (set first): 9, 3, bytes; then 7, 2, bytes
    ASSERT_EQ(file.size(), 8u + 3u + 8u + 2u);
    EXPECT_EQ(file[0], 9);
    EXPECT_EQ(file[4], 3);
    EXPECT_EQ(file[11], 7);

    // A record of a key nobody has is skipped and the one after it still arrives.
    BlobRegistry::Remove(9);
    std::string error;
    ASSERT_TRUE(BlobRegistry::ReadAll(file.data(), file.size(), error));
    EXPECT_TRUE(tookNine.empty());
    EXPECT_EQ(tookSeven, seven);

    std::vector<uint8_t> damaged = file;
    damaged[4] = 0xF0; // length far past the end
    tookSeven.clear();
    EXPECT_FALSE(BlobRegistry::ReadAll(damaged.data(), damaged.size(), error));
    EXPECT_TRUE(tookSeven.empty());
    EXPECT_FALSE(BlobRegistry::ReadAll(file.data(), 5, error)) << "a cut header";
    BlobRegistry::Clear();
}
} // namespace

// The shared index reader's fuzz body over the committed corpus and the writer's own records, with
// every truncation: a cut index keeps the records before the cut.
#include "fuzz/FuzzCorpus.h"
#include "fuzz/SharedIndexFuzz.h"

namespace
{
TEST(SharedIndexFuzz, WrittenIndexesReadWholeAndTruncationsKeepTheRecordsBefore)
{
    const std::vector<std::string> samples = BuildSharedIndexSamples();
    WriteFuzzCorpus("shared_index", samples);
    for (const std::string& s : samples)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.data());
        EXPECT_TRUE(SharedIndexFuzzOneInput(bytes, s.size()));
        for (size_t n = 0; n < s.size(); ++n)
            SharedIndexFuzzOneInput(bytes, n);
    }
    const std::vector<std::string> corpus = ReadFuzzCorpus("shared_index");
    EXPECT_GE(corpus.size(), 2u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(SharedIndexFuzzOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}
} // namespace
