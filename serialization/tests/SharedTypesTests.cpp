// Layouts of the shared value types and their conversions.

#include <gtest/gtest.h>

#include "serialization/tests/SerializationTestSupport.h"
#include "serialization/tests/TransferTestHelpers.h"
#include "serialization/Hash128Transfer.h"

namespace
{
// A stored version-1 gradient: keys as packed colours.
struct GradientV1
{
    ColorRGBA32 keys[8];
    uint16_t times[16] = {};
    int32_t mode = 0;
    uint8_t colorCount = 2, alphaCount = 2;
    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], kKeys[i]);
        transfer.Transfer(times[0], "ctime0");
        transfer.Transfer(times[1], "ctime1");
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Transfer(alphaCount, "m_NumAlphaKeys");
        transfer.Align();
    }
};

struct Holder
{
    Gradient gradient;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(gradient, "gradient"); }
};

struct HolderV1
{
    GradientV1 gradient;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(gradient, "gradient"); }
};

struct Values
{
    Vector2f v2{1, 2};
    Vector3f v3{3, 4, 5};
    ColorRGBAf color{0.1f, 0.2f, 0.3f, 0.4f};
    ColorRGBA32 packed{10, 20, 30, 40};
    Quaternionf q{0, 0, 0, 1};
    Matrix4x4f m;
    Vector4f v4{6, 7, 8, 9};
    static const char* GetTypeString() { return "Values"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
        transfer.Transfer(color, "color");
        transfer.Transfer(packed, "packed");
        transfer.Transfer(q, "q");
        transfer.Transfer(m, "m");
        transfer.Transfer(v4, "v4");
    }
};

struct RefHolder
{
    PPtr<Object> ref;
    static const char* GetTypeString() { return "RefHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(ref, "ref"); }
};

struct FileIDOnly
{
    int32_t fileID = 0;
    static const char* GetTypeString() { return "RefHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A reference node that lacks its path ID.
        if constexpr (TransferFunction::kIsTypeTreeBuild)
        {
            transfer.BeginTransfer("ref", "PPtr<Object>", nullptr, 0);
            transfer.Transfer(fileID, "m_FileID");
            transfer.EndTransfer();
        }
        else
            transfer.Transfer(fileID, "m_FileID");
    }
};
} // namespace

TEST(SharedTypes, GradientImageIs168BytesAndTreeVersion2)
{
    Gradient g;
    std::vector<uint8_t> image = WriteValueImage(g);
    EXPECT_EQ(168u, image.size());
    TypeTree tree;
    BuildValueTree(g, tree);
    EXPECT_EQ(2, tree.Nodes()[0].m_Version);
    EXPECT_STREQ("Gradient", tree.Root().TypeName());
    EXPECT_STREQ("ColorRGBA", tree.Root().FindByPath("key3").TypeName());
    EXPECT_STREQ("UInt16", tree.Root().FindByPath("atime7").TypeName());
    EXPECT_EQ(0x4000u, tree.Root().FindByPath("m_NumAlphaKeys").GetNode().m_MetaFlag & 0x4000u);

    g.m_Keys[1] = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    g.m_ColorTimes[1] = 40000;
    g.m_Mode = 1;
    Gradient read;
    ASSERT_TRUE(ReadValueImage(read, WriteValueImage(g)));
    EXPECT_TRUE(read == g);
}

TEST(SharedTypes, GradientVersion1PackedKeysAndRepair)
{
    HolderV1 old;
    old.gradient.keys[0] = ColorRGBA32(255, 128, 0, 255);
    old.gradient.colorCount = 1;
    TypeTree tree;
    BuildValueTree(old, tree);
    std::vector<uint8_t> image = WriteValueImage(old);
    Holder h;
    ASSERT_TRUE(ConvertValueImage(h, tree, image));
    const ColorRGBAf& k0 = h.gradient.m_Keys[0];
    EXPECT_EQ(1.0f, k0.r);
    EXPECT_EQ(128 / 255.0f, k0.g);
    EXPECT_EQ(0.0f, k0.b);
    EXPECT_EQ(1.0f, k0.a);
    // One colour key is repaired to two: key 1 takes key 0's colour, times 0 and 65535.
    EXPECT_EQ(2, h.gradient.GetNumColorKeys());
    EXPECT_EQ(k0.r, h.gradient.m_Keys[1].r);
    EXPECT_EQ(k0.g, h.gradient.m_Keys[1].g);
    EXPECT_EQ(0, h.gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, h.gradient.m_ColorTimes[1]);
}

