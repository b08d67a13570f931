// The asset cache on disk.
#include "Runtime/Misc/cache/AssetCache.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

namespace
{
std::atomic<int32_t> g_NextHandle{0};
std::mutex g_CreateFolderLock;
std::string g_LibraryFolder;
CachingManager* g_Manager = nullptr;

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool EntryOlder(const AssetCacheEntry& a, const AssetCacheEntry& b)
{
    return a.writeTime < b.writeTime;
}

std::string Join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a.back() == '/' ? a + b : a + "/" + b;
}

bool IsDirectoryNoFollow(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_CreateFolderLock);
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            if (::mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST)
                return false;
    return IsDirectoryNoFollow(path);
}

// Deletes a file or a folder with its contents; links are removed, never followed.
bool DeleteTree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    bool ok = true;
    if (DIR* d = ::opendir(path.c_str()))
    {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                ok &= DeleteTree(Join(path, e->d_name));
        ::closedir(d);
    }
    return ::rmdir(path.c_str()) == 0 && ok;
}

std::vector<std::string> Children(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str()))
    {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    out.clear();
    // Info files are small: a larger one is not an info file of ours.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out.size() < (1u << 20))
        out.append(buffer, n);
    std::fclose(f);
    return true;
}

// Opened for writing with up to 5 attempts 0.2 s apart, written whole, closed.
bool WriteTextFile(const std::string& path, const std::string& text)
{
    FILE* f = nullptr;
    for (int attempt = 0; attempt < 5 && f == nullptr; ++attempt)
    {
        f = std::fopen(path.c_str(), "wb");
        if (f == nullptr && attempt < 4)
            ::usleep(200000);
    }
    if (f == nullptr)
        return false;
    // Cache files are not backed up with the device (a no-op on this host).
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Lines split at "\n", empty ones dropped, each read as a 32-bit signed decimal.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int32_t LineNumber(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';
    uint32_t v = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        v = v * 10u + static_cast<uint32_t>(line[i] - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

bool IsFileLocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return true;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}

// Folders below `folder` that directly hold files with a total size above zero (depth first, by
// path); links are not followed.
void ScanCacheFolder(const std::string& folder, std::vector<std::pair<std::string, int64_t>>& out, bool top)
{
    int64_t total = 0;
    for (const std::string& name : Children(folder))
    {
        const std::string child = Join(folder, name);
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ScanCacheFolder(child, out, false);
        else if (S_ISREG(st.st_mode) && !top)
            total += static_cast<int64_t>(st.st_size);
    }
    if (!top && total > 0)
        out.emplace_back(folder, total);
}

// A relative path that stays inside its folder: no "..", not absolute.
bool StaysInside(const std::string& relative)
{
    if (!relative.empty() && relative[0] == '/')
        return false;
    size_t start = 0;
    while (start <= relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (end - start == 2 && relative.compare(start, 2, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

// ---- files and folders -------------------------------------------------------------------------

void SetCachingLibraryFolder(const std::string& folder)
{
    g_LibraryFolder = folder;
}

std::string GetCachingFolderPath(const std::string& name, bool create)
{
    std::string library = g_LibraryFolder;
    if (library.empty())
        if (const char* l = GetLibraryPathText())
            library = l;
    const std::string base = Join(library, "VivovCache");
    const std::string path = name.empty() ? base : Join(base, name);
    if (create && !MakeFolders(path))
        return std::string();
    return path;
}

std::string GetCachingTempFolder()
{
    const std::string temp = Join(GetCachingFolderPath(std::string(), false), "Temp");
    if (!MakeFolders(temp))
    {
        ErrorString("Failed to get Caching Temp directory!");
        return std::string();
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char name[33];
        for (int i = 0; i < 4; ++i)
            std::snprintf(name + i * 8, 9, "%08x", static_cast<unsigned>(random()));
        const std::string folder = Join(temp, name);
        if (::mkdir(folder.c_str(), 0755) == 0)
            return folder;
        if (errno != EEXIST)
            ErrorString(FormatString("Could not create temporary folder '%s': %s", folder.c_str(), std::strerror(errno)).c_str());
    }
    return std::string();
}

void CleanCachingTempFolder()
{
    const std::string temp = Join(GetCachingFolderPath(std::string(), false), "Temp");
    if (!IsDirectoryNoFollow(temp))
        return;
    for (const std::string& name : Children(temp))
    {
        const std::string child = Join(temp, name);
        // A write in progress (of this or another process) holds its "__lock".
        struct stat st;
        const bool haveLock = ::lstat(Join(child, "__lock").c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (haveLock && IsFolderLocked(child))
            continue;
        DeleteTree(child);
    }
}

bool IsFolderLocked(const std::string& folder)
{
    for (const std::string& name : Children(folder))
    {
        const std::string child = Join(folder, name);
        if (IsDirectoryNoFollow(child) ? IsFolderLocked(child) : IsFileLocked(child))
            return true;
    }
    return false;
}

bool WriteCacheInfoFile(AssetCache& cache, bool updateExpiration)
{
    if (!IsDirectoryNoFollow(cache.m_Path))
        return false;
    if (updateExpiration)
        cache.m_ExpirationTime = Now() + AssetCache::kExpirationDelay;
    const int64_t oldest = cache.m_Index.empty() ? 0 : cache.m_Index.begin()->writeTime;
    char text[96];
    std::snprintf(text, sizeof text, "%llu\n%d\n%llu\n", static_cast<unsigned long long>(cache.m_ExpirationTime), 1,
                  static_cast<unsigned long long>(oldest));
    return WriteTextFile(Join(cache.m_Path, "__info"), text);
}

bool ReadCacheInfoFile(const std::string& path, int64_t* expiration, int64_t* oldestTime)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty())
        return false;
    if (expiration)
        *expiration = LineNumber(lines[0]);
    if (lines.size() == 1)
        return true;
    if (LineNumber(lines[1]) < 1 || lines.size() < 3)
        return false;
    if (oldestTime)
        *oldestTime = LineNumber(lines[2]);
    return true;
}

uint32_t WriteEntryInfoFile(const std::string& folder, const std::vector<std::string>& fileNames)
{
    std::string text = "-1\n" + std::to_string(static_cast<int32_t>(Now())) + "\n" + std::to_string(static_cast<int32_t>(fileNames.size())) + "\n";
    for (const std::string& name : fileNames)
        text += name + "\n";
    return WriteTextFile(Join(folder, "__info"), text) ? static_cast<uint32_t>(text.size()) : 0;
}

bool ReadEntryInfoFile(const std::string& folder, int64_t* writeTime, std::vector<std::string>* fileNames)
{
    std::string text;
    if (!ReadWholeFile(Join(folder, "__info"), text))
        return false;
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || LineNumber(lines[0]) >= 0)
        return false;
    if (writeTime && lines.size() >= 2)
        *writeTime = LineNumber(lines[1]);
    if (fileNames == nullptr)
        return true;
    fileNames->clear();
    const int32_t count = lines.size() >= 3 ? LineNumber(lines[2]) : 0;
    if (count <= 0)
        return lines.size() >= 3;
    for (size_t i = 3; i < lines.size() && fileNames->size() < static_cast<size_t>(count); ++i)
        fileNames->push_back(lines[i]);
    return fileNames->size() == static_cast<size_t>(count);
}

std::string CacheKeyToRelativePath(const std::string& key)
{
    std::string relative = key;
    size_t letters = 0;
    while (letters < key.size() && std::isalpha(static_cast<unsigned char>(key[letters])))
        ++letters;
    if (letters > 0 && key.compare(letters, 3, "://") == 0)
    {
        // A URL key: its last two path components.
        std::string path = key.substr(letters + 3);
        path = path.substr(0, path.find_first_of("?#"));
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        const size_t last = path.rfind('/');
        const size_t before = last == std::string::npos || last == 0 ? std::string::npos : path.rfind('/', last - 1);
        relative = before == std::string::npos ? path : path.substr(before + 1);
    }
    if (relative.empty() || !StaysInside(relative))
        return std::string();
    return relative;
}

// ---- the cache ---------------------------------------------------------------------------------

AssetCache::AssetCache() : m_Handle(g_NextHandle.fetch_add(1)), m_Index(&EntryOlder) {}

AssetCache::~AssetCache()
{
    m_Ready = true;
    m_Quit = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

void AssetCache::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void AssetCache::WaitForIndex()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

int64_t AssetCache::GetBytesUsed() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<AssetCacheEntry> AssetCache::GetIndex() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::vector<AssetCacheEntry>(m_Index.begin(), m_Index.end());
}

std::string AssetCache::GetEntryPath(const std::string& relativePath, bool create)
{
    if (!StaysInside(relativePath))
        return std::string();
    const std::string path = Join(m_Path, relativePath);
    if (create && !MakeFolders(path))
        return std::string();
    return path;
}

bool AssetCache::ReadIndex(bool scan)
{
    m_ExpirationTime = Now() + kExpirationDelay;
    // Line 1 of the info file replaces the expiration time whenever it is there.
    int64_t expiration = m_ExpirationTime;
    ReadCacheInfoFile(Join(m_Path, "__info"), &expiration, nullptr);
    m_ExpirationTime = expiration;
    if (!scan)
    {
        m_Ready = true;
        return true;
    }
    m_Ready = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_BytesUsed = 0;
        m_Index.clear();
    }
    m_Thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "ReadCacheIndex");
        IndexThread();
    });
    return true;
}

