#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
inline uint32_t RoundUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Differences of absolute positions are signed: the counters wrap around at 2^32.
inline int32_t Distance(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label) : m_Label(label)
{
    Reset();
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, uint32_t size) : m_Label(kMemDefault)
{
    Reset();
    m_Buffer = static_cast<char*>(const_cast<void*>(data));
    m_OwnsBuffer = false;
    m_Reader.buffer = m_Buffer;
    m_Reader.limit = size;
    m_Reader.size = size;
    m_WriterPublished.value = size;
    m_ReaderPublished.value = 0;
    m_MaxPieceSize = kUnlimitedPieceSize;
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label) : m_Label(label)
{
    Reset();
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    FreeBuffer();
    VIVOV_DELETE(m_WriterSemaphore, kMemThread);
    VIVOV_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = m_ReaderSemaphore = nullptr;
}

void ThreadedStreamBuffer::FreeBuffer()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        VIVOV_FREE(m_Label, m_Buffer);
    m_Buffer = nullptr;
    m_OwnsBuffer = false;
}

void ThreadedStreamBuffer::ClearState()
{
    __atomic_store_n(&m_ReaderPublished.value, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&m_WriterPublished.value, 0u, __ATOMIC_RELAXED);
    m_Reader = Block{};
    m_Writer = Block{};
}

void ThreadedStreamBuffer::Reset()
{
    // Reset forgets the buffer and the semaphores; an owner that resets a live buffer frees them first.
    FreeBuffer();
    VIVOV_DELETE(m_WriterSemaphore, kMemThread);
    VIVOV_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = m_ReaderSemaphore = nullptr;
    m_Mode = kModeReadOnly;
    m_MaxPieceSize = 0;
    ClearState();
    m_ReaderWaitCallback = nullptr;
    m_WriterWaitCallback = nullptr;
    m_ReaderSpinCallback = nullptr;
    __atomic_store_n(&m_ReaderHook, static_cast<ReaderHook>(nullptr), __ATOMIC_RELEASE);
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    ClearState();
    if (size != 0)
    {
        void* old = m_OwnsBuffer ? m_Buffer : nullptr;
        m_Buffer = static_cast<char*>(ReallocWithLabel(old, size, 64, m_Label, kAllocateOptionNone, "", __LINE__));
        m_OwnsBuffer = true;
        m_Reader.buffer = m_Buffer;
        m_Writer.buffer = m_Buffer;
    }
    m_Reader.size = size;
    m_Writer.size = size;
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        if (m_WriterSemaphore == nullptr)
            m_WriterSemaphore = VIVOV_NEW(Semaphore, kMemThread);
        if (m_ReaderSemaphore == nullptr)
            m_ReaderSemaphore = VIVOV_NEW(Semaphore, kMemThread);
    }
    m_MaxPieceSize = mode == kModeThreaded ? size / 2 : kUnlimitedPieceSize;
}

void ThreadedStreamBuffer::ApplyWrap(Block& side, uint32_t& start, uint32_t& end)
{
    if (end > side.size)
    {
        end -= start;
        start = 0;
        side.position = 0;
        side.base += side.size;
    }
}

uint32_t ThreadedStreamBuffer::ComputeWriterLimit(uint32_t readerPublished) const
{
    // The writer may run up to one full buffer ahead of what the reader has released.
    const int32_t room = Distance(readerPublished + m_Reader.size, m_Writer.base);
    return std::min<uint32_t>(m_Writer.size, static_cast<uint32_t>(std::max<int32_t>(0, room)));
}

uint32_t ThreadedStreamBuffer::ComputeReaderLimit(uint32_t writerPublished) const
{
    const int32_t avail = Distance(writerPublished, m_Reader.base);
    return std::min<uint32_t>(m_Reader.size, static_cast<uint32_t>(std::max<int32_t>(0, avail)));
}

