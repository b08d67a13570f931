#pragma once
// AssetBlobStore: the asset store of a save root. Records name a shareable asset (texture, audio
// clip, material...) by its 1-based index here instead of saving it. The numbering lives in a file
// of its own next to the saves, guarded by a lock file for the processes that share the root:
//
//   int32 entry count, then per entry: byte kind (0 no blob, 1 texture, 2 audio clip),
//   int32 key (from the scene's asset list), and for kinds 1 and 2: int32 length, that many bytes.
//
// Registering a scene's asset list gives each listed asset an index (a key already in the file
// keeps its index), appends the pixels of readable textures and the samples of storable clips as
// blobs, and records which live object stands for which index. On loading, an index gives back the
// live object when it still exists, or one rebuilt from its blob.
//
// The file is outside input: counts, kinds and lengths are checked against the file before
// anything is allocated or read, and a malformed file raises SaveDataError. A store made without
// paths lives in memory only (tests and tools).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/serializer/objects/FileLock.h"

class Object;

struct AssetBlobEntry
{
    int32_t length = 0;      // blob length; 0 for kind 0
    int32_t key = 0;
    int32_t instanceId = 0;  // the live object standing for the index; 0 when none is known
    int64_t position = 0;    // the blob's file position (kind 0: just after the key)
    uint8_t kind = 0;
};

// One element of a scene's asset list: an asset and its stable key.
struct SceneAssetEntry
{
    Object* asset = nullptr;
    int32_t key = 0;
};

// Blob bytes going to the store file, through the store's transfer buffer.
class AssetBlobSink
{
public:
    virtual ~AssetBlobSink() = default;
    virtual void Write(const void* data, size_t size) = 0;
    // The transfer buffer's size: writers that produce their bytes in pieces use fills of it.
    virtual size_t ChunkSize() const = 0;
};

// The bytes of one blob, read in order; reading past the blob raises SaveDataError.
class AssetBlobSource
{
public:
    virtual ~AssetBlobSource() = default;
    virtual void Read(void* data, size_t size) = 0;
    virtual int64_t Remaining() const = 0;
    virtual size_t ChunkSize() const = 0;
};

// How one blob kind is written and decoded; the texture and audio clip codecs are handed over at
// start-up by the library that knows those classes.
struct AssetBlobCodec
{
    bool (*canStore)(Object* asset) = nullptr;
    void (*write)(Object* asset, AssetBlobSink& sink) = nullptr;
    // The object decoded from the blob (null when it cannot be made).
    Object* (*read)(AssetBlobSource& source) = nullptr;
};

class AssetBlobStore
{
public:
    enum Kind : uint8_t
    {
        kNoBlob = 0,
        kTextureBlob = 1,
        kAudioClipBlob = 2,
    };
    static constexpr int32_t kEntryHeaderSize = 9;
    static constexpr int32_t kEmptyEntrySize = 5;

    // In memory only: Open, Close and the file operations do nothing.
    AssetBlobStore();
    AssetBlobStore(std::string dataPath, std::string lockPath);
    ~AssetBlobStore();
    AssetBlobStore(const AssetBlobStore&) = delete;
    AssetBlobStore& operator=(const AssetBlobStore&) = delete;

    // The codec of kind 1 or 2 (start-up).
    static void SetCodec(Kind kind, const AssetBlobCodec& codec);
    static const AssetBlobCodec* GetCodec(Kind kind);
    // The transfer buffer size for a device's physical memory in MiB.
    static int32_t TransferBufferSize(int32_t memoryMiB);

    // ---- file --------------------------------------------------------------------------------
    // Takes the lock, then opens (creating) the data file. False when the lock is held elsewhere or
    // the file cannot be opened; the store then stays closed.
    bool Open();
    // Writes the count, closes the file and releases the lock.
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    // Reads the table from the file (an empty file becomes a 4-byte count of 0). A malformed file
    // raises SaveDataError and leaves the table empty; the store then writes nothing to that file
    // (it stays as it was for the caller to set aside) until Reset.
    void LoadIndex();
    void ReadIndex();
    // Empties file and memory: afterwards the file is exactly four zero bytes. Logs an error on a
    // closed store.
    void Reset();
    // Registers a scene's asset list (null assets are skipped and take no index).
    void StoreAssets(const std::vector<SceneAssetEntry>& list);
    void WriteCount();

    // ---- lookups -------------------------------------------------------------------------------
    // The index that lists the instance id, or 0 when none does.
    int32_t TryGetIndex(int32_t instanceId) const;
    bool TryGetIndex(int32_t instanceId, int32_t& index) const;
    // The live object of an index; an object that is gone clears the entry's instance id.
    bool TryGetLive(int32_t index, Object*& out);
    // The object registered for an index at the last StoreAssets, or null.
    Object* GetHandleObject(int32_t index) const;
    // Live object, else the registered one.
    Object* GetObject(int32_t index);
    // Live object, else the object decoded from the entry's blob (none for kind 0).
    Object* LoadObject(int32_t index);
    Object* LoadEntryObject(int32_t index);
    // Records that a new object stands for the index.
    void SetInstance(int32_t index, int32_t instanceId);
    // Lists an instance id without a file entry (in-memory stores) and returns its index.
    int32_t Add(int32_t instanceId);
    void ClearHandles() { m_Handles.clear(); }
    // Drops instance map pairs whose object is gone and no registered handle holds.
    void Purge();
    bool IsStale(int32_t instanceId, int32_t index) const;

    int32_t GetCount() const { return m_Count; }
    bool IsDamaged() const { return m_Damaged; }
    const std::vector<AssetBlobEntry>& GetEntries() const { return m_Entries; }
    const std::string& GetDataPath() const { return m_DataPath; }
    const std::string& GetLockPath() const { return m_LockPath; }

private:
    class FileSink;
    class FileSource;

    int64_t FileLength() const;
    void ReadExact(int64_t position, void* data, size_t size) const;
    void WriteAt(int64_t position, const void* data, size_t size);
    void WriteEntryHeader(int64_t position, uint8_t kind, int32_t key, int32_t length);
    AssetBlobEntry AppendEntry(Object* asset, int32_t key);
    void ClearTable();

    std::string m_DataPath;
    std::string m_LockPath;
    std::unordered_map<int32_t, int32_t> m_IndexById;
    // Index to the instance id of the asset registered for it.
    std::unordered_map<int32_t, int32_t> m_Handles;
    std::vector<uint8_t> m_Transfer;
    FileLock m_Lock;
    std::vector<AssetBlobEntry> m_Entries;
    int32_t m_Count = 0;
    int m_Fd = -1;
    bool m_Damaged = false;
};
