#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
struct Key4
{
    uint32_t id;
};

// A deletion queue of two stages: what is added now runs at the second Run.
struct TwoRunQueue
{
    std::vector<GfxDelayedDeletor*> stage[2];
    int current = 0;
    void Run()
    {
        for (GfxDelayedDeletor* d : stage[current])
            d->Run();
        stage[current].clear();
        current = 1 - current;
    }
};
TwoRunQueue* g_Queue = nullptr;
void AddToQueue(GfxDelayedDeletor* d)
{
    g_Queue->stage[1 - g_Queue->current].push_back(d);
}

struct QueueScope
{
    TwoRunQueue queue;
    QueueScope()
    {
        g_Queue = &queue;
        SetGfxDelayedDeletionHook(&AddToQueue);
    }
    ~QueueScope()
    {
        queue.Run();
        queue.Run();
        SetGfxDelayedDeletionHook(nullptr);
        g_Queue = nullptr;
    }
};

intptr_t MakeValue(const Key4& k)
{
    return static_cast<intptr_t>(k.id) + 1000;
}
} // namespace

TEST(GfxDoubleCache, SeventeenthKeyDoublesTheTableAndAnOldTableLivesUntilTheQueueRanTwice)
{
    QueueScope scope;
    GfxDoubleCache<Key4, intptr_t, GfxDoubleCacheConcurrencyPolicy::LocklessGet> cache;
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(cache.Get(Key4{i}, &MakeValue), 1000 + intptr_t(i));
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    const auto* oldTable = cache.GetCurrentTable();

    EXPECT_EQ(cache.Get(Key4{16}, &MakeValue), 1016);
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    EXPECT_EQ(cache.GetCount(), 17u);
    // A reader that loaded the old table before the growth still finds its entries.
    scope.queue.Run();
    ASSERT_EQ(scope.queue.stage[scope.queue.current].size(), 1u);
    EXPECT_EQ(oldTable->bucketCount, 32u);
    EXPECT_NE(oldTable->Find(Key4{3}, GfxDoubleCacheHash<Key4>()(Key4{3})), nullptr);
    scope.queue.Run();
    EXPECT_TRUE(scope.queue.stage[0].empty() && scope.queue.stage[1].empty());
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(cache.Get(Key4{i}, [](const Key4&) { return intptr_t(-1); }), 1000 + intptr_t(i));
}

TEST(GfxDoubleCache, NullCreationIsRememberedAndPaddingBytesMakeKeysDifferent)
{
    struct Padded
    {
        uint8_t a;
        uint32_t b;
    };
    GfxDoubleCache<Padded, intptr_t, GfxDoubleCacheConcurrencyPolicy::LockedGet> cache;
    int calls = 0;
    auto create = [&](const Padded&) {
        ++calls;
        return intptr_t(calls);
    };
    Padded zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    Padded dirty;
    std::memset(&dirty, 0x5A, sizeof(dirty));
    dirty.a = 0;
    dirty.b = 0;
    EXPECT_EQ(cache.Get(zeroed, create), 1);
    EXPECT_EQ(cache.Get(dirty, create), 2);
    EXPECT_EQ(cache.Get(zeroed, create), 1);

    int nullCalls = 0;
    GfxDoubleCache<Key4, intptr_t, GfxDoubleCacheConcurrencyPolicy::LocklessGet> nulls;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nulls.Get(Key4{7}, [&](const Key4&) { ++nullCalls; return intptr_t(0); }), 0);
    EXPECT_EQ(nullCalls, 1);
}

TEST(GfxDoubleCache, ClearFreesEveryValueAndLaterLookupsCreateAgain)
{
    GfxDoubleCache<Key4, int*, GfxDoubleCacheConcurrencyPolicy::LockedGet> cache;
    auto create = [](const Key4& k) { return new int(static_cast<int>(k.id)); };
    for (uint32_t i = 0; i < 40; ++i)
        cache.Get(Key4{i}, create);
    int* before = cache.Get(Key4{5}, create);
    int freed = 0;
    cache.Clear([&](int* p) {
        ++freed;
        delete p;
    });
    EXPECT_EQ(freed, 40);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    int* after = cache.Get(Key4{5}, create);
    EXPECT_EQ(*after, 5);
    (void)before;
    cache.Clear([](int* p) { delete p; });
}

