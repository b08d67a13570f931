#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <cstring>
#include <set>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicContainers.h"

namespace
{
class AtomicContainerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};
}

TEST_F(AtomicContainerTest, StackPushAllPopOrder)
{
    AtomicStack* s = CreateAtomicStack();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 64, 0u);
    EXPECT_EQ(s->PopAll(), nullptr);
    EXPECT_EQ(s->Pop(), nullptr);
    AtomicNode n[3] = {};
    n[0]._next = &n[1];
    n[1]._next = &n[2];
    s->PushAll(&n[0], &n[2]);
    EXPECT_EQ(s->Pop(), &n[0]);
    EXPECT_EQ(s->Pop(), &n[1]);
    EXPECT_EQ(s->Pop(), &n[2]);
    EXPECT_EQ(s->Pop(), nullptr);
    s->Push(&n[1]);
    s->Push(&n[2]);
    AtomicNode* all = s->PopAll();
    EXPECT_EQ(all, &n[2]);
    EXPECT_EQ(all->_next, &n[1]);
    EXPECT_TRUE(s->IsEmpty());
    DestroyAtomicStack(s);
}

// Many threads pop nodes and push them back at once: the classic A -> B -> A pattern. A head
// updated by a plain pointer compare-and-swap loses or duplicates nodes here.
TEST_F(AtomicContainerTest, StackSurvivesConcurrentPopPush)
{
    AtomicStack* s = CreateAtomicStack();
    const int kNodes = 64;
    std::vector<AtomicNode> nodes(kNodes);
    for (auto& n : nodes)
        s->Push(&n);
    std::atomic<int> owners[kNodes];
    for (auto& o : owners)
        o = 0;
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100000; ++i)
            {
                AtomicNode* n = s->Pop();
                if (n == nullptr)
                    continue;
                int idx = static_cast<int>(n - nodes.data());
                if (owners[idx].fetch_add(1) != 0)
                    bad = true; // handed to two threads at once
                owners[idx].fetch_sub(1);
                s->Push(n);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(bad.load());
    std::set<AtomicNode*> seen;
    for (AtomicNode* n = s->PopAll(); n != nullptr; n = n->_next)
        ASSERT_TRUE(seen.insert(n).second);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes));
    DestroyAtomicStack(s);
}

TEST_F(AtomicContainerTest, QueuePayloadMovesOneNodeBack)
{
    AtomicQueue* q = CreateAtomicQueue(kMemThread);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->Dequeue(), nullptr);
    AtomicNode* dummy = q->GetDummy();
    AtomicNode a = {}, b = {};
    a.data[0] = 111;
    b.data[0] = 222;
    q->Enqueue(&a);
    q->Enqueue(&b);
    EXPECT_FALSE(q->IsEmpty());
    AtomicNode* first = q->Dequeue();
    EXPECT_EQ(first, dummy);
    EXPECT_EQ(first->data[0], 111);
    AtomicNode* second = q->Dequeue();
    EXPECT_EQ(second, &a);
    EXPECT_EQ(second->data[0], 222);
    EXPECT_EQ(q->Dequeue(), nullptr);
    EXPECT_EQ(q->GetDummy(), &b);
    // b is the dummy now; give the queue back its own node before destroying it.
    AtomicNode* own = static_cast<AtomicNode*>(MallocWithLabel(sizeof(AtomicNode), kMemThread, 16, "", __LINE__));
    q->Enqueue(own);
    q->Dequeue();
    ASSERT_EQ(q->GetDummy(), own);
    FreeWithLabel(dummy, kMemThread);
    DestroyAtomicQueue(q);
}

TEST_F(AtomicContainerTest, QueueManyProducersManyConsumersDeliverEachPayloadOnce)
{
    AtomicQueue* q = CreateAtomicQueue(kMemThread);
    AtomicNode* originalDummy = q->GetDummy();
    const int kProducers = 3, kPerProducer = 20000;
    std::vector<AtomicNode> nodes(kProducers * kPerProducer);
    std::vector<std::atomic<int>> received(nodes.size());
    for (auto& r : received)
        r = 0;
    std::atomic<int> consumed{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                AtomicNode* n = &nodes[p * kPerProducer + i];
                n->data[0] = p * kPerProducer + i;
                q->Enqueue(n);
            }
        });
    std::vector<AtomicNode*> spare; // nodes handed back by Dequeue stay valid until the end
    std::mutex spareMutex;
    for (int c = 0; c < 3; ++c)
        threads.emplace_back([&] {
            while (consumed.load() < kProducers * kPerProducer)
            {
                AtomicNode* n = q->Dequeue();
                if (n == nullptr)
                    continue;
                received[n->data[0]].fetch_add(1);
                consumed.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i].load(), 1) << i;
    EXPECT_TRUE(q->IsEmpty());
    // The remaining dummy is one of our nodes; put the allocated one back for destruction.
    AtomicNode* own = originalDummy;
    q->Enqueue(own);
    q->Dequeue();
    DestroyAtomicQueue(q);
}

