#pragma once
// The handler of the root "archive:/", under which loaded asset bundles show their files. It does
// no file access itself: an entry attached to it goes on to the handler of a redirect target (a
// name that stands for a file elsewhere) or to its archive file system, in which every mounted
// bundle's reader is registered. It is in the virtual file system only while something is mounted.

#include <string>
#include <unordered_map>
#include "Runtime/File/ArchiveFileSystem.h"

// The root of the files of loaded asset bundles.
constexpr const char* kAssetBundleRootPath = "archive:/";

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    AssetBundleFileSystem(MemLabelId label, const char* rootPath);
    ~AssetBundleFileSystem() override;

    // The caller keeps the reader.
    bool MountReader(ArchiveStorageReader* reader);
    void UnmountReader(ArchiveStorageReader* reader);
    // Names below the root that stand for another path; kept by the asset-bundle module.
    void AddRedirect(const std::string& name, const std::string& targetPath);
    void RemoveRedirect(const std::string& name);
    bool IsRegistered() const { return m_Registered; }
    ArchiveFileSystem* GetArchiveFileSystem() const { return m_Archive; }

    bool Open(FileSystemEntry&, int, int) override { return false; }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return false; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry&) override { return 0; }
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileSystemEntry&) override { return 0; }

    bool HandlesPath(const char* path) override { return IsAbsolute(path); }
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileSystemEntry& entry) override;
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "ArchiveRedirect"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    int64_t GetModificationTime(FileSystemEntry& entry) override
    {
        entry.SetErrorCode(kFileSystemErrorNotSupported);
        return 0;
    }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool SetFileFlags(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool ReservedQuery(FileSystemEntry& entry, int) override { return NotSupported(entry); }
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize) override;
    bool Enumerate(const char*, FileEnumerationList&, bool, uint64_t*, int) override { return false; }
    bool Touch(FileSystemEntry& entry) override { return NotSupported(entry); }
    bool Exists(FileSystemEntry&) override { return false; }

private:
    void RegisterHandler();
    void UnregisterIfUnused();
    std::string NameOf(const char* path) const;

    std::unordered_map<std::string, std::string> m_Redirects;
    ArchiveFileSystem* m_Archive = nullptr;
    std::string m_Root;
    bool m_Registered = false;
    MemLabelId m_Label;
};

// The one instance, made on first use; destroyed at engine shutdown.
AssetBundleFileSystem* GetAssetBundleFileSystem();
// Adds the shutdown record that destroys the instance.
void RegisterAssetBundleFileSystemStaticInit();
