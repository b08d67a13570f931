#include <gtest/gtest.h>

#include <set>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

namespace
{
class CountingCache : public VertexDeclarationCache
{
public:
    explicit CountingCache(bool doubleCache) : VertexDeclarationCache(doubleCache) {}
    ~CountingCache() override { Clear(); }
    int created = 0;
    int destroyed = 0;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        ++created;
        return new VertexDeclaration(channels);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        delete declaration;
    }
};

VertexChannelsInfo Layout(int variant)
{
    VertexChannelsInfo info;
    info.channels[0] = {0, 0, 0, 3};
    info.channels[4] = {static_cast<uint8_t>(variant % 4), static_cast<uint8_t>(12 + variant), 0, 2};
    return info;
}

class DeclaringDevice : public GfxDevice
{
public:
    DeclaringDevice() : GfxDevice(kMemGfxDevice), cache(false) {}
    CountingCache cache;
    int calls = 0;
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        ++calls;
        return cache.GetVertexDeclaration(channels);
    }
};
} // namespace

TEST(VertexDeclarationCacheTest, SameLayoutSameDeclarationInBothModes)
{
    for (bool doubleCache : {false, true})
    {
        CountingCache cache(doubleCache);
        const VertexChannelsInfo empty;
        VertexDeclaration* none = cache.GetVertexDeclaration(empty);
        ASSERT_NE(nullptr, none);
        EXPECT_EQ(none, cache.GetVertexDeclaration(empty));
        VertexDeclaration* a = cache.GetVertexDeclaration(Layout(1));
        VertexChannelsInfo other = Layout(1);
        other.channels[4].offset += 1;
        VertexDeclaration* b = cache.GetVertexDeclaration(other);
        EXPECT_NE(a, b);
        EXPECT_EQ(a, cache.GetVertexDeclaration(Layout(1)));
        EXPECT_EQ(1, a->streamUsed[1]);
        EXPECT_EQ(1, a->streamUsed[0]);
        EXPECT_EQ(0, a->streamUsed[2]);
        // Growth replaces the table; every declaration is still found.
        std::set<VertexDeclaration*> made;
        for (int i = 0; i < 40; ++i)
            made.insert(cache.GetVertexDeclaration(Layout(100 + i)));
        EXPECT_EQ(40u, made.size());
        if (doubleCache)
            EXPECT_EQ(128u, cache.GetTableCapacity());
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(1u, made.count(cache.GetVertexDeclaration(Layout(100 + i))));
        cache.ReleaseRetiredTables();
        const int created = cache.created;
        EXPECT_EQ(43, created);
        cache.Clear();
        EXPECT_EQ(created, cache.destroyed);
    }
}

TEST(VertexDeclarationCacheTest, DeviceMRUCacheEvictsTheLeastRecent)
{
    DeclaringDevice device;
    VertexDeclaration* first[5];
    for (int i = 0; i < 5; ++i)
        first[i] = device.GetCachedVertexDeclaration(Layout(i), 2);
    EXPECT_EQ(5, device.calls);
    // Layouts 1-4 are cached; asking again costs nothing.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(first[i], device.GetCachedVertexDeclaration(Layout(i), 2));
    EXPECT_EQ(5, device.calls);
    // Layout 0 was evicted: the device cache gives the same declaration again.
    EXPECT_EQ(first[0], device.GetCachedVertexDeclaration(Layout(0), 2));
    EXPECT_EQ(6, device.calls);
    EXPECT_EQ(5, device.cache.created);
    // Another cache index is separate.
    EXPECT_EQ(first[3], device.GetCachedVertexDeclaration(Layout(3), 0));
    EXPECT_EQ(7, device.calls);
}
