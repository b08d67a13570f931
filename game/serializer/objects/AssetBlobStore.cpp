#include "game/serializer/objects/AssetBlobStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/objects/EngineHooks.h"

namespace
{
AssetBlobCodec g_Codecs[3];

void PutInt32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int32_t PhysicalMemoryMiB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<int32_t>(static_cast<int64_t>(pages) * pageSize / (1024 * 1024));
}

void StoreLog(const std::string& text) { LogString(("Asset store: " + text).c_str()); }
} // namespace

// Writes blob bytes at the end of the file through the transfer buffer.
class AssetBlobStore::FileSink : public AssetBlobSink
{
public:
    FileSink(AssetBlobStore& store, int64_t position) : m_Store(store), m_Position(position) {}
    ~FileSink() override = default;
    void Write(const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        std::vector<uint8_t>& buffer = m_Store.m_Transfer;
        while (size > 0)
        {
            const size_t n = std::min(size, buffer.size() - m_Used);
            std::memcpy(buffer.data() + m_Used, p, n);
            m_Used += n;
            p += n;
            size -= n;
            if (m_Used == buffer.size())
                Flush();
        }
    }
    size_t ChunkSize() const override { return m_Store.m_Transfer.size(); }
    void Flush()
    {
        if (m_Used == 0)
            return;
        m_Store.WriteAt(m_Position, m_Store.m_Transfer.data(), m_Used);
        m_Position += static_cast<int64_t>(m_Used);
        m_Used = 0;
    }
    int64_t End() const { return m_Position + static_cast<int64_t>(m_Used); }

private:
    AssetBlobStore& m_Store;
    int64_t m_Position;
    size_t m_Used = 0;
};

// Reads one blob from the file; the blob's recorded length bounds every read.
class AssetBlobStore::FileSource : public AssetBlobSource
{
public:
    FileSource(const AssetBlobStore& store, int64_t position, int64_t length) : m_Store(store), m_Position(position), m_End(position + length) {}
    void Read(void* data, size_t size) override
    {
        if (static_cast<int64_t>(size) > m_End - m_Position)
            throw SaveDataError("asset blob ends before its data (" + std::to_string(size) + " bytes wanted, " +
                                std::to_string(m_End - m_Position) + " left)");
        m_Store.ReadExact(m_Position, data, size);
        m_Position += static_cast<int64_t>(size);
    }
    int64_t Remaining() const override { return m_End - m_Position; }
    size_t ChunkSize() const override { return m_Store.m_Transfer.size(); }

private:
    const AssetBlobStore& m_Store;
    int64_t m_Position;
    int64_t m_End;
};

void AssetBlobStore::SetCodec(Kind kind, const AssetBlobCodec& codec)
{
    if (kind == kTextureBlob || kind == kAudioClipBlob)
        g_Codecs[kind] = codec;
}

const AssetBlobCodec* AssetBlobStore::GetCodec(Kind kind)
{
    if (kind != kTextureBlob && kind != kAudioClipBlob)
        return nullptr;
    return g_Codecs[kind].write != nullptr ? &g_Codecs[kind] : nullptr;
}

int32_t AssetBlobStore::TransferBufferSize(int32_t memoryMiB)
{
    if (memoryMiB >= 1500)
        return 1000000;
    if (memoryMiB < 750)
        return 100000;
    return 500000;
}

AssetBlobStore::AssetBlobStore() = default;

AssetBlobStore::AssetBlobStore(std::string dataPath, std::string lockPath) : m_DataPath(std::move(dataPath)), m_LockPath(std::move(lockPath))
{
    m_Transfer.resize(static_cast<size_t>(TransferBufferSize(PhysicalMemoryMiB())));
    StoreLog("data file " + m_DataPath + ", lock file " + m_LockPath);
}

AssetBlobStore::~AssetBlobStore()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
}

bool AssetBlobStore::Open()
{
    if (m_DataPath.empty())
        return false;
    if (IsOpen())
    {
        StoreLog("already open");
        return true;
    }
    if (!m_Lock.Acquire(m_LockPath))
        return false;
    const int fd = ::open(m_DataPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        m_Lock.Release();
        return false;
    }
    m_Fd = fd;
    StoreLog("opened");
    return true;
}