ThreadedStreamBuffer::Place ThreadedStreamBuffer::WaitForWriteSpace(uint32_t start, uint32_t end)
{
    if (m_Mode == kModeGrowable)
    {
        const uint32_t newSize = std::max(std::max(end, kMinimumGrowSize), m_Writer.size * 2);
        void* old = m_OwnsBuffer ? m_Buffer : nullptr;
        m_Buffer = static_cast<char*>(ReallocWithLabel(old, newSize, 64, m_Label, kAllocateOptionNone, "", __LINE__));
        m_OwnsBuffer = true;
        m_Reader.buffer = m_Writer.buffer = m_Buffer;
        m_Reader.size = m_Writer.size = newSize;
        m_Writer.limit = newSize;
        return Place{start, end};
    }
    if (m_Mode != kModeThreaded || m_WriterSemaphore == nullptr)
    {
        // A read-only view has no writer; nothing will ever make room.
        ErrorString("ThreadedStreamBuffer: write into a buffer that is not writable");
        return Place{start, start};
    }

    ApplyWrap(m_Writer, start, end);
    uint32_t seen = __atomic_load_n(&m_ReaderPublished.value, __ATOMIC_ACQUIRE);
    m_Writer.limit = ComputeWriterLimit(seen);
    if (end <= m_Writer.limit)
        return Place{start, end};

    for (int pass = 0; pass < kSpinPasses; ++pass)
    {
        seen = __atomic_load_n(&m_ReaderPublished.value, __ATOMIC_ACQUIRE);
        m_Writer.limit = ComputeWriterLimit(seen);
        if (end <= m_Writer.limit)
            return Place{start, end};
    }

    while (true)
    {
        __atomic_store_n(&m_Reader.otherWaiting, 1, __ATOMIC_RELEASE);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        const uint32_t now = __atomic_load_n(&m_ReaderPublished.value, __ATOMIC_ACQUIRE);
        if (now != seen)
        {
            // The reader moved meanwhile: cancel the sleep by signalling ourselves, unless the
            // reader already cleared the flag (then its signal is on the way).
            int32_t expected = 1;
            if (__atomic_compare_exchange_n(&m_Reader.otherWaiting, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                m_WriterSemaphore->Signal();
        }
        // The reader may be sleeping on data that is already published.
        WakeReader();
        if (m_WriterWaitCallback != nullptr)
            m_WriterWaitCallback(1);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitCallback != nullptr)
            m_WriterWaitCallback(0);
        seen = __atomic_load_n(&m_ReaderPublished.value, __ATOMIC_ACQUIRE);
        m_Writer.limit = ComputeWriterLimit(seen);
        if (end <= m_Writer.limit)
            return Place{start, end};
    }
}

ThreadedStreamBuffer::Place ThreadedStreamBuffer::WaitForReadData(uint32_t start, uint32_t end)
{
    if (m_Mode != kModeThreaded || m_ReaderSemaphore == nullptr)
    {
        // One thread owns the data: what is not there now will never arrive. Check on copies so a
        // refused read leaves the reader where it was.
        Block probe = m_Reader;
        uint32_t s = start, e = end;
        ApplyWrap(probe, s, e);
        const uint32_t limit = std::min<uint32_t>(probe.size, static_cast<uint32_t>(std::max<int32_t>(
            0, Distance(__atomic_load_n(&m_WriterPublished.value, __ATOMIC_ACQUIRE), probe.base))));
        if (e <= limit)
        {
            m_Reader.position = probe.position;
            m_Reader.base = probe.base;
            m_Reader.limit = limit;
            return Place{s, e};
        }
        ErrorString("ThreadedStreamBuffer: read past the end of the recorded data");
        return Place{start, start};
    }

    ApplyWrap(m_Reader, start, end);
    uint32_t seen = __atomic_load_n(&m_WriterPublished.value, __ATOMIC_ACQUIRE);
    m_Reader.limit = ComputeReaderLimit(seen);
    if (end <= m_Reader.limit)
        return Place{start, end};

    for (int pass = 0; pass < kSpinPasses; ++pass)
    {
        ReaderHook hook = __atomic_load_n(&m_ReaderHook, __ATOMIC_ACQUIRE);
        if (hook != nullptr)
            hook(this);
        if (m_ReaderSpinCallback != nullptr && m_ReaderSpinCallback())
            pass = -1;
        else
            ThreadPause();
        seen = __atomic_load_n(&m_WriterPublished.value, __ATOMIC_ACQUIRE);
        m_Reader.limit = ComputeReaderLimit(seen);
        if (end <= m_Reader.limit)
            return Place{start, end};
    }

    while (true)
    {
        __atomic_store_n(&m_Writer.otherWaiting, 1, __ATOMIC_RELEASE);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        const uint32_t now = __atomic_load_n(&m_WriterPublished.value, __ATOMIC_ACQUIRE);
        if (now != seen)
        {
            int32_t expected = 1;
            if (__atomic_compare_exchange_n(&m_Writer.otherWaiting, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                m_ReaderSemaphore->Signal();
        }
        WakeWriter();
        if (m_ReaderWaitCallback != nullptr)
            m_ReaderWaitCallback(1);
        ReaderHook hook = __atomic_load_n(&m_ReaderHook, __ATOMIC_ACQUIRE);
        if (hook != nullptr)
            hook(this);
        m_ReaderSemaphore->WaitForSignal();
        hook = __atomic_load_n(&m_ReaderHook, __ATOMIC_ACQUIRE);
        if (hook != nullptr)
            hook(this);
        if (m_ReaderWaitCallback != nullptr)
            m_ReaderWaitCallback(0);
        seen = __atomic_load_n(&m_WriterPublished.value, __ATOMIC_ACQUIRE);
        m_Reader.limit = ComputeReaderLimit(seen);
        if (end <= m_Reader.limit)
            return Place{start, end};
    }
}

void ThreadedStreamBuffer::WakeReader()
{
    if (__atomic_load_n(&m_Writer.otherWaiting, __ATOMIC_ACQUIRE) != 1)
        return;
    int32_t expected = 1;
    if (__atomic_compare_exchange_n(&m_Writer.otherWaiting, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) &&
        m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriter()
{
    if (__atomic_load_n(&m_Reader.otherWaiting, __ATOMIC_ACQUIRE) != 1)
        return;
    int32_t expected = 1;
    if (__atomic_compare_exchange_n(&m_Reader.otherWaiting, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) &&
        m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    PublishWriter();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    WakeReader();
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    PublishReader();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    WakeWriter();
}

void ThreadedStreamBuffer::ResetWriter()
{
    m_Writer.position = 0;
    __atomic_store_n(&m_WriterPublished.value, 0u, __ATOMIC_RELEASE);
}

void ThreadedStreamBuffer::WriteChunked(const void* data, uint32_t length, bool signal, uint32_t alignment, uint32_t chunkSize)
{
    *static_cast<uint32_t*>(GetWritePointer(4, 4)) = length;
    const char* src = static_cast<const char*>(data);
    const uint32_t unit = std::max<uint32_t>(alignment, 4);
    if (chunkSize == 0)
        chunkSize = length;
    uint32_t done = 0;
    while (done < length)
    {
        const uint32_t n = std::min(chunkSize, length - done);
        char* dst = static_cast<char*>(GetWritePointer(RoundUp(n, unit), alignment));
        std::memcpy(dst, src + done, n);
        done += n;
        PublishWriter();
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (ReaderSleeping())
            WakeReader();
    }
    PublishWriter();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (signal || ReaderSleeping())
        WakeReader();
}

bool ThreadedStreamBuffer::ReadChunked(void* destination, uint32_t length, bool signal, uint32_t alignment, uint32_t chunkSize)
{
    if (GetReadPointer(4, 4) == nullptr)
        return false;
    char* dst = static_cast<char*>(destination);
    const uint32_t unit = std::max<uint32_t>(alignment, 4);
    if (chunkSize == 0)
        chunkSize = length;
    uint32_t done = 0;
    bool ok = true;
    while (done < length)
    {
        const uint32_t n = std::min(chunkSize, length - done);
        const char* src = static_cast<const char*>(GetReadPointer(RoundUp(n, unit), alignment));
        if (src == nullptr)
        {
            ok = false;
            break;
        }
        if (dst != nullptr)
            std::memcpy(dst + done, src, n);
        done += n;
        PublishReader();
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (WriterSleeping())
            WakeWriter();
    }
    PublishReader();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (signal || WriterSleeping())
        WakeWriter();
    return ok;
}
