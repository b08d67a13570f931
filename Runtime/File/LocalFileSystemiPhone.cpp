#include "Runtime/File/LocalFileSystemiPhone.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "Runtime/Utilities/PathNameUtility.h"

const char* const kExcludeFromBackupAttribute = "user.vivov.exclude-from-backup";

namespace
{
struct DeviceFolders
{
    std::mutex mutex;
    std::string bundle;
    std::string userRoot;
    std::string documents;
    std::string library;
    std::string caches;
};

DeviceFolders& Folders()
{
    static DeviceFolders folders;
    return folders;
}

std::string ExecutableFolder()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return std::string();
    buffer[n] = 0;
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string DefaultUserRoot()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/vivov3d";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return std::string();
    return std::string(home) + "/.local/share/vivov3d";
}

// Kept once named; the user folders are created on first use like the system creates them.
const char* UserFolder(std::string& slot, const char* relative)
{
    DeviceFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (slot.empty())
    {
        if (f.userRoot.empty())
            f.userRoot = DefaultUserRoot();
        if (f.userRoot.empty())
            return nullptr;
        std::string path = f.userRoot + "/" + relative;
        // Create each missing level; failures show when the folder is used.
        for (size_t at = 1; at <= path.size(); ++at)
            if (at == path.size() || path[at] == '/')
                ::mkdir(path.substr(0, at).c_str(), 0755);
        slot = path;
    }
    return slot.c_str();
}
} // namespace

void SetBundlePathText(const char* path)
{
    std::lock_guard<std::mutex> lock(Folders().mutex);
    Folders().bundle = path != nullptr ? path : "";
}

void SetDeviceUserRoot(const char* path)
{
    DeviceFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.userRoot = path != nullptr ? path : "";
    f.documents.clear();
    f.library.clear();
    f.caches.clear();
}

const char* GetBundlePathText()
{
    DeviceFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.bundle.empty())
        f.bundle = ExecutableFolder();
    return f.bundle.empty() ? nullptr : f.bundle.c_str();
}

const char* GetDocumentsPathText() { return UserFolder(Folders().documents, "Documents"); }
const char* GetLibraryPathText() { return UserFolder(Folders().library, "Library"); }
const char* GetCachesPathText() { return UserFolder(Folders().caches, "Library/Caches"); }

bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (exclude)
    {
        const unsigned char value = 1;
        return ::setxattr(path, kExcludeFromBackupAttribute, &value, 1, 0) == 0;
    }
    return ::removexattr(path, kExcludeFromBackupAttribute) == 0;
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    // A player started with an explicit executable path finds its bundle beside it.
    core::string recorded = LocalFileSystemPosix::GetApplicationPath();
    if (!recorded.empty())
    {
        size_t slash = recorded.rfind('/');
        return slash == core::string::npos ? core::string() : recorded.substr(0, slash);
    }
    const char* bundle = GetBundlePathText();
    return core::string(bundle != nullptr ? bundle : "");
}

core::string LocalFileSystemiPhone::GetCachesPath()
{
    const char* caches = GetCachesPathText();
    return core::string(caches != nullptr ? caches : "");
}

core::string LocalFileSystemiPhone::GetUserDataPath()
{
    const char* library = GetLibraryPathText();
    return core::string(library != nullptr ? library : "");
}

bool LocalFileSystemiPhone::SetFileFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    if ((mask & 0x9u) == 0)
        return true;
    if ((mask & 0x8u) || (value & 0x9u))
        return SetExcludedFromBackup(entry.Path(), (value & 0x9u) != 0);
    return true;
}
