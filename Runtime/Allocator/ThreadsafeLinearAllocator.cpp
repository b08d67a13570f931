#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlockCount, bool frameAgeChecks, const char* name)
    : BaseAllocator(name)
    , m_BlockSize(blockSize)
    , m_LargestBlockRequest(8 * blockSize)
    , m_MaxBlockCount(maxBlockCount)
    , m_FrameAgeChecks(frameAgeChecks)
{
    m_Blocks = static_cast<Block*>(std::calloc(maxBlockCount, sizeof(Block)));
    Mutex::AutoLock lock(m_BlockMutex);
    AddBlock(0);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    {
        Mutex::AutoLock lock(m_BlockMutex);
        for (int i = 0; i < m_BlockCount; ++i)
            std::free(m_Blocks[i].data);
        m_BlockCount = 0;
    }
    std::free(m_Blocks);
}

int32_t* ThreadsafeLinearAllocator::FrameCounts()
{
    static int sNextStripe = 0;
    static thread_local int tStripe = -1;
    if (tStripe < 0)
        tStripe = __atomic_fetch_add(&sNextStripe, 1, __ATOMIC_RELAXED) % kCountStripes;
    return m_LiveCountPerFrame[tStripe].live;
}

int32_t ThreadsafeLinearAllocator::LiveCountOfFrame(uint32_t slot) const
{
    int32_t sum = 0;
    for (const FrameCountStripe& s : m_LiveCountPerFrame)
        sum += __atomic_load_n(&s.live[slot], __ATOMIC_SEQ_CST);
    return sum;
}

