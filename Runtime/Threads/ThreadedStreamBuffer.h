#pragma once
// A byte ring that carries a stream of variable-size pieces from one writer thread to one reader
// thread without locks (mode 0). The same class is a reader over a finished block of memory
// (mode 1) and a growable recording buffer written and read by one thread (mode 2).
//
// Each side works on its own cached position and limit, and touches shared state only when it runs
// out of room or data, or when it publishes progress. A piece never straddles the end of the
// buffer: when it would, the side skips the tail and starts again at 0. Both sides apply that rule
// to the same sequence of sizes and alignments, so they agree on every piece's place.
//
// Waiting never publishes: a side only hands over what it submitted or released itself (a piece
// may still be in use through its pointer). So the writer submits at least once per half buffer
// and the reader releases pieces it is done with before it asks for more; otherwise both sides
// can end up waiting for progress the other has made but not published.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryLabels.h"

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0,  // writer and reader on different threads
        kModeReadOnly = 1,  // a reader over memory given by the caller
        kModeGrowable = 2,  // written and read by one thread; grows instead of waiting
    };

    struct Place
    {
        uint32_t start;
        uint32_t end;
    };

    // Called with 1 before a side sleeps and with 0 after it woke.
    typedef void (*WaitCallback)(int sleeping);
    // Called on every spin pass of a waiting reader; true when it did useful work.
    typedef bool (*SpinCallback)();
    // Called with the buffer on every spin pass of the reader and right before and after it sleeps.
    typedef void (*ReaderHook)(ThreadedStreamBuffer* buffer);

    static constexpr int kSpinPasses = 10000;
    static constexpr uint32_t kUnlimitedPieceSize = 0x7FFFFFFF;
    static constexpr uint32_t kMinimumGrowSize = 4096;

    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label);
    // A mode-1 reader over the caller's memory; nothing is allocated.
    ThreadedStreamBuffer(const void* data, uint32_t size);
    // No buffer yet: the owner calls Create later.
    explicit ThreadedStreamBuffer(MemLabelId label);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, uint32_t size);
    virtual void WakeReader();
    virtual void Reset();
    // Slow paths: return the place the piece really occupies ({start, end}, or {0, end - start}
    // after a wrap). In modes 1 and 2 data that was never written cannot arrive: the read is
    // refused (logged) and {start, start} with failure is reported through ReadPlaceFailed().
    virtual Place WaitForReadData(uint32_t start, uint32_t end);
    virtual Place WaitForWriteSpace(uint32_t start, uint32_t end);
    void WakeWriter();

    // ---- writer side --------------------------------------------------------------------------
    // Room for one piece of `size` bytes (a multiple of 4) at the given alignment (a power of two).
    void* GetWritePointer(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = m_Writer.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        uint32_t end = start + size;
        if (end > m_Writer.limit)
        {
            const Place p = WaitForWriteSpace(start, end);
            start = p.start;
            end = p.end;
        }
        m_Writer.position = end;
        return m_Writer.buffer + start;
    }
    template<typename T>
    void WriteValue(const T& value)
    {
        std::memcpy(GetWritePointer(PieceSize(sizeof(T)), PieceAlignment(alignof(T))), &value, sizeof(T));
    }
    // Makes everything written so far visible to the reader and wakes it when it sleeps.
    void WriteSubmitData();
    // Bulk transfer: a 4-byte length header, then chunks of at most chunkSize bytes, each published.
    void WriteChunked(const void* data, uint32_t length, bool signal, uint32_t alignment, uint32_t chunkSize);
    // Writer position 0 and writer published position 0 (reuses a mode-2 recording).
    void ResetWriter();

    // ---- reader side --------------------------------------------------------------------------
    // The next piece of `size` bytes, or null when a single-thread buffer has no such data.
    const void* GetReadPointer(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = m_Reader.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        uint32_t end = start + size;
        if (end > m_Reader.limit)
        {
            const Place p = WaitForReadData(start, end);
            if (p.end - p.start != size)
                return nullptr;
            start = p.start;
            end = p.end;
        }
        m_Reader.position = end;
        return m_Reader.buffer + start;
    }
    // The next value; a zero value when a single-thread buffer has no such data.
    template<typename T>
    T ReadValue()
    {
        T value{};
        const void* p = GetReadPointer(PieceSize(sizeof(T)), PieceAlignment(alignof(T)));
        if (p != nullptr)
            std::memcpy(&value, p, sizeof(T));
        return value;
    }
    // Gives the bytes read so far back to the writer and wakes it when it sleeps.
    void ReadReleaseData();
    // destination may be null: the data is consumed and its space released. False when a
    // single-thread buffer ran out of data.
    bool ReadChunked(void* destination, uint32_t length, bool signal, uint32_t alignment, uint32_t chunkSize);

    // ---- queries and settings -----------------------------------------------------------------
    Mode GetMode() const { return m_Mode; }
    uint32_t GetMaxPieceSize() const { return m_MaxPieceSize; }
    // Bytes recorded so far in mode 2, else the writer's buffer size.
    uint32_t GetDataSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Writer.size; }
    const char* GetReadBuffer() const { return m_Reader.buffer; }
    uint32_t GetReaderBase() const { return m_Reader.base; }
    uint32_t GetWriterBase() const { return m_Writer.base; }
    uint32_t GetReaderPosition() const { return m_Reader.position; }
    uint32_t GetWriterPosition() const { return m_Writer.position; }
    uint32_t GetBufferSize() const { return m_Writer.size; }
    bool IsReaderWaiting() const { return __atomic_load_n(&m_Writer.otherWaiting, __ATOMIC_ACQUIRE) != 0; }
    bool IsWriterWaiting() const { return __atomic_load_n(&m_Reader.otherWaiting, __ATOMIC_ACQUIRE) != 0; }

    void SetReaderWaitCallback(WaitCallback cb) { m_ReaderWaitCallback = cb; }
    void SetWriterWaitCallback(WaitCallback cb) { m_WriterWaitCallback = cb; }
    void SetReaderSpinCallback(SpinCallback cb) { m_ReaderSpinCallback = cb; }
    void SetReaderHook(ReaderHook hook) { __atomic_store_n(&m_ReaderHook, hook, __ATOMIC_RELEASE); }

    static uint32_t PieceSize(size_t bytes) { return static_cast<uint32_t>((bytes + 3) & ~size_t(3)); }
    static uint32_t PieceAlignment(size_t alignment) { return alignment > 4 ? static_cast<uint32_t>(alignment) : 4u; }

