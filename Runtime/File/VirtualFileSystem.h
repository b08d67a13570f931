#pragma once
// The front of the virtual file system: every file the engine reads or writes is reached through
// it. Paths that no mounted handler claims go to the root handler, the local file system.

#include <mutex>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

class HandlerChain;

// The handler of the player data archive, made by the archive module for the data folder.
class PlayerDataArchiveHandler : public FileSystemHandler
{
public:
    // True when the archive at path is mounted (its directory read).
    virtual bool MountArchive(const char* path, const char* name) = 0;
};
typedef PlayerDataArchiveHandler* (*PlayerDataArchiveFactory)(const char* dataFolder);
// The in-memory file system shared by asset bundles (claims paths starting with its prefix).
typedef FileSystemHandler* (*MemoryFileSystemFactory)(const char* prefix);
// Installed by the modules that provide them (handlers made with new; the front deletes them). Without
// one, installing the archive fails and acquiring the memory file system gives null.
void SetPlayerDataArchiveFactory(PlayerDataArchiveFactory factory);
void SetMemoryFileSystemFactory(MemoryFileSystemFactory factory);

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The most recently mounted handler that claims the path, else the root handler.
    FileSystemHandler* GetHandler(const char* path);
    // False for a null handler or one already mounted. Mounted handlers are not owned.
    bool MountHandler(FileSystemHandler* handler);
    bool UnmountHandler(FileSystemHandler* handler);

    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    // The path as the handlers resolve it; the file helpers map every path through here first.
    core::string MapPath(const char* path) { return ToAbsolutePath(path); }
    // True when a handler, searched from the most recently mounted one down to the root, claims it.
    bool IsPathRecognized(const char* path);

    // Stores at most 1039 characters as the current directory; returns the previous one.
    static core::string SetCurrentDirectory(const char* path);
    static core::string GetCurrentDirectory();

    // Mounts the player data archive (archivePath, normally the data folder joined with
    // "data.vivov3d") in front of the local disk. False, silently, when the file does not exist;
    // false with a console line when it cannot be mounted.
    bool InstallPlayerDataArchive(const char* dataFolder, const char* archivePath);
    // The memory file system ("mem:/"), mounted while it has users. Null when none is available.
    FileSystemHandler* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    bool DeletePath(const char* path, bool recursive);
    bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, int flags);

    LocalFileSystemPosix& GetLocalFileSystem() { return m_Local; }
    core::string GetLastErrorText() { return m_Local.GetLastErrorText(); }
    bool GetAvailableDiskSpace(const char* path, uint64_t* outBytes) { return m_Local.GetAvailableDiskSpace(path, outBytes); }
    // The folder that holds the application's content.
    core::string GetApplicationContentsFolder() { return m_Local.GetApplicationContentsPath(); }

private:
    FileSystemHandler* m_Root;
    LocalFileSystemiPhone m_Local;
    PlayerDataArchiveHandler* m_Archive = nullptr;
    HandlerChain* m_Chain = nullptr;
    FileSystemHandler* m_Memory = nullptr;
    int m_MemoryUsers = 0;
    std::mutex m_MemoryMutex;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteSpinLock m_Lock;
};

// The global front, made by the run-time start and destroyed by its stop.
void CreateFileSystem();
void DestroyFileSystem();
// Null before CreateFileSystem; entries bound then have no handler.
FileSystem* GetFileSystem();