bool ThreadsafeLinearAllocator::TryResetFreeBlock(int index)
{
    // Reset only when no allocation slipped in since the live count was seen at 0: a thread
    // that read the old current-block index may still add to this block.
    Block& b = m_Blocks[index];
    uint64_t seen = __atomic_load_n(&b.offsetAndCount, __ATOMIC_SEQ_CST);
    if ((seen >> 32) != 0)
        return false;
    if (!__atomic_compare_exchange_n(&b.offsetAndCount, &seen, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return false;
    __atomic_store_n(&b.wasted, 0u, __ATOMIC_SEQ_CST);
    return true;
}

bool ThreadsafeLinearAllocator::AddBlock(size_t n)
{
    int64_t current = __atomic_load_n(&m_CurrentBlock, __ATOMIC_SEQ_CST);
    for (int i = 0; i < m_BlockCount; ++i)
    {
        if (i == current || m_Blocks[i].size < n)
            continue;
        if (TryResetFreeBlock(i))
        {
            __atomic_store_n(&m_CurrentBlock, static_cast<int64_t>(i), __ATOMIC_SEQ_CST);
            return true;
        }
    }
    size_t newSize = m_BlockSize;
    if (n > m_BlockSize)
        newSize = m_BlockSize * ((n + m_BlockSize - 1) / m_BlockSize);
    if (static_cast<uint32_t>(m_BlockCount) < m_MaxBlockCount)
    {
        char* data = static_cast<char*>(std::malloc(newSize));
        if (data == nullptr)
            return false;
        Block& b = m_Blocks[m_BlockCount];
        b.data = data;
        b.size = static_cast<uint32_t>(newSize);
        b.wasted = 0;
        __atomic_store_n(&b.offsetAndCount, 0ull, __ATOMIC_SEQ_CST);
        UpdateStatistics(0, 0, static_cast<int64_t>(newSize), 0);
        __atomic_store_n(&m_CurrentBlock, static_cast<int64_t>(m_BlockCount), __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&m_BlockCount, 1, __ATOMIC_SEQ_CST);
        return true;
    }
    // All blocks exist and none is free and large enough. Blocks are not replaced in place:
    // a thread that read an old current-block index may still touch the block's data.
    return false;
}

void* ThreadsafeLinearAllocator::Finish(char* space, size_t size, size_t align, int blockIndex)
{
    uintptr_t user = (reinterpret_cast<uintptr_t>(space) + align + 15) & ~(static_cast<uintptr_t>(align) - 1);
    uint64_t offset = user - reinterpret_cast<uintptr_t>(space);
    uint32_t frame = __atomic_load_n(&m_FrameCounter, __ATOMIC_SEQ_CST) % kFrameSlots;
    uint64_t word = (blockIndex < 0 ? (1ull << 8) : static_cast<uint64_t>(blockIndex & 0xFF)) | (offset << 9)
                    | (static_cast<uint64_t>(kLiveTag) << 32) | (static_cast<uint64_t>(frame) << 56)
                    | (static_cast<uint64_t>(kPermittedLifetime) << 60);
    uint64_t* hdr = reinterpret_cast<uint64_t*>(user) - 2;
    hdr[0] = size;
    hdr[1] = word;
    __atomic_add_fetch(&FrameCounts()[frame], 1, __ATOMIC_SEQ_CST);
    return reinterpret_cast<void*>(user);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int align)
{
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 16 ? 16 : align));
    size_t need = size + a + 15;
    if (need <= m_LargestBlockRequest)
    {
        for (;;)
        {
            int64_t h = __atomic_load_n(&m_CurrentBlock, __ATOMIC_SEQ_CST);
            if (h < 0)
                break;
            Block& b = m_Blocks[h];
            uint64_t delta = need | kOneAllocation;
            uint64_t old = __atomic_fetch_add(&b.offsetAndCount, delta, __ATOMIC_SEQ_CST);
            uint32_t oldOffset = static_cast<uint32_t>(old);
            if (static_cast<uint64_t>(oldOffset) + need <= b.size)
                return Finish(b.data + oldOffset, size, a, static_cast<int>(h));

            Mutex::AutoLock lock(m_BlockMutex);
            uint64_t expected = old + delta;
            if (!__atomic_compare_exchange_n(&b.offsetAndCount, &expected, old, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            {
                __atomic_sub_fetch(&b.offsetAndCount, kOneAllocation, __ATOMIC_SEQ_CST);
                __atomic_add_fetch(&b.wasted, static_cast<uint32_t>(need), __ATOMIC_SEQ_CST);
            }
            if (__atomic_load_n(&m_CurrentBlock, __ATOMIC_SEQ_CST) == h && !AddBlock(need))
            {
                int64_t e = h;
                __atomic_compare_exchange_n(&m_CurrentBlock, &e, -1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
            }
        }
    }
    // Overflow path.
    __atomic_add_fetch(&m_OverflowCount, 1, __ATOMIC_SEQ_CST);
    char* space = static_cast<char*>(OverflowAllocate(need));
    if (space == nullptr)
    {
        __atomic_sub_fetch(&m_OverflowCount, 1, __ATOMIC_SEQ_CST);
        return nullptr;
    }
    void* user = Finish(space, size, a, -1);
    Mutex::AutoLock lock(m_OverflowMutex);
    m_OverflowOwned.Insert(user);
    return user;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    uint64_t* hdr = static_cast<uint64_t*>(p) - 2;
    uint64_t word = hdr[1];
    if (((word >> 32) & 0xFFFFFF) != kLiveTag)
    {
        DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", "", 291, kError);
        return;
    }
    uint32_t allocFrame = static_cast<uint32_t>((word >> 56) & 0xF);
    uint32_t lifetime = static_cast<uint32_t>(word >> 60);
    if (m_FrameAgeChecks)
    {
        uint32_t now = __atomic_load_n(&m_FrameCounter, __ATOMIC_SEQ_CST) % kFrameSlots;
        if (now < allocFrame)
            now += kFrameSlots;
        if (now - allocFrame > lifetime)
        {
            char msg[160];
            std::snprintf(msg, sizeof(msg), "Internal: deleting an allocation that is older than its permitted lifetime of %d frames (age = %d)",
                          static_cast<int>(lifetime), static_cast<int>(now - allocFrame));
            DebugStringToFile(msg, "", 311, kScriptingWarning);
        }
    }
    hdr[1] = (word & ~(0xFFFFFFull << 32)) | (static_cast<uint64_t>(kFreedTag) << 32);
    __atomic_sub_fetch(&FrameCounts()[allocFrame], 1, __ATOMIC_SEQ_CST);
    if (word & (1ull << 8))
    {
        uint64_t offset = (word >> 9) & 0x7FFFFF;
        {
            Mutex::AutoLock lock(m_OverflowMutex);
            m_OverflowOwned.Erase(p);
        }
        OverflowDeallocate(static_cast<char*>(p) - offset);
        __atomic_sub_fetch(&m_OverflowCount, 1, __ATOMIC_SEQ_CST);
        return;
    }
    int index = static_cast<int>(word & 0xFF);
    uint64_t now = __atomic_sub_fetch(&m_Blocks[index].offsetAndCount, kOneAllocation, __ATOMIC_SEQ_CST);
    if ((now >> 32) == 0 && __atomic_load_n(&m_CurrentBlock, __ATOMIC_SEQ_CST) < 0)
    {
        Mutex::AutoLock lock(m_BlockMutex);
        if (__atomic_load_n(&m_CurrentBlock, __ATOMIC_SEQ_CST) < 0 && TryResetFreeBlock(index))
            __atomic_store_n(&m_CurrentBlock, static_cast<int64_t>(index), __ATOMIC_SEQ_CST);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (((GetHeaderWord(p) >> 32) & 0xFFFFFF) != kLiveTag)
    {
        // Freed or foreign: there is no live block to grow or to copy from.
        DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!", "", __LINE__, kError);
        return nullptr;
    }
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 16 ? 16 : align));
    size_t stored = GetPtrSize(p);
    if (stored >= size && (reinterpret_cast<uintptr_t>(p) & (a - 1)) == 0)
        return p;
    void* n = Allocate(size, align);
    if (n == nullptr)
        return nullptr;
    std::memcpy(n, p, stored < size ? stored : size);
    Deallocate(p);
    return n;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    int count = GetBlockCount();
    for (int i = 0; i < count; ++i)
    {
        const Block& b = m_Blocks[i];
        if (p >= b.data && p < b.data + b.size)
            return true;
    }
    if (GetOverflowCount() >= 1)
        return OverflowContains(p);
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return static_cast<size_t>(reinterpret_cast<const uint64_t*>(p)[-2]);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t sum = 0;
    int count = GetBlockCount();
    for (int i = 0; i < count; ++i)
    {
        uint64_t w = __atomic_load_n(&m_Blocks[i].offsetAndCount, __ATOMIC_RELAXED);
        if ((w >> 32) != 0)
        {
            uint32_t used = static_cast<uint32_t>(w);
            if (used > m_Blocks[i].size)
                used = m_Blocks[i].size;
            sum += used - __atomic_load_n(&m_Blocks[i].wasted, __ATOMIC_RELAXED);
        }
    }
    return sum;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    size_t sum = 0;
    int count = GetBlockCount();
    for (int i = 0; i < count; ++i)
        sum += m_Blocks[i].size;
    return sum;
}

static const char kLeakDebugHint[] =
    "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator.cpp. This will output the callstacks of the leaked allocations";

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    const uint32_t quietWarning = kScriptingWarning | kDontExtractStacktrace;
    if (m_FrameAgeChecks && m_FrameCounter > 3)
    {
        if (LiveCountOfFrame((m_FrameCounter - 4) % kFrameSlots) != 0)
        {
            DebugStringToFile("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", "", 537, quietWarning);
            DebugStringToFile(kLeakDebugHint, "", 539, quietWarning);
        }
    }
    __atomic_add_fetch(&m_FrameCounter, 1u, __ATOMIC_SEQ_CST);
    if (cleanup && !m_ReportedRemaining)
    {
        int count = GetBlockCount();
        for (int i = 0; i < count; ++i)
        {
            if ((__atomic_load_n(&m_Blocks[i].offsetAndCount, __ATOMIC_SEQ_CST) >> 32) != 0)
            {
                m_ReportedRemaining = true;
                DebugStringToFile("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", "", 553, quietWarning);
                DebugStringToFile(kLeakDebugHint, "", 555, quietWarning);
                break;
            }
        }
    }
}

void* ThreadsafeLinearAllocator::OverflowAllocate(size_t size)
{
    return GetMemoryManager().AllocateWithLabel(size, 16, kMemTempOverflow, kAllocateOptionNone, "", 403);
}

void ThreadsafeLinearAllocator::OverflowDeallocate(void* p)
{
    GetMemoryManager().DeallocateWithLabel(p, kMemTempOverflow);
}

bool ThreadsafeLinearAllocator::OverflowContains(const void* p) const
{
    Mutex::AutoLock lock(m_OverflowMutex);
    return m_OverflowOwned.Contains(p);
}
