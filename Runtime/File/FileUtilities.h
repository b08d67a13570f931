#pragma once
// The engine's file helpers: a File object for open files and free functions for the one-shot
// tasks (exists, create a folder, read a whole file, write a buffer, list a folder), the special
// folders of the application and the current directory. Every path is first mapped through the
// virtual file system (VirtualFileSystem.h) unless a function says otherwise.

#include <cstddef>
#include <cstdint>
#include <set>
#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/Utilities/CoreString.h"

class FileAccessor;

// File::Open flags.
enum FileOpenFlags : int
{
    kFileFlagRetryWhileBusy = 2, // up to 5 attempts, 0.2 s apart
};

// An open file. Belongs to one thread at a time; the destructor closes it.
class File
{
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // mode: kFileModeRead / kFileModeWrite (FileSystemEntry.h). Nothing is logged on failure.
    bool Open(const core::string& path, int mode, int flags = 0);
    // False (and the error "Closing file <path>" is logged) when closing failed; the File is
    // closed all the same.
    bool Close();
    // Bytes read; the position becomes position + bytes read.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    // Bytes read at the current position, which advances.
    uint64_t Read(void* buffer, uint64_t size);
    // True only when all size bytes were written at the current position, which advances.
    bool Write(const void* buffer, uint64_t size);
    // 0 when the size cannot be read.
    uint64_t GetFileLength() const;
    // Advisory lock (FileLockOperation); kFileLockRelease releases.
    bool Lock(int operation);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const char* GetPath() const;

private:
    void Drop();

    FileSystemEntry* m_Entry = nullptr;
    FileAccessor* m_Accessor = nullptr;
    uint64_t m_Position = 0;
};

bool IsFileCreated(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
// True when a mounted handler (or the root handler) recognises the path.
bool PathExists(const core::string& path);
uint64_t GetFileLength(const core::string& path);
// True when the path is (or now is) a directory. A failure prints
// "CreateDirectory '<path>' failed: <error> (current dir: <dir>)" to the console.
bool CreateDirectory(const core::string& path);
// Creates the folder together with its missing parents.
bool CreateDirectoryRecursive(const core::string& path);
// A file, or a directory with everything in it.
bool DeleteFileOrDirectory(const core::string& path);
// The whole file. False (string unchanged) when it cannot be opened; false with the string
// cleared when the read came up short. An empty file gives an empty string and true.
bool ReadStringFromFile(core::string* outData, const core::string& path);
// Writes size bytes as the whole content of path. The bytes go to a temporary file beside it that
// then replaces the target in one rename, so an interrupted write never leaves a half-written or
// emptied file behind. False when the file could not be written, flushed, closed or renamed. Only a
// handler that supports no rename at all (in-memory files) is written in place.
bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);
// Removes, in folder and below it, the temporary files WriteBytesToFile leaves when its process dies
// mid-write ("<target>.<pid>.<n>.tmp"): those of a process that no longer runs. Files of a running
// process (this one included) and every other file are left alone. Called once at start-up over
// the user's folders. Returns how many files were removed. path is used unchanged (not mapped).
int RemoveInterruptedWriteFiles(const core::string& folder);
// path is used unchanged (not mapped). The accessor's success flag.
bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags);
// path is used unchanged. A directory is in use when any file below it is; a file is in use when an
// exclusive advisory lock that does not wait is refused.
bool IsFileOrDirectoryInUse(const core::string& path);

// Naming of GetFolderContentsAtPath results.
enum FolderContentsNaming : int
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsFullPath = 2,
};
// Enumeration flags of FileEnumeration.h; in addition bit 0 (value 1) descends into sub-folders.
static constexpr int kEnumerateRecursive = 1;
bool GetFolderContentsAtPath(const core::string& path, int enumerationFlags, std::set<core::string>& outPaths,
                             int naming = kFolderContentsFullPath, const core::string& basePath = core::string());

core::string GetCurrentDirectory();
// Stores the first 1039 characters; engine start sets it once, engine cleanup empties it.
void SetCurrentDirectory(const core::string& path);

// The application's content folder joined with "Data".
core::string GetDataFolder();
// GetDataFolder joined with "Raw".
core::string GetStreamingAssetsFolder();
core::string GetSharedFolder();
// The platform's documents / caches folder, created when missing; empty when there is none or it
// cannot be created.
core::string GetPersistentDataFolder();
core::string GetTemporaryCacheFolder();
