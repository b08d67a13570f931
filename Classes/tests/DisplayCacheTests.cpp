#include <gtest/gtest.h>

#include <map>

#include "Classes/HostInterface.h"

namespace
{
// Screens are only handles to the cache; any distinct addresses do.
int g_Screens[10];
const void* Screen(int i)
{
    return &g_Screens[i];
}

class DisplayCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetHostInterfaceState();
        PlayerEntryPoints p;
        p.displaySurfaceSize = [this](const void* screen, unsigned* w, unsigned* h) {
            ++sizeQueries;
            *w = sizes[screen].first;
            *h = sizes[screen].second;
        };
        p.recreateDisplayList = [this](const std::vector<const void*>& screens) {
            lists.push_back(screens);
            calls.push_back("recreate");
        };
        p.fireDisplaysUpdated = [this] { calls.push_back("updated"); };
        SetPlayerEntryPoints(p);
    }
    void TearDown() override
    {
        SetPlayerEntryPoints(PlayerEntryPoints());
        ResetHostInterfaceState();
    }
    void Update(std::vector<const void*> screens) { VivovUpdateDisplayList(screens.data(), static_cast<int>(screens.size())); }

    std::map<const void*, std::pair<unsigned, unsigned>> sizes;
    int sizeQueries = 0;
    std::vector<std::vector<const void*>> lists;
    std::vector<std::string> calls;
};
} // namespace

TEST_F(DisplayCacheTest, RecordsFollowTheConnectedScreensAndReuseEmptiedRecords)
{
    Update({Screen(0), Screen(1), Screen(2)});
    ASSERT_EQ(VivovDisplayCount(), 3);
    Update({Screen(0), Screen(2)}); // screen 1 removed: its record empties, the count stays
    EXPECT_EQ(VivovDisplayCount(), 3);
    EXPECT_EQ(VivovDisplayRecord(1), nullptr);
    ASSERT_NE(VivovDisplayRecord(2), nullptr);
    EXPECT_EQ(VivovDisplayRecord(2)->screen, Screen(2));

    Update({Screen(0), Screen(2), Screen(3)}); // the new screen takes the empty record
    EXPECT_EQ(VivovDisplayCount(), 3);
    ASSERT_NE(VivovDisplayRecord(1), nullptr);
    EXPECT_EQ(VivovDisplayRecord(1)->screen, Screen(3));
    Update({Screen(0), Screen(2), Screen(3), Screen(4)}); // no empty record: appended
    EXPECT_EQ(VivovDisplayCount(), 4);
    EXPECT_EQ(VivovDisplayRecord(3)->screen, Screen(4));
}

TEST_F(DisplayCacheTest, NinthScreenIsNotCachedAndBadIndicesGiveNoRecord)
{
    std::vector<const void*> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(Screen(i));
    Update(nine);
    EXPECT_EQ(VivovDisplayCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_NE(VivovDisplayRecord(i), nullptr) << i;
        EXPECT_EQ(VivovDisplayRecord(i)->screen, Screen(i));
    }
    EXPECT_EQ(VivovDisplayRecord(8), nullptr); // index equal to the count
    EXPECT_EQ(VivovDisplayRecord(-1), nullptr);
    EXPECT_TRUE(VivovIsMainDisplay(0));
    EXPECT_FALSE(VivovIsMainDisplay(1));
    Update({}); // everything removed: every record empty
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(VivovDisplayRecord(i), nullptr) << i;
}

TEST_F(DisplayCacheTest, SurfaceSizeIsQueriedOnceAfterEachChangeOrStaleMark)
{
    sizes[Screen(0)] = {1125, 2436};
    sizes[Screen(1)] = {1920, 1080};
    Update({Screen(0), Screen(1)});
    EXPECT_EQ(VivovDisplayRecord(0)->surfaceWidth, 1125u);
    EXPECT_EQ(VivovDisplayRecord(0)->surfaceHeight, 2436u);
    EXPECT_EQ(VivovDisplayRecord(0)->surfaceWidth, 1125u);
    EXPECT_EQ(sizeQueries, 1);

    sizes[Screen(0)] = {2436, 1125};
    VivovMarkDisplaySurfaceStale(Screen(0));
    EXPECT_EQ(VivovDisplayRecord(0)->surfaceWidth, 2436u);
    EXPECT_EQ(VivovDisplayRecord(1)->surfaceWidth, 1920u);
    EXPECT_EQ(sizeQueries, 3);
    VivovMarkDisplaySurfaceStale(Screen(7)); // not cached: nothing happens
    VivovDisplayRecord(0);
    VivovDisplayRecord(1);
    EXPECT_EQ(sizeQueries, 3);

    Update({Screen(0), Screen(1)}); // any change makes every record query again
    VivovDisplayRecord(0);
    VivovDisplayRecord(1);
    EXPECT_EQ(sizeQueries, 5);
}

TEST_F(DisplayCacheTest, ScriptsHearOfAChangeInTheNextPlatformEventDeliveryOnce)
{
    Update({Screen(0), Screen(1), Screen(2)});
    Update({Screen(0), Screen(2)});
    EXPECT_TRUE(calls.empty());
    DeliverHostPlatformEvents();
    ASSERT_EQ(calls, (std::vector<std::string>{"recreate", "updated"}));
    // One handle per record up to the count; the emptied record passes no screen.
    EXPECT_EQ(lists.back(), (std::vector<const void*>{Screen(0), nullptr, Screen(2)}));
    DeliverHostPlatformEvents();
    EXPECT_EQ(calls.size(), 2u);

    int x = 5, y = 7;
    EXPECT_EQ(VivovDisplayRelativeMouse(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}
