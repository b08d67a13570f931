#pragma once
// The asset cache: downloaded or streamed asset-bundle data kept below the library folder
// ("VivovCache/Shared"), so that a later run loads it locally. One info file per cache and per
// entry, an index of the entries read by a "ReadCacheIndex" thread at start, expiry of entries not
// written for 150 days, a space limit with eviction of the oldest entries, and a "Temp" area in
// which entries are assembled before they move into place. The asset-bundle loader is its only
// writer and reader.
//
// Keys and entry paths never leave the cache folder: a key with ".." or an absolute key is refused,
// and the scan does not follow symbolic links, so eviction and expiry only ever delete inside it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct AssetCacheEntry
{
    std::string path;
    int64_t size = 0;
    int64_t writeTime = 0; // seconds since 1970; 0 unknown
};

class AssetCache
{
public:
    static constexpr int32_t kExpirationDelay = 12960000; // 150 days
    static constexpr int64_t kNoLimit = 9223372036854775807LL;

    AssetCache();
    ~AssetCache();
    void AddRef() { m_RefCount.fetch_add(1); }
    // The last release destroys the cache.
    void Release();

    int32_t GetHandle() const { return m_Handle; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetPath() const { return m_Path; }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    int64_t GetBytesUsed() const;
    bool IsReady() const { return m_Ready.load(); }
    // Tests and teardown: waits for the index thread.
    void WaitForIndex();

    // The cache path joined with a relative path (empty: the cache folder itself); with create, the
    // folder is made and an empty string comes back when that fails. A path that would leave the
    // cache folder gives an empty string.
    std::string GetEntryPath(const std::string& relativePath, bool create);
    bool ReadIndex(bool scan);
    // An entry written at start or after a bundle was cached; a second entry of the same path
    // replaces the first (its size is counted once).
    void AddEntry(const std::string& path, int64_t size);
    uint64_t GetFreeSpace();
    bool EvictForSpace(uint64_t bytes);
    void MarkEntryInUse(const std::string& path);
    bool ReleaseEntryInUse(const std::string& path);
    std::vector<AssetCacheEntry> GetIndex() const;

private:
    friend class CachingManager;
    friend bool WriteCacheInfoFile(AssetCache& cache, bool updateExpiration);
    void IndexThread();
    uint64_t FreeSpaceLocked();

    std::atomic<int32_t> m_RefCount{1};
    int32_t m_Handle = 0;
    std::string m_Name, m_Path;
    int64_t m_ExpirationTime = 2147483647;
    int64_t m_BytesUsed = 0;
    int64_t m_MaximumAvailableSpace = kNoLimit;
    mutable std::mutex m_Mutex;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_Quit{false};
    std::thread m_Thread;
    std::multiset<AssetCacheEntry, bool (*)(const AssetCacheEntry&, const AssetCacheEntry&)> m_Index;
    std::set<std::string> m_InUse;
};

class CachingManager
{
public:
    void Initialize();
    bool AddCache(const std::string& name, int64_t maximumAvailableSpace);
    void ClearCaches();
    AssetCache* GetWriteCache() const { return m_WriteCache; }
    AssetCache* GetDefaultCache() const { return m_DefaultCache; }
    bool ReleaseEntryInUse(const std::string& path);
    bool GetCompressionEnabled() const { return m_CompressionEnabled; }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled = enabled; }

private:
    std::vector<AssetCache*> m_Caches;
    AssetCache* m_WriteCache = nullptr;
    AssetCache* m_DefaultCache = nullptr;
    bool m_CompressionEnabled = true;
};

// Made and initialised on first use; destroyed by the engine's clean-up.
CachingManager& GetCachingManager();
void DestroyCachingManager();
// The library folder the cache lives in (default: the platform's library folder).
void SetCachingLibraryFolder(const std::string& folder);

std::string GetCachingFolderPath(const std::string& name, bool create);
std::string GetCachingTempFolder();
void CleanCachingTempFolder();
bool WriteCacheInfoFile(AssetCache& cache, bool updateExpiration);
bool ReadCacheInfoFile(const std::string& path, int64_t* expiration, int64_t* oldestTime);
// Returns the text's length in bytes, 0 when it could not be written.
uint32_t WriteEntryInfoFile(const std::string& folder, const std::vector<std::string>& fileNames);
bool ReadEntryInfoFile(const std::string& folder, int64_t* writeTime, std::vector<std::string>* fileNames);
// Whether any file in the folder (any depth) cannot be opened or locked exclusively at once.
bool IsFolderLocked(const std::string& folder);
// A cache key as a relative path inside the cache: a URL key ("scheme://...") gives its last two
// path components. Empty for a key that would leave the cache folder.
std::string CacheKeyToRelativePath(const std::string& key);
// Registers the manager's clean-up with the engine's start-up and clean-up list.
void RegisterAssetCacheCleanup();
