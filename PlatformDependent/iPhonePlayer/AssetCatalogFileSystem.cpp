#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// The open data asset of an entry.
struct AssetRecord
{
    int descriptor;
    uint64_t length;
    uint64_t position;
};

AssetRecord* RecordOf(const FileSystemEntry& entry)
{
    return static_cast<AssetRecord*>(entry.GetOpenFileData());
}

// A name stays inside the catalog: no empty, "." or ".." part, no backslash, not absolute.
bool IsSafeAssetName(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || std::strchr(name, '\\') != nullptr)
        return false;
    const char* part = name;
    while (true)
    {
        const char* end = std::strchr(part, '/');
        size_t n = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
            return false;
        if (end == nullptr)
            return true;
        part = end + 1;
    }
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder)
    : m_Prefix(prefix != nullptr ? prefix : "")
    , m_CatalogFolder(catalogFolder != nullptr ? catalogFolder : "")
{
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolute(const char* path)
{
    return AppendPathName(m_Prefix, core::string(path != nullptr ? path : ""));
}

const char* AssetCatalogFileSystemHandler::AssetName(const char* path) const
{
    size_t i = 0;
    while (i < m_Prefix.size() && path[i] == m_Prefix[i])
        ++i;
    while (path[i] == '/')
        ++i;
    return path + i;
}

core::string AssetCatalogFileSystemHandler::ResolveAsset(const char* name) const
{
    if (m_CatalogFolder.empty() || !IsSafeAssetName(name))
        return core::string();
    char root[PATH_MAX];
    char file[PATH_MAX];
    if (::realpath(m_CatalogFolder.c_str(), root) == nullptr)
        return core::string();
    core::string joined = AppendPathName(core::string(root), core::string(name));
    // Links are followed, but where they lead must still be inside the catalog.
    if (::realpath(joined.c_str(), file) == nullptr)
        return core::string();
    const size_t rootLength = std::strlen(root);
    if (std::strncmp(file, root, rootLength) != 0 || file[rootLength] != '/')
        return core::string();
    struct stat st;
    if (::stat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return core::string();
    return core::string(file);
}

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, int mode, int)
{
    if (mode != kFileModeRead)
        return false;
    core::string file = ResolveAsset(AssetName(entry.Path()));
    if (file.empty())
        return false;
    int fd;
    do
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0)
    {
        ::close(fd);
        return false;
    }
    AssetRecord* record = static_cast<AssetRecord*>(MallocWithLabel(sizeof(AssetRecord), kMemFile, 16, "", __LINE__));
    record->descriptor = fd;
    record->length = static_cast<uint64_t>(st.st_size);
    record->position = 0;
    entry.SetOpenFileData(record);
    entry.SetHandlers(this, this);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                           uint64_t* outRead)
{
    AssetRecord* record = RecordOf(entry);
    if (record == nullptr)
        return false;
    uint64_t count = 0;
    if (position < record->length)
    {
        uint64_t want = size < record->length - position ? size : record->length - position;
        while (count < want)
        {
            ssize_t n = ::pread(record->descriptor, static_cast<char*>(buffer) + count, want - count,
                                static_cast<off_t>(position + count));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            count += static_cast<uint64_t>(n);
        }
    }
    if (outRead != nullptr)
        *outRead = count;
    record->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    AssetRecord* record = RecordOf(entry);
    if (record == nullptr)
        return false;
    return ReadAt(entry, record->position, size, buffer, outRead);
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    AssetRecord* record = RecordOf(entry);
    if (record == nullptr)
        return false;
    int64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = offset; break;
        case kFileSeekCurrent: target = static_cast<int64_t>(record->position) + offset; break;
        case kFileSeekEnd: target = static_cast<int64_t>(record->length) - offset; break;
        default: record->position = 0; return true;
    }
    if (target < 0 || static_cast<uint64_t>(target) > record->length)
        return false;
    record->position = static_cast<uint64_t>(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::GetPosition(FileSystemEntry& entry)
{
    AssetRecord* record = RecordOf(entry);
    return record != nullptr ? record->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::GetSize(FileSystemEntry& entry)
{
    if (AssetRecord* record = RecordOf(entry))
        return record->length;
    core::string file = ResolveAsset(AssetName(entry.Path()));
    struct stat st;
    return !file.empty() && ::stat(file.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    AssetRecord* record = RecordOf(entry);
    if (record == nullptr)
        return false;
    ::close(record->descriptor);
    VIVOV_FREE(kMemFile, record);
    entry.SetOpenFileData(nullptr);
    entry.SetErrorCode(0);
    return true;
}

bool AssetCatalogFileSystemHandler::Exists(FileSystemEntry& entry)
{
    return !ResolveAsset(AssetName(entry.Path())).empty();
}

// ---- install mode -------------------------------------------------------------------------------

namespace
{
std::string& ProfilePath()
{
    static std::string path;
    return path;
}

// The text between <key>name</key> and the next closing tag of the value that follows.
bool FindValue(const std::string& text, const char* key, size_t from, size_t to, std::string& outValue, size_t* outAt)
{
    std::string needle = std::string("<key>") + key + "</key>";
    size_t at = text.find(needle, from);
    if (at == std::string::npos || at >= to)
        return false;
    size_t value = at + needle.size();
    while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value])))
        ++value;
    size_t close = text.find('>', value);
    if (close == std::string::npos)
        return false;
    outValue = text.substr(value, close + 1 - value);
    if (outAt != nullptr)
        *outAt = close + 1;
    return true;
}
} // namespace

void SetProvisioningProfilePath(const char* path)
{
    ProfilePath() = path != nullptr ? path : "";
}

int InstallModeFromProfile(const char* profileText)
{
    if (profileText == nullptr)
        return 1;
    std::string text(profileText);
    size_t begin = text.find("<plist");
    if (begin == std::string::npos)
        return 1;
    size_t end = text.find("</plist>", begin);
    if (end == std::string::npos)
        return 1;
    std::string value;
    if (FindValue(text, "ProvisionsAllDevices", begin, end, value, nullptr) && value.rfind("<true", 0) == 0)
        return 4;
    size_t afterDevices = 0;
    if (FindValue(text, "ProvisionedDevices", begin, end, value, &afterDevices) && value.rfind("<array>", 0) == 0)
    {
        // A non-empty list holds a string before its closing tag.
        size_t close = text.find("</array>", afterDevices);
        size_t firstString = text.find("<string>", afterDevices);
        if (close != std::string::npos && firstString != std::string::npos && firstString < close)
        {
            size_t entitlements = text.find("<key>Entitlements</key>", begin);
            if (entitlements != std::string::npos && entitlements < end &&
                FindValue(text, "get-task-allow", entitlements, end, value, nullptr) && value.rfind("<true", 0) == 0)
                return 2;
            return 3;
        }
    }
    return 1;
}

int GetInstallMode()
{
    static std::once_flag once;
    static int mode = 1;
    std::call_once(once, [] {
        std::string path = ProfilePath();
        if (path.empty())
            return;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            return;
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
        // The property list sits inside the signed wrapper, which may hold zero bytes before it.
        size_t begin = text.find("<plist");
        if (begin != std::string::npos)
            mode = InstallModeFromProfile(text.c_str() + begin);
    });
    return mode;
}
