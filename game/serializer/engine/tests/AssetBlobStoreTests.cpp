// vivov: own unit
// The asset store file: its table round trip, registration of a scene's list, reset, the lock
// between processes, and the refusal of damaged files.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Graphics/Texture2D.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/engine/SpriteRecords.h"
#include "Runtime/2D/Sprite.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SerializationContext.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "tests/support/TestStartup.h"

namespace
{
namespace fs = std::filesystem;

std::vector<uint8_t> FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Append32(std::vector<uint8_t>& v, int32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
}

// A blob kind that stores the asset's name, so the file's blob layout can be checked without the
// texture and audio codecs.
std::vector<uint8_t> g_LastBlob;
Object* g_BlobResult = nullptr;
const AssetBlobCodec kNameCodec = {
    [](Object* o) { return std::string(o->GetName()).rfind("blob", 0) == 0; },
    [](Object* o, AssetBlobSink& sink) { sink.Write(o->GetName(), std::strlen(o->GetName())); },
    [](AssetBlobSource& source) -> Object* {
        g_LastBlob.assign(static_cast<size_t>(source.Remaining()), 0);
        source.Read(g_LastBlob.data(), g_LastBlob.size());
        return g_BlobResult;
    },
};

class AssetStoreFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        m_Dir = fs::temp_directory_path() / ("vivov-store-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        AssetBlobStore::SetCodec(AssetBlobStore::kTextureBlob, AssetBlobCodec{&TextureBlob::CanStore, &TextureBlob::Write, &TextureBlob::Read});
        for (GameObject* go : m_Objects)
            DestroyWithoutChecks(go);
        for (int32_t id : m_Textures)
            if (Object* o = Object::IDToPointerMaybeThreaded(id, false))
                DestroyWithoutChecks(o);
        fs::remove_all(m_Dir);
        TestLog::Close();
    }
    GameObject* Make(const char* name)
    {
        const char* classes[] = {"Transform", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, classes);
        m_Objects.push_back(go);
        return go;
    }
    Texture2D* MakeTexture(const char* name, bool readable)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
        t->Reset();
        EXPECT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32, 0));
        t->SetName(name);
        t->UnshareTextureData();
        for (int i = 0; i < 64; ++i)
            t->GetImageData()->GetData()[i] = static_cast<uint8_t>(i * 3);
        GLTextureSettings& s = t->GetSettingsForWriting();
        s.m_Aniso = 3;
        s.m_WrapU = 1;
        s.m_WrapV = 2;
        t->SetIsReadable(readable);
        m_Textures.push_back(t->GetInstanceID());
        return t;
    }
    fs::path Data() const { return m_Dir / "assets.bin"; }
    fs::path Lock() const { return m_Dir / "assets.lock"; }

    fs::path m_Dir;
    std::vector<GameObject*> m_Objects;
    std::vector<int32_t> m_Textures;
};