void AssetBlobStore::Close()
{
    if (!IsOpen())
        return;
    try
    {
        WriteCount();
        ::fsync(m_Fd);
    }
    catch (const SaveDataError& e)
    {
        ErrorString((std::string("Asset store: the entry count could not be written: ") + e.what()).c_str());
    }
    ::close(m_Fd);
    m_Fd = -1;
    m_Lock.Release();
    StoreLog("closed");
}

int64_t AssetBlobStore::FileLength() const
{
    struct stat st = {};
    if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

void AssetBlobStore::ReadExact(int64_t position, void* data, size_t size) const
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::pread(m_Fd, p, size, position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SaveDataError("asset store file ends early at " + std::to_string(position));
        p += n;
        size -= static_cast<size_t>(n);
        position += n;
    }
}

void AssetBlobStore::WriteAt(int64_t position, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::pwrite(m_Fd, p, size, position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SaveDataError(std::string("asset store file could not be written: ") + std::strerror(errno));
        p += n;
        size -= static_cast<size_t>(n);
        position += n;
    }
}

void AssetBlobStore::WriteCount()
{
    if (!IsOpen() || m_Damaged)
        return;
    uint8_t bytes[4];
    PutInt32(bytes, m_Count);
    WriteAt(0, bytes, 4);
}

void AssetBlobStore::ClearTable()
{
    m_Entries.clear();
    m_Count = 0;
}

void AssetBlobStore::LoadIndex()
{
    if (!IsOpen())
        return;
    if (FileLength() == 0)
    {
        m_Damaged = false;
        ClearTable();
        WriteCount();
        return;
    }
    ReadIndex();
}

void AssetBlobStore::ReadIndex()
{
    const int64_t fileLength = FileLength();
    uint8_t header[kEntryHeaderSize];
    try
    {
        if (fileLength < 4)
            throw SaveDataError("asset store file is shorter than its count");
        ReadExact(0, header, 4);
        const int32_t count = GetInt32(header);
        if (count == static_cast<int32_t>(m_Entries.size()) && count == m_Count)
            return;
        // Every entry takes at least five bytes: a count the file cannot hold is refused before
        // the table is sized by it.
        if (count < 0 || static_cast<int64_t>(count) > (fileLength - 4) / kEmptyEntrySize)
            throw SaveDataError("asset store count " + std::to_string(count) + " does not fit a file of " + std::to_string(fileLength) + " bytes");
        std::vector<AssetBlobEntry> table;
        table.reserve(static_cast<size_t>(count));
        int64_t position = 4;
        while (position < fileLength)
        {
            if (static_cast<int32_t>(table.size()) == count)
                throw SaveDataError("asset store holds more entries than its count " + std::to_string(count));
            AssetBlobEntry e;
            ReadExact(position, header, 1);
            e.kind = header[0];
            if (e.kind > kAudioClipBlob)
                throw SaveDataError("asset store entry " + std::to_string(table.size() + 1) + " has the unknown kind " + std::to_string(e.kind));
            if (e.kind != kNoBlob)
            {
                if (fileLength - position - 1 < 8)
                    throw SaveDataError("asset store ends inside an entry header");
                ReadExact(position + 1, header + 1, 8);
                e.key = GetInt32(header + 1);
                e.length = GetInt32(header + 5);
                e.position = position + kEntryHeaderSize;
                if (e.length < 0 || e.length > fileLength - e.position)
                    throw SaveDataError("asset store entry " + std::to_string(table.size() + 1) + " has the bad blob length " + std::to_string(e.length));
                position = e.position + e.length;
            }
            else
            {
                if (fileLength - position - 1 < 4)
                    throw SaveDataError("asset store ends inside an entry");
                ReadExact(position + 1, header + 1, 4);
                e.key = GetInt32(header + 1);
                e.position = position + kEmptyEntrySize;
                position = e.position;
            }
            table.push_back(e);
        }
        if (static_cast<int32_t>(table.size()) != count)
            throw SaveDataError("asset store lists " + std::to_string(count) + " entries but holds " + std::to_string(table.size()));
        // Objects known for an index stay known across a re-read of the same file.
        for (size_t i = 0; i < table.size() && i < m_Entries.size(); ++i)
            if (table[i].key == m_Entries[i].key)
                table[i].instanceId = m_Entries[i].instanceId;
        m_Entries = std::move(table);
        m_Count = count;
        m_Damaged = false;
    }
    catch (const SaveDataError&)
    {
        m_Damaged = true;
        ClearTable();
        m_IndexById.clear();
        m_Handles.clear();
        throw;
    }
}

