#pragma once
// A path bound to the handler that serves it. Entries are fixed-size values with the path inline,
// so binding a path allocates nothing; only an open file keeps heap data (owned by its handler).

#include <cstddef>
#include <cstdint>

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;

// Reasons of the last failed operation on an entry.
enum FileSystemErrorCode : int32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAlreadyExists = 7,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorCrossDevice = 10,
    kFileSystemErrorOther = 14,
    kFileSystemErrorNotSupported = 15,
};

// Open modes of FileAccessor::Open. Any other value opens for reading.
enum FileOpenMode : int
{
    kFileModeRead = 0,
    kFileModeWrite = 1,      // create, truncate
    kFileModeReadWrite = 2,
    kFileModeAppend = 3,     // write, create, position at the end
};

// Seek origins.
enum FileSeekOrigin : int
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// Flags of FileSystemEntry::Copy and Move.
enum FileCopyFlags : int
{
    kFileCopyReplaceDestination = 1, // delete the destination first
    kFileMoveKeepBackup = 2,         // (Move) an existing destination is set aside until the move succeeded
    kFileCopyRestoreMissing = 4,     // (Copy) files that already exist at the destination are kept as they are
};

// Advisory lock operations; a request never waits.
enum FileLockOperation : int
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

class FileSystemEntry
{
public:
    // Room for 1039 characters and the terminator.
    static constexpr size_t kMaxPathBuffer = 1040;

    FileSystemEntry();
    // Binds at once (see SetPath).
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Detaches the old binding, copies the path (backslashes become slashes) and binds it to the
    // handler the file system chooses for it. A path that does not fit the buffer is bound to no
    // handler, so that nothing operates on a shortened path: every operation then fails.
    void SetPath(const char* path);
    // Empties the entry without detaching it.
    void Reset();
    const char* Path() const { return m_Path; }

    FileSystemHandler* Handler() const { return m_Handler; }
    FileAccessorHandler* AccessorHandler() const { return m_AccessorHandler; }
    void SetHandlers(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
    {
        m_Handler = handler;
        m_AccessorHandler = accessorHandler;
    }

    // Open-file data belongs to the accessor handler while a file is open.
    void* GetOpenFileData() const { return m_OpenFileData; }
    void SetOpenFileData(void* data) { m_OpenFileData = data; }
    int32_t GetErrorCode() const { return m_ErrorCode; }
    void SetErrorCode(int32_t code) { m_ErrorCode = code; }

    // Forwarding operations: false (or 0) when the entry has no handler.
    bool Exists() const;
    bool IsDirectory() const;
    bool IsExistingDirectory() const { return IsDirectory() && Exists(); }
    bool CreateAsDirectory();
    bool CreateAsFile();
    bool Delete(bool recursive);
    bool SetFileFlags(uint32_t mask, uint32_t value);
    uint64_t GetSize() const;
    bool IsLocked() const;
    bool GetFileLocation(char* outPath, size_t outPathSize, uint64_t* outOffset, uint64_t* outSize) const;
    // Forwards to the handler's Lock. When it succeeds and an accessor is given, the accessor's entry
    // becomes a copy of this entry sharing its open file, so the locked file can be read and written.
    bool Lock(int operation, FileAccessor* accessor = nullptr);

    // Copies a file, or a folder with everything in it, to `to` (FileCopyFlags). Files go through the
    // handler's own copy when both entries share a handler, else they are streamed in 64 KiB pieces.
    bool Copy(FileSystemEntry& to, int flags);
    // Renames through the handler when it can; otherwise (different handlers, cross-device) copies and
    // deletes the source, undoing what it can when a step fails. The reason of a failure is left in
    // the source's error code.
    bool Move(FileSystemEntry& to, int flags);

private:
    void Detach();
    bool MoveByCopy(FileSystemEntry& to, int flags);
    bool SameHandlers(const FileSystemEntry& other) const
    {
        return m_Handler == other.m_Handler && m_AccessorHandler == other.m_AccessorHandler;
    }
    void CopyFrom(const FileSystemEntry& other);

    char m_Path[kMaxPathBuffer];
    FileSystemHandler* m_Handler = nullptr;
    FileAccessorHandler* m_AccessorHandler = nullptr;
    void* m_Reserved = nullptr;
    void* m_OpenFileData = nullptr;
    int32_t m_ErrorCode = 0;
};