class MemorySink : public AssetBlobSink
{
public:
    void Write(const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    size_t ChunkSize() const override { return 16; }
    std::vector<uint8_t> bytes;
};

TEST_F(AssetStoreFileTest, TableRoundTripsAndASecondRegistrationAppendsNothing)
{
    GameObject* a = Make("first");
    GameObject* b = Make("second");
    const std::vector<SceneAssetEntry> list = {{a, 11}, {nullptr, 12}, {b, 13}};
    {
        AssetBlobStore store(Data().string(), Lock().string());
        ASSERT_TRUE(store.Open());
        store.LoadIndex();
        EXPECT_EQ(FileBytes(Data()), std::vector<uint8_t>(4, 0));
        store.StoreAssets(list);
        EXPECT_EQ(store.TryGetIndex(a->GetInstanceID()), 1);
        EXPECT_EQ(store.TryGetIndex(b->GetInstanceID()), 2);
        store.Close();
    }
    std::vector<uint8_t> expected;
    Append32(expected, 2);
    expected.push_back(0);
    Append32(expected, 11);
    expected.push_back(0);
    Append32(expected, 13);
    EXPECT_EQ(FileBytes(Data()), expected);

    AssetBlobStore again(Data().string(), Lock().string());
    ASSERT_TRUE(again.Open());
    again.LoadIndex();
    ASSERT_EQ(again.GetCount(), 2);
    EXPECT_EQ(again.GetEntries()[1].key, 13);
    EXPECT_EQ(again.GetEntries()[1].position, 14);
    // Registering the same list maps the live objects to the same indices and appends nothing.
    again.StoreAssets(list);
    again.StoreAssets(list);
    EXPECT_EQ(again.TryGetIndex(b->GetInstanceID()), 2);
    EXPECT_EQ(again.GetObject(2), b);
    again.Close();
    EXPECT_EQ(FileBytes(Data()), expected);

    ASSERT_TRUE(again.Open());
    again.Reset();
    again.Close();
    EXPECT_EQ(FileBytes(Data()), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(again.TryGetIndex(a->GetInstanceID()), 0);
}

TEST_F(AssetStoreFileTest, BlobEntriesCarryTheirLengthAndDecodeThroughTheirKind)
{
    AssetBlobStore::SetCodec(AssetBlobStore::kTextureBlob, kNameCodec);
    GameObject* plain = Make("plain");
    GameObject* blob = Make("blob-seven");
    AssetBlobStore store(Data().string(), Lock().string());
    ASSERT_TRUE(store.Open());
    store.LoadIndex();
    store.StoreAssets({{plain, 1}, {blob, 2}});
    store.Close();
    const std::vector<uint8_t> bytes = FileBytes(Data());
    ASSERT_EQ(bytes.size(), 4u + 5u + 9u + 10u);
    EXPECT_EQ(bytes[9], AssetBlobStore::kTextureBlob);
    EXPECT_EQ(std::string(bytes.begin() + 18, bytes.end()), "blob-seven");

    // The live object stands for its index until it is gone; then the blob makes it again.
    ASSERT_TRUE(store.Open());
    store.LoadIndex();
    store.SetInstance(2, blob->GetInstanceID());
    EXPECT_EQ(store.LoadObject(2), blob);
    GameObject* remade = Make("remade");
    g_BlobResult = remade;
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), blob));
    DestroyWithoutChecks(blob);
    Object* live = nullptr;
    EXPECT_FALSE(store.TryGetLive(2, live));
    EXPECT_EQ(store.GetEntries()[1].instanceId, 0);
    EXPECT_EQ(store.LoadObject(2), remade);
    EXPECT_EQ(std::string(g_LastBlob.begin(), g_LastBlob.end()), "blob-seven");
    EXPECT_EQ(store.TryGetIndex(remade->GetInstanceID()), 2);
    EXPECT_EQ(store.LoadObject(1), nullptr);
    store.Close();
    g_BlobResult = nullptr;
}

TEST_F(AssetStoreFileTest, TextureBlobsRoundTripByteForByte)
{
    Texture2D* original = MakeTexture("wall", true);
    Texture2D* locked = MakeTexture("locked", false);
    MemorySink expected;
    TextureBlob::Write(original, expected);
    // Header: length, name (4 + 8), size, aniso, three wraps, mip flag, format byte, data length.
    ASSERT_EQ(expected.bytes.size(), 4u + 12u + 4u + 5u + 1u + 4u + 64u);
    EXPECT_EQ(expected.bytes[0], 30);
    EXPECT_EQ(expected.bytes[20], 3);
    EXPECT_EQ(expected.bytes[21], 1);
    EXPECT_EQ(expected.bytes[22], 2);
    EXPECT_EQ(expected.bytes[24], 0); // one mip level

    AssetBlobStore store(Data().string(), Lock().string());
    ASSERT_TRUE(store.Open());
    store.LoadIndex();
    store.StoreAssets({{original, 1}, {locked, 2}});
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetEntries()[0].kind, AssetBlobStore::kTextureBlob);
    EXPECT_EQ(store.GetEntries()[0].length, static_cast<int32_t>(expected.bytes.size()));
    // An unreadable texture is listed without its pixels.
    EXPECT_EQ(store.GetEntries()[1].kind, AssetBlobStore::kNoBlob);
    const std::vector<uint8_t> file = FileBytes(Data());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4 + 9, file.begin() + 4 + 9 + static_cast<long>(expected.bytes.size())), expected.bytes);

    const int32_t originalId = original->GetInstanceID();
    DestroyWithoutChecks(original);
    Object* live = nullptr;
    EXPECT_FALSE(store.TryGetLive(1, live));
    auto* rebuilt = dynamic_cast<Texture2D*>(store.LoadObject(1));
    ASSERT_NE(rebuilt, nullptr);
    m_Textures.push_back(rebuilt->GetInstanceID());
    EXPECT_NE(rebuilt->GetInstanceID(), originalId);
    EXPECT_FALSE(rebuilt->IsReadable());
    EXPECT_EQ(rebuilt->GetSettings().m_WrapU, 1);
    EXPECT_EQ(rebuilt->GetSettings().m_WrapV, 2);
    EXPECT_EQ(store.LoadObject(1), rebuilt);
    MemorySink again;
    TextureBlob::Write(rebuilt, again);
    EXPECT_EQ(again.bytes, expected.bytes);
    store.Close();
}