void AssetCache::IndexThread()
{
    std::vector<std::pair<std::string, int64_t>> found;
    ScanCacheFolder(m_Path, found, true);
    std::sort(found.begin(), found.end());
    for (const auto& [path, size] : found)
    {
        if (m_Ready || m_Quit)
            break;
        AddEntry(path, size);
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    WriteCacheInfoFile(*this, false);
    m_Ready = true;
}

void AssetCache::AddEntry(const std::string& path, int64_t size)
{
    int64_t writeTime = 0;
    if (!ReadEntryInfoFile(path, &writeTime, nullptr))
        writeTime = 0;
    if (writeTime >= 1 && writeTime < Now() - kExpirationDelay)
    {
        DeleteTree(path);
        return;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
        if (it->path == path)
        {
            m_BytesUsed -= it->size;
            m_Index.erase(it);
            break;
        }
    m_BytesUsed += size;
    m_Index.insert(AssetCacheEntry{path, size, writeTime});
}

uint64_t AssetCache::FreeSpaceLocked()
{
    const int64_t own = m_MaximumAvailableSpace - m_BytesUsed;
    uint64_t free = own > 0 ? static_cast<uint64_t>(own) : 0;
    struct statvfs fs;
    if (::statvfs(m_Path.c_str(), &fs) == 0)
    {
        const uint64_t volume = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
        if (volume < free)
            free = volume;
    }
    return free;
}

uint64_t AssetCache::GetFreeSpace()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return FreeSpaceLocked();
}

bool AssetCache::EvictForSpace(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    uint64_t free = FreeSpaceLocked();
    if (free >= bytes)
        return true;
    for (auto it = m_Index.begin(); it != m_Index.end() && free < bytes;)
    {
        const bool evictable = IsDirectoryNoFollow(it->path) && m_InUse.count(it->path) == 0 && !IsFolderLocked(it->path) &&
                               DeleteTree(it->path);
        if (!evictable)
        {
            ++it;
            continue;
        }
        m_BytesUsed -= it->size;
        free += static_cast<uint64_t>(it->size);
        it = m_Index.erase(it);
    }
    return free >= bytes;
}

void AssetCache::MarkEntryInUse(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_InUse.insert(path);
}

bool AssetCache::ReleaseEntryInUse(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_InUse.erase(path) != 0;
}

// ---- the manager -------------------------------------------------------------------------------

void CachingManager::Initialize()
{
    ClearCaches();
    AddCache("Shared", AssetCache::kNoLimit);
    CleanCachingTempFolder();
    m_CompressionEnabled = true;
}

bool CachingManager::AddCache(const std::string& name, int64_t maximumAvailableSpace)
{
    AssetCache* cache = new AssetCache();
    m_Caches.push_back(cache);
    m_DefaultCache = cache;
    cache->m_Name = name;
    cache->m_Path = GetCachingFolderPath(name, false);
    cache->m_MaximumAvailableSpace = maximumAvailableSpace;
    const bool result = cache->ReadIndex(true);
    m_WriteCache = cache;
    return result;
}

void CachingManager::ClearCaches()
{
    for (AssetCache* c : m_Caches)
        c->Release();
    m_Caches.clear();
    m_WriteCache = m_DefaultCache = nullptr;
}

bool CachingManager::ReleaseEntryInUse(const std::string& path)
{
    for (AssetCache* c : m_Caches)
        if (c->ReleaseEntryInUse(path))
            return true;
    return false;
}

CachingManager& GetCachingManager()
{
    if (g_Manager == nullptr)
    {
        g_Manager = new CachingManager();
        g_Manager->Initialize();
    }
    return *g_Manager;
}

void DestroyCachingManager()
{
    if (g_Manager == nullptr)
        return;
    g_Manager->ClearCaches();
    delete g_Manager;
    g_Manager = nullptr;
}

void RegisterAssetCacheCleanup()
{
    static StaticInitRecord s_Record;
    if (!s_Record.linked)
        StaticInitCallbacks::Add(&s_Record, nullptr, [](void*) { DestroyCachingManager(); }, 0, nullptr);
}
