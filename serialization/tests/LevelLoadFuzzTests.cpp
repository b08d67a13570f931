// Runs the level load fuzz body: the well-formed levels, the damage that used to leave a game object
// listing a freed component and the damage that used to load for ever, then seeded mutations and
// truncations. Every input must load into live objects whose links all lead to live objects, or
// load in part, or be refused; a crash or a hang fails the test.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/LevelLoadFuzz.h"
#include "serialization/SerializedFile.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
SERIALIZATION_TEST_BINDING(LevelLoadFuzz::BindClasses);

// Where the data of each stored object lies in a level file, in path-ID order.
struct StoredObject
{
    const TypeRecord* type = nullptr;
    size_t offset = 0;
};

std::vector<StoredObject> StoredObjectsOf(const std::vector<uint8_t>& level)
{
    std::vector<StoredObject> objects;
    const std::string path = LevelLoadFuzz::ScratchFolder() + "/sample";
    if (!WriteBytesToFile(level.data(), level.size(), core::string(path.c_str())))
        return objects;
    IPersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager* manager = new PathNamePersistentManager(kMemManager);
    manager->SetDataFolder(core::string(LevelLoadFuzz::ScratchFolder().c_str()));
    SetPersistentManager(manager);
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    manager->GetPathIDsOfFile(core::string("sample"), pathIDs);
    SerializedFile* file = manager->GetStreamFileForPath(core::string("sample"));
    for (int64_t pathID : pathIDs)
    {
        const SerializedObjectInfo* info = file != nullptr ? file->FindObject(pathID) : nullptr;
        if (info == nullptr)
            continue;
        StoredObject o;
        o.type = manager->GetStoredClassForPath(core::string("sample"), pathID);
        o.offset = static_cast<size_t>(file->GetBaseOffset() + info->byteStart);
        objects.push_back(o);
    }
    SetPersistentManager(previous);
    delete manager;
    return objects;
}

// The data offset of the n-th stored object of a class (-1 when there is none).
long OffsetOf(const std::vector<StoredObject>& objects, const TypeRecord* type, int n)
{
    for (const StoredObject& o : objects)
        if (o.type == type && n-- == 0)
            return static_cast<long>(o.offset);
    return -1;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Makes a stored 32-bit count or length impossible by changing its two high bytes.
void DamageCount(std::vector<uint8_t>& bytes, size_t at)
{
    bytes[at + 2] = 0xFF;
    bytes[at + 3] = 0x7F;
}

// A component's data starts with its owner: a reference of a 32-bit file index and a 64-bit path ID.
constexpr size_t kOwnerReferenceSize = 12;

class LevelLoadFuzzTest : public ::testing::Test
{
protected:
    LevelLoadFuzz::Outcome Run(const std::vector<uint8_t>& input)
    {
        const size_t before = Object::GetLoadedObjectCount();
        const LevelLoadFuzz::Outcome outcome = LevelLoadFuzz::OneInput(input.data(), input.size());
        EXPECT_TRUE(outcome.linksSound) << "a live object links to one that did not go live";
        EXPECT_EQ(before, Object::GetLoadedObjectCount()) << "the body deletes what it loaded";
        return outcome;
    }
};
} // namespace

TEST_F(LevelLoadFuzzTest, TheSamplesLoadWhole)
{
    for (bool hierarchy : {false, true})
    {
        SCOPED_TRACE(hierarchy ? "hierarchy" : "roots");
        SerializationLogCapture log;
        const std::vector<uint8_t> sample = LevelLoadFuzz::BuildSample(hierarchy);
        ASSERT_GT(sample.size(), 300u);
        const LevelLoadFuzz::Outcome outcome = Run(sample);
        EXPECT_EQ(16u, outcome.live);
        EXPECT_EQ(4u, outcome.gameObjects);
        EXPECT_EQ(12u, outcome.listedComponents);
        EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
    }
}

// Two bytes of a component's list count: its read fails after its game object listed it. The game
// object goes live without it, the damage is logged, and the rest of the level loads.
TEST_F(LevelLoadFuzzTest, TheCommittedCorpusLoadsWhole)
{
    WriteFuzzCorpus("level_load", FuzzCorpusInputs(std::vector<std::vector<uint8_t>>{
                                      LevelLoadFuzz::BuildSample(false), LevelLoadFuzz::BuildSample(true)}));
    // The writer's seeds load whole; the others are damaged levels a fuzz run found faults with (a
    // transform whose father's father does not list the father got no place in the tree's storage;
    // a transform listed among the children of two transforms stood in two trees).
    const std::vector<std::string> corpus = ReadFuzzCorpus("level_load");
    EXPECT_GE(corpus.size(), 3u);
    size_t whole = 0;
    for (const std::string& s : corpus)
    {
        SerializationLogCapture quiet;
        const std::vector<uint8_t> level(s.begin(), s.end());
        whole += Run(level).gameObjects == 4u ? 1 : 0;
    }
    EXPECT_GE(whole, 2u);
}

