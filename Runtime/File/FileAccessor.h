#pragma once
// An open file of the virtual file system. Belongs to one thread at a time; destruction closes the
// file when it is still open.

#include <cstdint>
#include "Runtime/File/FileSystemEntry.h"

class FileAccessor
{
public:
    FileAccessor() = default;
    ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Copies the entry (or binds one for the path) and opens it through its accessor handler.
    bool Open(const FileSystemEntry& entry, int mode, int options = 0);
    bool Open(const char* path, int mode, int options = 0);

    bool Read(uint64_t size, void* buffer, uint64_t* outRead);
    bool Write(uint64_t size, const void* data, uint64_t* outWritten);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten);
    bool Seek(int64_t offset, int origin);
    uint64_t GetPosition();
    uint64_t GetSize();
    bool SetSize(uint64_t size);
    bool Flush();
    // True when never opened; false without an accessor handler; else the handler's Close.
    bool Close();

    FileSystemEntry& GetEntry() { return m_Entry; }
    const FileSystemEntry& GetEntry() const { return m_Entry; }
    bool WasOpened() const { return m_Opened; }

private:
    friend class FileSystemEntry;
    FileSystemEntry m_Entry;
    bool m_Opened = false;
};