// Two threads ask for the same new keys at once: each value is created exactly once and both get it.
TEST(GfxDoubleCache, TwoThreadsCreateEachKeyOnce)
{
    QueueScope scope;
    for (int policy = 0; policy < 2; ++policy)
    {
        std::atomic<int> creations{0};
        auto create = [&](const Key4& k) {
            creations.fetch_add(1);
            return static_cast<intptr_t>(k.id) + 1;
        };
        GfxDoubleCache<Key4, intptr_t, GfxDoubleCacheConcurrencyPolicy::LocklessGet> lockless;
        GfxDoubleCache<Key4, intptr_t, GfxDoubleCacheConcurrencyPolicy::LockedGet> locked;
        std::atomic<int> go{0};
        std::atomic<bool> ok{true};
        auto body = [&] {
            go.fetch_add(1);
            while (go.load() < 2)
            {
            }
            for (uint32_t i = 0; i < 200; ++i)
            {
                const intptr_t v = policy == 0 ? lockless.Get(Key4{i}, create) : locked.Get(Key4{i}, create);
                if (v != intptr_t(i) + 1)
                    ok = false;
            }
        };
        std::thread a(body);
        std::thread b(body);
        a.join();
        b.join();
        EXPECT_TRUE(ok.load());
        EXPECT_EQ(creations.load(), 200);
    }
}

TEST(ReadWriteLock, WaitingReadersAreReleasedTogetherWhenTheWriterLeaves)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<int> inside{0};
    std::thread r1([&] { lock.ReadLock(); inside.fetch_add(1); lock.ReadUnlock(); });
    std::thread r2([&] { lock.ReadLock(); inside.fetch_add(1); lock.ReadUnlock(); });
    while (ReadWriteLock::WaitingReaders(lock.GetStatus()) != 2)
        std::this_thread::yield();
    EXPECT_EQ(inside.load(), 0);
    lock.WriteUnlock();
    r1.join();
    r2.join();
    EXPECT_EQ(inside.load(), 2);
    EXPECT_EQ(lock.GetStatus(), 0u);
}

namespace
{
int g_LastDeviceEvent = -1;
void RecordDeviceEvent(int e)
{
    g_LastDeviceEvent = e;
}
} // namespace

TEST(PluginInterface, RegistryKeepsTheFirstTableAndTheGraphicsTableReservesEventIds)
{
    RegisterGfxPluginInterfaces();
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    int first = 1, second = 2;
    const PluginInterfaceGUID id = {0x1111, 0x2222};
    registry->AddInterface(&id, &first);
    registry->AddInterfaceByParts(0x1111, 0x2222, &second);
    EXPECT_EQ(registry->FindInterface(&id), &first);
    EXPECT_EQ(registry->FindInterfaceByParts(0x1111, 0x2223), nullptr);

    auto* graphics = static_cast<GraphicsPluginInterface*>(registry->FindInterface(&kGraphicsPluginInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetRendererType(), 4u);
    EXPECT_EQ(graphics->ReserveRenderEventIDs(5), 16);
    EXPECT_EQ(graphics->ReserveRenderEventIDs(1), 17);

    graphics->AddDeviceEventCallback(&RecordDeviceEvent);
    NotifyPluginsOfGraphicsDevice(nullptr, 11, 0);
    EXPECT_EQ(g_LastDeviceEvent, 0);
    EXPECT_EQ(graphics->GetRendererType(), 11u);
    NotifyPluginsOfGraphicsDevice(nullptr, 11, 1);
    EXPECT_EQ(g_LastDeviceEvent, 1);
    graphics->RemoveDeviceEventCallback(&RecordDeviceEvent);
    NotifyPluginsOfGraphicsDevice(nullptr, 8, 2);
    EXPECT_EQ(g_LastDeviceEvent, 1);

    auto* profiler = static_cast<ProfilerPluginInterface*>(registry->FindInterface(&kProfilerPluginInterfaceGUID));
    ASSERT_NE(profiler, nullptr);
    EXPECT_EQ(profiler->AddFrameCallback(nullptr, nullptr), -1);

    // No rendering-extension plug-ins: queries are false and events are dropped.
    EXPECT_FALSE(QueryRenderingExtensions(8, 1));
    SendRenderingExtensionEvent(3, nullptr);
    const uint64_t keywords[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    EXPECT_FALSE(ShaderVariantUsesCompilerExtension(keywords));
}
