#pragma once
// The data assets of the application's asset catalog, readable through the virtual file system
// under a path prefix ("res:" on the device). This system keeps the catalog as a folder of files
// (one file per data asset, named like the asset); a name is always looked up inside that folder:
// names that climb out of it ("..", absolute names, links pointing elsewhere) are not found.
//
// Also the install mode, judged from the provisioning profile the bundle carries.

#include "Runtime/File/FileSystemHandler.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    // catalogFolder: the folder holding the data assets.
    AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder);
    ~AssetCatalogFileSystemHandler() override = default;

    // Only mode 0 (read) opens.
    bool Open(FileSystemEntry& entry, int mode, int options) override;
    // Copies what lies between position and the end; a position at or beyond the end gives 0 bytes.
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry& entry) override;
    // Origin 3 counts a positive offset back from the end.
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return HandlesPath(path); }
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "AssetCatalog"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return true; }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool GetFileLocation(FileSystemEntry& entry, core::string&, uint64_t*, uint64_t*) override { return NotSupported(entry); }
    bool Enumerate(const char*, FileEnumerationList&, bool, uint64_t*, int) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // The asset name of a path: the prefix and the slashes after it skipped.
    const char* AssetName(const char* path) const;
    // The file of a data asset inside the catalog folder; empty when the name leaves the folder or
    // names no data asset with data.
    core::string ResolveAsset(const char* name) const;

private:
    core::string m_Prefix;
    core::string m_CatalogFolder;
};

// How the application was installed: 1 from the store (or unknown), 2 a development build, 3 an
// ad-hoc distribution, 4 an enterprise build. Computed once.
int GetInstallMode();
// The same judgement over a profile's property-list text (empty text: no profile).
int InstallModeFromProfile(const char* profileText);
// The bundle resource the install mode reads ("embedded.mobileprovision" in the bundle folder).
void SetProvisioningProfilePath(const char* path);