void AssetBlobStore::Reset()
{
    if (!IsOpen())
    {
        ErrorString("Asset store: reset of a closed store");
        return;
    }
    if (::ftruncate(m_Fd, 0) != 0)
        ErrorString((std::string("Asset store: the file could not be emptied: ") + std::strerror(errno)).c_str());
    m_IndexById.clear();
    m_Handles.clear();
    ClearTable();
    m_Damaged = false;
    WriteCount();
    ::fsync(m_Fd);
}

void AssetBlobStore::WriteEntryHeader(int64_t position, uint8_t kind, int32_t key, int32_t length)
{
    uint8_t header[kEntryHeaderSize];
    header[0] = kind;
    PutInt32(header + 1, key);
    PutInt32(header + 5, length);
    WriteAt(position, header, kind == kNoBlob ? kEmptyEntrySize : kEntryHeaderSize);
}

AssetBlobEntry AssetBlobStore::AppendEntry(Object* asset, int32_t key)
{
    const int64_t p = FileLength();
    AssetBlobEntry e;
    e.key = key;
    for (Kind kind : {kTextureBlob, kAudioClipBlob})
    {
        const AssetBlobCodec* codec = GetCodec(kind);
        if (codec == nullptr || (codec->canStore != nullptr && !codec->canStore(asset)))
            continue;
        uint8_t placeholder[kEntryHeaderSize] = {};
        WriteAt(p, placeholder, kEntryHeaderSize);
        FileSink sink(*this, p + kEntryHeaderSize);
        codec->write(asset, sink);
        sink.Flush();
        const int64_t length = sink.End() - p - kEntryHeaderSize;
        if (length == 0)
        {
            // The codec stored nothing (its data could not be read): the asset is listed without a
            // blob.
            if (::ftruncate(m_Fd, p) != 0)
                throw SaveDataError(std::string("asset store file could not be cut back: ") + std::strerror(errno));
            break;
        }
        if (length > INT32_MAX)
            throw SaveDataError("asset blob of key " + std::to_string(key) + " is too large");
        WriteEntryHeader(p, kind, key, static_cast<int32_t>(length));
        e.kind = kind;
        e.length = static_cast<int32_t>(length);
        e.position = p + kEntryHeaderSize;
        return e;
    }
    WriteEntryHeader(p, kNoBlob, key, 0);
    e.position = p + kEmptyEntrySize;
    return e;
}

void AssetBlobStore::StoreAssets(const std::vector<SceneAssetEntry>& list)
{
    if (!IsOpen() || m_Damaged)
        return;
    std::unordered_map<int32_t, int32_t> indexByKey;
    indexByKey.reserve(m_Entries.size() * 2 + 1);
    for (size_t i = 0; i < m_Entries.size(); ++i)
        indexByKey.emplace(m_Entries[i].key, static_cast<int32_t>(i + 1));
    bool appended = false;
    for (const SceneAssetEntry& item : list)
    {
        if (item.asset == nullptr)
            continue;
        const int32_t instanceId = item.asset->GetInstanceID();
        if (auto it = indexByKey.find(item.key); it != indexByKey.end())
        {
            m_Handles[it->second] = instanceId;
            m_IndexById[instanceId] = it->second;
            continue;
        }
        const int32_t index = m_Count + 1;
        AssetBlobEntry e = AppendEntry(item.asset, item.key);
        m_Count = index;
        m_Handles[index] = instanceId;
        m_IndexById[instanceId] = index;
        m_Entries.push_back(e);
        indexByKey.emplace(item.key, index);
        WriteCount();
        appended = true;
    }
    if (appended)
        ::fdatasync(m_Fd);
}

