// Blobs: regions, offset pointers and their targets.

#include <gtest/gtest.h>

#include "serialization/BlobWrite.h"
#include "serialization/tests/SerializationTestSupport.h"

namespace
{
struct Leaf
{
    float a = 0;
    int32_t b = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

struct Root
{
    uint8_t flag = 0;
    OffsetPtr<int32_t> number;
    OffsetPtr<Leaf> first;
    OffsetPtr<Leaf> second;
    OffsetPtr<Leaf> none;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(number, "number");
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
        transfer.Transfer(none, "none");
    }
};

int64_t SlotAt(const dynamic_array<uint8_t>& blob, size_t at)
{
    int64_t v;
    std::memcpy(&v, blob.data() + at, 8);
    return v;
}
} // namespace

TEST(BlobWrite, LaysOutRegionsAndRelativeOffsets)
{
    int32_t number = 0x5566;
    Leaf shared{2.5f, 9};
    Root root;
    root.flag = 1;
    root.number.Set(&number);
    root.first.Set(&shared);
    root.second.Set(&shared);

    dynamic_array<uint8_t> blob(kMemTempAlloc);
    OffsetBlobWriter writer(blob);
    writer.Transfer(root, "root");

    // Root: flag at 0, four slots at 8, 16, 24, 32 (40 bytes); then the int (4 bytes at 40), then two
    // copies of the leaf at 48 and 56.
    ASSERT_EQ(64u, blob.size());
    EXPECT_EQ(1, blob[0]);
    EXPECT_EQ(40 - 8, SlotAt(blob, 8));
    EXPECT_EQ(48 - 16, SlotAt(blob, 16));
    EXPECT_EQ(56 - 24, SlotAt(blob, 24));
    EXPECT_EQ(0, SlotAt(blob, 32));
    int32_t storedNumber;
    std::memcpy(&storedNumber, blob.data() + 40, 4);
    EXPECT_EQ(0x5566, storedNumber);

    // The finished block resolves its own pointers wherever it lives.
    size_t size = 0;
    void* memory = CopyBlobToMemory(blob, kMemTempAlloc, &size);
    EXPECT_EQ(64u, size);
    EXPECT_TRUE(blob.empty());
    const Root* copy = static_cast<const Root*>(memory);
    EXPECT_EQ(0x5566, *copy->number.Get());
    EXPECT_EQ(9, copy->first.Get()->b);
    EXPECT_EQ(2.5f, copy->second.Get()->a);
    EXPECT_NE(copy->first.Get(), copy->second.Get());
    EXPECT_EQ(nullptr, copy->none.Get());
    VIVOV_FREE(kMemTempAlloc, memory);
}
