#pragma once
// FileLock: the lock that keeps two processes sharing a save folder from writing the asset store
// at once. It is the operating system's byte-range lock on the lock file's first byte, taken on an
// open file description of our own, so it is released when the holder closes it or dies, and a
// second holder (another process, or another FileLock in this one) is refused.

#include <string>

class FileLock
{
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating or truncating) the file, writes 0xFF at offset 0 and locks that byte. Never
    // throws: any failure, a lock held elsewhere among them, is false with nothing kept open.
    bool Acquire(const std::string& path);
    // Unlocks and closes; nothing when not held.
    void Release();
    bool IsLocked() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};
