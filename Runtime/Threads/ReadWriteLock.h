#pragma once
// A reader-writer lock for short shared sections: any number of readers, or one writer. Every
// change of state is one compare-and-swap on a 64-bit word holding three 21-bit counts (active
// readers, waiting readers, writers active or waiting); sleeping is done on two semaphores. When a
// writer leaves, all readers that queued behind it are let in together, ahead of further writers.

#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class ReadWriteLock
{
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    static constexpr int kFieldBits = 21;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << kFieldBits) - 1;
    static constexpr int kWaitingReadersShift = 21;
    static constexpr int kWritersShift = 42;
    static uint64_t ActiveReaders(uint64_t status) { return status & kFieldMask; }
    static uint64_t WaitingReaders(uint64_t status) { return (status >> kWaitingReadersShift) & kFieldMask; }
    static uint64_t Writers(uint64_t status) { return (status >> kWritersShift) & kFieldMask; }
    uint64_t GetStatus() const { return __atomic_load_n(&m_Status, __ATOMIC_ACQUIRE); }

private:
    uint64_t m_Status = 0;
    Semaphore m_ReadSemaphore;
    Semaphore m_WriteSemaphore;
};

class ReadWriteLockReadScope
{
public:
    explicit ReadWriteLockReadScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadWriteLockReadScope() { m_Lock.ReadUnlock(); }
    ReadWriteLockReadScope(const ReadWriteLockReadScope&) = delete;
    ReadWriteLockReadScope& operator=(const ReadWriteLockReadScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};

class ReadWriteLockWriteScope
{
public:
    explicit ReadWriteLockWriteScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ReadWriteLockWriteScope() { m_Lock.WriteUnlock(); }
    ReadWriteLockWriteScope(const ReadWriteLockWriteScope&) = delete;
    ReadWriteLockWriteScope& operator=(const ReadWriteLockWriteScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};