TEST_F(AtomicContainerTest, TaggedListTagRules)
{
    TaggedList list;
    AtomicNode a = {}, b = {}, c = {};
    EXPECT_EQ(list.LoadTag(), 0u);
    EXPECT_TRUE(list.PushIfTag(&a, &a, 0));
    b._next = &c;
    EXPECT_TRUE(list.PushIfTag(&b, &c, 0));
    EXPECT_EQ(list.LoadPointer(), &b);
    EXPECT_EQ(c._next, &a);
    list.Store(&b, 5);
    AtomicNode x = {};
    EXPECT_FALSE(list.PushIfTag(&x, &x, 4)); // the tag moved on: nothing changes
    AtomicNode* p;
    uint64_t tag;
    list.Load(&p, &tag);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(tag, 5u);
    EXPECT_EQ(list.CompareAndClear(&a, 5), nullptr);
    EXPECT_EQ(list.CompareAndClear(&b, 5), &b);
    EXPECT_EQ(list.LoadTag(), 6u);
    EXPECT_EQ(list.LoadPointer(), nullptr);
    list.Store(&a, 9);
    EXPECT_EQ(list.Exchange(12), &a);
    EXPECT_EQ(list.LoadTag(), 12u);
    list.Clear();
    EXPECT_EQ(list.LoadTag(), 0u);
}

TEST_F(AtomicContainerTest, MessageRingReservesPaddedSpaceAndWraps)
{
    AtomicMessageRing ring(64);
    void* m = ring.Reserve(5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ring.GetWritePosition(), 12u);
    ring.Commit(m, "hello", 0, 5);
    EXPECT_EQ(ring.GetCommitPosition(), 12u);
    char out[64] = {};
    EXPECT_EQ(ring.ReadMessage(out, sizeof(out)), 5);
    EXPECT_STREQ(out, "hello");
    EXPECT_EQ(ring.ReadMessage(out, sizeof(out)), -1);

    // Full: read position one past the write position.
    AtomicMessageRing full(64);
    full.SetPositions(21, 20);
    EXPECT_EQ(full.Reserve(0), nullptr);
    EXPECT_EQ(full.Reserve(5), nullptr);

    // A message that straddles the buffer end is copied in two pieces.
    AtomicMessageRing wrap(64);
    wrap.SetPositions(48, 48);
    void* w = wrap.Reserve(20); // 24 bytes from 48: ends at 8 after wrapping
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(wrap.GetWritePosition(), 8u);
    const char text[] = "0123456789abcdefghij";
    wrap.Commit(w, text, 0, 20);
    EXPECT_EQ(std::memcmp(wrap.GetBuffer() + 52, text, 12), 0);
    EXPECT_EQ(std::memcmp(wrap.GetBuffer(), text + 12, 8), 0);
    char got[21] = {};
    EXPECT_EQ(wrap.ReadMessage(got, 20), 20);
    EXPECT_STREQ(got, text);
    // Room check: a message that would run into unread data is refused.
    wrap.SetPositions(16, 4);
    EXPECT_EQ(wrap.Reserve(8), nullptr); // 12 bytes from 4 would reach the reader at 16
    EXPECT_NE(wrap.Reserve(4), nullptr); // 8 bytes from 4 stop short of it
}

TEST_F(AtomicContainerTest, MessageRingCommitsInReservationOrder)
{
    AtomicMessageRing ring(1024);
    const int kWriters = 4, kEach = 2000;
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    std::vector<int> lastSeen(kWriters, -1);
    bool ordered = true;
    int total = 0;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
            {
                int payload[2] = {w, i};
                void* place;
                while ((place = ring.Reserve(sizeof(payload))) == nullptr)
                    std::this_thread::yield();
                ring.Commit(place, payload, 0, sizeof(payload));
            }
            done.fetch_add(1);
        });
    while (total < kWriters * kEach)
    {
        int payload[2];
        if (ring.ReadMessage(payload, sizeof(payload)) < 0)
        {
            std::this_thread::yield();
            continue;
        }
        if (payload[1] != lastSeen[payload[0]] + 1)
            ordered = false;
        lastSeen[payload[0]] = payload[1];
        ++total;
    }
    for (auto& t : writers)
        t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(total, kWriters * kEach);
}