int32_t AssetBlobStore::TryGetIndex(int32_t instanceId) const
{
    int32_t index = 0;
    return TryGetIndex(instanceId, index) ? index : 0;
}

bool AssetBlobStore::TryGetIndex(int32_t instanceId, int32_t& index) const
{
    auto it = m_IndexById.find(instanceId);
    index = it != m_IndexById.end() ? it->second : 0;
    return it != m_IndexById.end();
}

bool AssetBlobStore::TryGetLive(int32_t index, Object*& out)
{
    out = nullptr;
    if (index < 1 || index > static_cast<int32_t>(m_Entries.size()))
        return false;
    AssetBlobEntry& e = m_Entries[static_cast<size_t>(index - 1)];
    if (e.instanceId == 0)
        return false;
    out = EngineHooks::ObjectFromInstanceId(e.instanceId);
    if (out == nullptr)
        e.instanceId = 0;
    return out != nullptr;
}

Object* AssetBlobStore::GetHandleObject(int32_t index) const
{
    auto it = m_Handles.find(index);
    return it != m_Handles.end() ? EngineHooks::ObjectFromInstanceId(it->second) : nullptr;
}

Object* AssetBlobStore::GetObject(int32_t index)
{
    Object* live = nullptr;
    if (TryGetLive(index, live))
        return live;
    if (index < 1 || index > static_cast<int32_t>(m_Entries.size()))
        return nullptr;
    Object* handled = GetHandleObject(index);
    if (handled != nullptr)
        m_Entries[static_cast<size_t>(index - 1)].instanceId = handled->GetInstanceID();
    return handled;
}

Object* AssetBlobStore::LoadObject(int32_t index)
{
    Object* live = nullptr;
    if (TryGetLive(index, live))
        return live;
    if (index < 1 || index > static_cast<int32_t>(m_Entries.size()) || m_Entries[static_cast<size_t>(index - 1)].kind == kNoBlob)
        return nullptr;
    Object* made = LoadEntryObject(index);
    if (made != nullptr)
        SetInstance(index, made->GetInstanceID());
    return made;
}

Object* AssetBlobStore::LoadEntryObject(int32_t index)
{
    if (index < 1 || index > static_cast<int32_t>(m_Entries.size()))
        return nullptr;
    const AssetBlobEntry& e = m_Entries[static_cast<size_t>(index - 1)];
    if (e.kind == kNoBlob)
        return nullptr;
    const AssetBlobCodec* codec = GetCodec(static_cast<Kind>(e.kind));
    if (codec == nullptr || codec->read == nullptr || !IsOpen())
        throw SaveDataError("asset store entry " + std::to_string(index) + " of kind " + std::to_string(e.kind) + " cannot be read here");
    FileSource source(*this, e.position, e.length);
    return codec->read(source);
}

void AssetBlobStore::SetInstance(int32_t index, int32_t instanceId)
{
    if (index < 1 || index > static_cast<int32_t>(m_Entries.size()))
        return;
    AssetBlobEntry& e = m_Entries[static_cast<size_t>(index - 1)];
    if (e.instanceId != 0)
    {
        auto it = m_IndexById.find(e.instanceId);
        if (it != m_IndexById.end() && it->second == index)
            m_IndexById.erase(it);
    }
    e.instanceId = instanceId;
    m_IndexById[instanceId] = index;
}

int32_t AssetBlobStore::Add(int32_t instanceId)
{
    if (const int32_t index = TryGetIndex(instanceId))
        return index;
    AssetBlobEntry e;
    e.instanceId = instanceId;
    m_Entries.push_back(e);
    m_Count = static_cast<int32_t>(m_Entries.size());
    m_IndexById[instanceId] = m_Count;
    return m_Count;
}

bool AssetBlobStore::IsStale(int32_t instanceId, int32_t index) const
{
    if (EngineHooks::ObjectExistsById(instanceId))
        return false;
    auto it = m_Handles.find(index);
    return it == m_Handles.end() || it->second != instanceId;
}

void AssetBlobStore::Purge()
{
    for (auto it = m_IndexById.begin(); it != m_IndexById.end();)
    {
        if (IsStale(it->first, it->second))
            it = m_IndexById.erase(it);
        else
            ++it;
    }
}