TEST(SharedTypes, ValueTypesRoundTripAndKeepTheirFlags)
{
    Values v;
    v.m.Get(1, 2) = 7.0f;
    Values r;
    r.q = Quaternionf(1, 1, 1, 1);
    ASSERT_TRUE(ReadValueImage(r, WriteValueImage(v)));
    EXPECT_EQ(v.v3, r.v3);
    EXPECT_EQ(v.color, r.color);
    EXPECT_EQ(v.packed, r.packed);
    EXPECT_EQ(7.0f, r.m.Get(1, 2));

    TypeTree tree;
    BuildValueTree(v, tree);
    TypeTreeIterator root = tree.Root();
    // The vectors, the quaternion and the float colour mark their own node compact; the packed
    // colour and the matrix do not. Members inherit the flag.
    const std::pair<const char*, uint32_t> flags[] = {
        {"v2", kCompactValueFlag},          {"v3", kCompactValueFlag}, {"v4", kCompactValueFlag},
        {"q", kCompactValueFlag},           {"q.w", kCompactValueFlag}, {"color", kCompactValueFlag},
        {"color.g", kHideInEditorFlag | kCompactValueFlag}, {"packed", 0u}, {"m", 0u}};
    for (const auto& [path, expected] : flags)
        EXPECT_EQ(expected, root.FindByPath(path).GetNode().m_MetaFlag) << path;
    EXPECT_EQ(2, root.FindByPath("packed").GetNode().m_Version);
    EXPECT_STREQ("unsigned int", root.FindByPath("packed.rgba").TypeName());
    // Row-major names over column-major memory.
    EXPECT_EQ(static_cast<int32_t>(offsetof(Values, m) + sizeof(float) * (1 + 4 * 2)), root.FindByPath("m.e12").FieldOffset());

    // A packed colour from big-endian data keeps its channel order.
    std::vector<uint8_t> image = WriteValueImage(v);
    ConvertValueImage(r, tree, image);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), r.packed);
    std::vector<uint8_t> big = image;
    // Swap every 4-byte word: floats are 4 bytes, the packed colour too.
    for (size_t i = 0; i + 3 < big.size(); i += 4)
        std::swap(big[i], big[i + 3]), std::swap(big[i + 1], big[i + 2]);
    size_t packedAt = 8 + 12 + 16;
    big[packedAt] = 10, big[packedAt + 1] = 20, big[packedAt + 2] = 30, big[packedAt + 3] = 40;
    Values fromBig;
    ASSERT_TRUE(ConvertValueImage(fromBig, tree, big, kSwapEndianess));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), fromBig.packed);
    EXPECT_EQ(v.v3, fromBig.v3);
}

TEST(SharedTypes, ReferenceWithoutPathIDAndEmptyString)
{
    FileIDOnly stored;
    stored.fileID = -8;
    TypeTree tree;
    BuildValueTree(stored, tree);
    std::vector<uint8_t> image = WriteValueImage(stored);
    RefHolder r;
    ASSERT_TRUE(ConvertValueImage(r, tree, image));
    EXPECT_EQ(-8, r.ref.GetInstanceID());

    core::string empty;
    TypeTree stringTree;
    BuildValueTree(empty, stringTree);
    core::string text("not empty");
    ASSERT_TRUE(ConvertValueImage(text, stringTree, WriteValueImage(empty)));
    EXPECT_TRUE(text.empty());
}

namespace
{
struct HashHolder
{
    Hash128 hash;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hash, "m_PropertiesHash");
    }
};
} // namespace

TEST(SharedTypes, Hash128IsSixteenNamedBytesLowByteFirst)
{
    HashHolder holder;
    holder.hash.u64[0] = 0x0706050403020100ull;
    holder.hash.u64[1] = 0x0F0E0D0C0B0A0908ull;

    TypeTree tree;
    BuildValueTree(holder, tree);
    const std::vector<NodeView> nodes = ViewTree(tree);
    ASSERT_EQ(nodes.size(), 18u);
    EXPECT_EQ(nodes[1].name, "m_PropertiesHash");
    EXPECT_EQ(nodes[1].type, "Hash128");
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(nodes[2 + i].name, "bytes[" + std::to_string(i) + "]");
        EXPECT_EQ(nodes[2 + i].type, "UInt8");
    }

    const std::vector<uint8_t> image = WriteValueImage(holder);
    ASSERT_EQ(image.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image[i], i);
    HashHolder back;
    ASSERT_TRUE(ReadValueImage(back, image));
    EXPECT_EQ(back.hash, holder.hash);
}
