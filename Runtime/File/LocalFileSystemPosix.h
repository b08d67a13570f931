#pragma once
// The handler for everything on the device's own storage, over POSIX calls. It is the root handler
// of the virtual file system and claims every path. System calls are repeated while they are
// interrupted; failures leave the mapped error code in the entry.

#include "Runtime/File/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix() = default;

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
    bool Flush(FileSystemEntry& entry) override;

    bool HandlesPath(const char*) override { return true; }
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return path != nullptr && path[0] == '/'; }
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Local"; }
    bool GetParentPath(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFileFlag2(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry& entry) override;
    bool IsReadOnly(FileSystemEntry& entry) override;
    int64_t GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFileFlags(FileSystemEntry&, uint32_t, uint32_t) override { return true; }
    bool CreateAsFile(FileSystemEntry& entry) override;
    bool CreateAsDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool ResolvePath(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int operation) override;
    bool SetReadOnly(FileSystemEntry& entry, bool readOnly) override;
    bool CopyFile(FileSystemEntry& from, FileSystemEntry& to) override;
    bool MoveFile(FileSystemEntry& from, FileSystemEntry& to) override;
    bool ExistsWithOptions(FileSystemEntry& entry, int options) override;
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize) override;
    bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;
    bool ConvertsToAbsolute(const char*) override { return true; }
    core::string ToPlatformPath(const char* path) override { return core::string(path); }

    // Folders of the application. The application path is recorded by the platform start-up.
    static void SetApplicationPath(const char* path);
    virtual core::string GetApplicationPath();
    // The application path without its last component.
    virtual core::string GetApplicationContentsPath();
    // GetDataPath joined with "Managed".
    core::string GetManagedDataPath();
    // GetApplicationContentsPath joined with "Data".
    core::string GetDataPath();
    core::string GetBundlePath() { return GetApplicationPath(); }
    // GetUserDataPath joined with "Caches", created when missing; empty without a user data folder.
    virtual core::string GetCachesPath();
    virtual core::string GetUserDataPath() { return GetUserConfigPath(); }
    // $HOME/.config/vivov3d, created (0700) when missing; empty when HOME is unset.
    core::string GetUserConfigPath();
    // Used in the core's folder-creation failure message; this handler keeps no error text.
    core::string GetLastErrorText() { return core::string(); }
    // Blocks available to the user times the fragment size.
    bool GetAvailableDiskSpace(const char* path, uint64_t* outBytes);

    // The POSIX error number as the entries record it.
    static int32_t MapErrno(int error);

private:
    const core::string& GetHomeFolder();
    core::string m_HomeFolder;
    bool m_HomeFolderKnown = false;
};