TEST_F(LevelLoadFuzzTest, AComponentWhoseReadFailsLeavesItsGameObjectsList)
{
    std::vector<uint8_t> level = LevelLoadFuzz::BuildSample(false);
    const std::vector<StoredObject> objects = StoredObjectsOf(level);
    const long list = OffsetOf(objects, &NativeType::TextMesh, 3);
    ASSERT_GE(list, 0);
    const size_t count = static_cast<size_t>(list) + kOwnerReferenceSize;
    ASSERT_EQ(4u, U32At(level, count)) << "the fourth list component holds four values";
    DamageCount(level, count);

    SerializationLogCapture log;
    const LevelLoadFuzz::Outcome outcome = Run(level);
    EXPECT_EQ(15u, outcome.live);
    EXPECT_EQ(4u, outcome.gameObjects);
    EXPECT_EQ(11u, outcome.listedComponents);
    EXPECT_FALSE(log.Messages().empty()) << "the damage is reported";
}

// A game object and its transform both damaged after the reference to the other: each read brings
// the other back as a placeholder, which used to be read again for ever. Each is tried once, the file
// reports its damage once and the load ends with the rest of the level.
TEST_F(LevelLoadFuzzTest, DamagedObjectsReferringToEachOtherAreTriedOnce)
{
    std::vector<uint8_t> level = LevelLoadFuzz::BuildSample(false);
    const std::vector<StoredObject> objects = StoredObjectsOf(level);
    const long go = OffsetOf(objects, &NativeType::GameObject, 2);
    const long transform = OffsetOf(objects, &NativeType::Transform, 2);
    ASSERT_GE(go, 0);
    ASSERT_GE(transform, 0);
    // The game object: its component list (a count and three references), its layer, then its name.
    const size_t name = static_cast<size_t>(go) + 4 + 3 * kOwnerReferenceSize + 4;
    ASSERT_EQ(3u, U32At(level, static_cast<size_t>(go)));
    ASSERT_EQ(1u, U32At(level, name)) << "the name \"b\"";
    // The transform: its owner, rotation, position and scale, then its children.
    const size_t children = static_cast<size_t>(transform) + kOwnerReferenceSize + 16 + 12 + 12;
    ASSERT_EQ(0u, U32At(level, children)) << "a root without children";
    DamageCount(level, name);
    DamageCount(level, children);

    SerializationLogCapture log;
    const LevelLoadFuzz::Outcome outcome = Run(level);
    EXPECT_EQ(14u, outcome.live) << "all but the damaged game object and transform";
    EXPECT_EQ(3u, outcome.gameObjects);
    EXPECT_EQ(9u, outcome.listedComponents);
    EXPECT_EQ(1u, log.Count("is corrupted")) << "the damaged file is reported once";
}

TEST_F(LevelLoadFuzzTest, SeededMutationsAndTruncations)
{
    SerializationLogCapture quiet;
    std::mt19937 rng(20261217);
    for (bool hierarchy : {false, true})
    {
        const std::vector<uint8_t> sample = LevelLoadFuzz::BuildSample(hierarchy);
        for (int i = 0; i < 150; ++i)
        {
            std::vector<uint8_t> input = sample;
            const int changes = 1 + static_cast<int>(rng() % 4);
            for (int c = 0; c < changes; ++c)
                input[rng() % input.size()] = static_cast<uint8_t>(rng());
            Run(input);
            if (HasFailure())
                return;
        }
        for (size_t cut = 0; cut < sample.size(); cut += 1 + sample.size() / 40)
            Run(std::vector<uint8_t>(sample.begin(), sample.begin() + static_cast<long>(cut)));
    }
}

// Heavier damage: 1 to 16 changed bytes, 200 times over the level with a hierarchy (the sanitized
// suite runs this too, so any read past a buffer or use of a freed object shows there).
TEST_F(LevelLoadFuzzTest, TwoHundredLevelsWithUpToSixteenChangedBytes)
{
    SerializationLogCapture quiet;
    std::mt19937 rng(1217);
    const std::vector<uint8_t> sample = LevelLoadFuzz::BuildSample(true);
    for (int i = 0; i < 200; ++i)
    {
        std::vector<uint8_t> input = sample;
        const int changes = 1 + static_cast<int>(rng() % 16);
        for (int c = 0; c < changes; ++c)
            input[rng() % input.size()] = static_cast<uint8_t>(rng());
        Run(input);
        if (HasFailure())
            return;
    }
}
