#pragma once
// Files and folders that exist only in memory, under the root "mem:/". Paths below the root are
// case-insensitive; each file is fixed-block memory storage, a folder an entry without data. Copies
// share their data until one side is opened for writing.

#include <map>
#include <string>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/Threads/Mutex.h"

struct MemoryFileEntry
{
    static constexpr uint32_t kClosed = 8;
    static constexpr uint32_t kOpenForReading = 1;
    static constexpr uint32_t kOpenForWriting = 2;

    MultiBlocksMemoryFileData* data = nullptr; // none for a folder
    int64_t modificationTime = 0;
    uint32_t state = kClosed;
    uint32_t openFiles = 0;
    uint32_t flags = 0;
    bool copyOnWrite = false;
    std::string displayPath; // the path as first given, when it differs from the key
};

class MemoryFileSystem : public FileSystemHandler
{
public:
    MemoryFileSystem(MemLabelId label, const char* rootPath);
    ~MemoryFileSystem() override;

    // The key of a path: below the root, without leading or trailing "/", in lower case.
    std::string NormalizeMemoryPath(const char* path) const;

    bool Open(FileSystemEntry& entry, int mode, int options) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry& entry, uint64_t size) override;
    uint64_t GetSize(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override { return IsAbsolute(path); }
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Memory"; }
    bool GetParentPath(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFileFlag2(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry&) override { return false; }
    int64_t GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFileFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateAsFile(FileSystemEntry& entry) override;
    bool CreateAsDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool ResolvePath(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override;
    bool CopyFile(FileSystemEntry& from, FileSystemEntry& to) override;
    bool MoveFile(FileSystemEntry& from, FileSystemEntry& to) override;
    bool ExistsWithOptions(FileSystemEntry&, int) override { return false; }
    bool ReservedQuery(FileSystemEntry&, int) override;
    bool GetFileLocation(FileSystemEntry&, core::string&, uint64_t*, uint64_t*) override { return false; }
    bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags) override;
    bool Exists(FileSystemEntry& entry) override;

    const std::string& GetRootPath() const { return m_Root; }

private:
    MemoryFileEntry* FindMemoryEntry(const char* path);
    MemoryFileEntry* CreateMemoryEntry(const char* path, bool isDirectory);
    void DeleteRecord(std::map<std::string, MemoryFileEntry*>::iterator it);

    std::map<std::string, MemoryFileEntry*> m_Entries;
    Mutex m_Mutex;
    std::string m_Root;
    MemLabelId m_Label;
};

// The memory file system for the front (installed with SetMemoryFileSystemFactory).
FileSystemHandler* CreateMemoryFileSystem(const char* rootPath);