private:
    // One side's cached state. The reader block's waiting flag is 1 while the writer sleeps; the
    // writer block's while the reader sleeps (each side raises the flag in the other's block).
    struct alignas(64) Block
    {
        char* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t size;
        uint32_t base;
        int32_t otherWaiting;
    };
    struct alignas(64) PublishedPosition
    {
        uint32_t value;
    };

    void ClearState();
    void FreeBuffer();
    void ApplyWrap(Block& side, uint32_t& start, uint32_t& end);
    uint32_t ComputeWriterLimit(uint32_t readerPublished) const;
    uint32_t ComputeReaderLimit(uint32_t writerPublished) const;
    void PublishWriter() { __atomic_store_n(&m_WriterPublished.value, m_Writer.base + m_Writer.position, __ATOMIC_RELEASE); }
    void PublishReader() { __atomic_store_n(&m_ReaderPublished.value, m_Reader.base + m_Reader.position, __ATOMIC_RELEASE); }
    bool ReaderSleeping() const { return __atomic_load_n(&m_Writer.otherWaiting, __ATOMIC_ACQUIRE) != 0; }
    bool WriterSleeping() const { return __atomic_load_n(&m_Reader.otherWaiting, __ATOMIC_ACQUIRE) != 0; }

    Mode m_Mode = kModeReadOnly;
    uint32_t m_MaxPieceSize = 0;
    char* m_Buffer = nullptr;
    bool m_OwnsBuffer = false;
    MemLabelId m_Label;
    Semaphore* m_WriterSemaphore = nullptr;
    Semaphore* m_ReaderSemaphore = nullptr;
    PublishedPosition m_ReaderPublished{};
    PublishedPosition m_WriterPublished{};
    Block m_Reader{};
    Block m_Writer{};
    WaitCallback m_ReaderWaitCallback = nullptr;
    WaitCallback m_WriterWaitCallback = nullptr;
    SpinCallback m_ReaderSpinCallback = nullptr;
    ReaderHook m_ReaderHook = nullptr;
};