TEST_F(AssetStoreFileTest, DamagedTextureBlobsEndInACleanError)
{
    Texture2D* original = MakeTexture("wall", true);
    MemorySink good;
    TextureBlob::Write(original, good);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> huge = good.bytes;
    const int32_t big = 2000000;
    std::memcpy(huge.data(), &big, 4);
    cases.push_back({"header larger than the transfer buffer", huge});
    cases.push_back({"short raw data", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 10)});
    std::vector<uint8_t> name = good.bytes;
    const int32_t odd = 7;
    std::memcpy(name.data() + 4, &odd, 4);
    cases.push_back({"odd name length", name});
    cases.push_back({"cut inside the header", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 12)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        Append32(file, 1);
        file.push_back(AssetBlobStore::kTextureBlob);
        Append32(file, 1);
        Append32(file, static_cast<int32_t>(c.blob.size()));
        file.insert(file.end(), c.blob.begin(), c.blob.end());
        WriteBytes(Data(), file);
        AssetBlobStore store(Data().string(), Lock().string());
        ASSERT_TRUE(store.Open());
        store.LoadIndex();
        EXPECT_THROW(store.LoadObject(1), SaveDataError);
        store.Close();
    }
}

TEST_F(AssetStoreFileTest, TheLockKeepsASecondHolderOut)
{
    AssetBlobStore first(Data().string(), Lock().string());
    ASSERT_TRUE(first.Open());
    EXPECT_EQ(FileBytes(Lock()), std::vector<uint8_t>{0xFF});

    AssetBlobStore second(Data().string(), Lock().string());
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());

    // Another process is refused while the lock is held.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        AssetBlobStore other(Data().string(), Lock().string());
        ::_exit(other.Open() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.Close();
    first.Close();
    EXPECT_TRUE(second.Open());
    second.Close();
}

TEST_F(AssetStoreFileTest, DamagedFilesEndInACleanError)
{
    auto entry = [](std::vector<uint8_t>& v, uint8_t kind, int32_t key, int32_t length, int32_t bytes) {
        v.push_back(kind);
        Append32(v, key);
        if (kind != 0)
            Append32(v, length);
        v.insert(v.end(), static_cast<size_t>(bytes), 0xAB);
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> v;
        Append32(v, 1);
        entry(v, 1, 5, -4, 0);
        cases.push_back({"negative blob length", v});
    }
    {
        std::vector<uint8_t> v;
        Append32(v, 1);
        entry(v, 2, 5, 1000, 10);
        cases.push_back({"blob longer than the file", v});
    }
    {
        std::vector<uint8_t> v;
        Append32(v, 0x7FFFFFFF);
        entry(v, 0, 5, 0, 0);
        cases.push_back({"absurd count", v});
    }
    {
        std::vector<uint8_t> v;
        Append32(v, 2);
        entry(v, 0, 5, 0, 0);
        v.push_back(0);
        v.push_back(7);
        cases.push_back({"trailing partial entry", v});
    }
    {
        std::vector<uint8_t> v;
        Append32(v, 1);
        entry(v, 9, 5, 0, 8);
        cases.push_back({"unknown kind", v});
    }
    {
        std::vector<uint8_t> v;
        Append32(v, 3);
        entry(v, 0, 5, 0, 0);
        entry(v, 0, 6, 0, 0);
        cases.push_back({"fewer entries than counted", v});
    }
    {
        cases.push_back({"shorter than its count", {1, 0}});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(Data(), c.bytes);
        AssetBlobStore store(Data().string(), Lock().string());
        ASSERT_TRUE(store.Open());
        EXPECT_THROW(store.LoadIndex(), SaveDataError);
        EXPECT_EQ(store.GetCount(), 0);
        EXPECT_TRUE(store.GetEntries().empty());
        EXPECT_TRUE(store.IsDamaged());
        store.StoreAssets({{Make("late"), 1}});
        store.Close();
        // The damaged file is left as it was.
        EXPECT_EQ(FileBytes(Data()), c.bytes);
    }
}
} // namespace

