#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Engine threads allocate under several labels at once and hand some blocks to each other:
// job-temporary and regular blocks may be freed on any thread, temporary-stack blocks only on
// their own.
struct HandedBlock
{
    MemLabelId label;
    unsigned char pattern;
    size_t size;
};

// Blocks are freed by whoever takes them, so the hand-off list is a locked one (a lock-free
// stack needs nodes that stay valid after they were taken).
struct Shared
{
    Mutex mutex;
    std::vector<HandedBlock*> handOff;
    std::atomic<bool> corrupt{false};

    HandedBlock* Take()
    {
        Mutex::AutoLock lock(mutex);
        if (handOff.empty())
            return nullptr;
        HandedBlock* h = handOff.back();
        handOff.pop_back();
        return h;
    }
    void Give(HandedBlock* h)
    {
        Mutex::AutoLock lock(mutex);
        handOff.push_back(h);
    }
};

const MemLabelId kLabels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemTexture, kMemBaseObject};

void* Worker(void* userData)
{
    Shared* s = static_cast<Shared*>(userData);
    unsigned seed = static_cast<unsigned>(reinterpret_cast<uintptr_t>(&seed));
    std::vector<std::pair<void*, size_t>> temp;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        MemLabelId label = kLabels[(seed >> 8) % 6];
        size_t size = 8 + (seed >> 12) % 600;
        if ((seed >> 22) % 16 == 0)
            size += 4096 + (seed >> 4) % 16384; // large blocks, shared by the threads too
        if (label == kMemTempAlloc)
        {
            void* p = MallocWithLabel(size, label, 16, "", __LINE__);
            std::memset(p, 0x5C, size);
            temp.push_back({p, size});
            if (temp.size() > 6)
            {
                // Out of order on purpose: every other one from the middle.
                auto it = temp.begin() + static_cast<long>(temp.size() / 2);
                FreeWithLabel(it->first, kMemTempAlloc);
                temp.erase(it);
            }
            continue;
        }
        // Take a block another thread handed over, check it and free it here.
        if (HandedBlock* h = s->Take())
        {
            const unsigned char* body = reinterpret_cast<const unsigned char*>(h + 1);
            for (size_t k = 0; k < h->size; ++k)
                if (body[k] != h->pattern)
                    s->corrupt = true;
            FreeWithLabel(h, h->label);
        }
        HandedBlock* h = static_cast<HandedBlock*>(MallocWithLabel(sizeof(HandedBlock) + size, label, 16, "", __LINE__));
        h->label = label;
        h->pattern = static_cast<unsigned char>(seed);
        h->size = size;
        std::memset(reinterpret_cast<unsigned char*>(h + 1), h->pattern, size);
        if (i % 3 == 0)
        {
            h = static_cast<HandedBlock*>(ReallocWithLabel(h, sizeof(HandedBlock) + size * 2, 16, label, 0, "", __LINE__));
            std::memset(reinterpret_cast<unsigned char*>(h + 1) + size, h->pattern, size);
            h->size = size * 2;
        }
        s->Give(h);
    }
    while (!temp.empty())
    {
        FreeWithLabel(temp.back().first, kMemTempAlloc);
        temp.pop_back();
    }
    return nullptr;
}
}

TEST(ConcurrentAllocation, ThreadsShareLabelsAndFreeEachOthersBlocks)
{
    GetMemoryManager().InitializeMainThread();
    MemoryManager& mm = GetMemoryManager();
    BaseAllocator* def = mm.GetAllocator(kMemDefault);
    BaseAllocator* gfx = mm.GetAllocator(kMemTexture);
    const int defBefore = def->GetNumberOfAllocations();
    const int gfxBefore = gfx->GetNumberOfAllocations();

    Shared shared;
    const int kThreads = 6;
    Thread threads[kThreads];
    for (Thread& t : threads)
    {
        t.SetName("AllocWorker");
        ASSERT_TRUE(t.Run(&Worker, &shared));
    }
    for (Thread& t : threads)
        t.WaitForExit();
    while (HandedBlock* h = shared.Take())
        FreeWithLabel(h, h->label);
    EXPECT_FALSE(shared.corrupt.load());
    EXPECT_EQ(def->GetNumberOfAllocations(), defBefore);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), gfxBefore);
    EXPECT_EQ(mm.GetAllocator(kMemTempJobAlloc)->GetAllocatedMemorySize(), 0u);
}
