#pragma once
// The local handler of the phone: the application folders come from the device's bundle and user
// folders, and the file flags that ask to keep a file out of the device backup set an extended
// attribute. Also the device folder queries the platform code shares.
//
// On this system the bundle is the application folder (the one that holds "Data"), recorded by the
// host at start; the user's Documents, Library and Library/Caches folders lie under a user root
// (by default $XDG_DATA_HOME/vivov3d, else ~/.local/share/vivov3d).

#include "Runtime/File/LocalFileSystemPosix.h"

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    // The bundle path.
    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override { return GetApplicationPath(); }
    // The user Caches folder.
    core::string GetCachesPath() override;
    // The user Library folder.
    core::string GetUserDataPath() override;
    // Bits 0 and 3 of the mask ask to keep the file out of the device backup (SetExcludedFromBackup).
    bool SetFileFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
};

// Device folders: each text stays valid for the process; null when none can be named (the next call
// asks again).
const char* GetBundlePathText();
const char* GetDocumentsPathText();
const char* GetLibraryPathText();
const char* GetCachesPathText();
// Set by the host before the first query: the application folder and the root of the user folders.
void SetBundlePathText(const char* path);
void SetDeviceUserRoot(const char* path);

// The name of the extended attribute that keeps a file out of the device backup.
extern const char* const kExcludeFromBackupAttribute;
// exclude: writes the attribute with the one-byte value 1; else removes it. True when the system call
// succeeded.
bool SetExcludedFromBackup(const char* path, bool exclude);