namespace
{
class CountingSink : public AssetBlobSink
{
public:
    void Write(const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    size_t ChunkSize() const override { return 100000; }
    std::vector<uint8_t> bytes;
};

TEST(AudioClipBlobTest, ValuesHeaderAndFills)
{
    struct Value
    {
        float value;
        int16_t stored;
    };
    for (const Value& v : {Value{1.0f, 32767}, Value{0.5f, 16383}, Value{-1.0f, -32767}, Value{0.0f, 0}, Value{-0.5f, -16383}})
    {
        SCOPED_TRACE(v.value);
        EXPECT_EQ(AudioClipBlob::ToSample(v.value), v.stored);
    }
    EXPECT_FLOAT_EQ(AudioClipBlob::FromSample(32767), 1.0f);
    EXPECT_FLOAT_EQ(AudioClipBlob::FromSample(-32767), -1.0f);

    const std::vector<uint8_t> header = AudioClipBlob::Header(u"chime", 16, 1, 22050);
    ASSERT_EQ(header.size(), 27u);
    EXPECT_EQ(header[0], 27);
    EXPECT_EQ(header[4], 10);

    // 10,000 one-channel values are read in two fills of the sample buffer.
    std::vector<std::pair<uint32_t, uint32_t>> fills;
    CountingSink sink;
    AudioClipBlob::WriteSamples(
        [&](float* data, uint32_t count, uint32_t frame) {
            fills.emplace_back(count, frame);
            for (uint32_t i = 0; i < count; ++i)
                data[i] = (frame + i) % 2 == 0 ? 0.5f : -1.0f;
            return true;
        },
        10000, 1, sink);
    EXPECT_EQ(fills, (std::vector<std::pair<uint32_t, uint32_t>>{{8192, 0}, {1808, 8192}}));
    ASSERT_EQ(sink.bytes.size(), 20000u);
    EXPECT_EQ(sink.bytes[0] | sink.bytes[1] << 8, 16383);
    EXPECT_EQ(static_cast<int16_t>(sink.bytes[2] | sink.bytes[3] << 8), -32767);
}
} // namespace

namespace
{
TEST(RectPackerTest, PlacesAndSplitsAsTheGuillotineRules)
{
    RectPacker packer(1024, 1024);
    EXPECT_EQ(packer.Insert(104, 54, 0, 2), (PackRect{0, 0, 104, 54}));
    EXPECT_EQ(packer.FreeRects(), (std::vector<PackRect>{{0, 54, 1024, 970}, {104, 0, 920, 54}}));
    // A free rectangle of exactly the size asked is taken at once, whatever the heuristic.
    EXPECT_EQ(packer.Insert(920, 54, 3, 2), (PackRect{104, 0, 920, 54}));
    EXPECT_EQ(packer.Insert(2000, 10, 0, 2).height, 0);

    // Equal areas: the earlier free rectangle wins.
    RectPacker ties(100, 100);
    ties.Insert(100, 50, 0, 0);
    ASSERT_EQ(ties.FreeRects().size(), 1u);
    RectPacker two(40, 20);
    two.Insert(20, 20, 0, 5);
    EXPECT_EQ(two.Insert(10, 10, 0, 2), (PackRect{20, 0, 10, 10}));

    struct Score
    {
        int32_t choice;
        int32_t score;
    };
    const PackRect free{0, 0, 30, 20};
    for (const Score& c : {Score{0, 600 - 50}, Score{1, 15}, Score{2, 20}, Score{3, 50 - 600}, Score{4, -15}, Score{5, -20}, Score{9, INT32_MAX}})
        EXPECT_EQ(RectPacker::Score(10, 5, free, c.choice), c.score) << c.choice;
}

TEST(RectPackerTest, AtlasPagePlacesASpriteWithItsMargin)
{
    auto* source = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    source->Reset();
    ASSERT_TRUE(source->InitTexture(100, 50, kTexFormatRGBA32, 0));
    source->UnshareTextureData();
    std::memset(source->GetImageData()->GetData(), 0x7F, 100 * 50 * 4);
    RuntimeAtlasPool pool(1024, 1024);
    Sprite* sprite = pool.AddSprite(source, "leaf", Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(pool.Pages().size(), 1u);
    const RuntimeAtlasPage& page = *pool.Pages()[0];
    EXPECT_EQ(page.LastDraw(), (PackRect{2, 972, 100, 50}));
    EXPECT_EQ(page.GetPacker().FreeRects(), (std::vector<PackRect>{{0, 54, 1024, 970}, {104, 0, 920, 54}}));
    EXPECT_FLOAT_EQ(sprite->GetRect().x, 2.0f);
    EXPECT_FLOAT_EQ(sprite->GetRect().y, 2.0f);
    EXPECT_FLOAT_EQ(sprite->GetRect().width, 100.0f);
    EXPECT_FLOAT_EQ(sprite->GetRect().height, 50.0f);
    Texture2D* pageTexture = page.GetTexture();
    EXPECT_EQ(pageTexture->GetImageData()->GetData()[(972 * 1024 + 2) * 4], 0x7F);
    pool.Finish();
    EXPECT_FALSE(pageTexture->IsReadable());
    DestroyWithoutChecks(sprite);
    DestroyWithoutChecks(pageTexture);
    DestroyWithoutChecks(source);
}
} // namespace

namespace
{
TEST(SpriteRecordTest, HeaderNamesTheTextureAndLoadsTheSpriteAgain)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32, 0));
    auto* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    sprite->Initialize(texture, SpriteRect{0, 0, 32, 16}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(1, 2, 3, 4), false, 50.0f, -1.0f, nullptr, false);
    sprite->AwakeAfterLoad(0);
    sprite->SetName("bud");

