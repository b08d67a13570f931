#pragma once
// The handler interfaces of the virtual file system. A FileSystemHandler answers questions about
// the paths it serves and performs their file access; operations a handler does not implement keep
// the default body, which records "not supported" (15) in the entry and fails.

#include <cstddef>
#include <cstdint>
#include "Runtime/File/FileEnumeration.h"
#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/Utilities/CoreString.h"

class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() = default;

    virtual bool Open(FileSystemEntry& entry, int mode, int options) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int origin) = 0;
    virtual uint64_t GetPosition(FileSystemEntry& entry) = 0;
    virtual bool SetSize(FileSystemEntry& entry, uint64_t size) = 0;
    virtual uint64_t GetSize(FileSystemEntry& entry) = 0;
    // Makes what was written so far durable on the device (nothing to do for handlers without storage).
    virtual bool Flush(FileSystemEntry&) { return true; }
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    // True when the handler claims the path.
    virtual bool HandlesPath(const char* path) = 0;
    virtual core::string ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    // Binds the entry to this handler.
    virtual void AttachEntry(FileSystemEntry& entry) = 0;
    // The entry is being dropped.
    virtual void DetachEntry(FileSystemEntry& entry) = 0;
    virtual const char* GetName() const = 0;
    virtual bool GetParentPath(const char*, core::string&) { return false; }
    virtual const char* GetLastPathComponent(const char*) { return nullptr; }
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool HasFileFlag2(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool IsSymLink(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool IsReadOnly(FileSystemEntry& entry) { return NotSupported(entry); }
    // 100-nanosecond ticks since the start of the year 1; 0 when unknown.
    virtual int64_t GetModificationTime(FileSystemEntry& entry)
    {
        entry.SetErrorCode(kFileSystemErrorNotSupported);
        return 0;
    }
    virtual bool IsLocked(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool SetFileFlags(FileSystemEntry&, uint32_t, uint32_t) { return false; }
    virtual bool CreateAsFile(FileSystemEntry&) { return false; }
    virtual bool CreateAsDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    // Deletes recursively. A deletion that failed is reported as a failure: callers that clean up
    // need to know when something stayed behind.
    virtual bool DeleteTree(FileSystemEntry& entry) { return Delete(entry, true); }
    virtual bool ResolvePath(FileSystemEntry& entry, FileSystemEntry&) { return NotSupported(entry); }
    virtual bool Lock(FileSystemEntry& entry, int) { return NotSupported(entry); }
    virtual bool SetReadOnly(FileSystemEntry& entry, bool) { return NotSupported(entry); }
    virtual bool CopyFile(FileSystemEntry& from, FileSystemEntry&) { return NotSupported(from); }
    virtual bool MoveFile(FileSystemEntry& from, FileSystemEntry&) { return NotSupported(from); }
    virtual bool ExistsWithOptions(FileSystemEntry& entry, int) { return NotSupported(entry); }
    virtual bool ReservedQuery(FileSystemEntry&, int) { return false; }
    virtual bool ReservedOperation(FileSystemEntry& entry) { return NotSupported(entry); }
    // The file (path, offset and size) that holds the entry's bytes.
    virtual bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize) = 0;
    // Appends the entries under path (flags: FileEnumeration.h); with the size flag, adds the sizes
    // of the files to *totalSize instead.
    virtual bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags) = 0;
    virtual bool Touch(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool Exists(FileSystemEntry& entry) = 0;
    // True when ToAbsolute of this handler should be used for the path.
    virtual bool ConvertsToAbsolute(const char*) { return false; }
    virtual core::string ToPlatformPath(const char*) { return core::string(); }

protected:
    static bool NotSupported(FileSystemEntry& entry)
    {
        entry.SetErrorCode(kFileSystemErrorNotSupported);
        return false;
    }
};
