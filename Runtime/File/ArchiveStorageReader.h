#pragma once
// Reads one archive container: its header, block table and directory, and any byte range of its
// uncompressed data stream, decoding only the blocks that the range touches. Decoded blocks are
// kept in a cache shared by every user of the reader, so that many open node files and threads
// can read one archive at once. The archive file is open only while someone needs it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/File/ArchiveFormat.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"

class IDecompressor;
class MemoryFile;

struct ArchiveBlockCacheEntry
{
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    uint32_t block = kNoBlock;
    uint32_t windowStart = 0;
    // The decoded bytes of the window; `borrowed` replaces them while a whole block is decoded
    // straight into a caller's buffer.
    std::vector<uint8_t> decoded;
    uint8_t* borrowed = nullptr;
    uint64_t windowLength = 0;
    std::atomic<int32_t> users{0};
    std::atomic<int32_t> busy{0};
    uint32_t stamp = 0;
    void* stream = nullptr;
    uint32_t streamCode = 0;
    std::vector<uint8_t> input;
    uint32_t inputPosition = 0;
    uint32_t loaded = 0;

    uint8_t* Window() { return borrowed != nullptr ? borrowed : decoded.data(); }
};

class ArchiveStorageReader
{
public:
    explicit ArchiveStorageReader(MemLabelId label);
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    void AddReference() { m_RefCount.fetch_add(1); }
    // The release that reaches 0 destroys the reader.
    void Release();

    // 0 success, 1 read failure, -1 format or support error. The reader stays valid either way
    // and is released by the caller.
    int Open(const FileSystemEntry& entry, uint64_t startOffset, bool closeWhenIdle, bool logErrors);

    bool AcquireFile(bool logErrors);
    void ReleaseFile();

    // Reads from the uncompressed data stream. Fails for a position at or past its end; a range
    // that runs past the end gives the bytes up to it.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead);
    bool HasCompressedStreamedBlocks() const;
    // Where a node's bytes lie unchanged in a plain file; false when any block it touches is
    // compressed.
    bool GetNodeFileLocation(const ArchiveNode& node, core::string& outPath, uint64_t* outPosition, uint64_t* outSize);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const std::vector<ArchiveBlockInfo>& GetBlocks() const { return m_Blocks; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    const std::vector<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryReady() const { return m_DirectoryReady.load(); }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint32_t GetLargestBufferEstimate() const { return m_LargestBufferEstimate; }
    // The end of the uncompressed data stream.
    uint64_t GetDataStreamSize() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    ArchiveForm GetForm() const { return m_Form; }
    const FileSystemEntry& GetFileEntry() const { return m_FileEntry; }
    int GetOpenCount();
    size_t GetCacheEntryCount();

    const std::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const std::string& prefix) { m_MountPrefix = prefix; }
    const std::string& GetArchiveDirectoryPath() const { return m_ArchiveDirectory; }
    void SetArchiveDirectoryPath(const std::string& path) { m_ArchiveDirectory = path; }

    // Destroyed through Release only.
    ~ArchiveStorageReader();

private:

    int ReadHeaderAndTables(uint64_t startOffset);
    int ReadCurrentBlocksInfo(uint64_t startOffset);
    bool BuildOffsetTables();
    bool FindBlockIndex(uint64_t position, uint32_t* outBlock) const;

    bool ReadStoredBytes(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead);
    uint64_t FileSizeNow();
    bool ReadWholeBlock(uint32_t block, uint8_t* buffer, uint64_t* outRead);
    bool ReadBlockRange(uint32_t block, uint64_t offset, uint64_t length, uint8_t* buffer, uint64_t* outRead);
    ArchiveBlockCacheEntry* FindCachedBlock(uint32_t block, uint64_t offset);
    ArchiveBlockCacheEntry* AcquireCacheEntry(uint32_t block, int* outResult);
    void AssignCacheEntry(ArchiveBlockCacheEntry* entry, uint32_t block);
    void ReleaseCacheEntry(ArchiveBlockCacheEntry* entry);
    void DestroyEntryStream(ArchiveBlockCacheEntry* entry);
    int DecodeWholeBlock(ArchiveBlockCacheEntry* entry);
    int DecodeStreamedPiece(ArchiveBlockCacheEntry* entry, uint64_t limit);
    IDecompressor* GetDecompressor(uint32_t code);
    void AccumulateDirectory(uint64_t position, const uint8_t* data, uint64_t size);
    void FreeCache();

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    ArchiveHeader m_Header;
    ArchiveForm m_Form = kArchiveFormCurrent;
    uint8_t m_Hash[16] = {};
    std::vector<ArchiveBlockInfo> m_Blocks;
    std::vector<ArchiveNode> m_Nodes;
    std::vector<uint64_t> m_UncompressedOffsets;
    std::vector<uint64_t> m_CompressedOffsets;
    uint32_t m_LargestBufferEstimate = 0;
    MemoryFile* m_DirectoryAccumulator = nullptr;
    Mutex m_DirectoryMutex;
    std::atomic<bool> m_DirectoryReady{false};
    FileSystemEntry m_FileEntry;
    FileAccessor m_File;
    bool m_CloseWhenIdle = true;
    uint64_t m_DataOffset = 0;
    int m_OpenCount = 0;
    Mutex m_FileMutex;
    std::string m_MountPrefix;
    std::string m_ArchiveDirectory;
    bool m_LegacyLzmaSkip = false;
    std::vector<ArchiveBlockCacheEntry*> m_Cache;
    Mutex m_CacheMutex;
    IDecompressor* m_Decompressors[kArchiveCompressionCount + 1] = {};
    Mutex m_DecompressorMutex;
    std::atomic<uint32_t> m_NextStamp{0};
};

int OpenArchiveStorage(ArchiveStorageReader* reader, const FileSystemEntry& entry, uint64_t startOffset, bool closeWhenIdle, bool logErrors);
// Builds the entry from the path; close-when-idle and logging on.
int OpenArchiveStorageFromPath(ArchiveStorageReader* reader, const char* path);