    SpriteSerializer serializer;
    AssetBlobStore store;
    const int32_t spriteIndex = store.Add(sprite->GetInstanceID());
    auto header = [&] {
        TaggedBinaryWriter writer;
        SerializationContext context(writer, &store);
        serializer.WriteHeader(sprite, sprite->GetInstanceID(), context, true);
        return std::vector<uint8_t>(writer.GetBuffer(), writer.GetBuffer() + writer.GetLength());
    };
    auto load = [&](const std::vector<uint8_t>& bytes) {
        TaggedBinaryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        DeserializationContext context(reader, &store);
        bool body = true;
        Object* made = serializer.Create(context, SaveType::Native(TypeOf<Sprite>()), 0, body);
        EXPECT_FALSE(body);
        return made;
    };
    // Without its texture in the store the header is the two indices, and it loads as the live sprite.
    const std::vector<uint8_t> bare = header();
    EXPECT_EQ(bare.size(), 8u);
    EXPECT_EQ(load(bare), sprite);

    store.Add(texture->GetInstanceID());
    const std::vector<uint8_t> full = header();
    // indices, name (4 + 6), large byte, pixels per unit, border, rectangle, pivot, shape count
    EXPECT_EQ(full.size(), 8u + 10u + 1u + 4u + 16u + 16u + 8u + 4u);
    EXPECT_EQ(full[18], 0);
    const int32_t spriteId = sprite->GetInstanceID();
    DestroyWithoutChecks(sprite);
    auto* again = dynamic_cast<Sprite*>(load(full));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetInstanceID(), spriteId);
    EXPECT_EQ(std::string(again->GetName()), "bud");
    EXPECT_FLOAT_EQ(again->GetRect().width, 32.0f);
    EXPECT_FLOAT_EQ(again->GetPixelsToUnits(), 50.0f);
    EXPECT_FLOAT_EQ(again->GetBorder().w, 4.0f);
    EXPECT_EQ(store.TryGetIndex(again->GetInstanceID()), spriteIndex);
    // A cut header ends in a clean error.
    TaggedBinaryReader cut(full.data(), 20);
    DeserializationContext context(cut, &store);
    DestroyWithoutChecks(again);
    bool body = false;
    EXPECT_THROW(serializer.Create(context, SaveType::Native(TypeOf<Sprite>()), 0, body), SaveDataError);
    DestroyWithoutChecks(texture);
}
} // namespace
