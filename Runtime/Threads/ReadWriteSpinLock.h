#pragma once
// A reader-writer spin lock over one counter: 0 free, n > 0 readers, kWriter a writer.
// Nothing sleeps: blocked threads give up the processor once every 100 failed attempts.
// Not recursive; a reader that tries to become a writer deadlocks.

#include <cstdint>

class ReadWriteSpinLock
{
public:
    // The 32-bit pattern of -15 widened without sign.
    static constexpr uint64_t kWriter = 0xFFFFFFF1u;

    void ReadLock();
    void ReadUnlock() { __atomic_sub_fetch(&m_Counter, 1, __ATOMIC_RELEASE); }
    void WriteLock();
    void WriteUnlock() { __atomic_store_n(&m_Counter, 0, __ATOMIC_RELEASE); }

    uint64_t GetCounter() const { return __atomic_load_n(&m_Counter, __ATOMIC_SEQ_CST); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteSpinLock& l) : m_Lock(l) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
    private:
        ReadWriteSpinLock& m_Lock;
    };
    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteSpinLock& l) : m_Lock(l) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    uint64_t m_Counter = 0;
};
