#include "Runtime/File/ArchiveStorageReader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Streamed blocks are decoded in windows of this size.
constexpr uint64_t kReaderStreamedPiece = 65536;
// Compressed input is loaded in pieces of at most this size, whatever the window.
constexpr uint64_t kReaderMaxInputPiece = 1u << 20;
// The directory of the older forms sits at the start of the data stream; data that far in without
// a complete directory is not such an archive.
constexpr uint64_t kReaderMaxLegacyDirectory = 16u << 20;
// A non-streamed block is decoded whole into memory: its size must be believable for the codec and
// the bytes it is stored in, checked before anything is allocated.
constexpr uint64_t kReaderMaxWholeBlock = 256u << 20;

// Whether the codec can make `uncompressed` bytes out of `compressed` stored ones (its best ratio,
// with slack for small inputs).
bool IsBelievableCompressedSize(uint32_t code, uint64_t compressed, uint64_t uncompressed)
{
    const uint64_t ratio = code == kArchiveCompressionLzma ? 16384 : 256;
    return uncompressed <= compressed * ratio + 65536;
}

bool IsBelievableArchiveBlock(const ArchiveBlockInfo& b)
{
    return b.uncompressedSize <= kReaderMaxWholeBlock && IsBelievableCompressedSize(b.Compression(), b.compressedSize, b.uncompressedSize);
}
} // namespace

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label) : m_Label(label)
{
    InitArchiveHeaderDefaults(m_Header);
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryAccumulator != nullptr)
        VIVOV_DELETE(m_DirectoryAccumulator, m_Label);
    FreeCache();
    for (IDecompressor*& d : m_Decompressors)
    {
        DestroyDecompressor(d, kMemFile);
        d = nullptr;
    }
    if (m_OpenCount > 0)
        m_File.Close();
}

void ArchiveStorageReader::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
    {
        MemLabelId label = m_Label;
        VIVOV_DELETE(this, label);
    }
}

int ArchiveStorageReader::GetOpenCount()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_OpenCount;
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.size();
}

int ArchiveStorageReader::Open(const FileSystemEntry& entry, uint64_t startOffset, bool closeWhenIdle, bool logErrors)
{
    m_FileEntry = entry;
    m_CloseWhenIdle = closeWhenIdle;
    if (!AcquireFile(logErrors))
        return kArchiveReadFormatError;
    int result;
    {
        Mutex::AutoLock lock(m_FileMutex);
        result = ReadHeaderAndTables(startOffset);
    }
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveReadFormatError && logErrors)
            ErrorString(FormatString("Unable to read header from archive file: %s", m_FileEntry.Path()).c_str());
        m_Blocks.clear();
        m_Nodes.clear();
        m_UncompressedOffsets.clear();
        m_CompressedOffsets.clear();
        ReleaseFile();
        return result;
    }
    return kArchiveReadOk;
}

bool ArchiveStorageReader::AcquireFile(bool logErrors)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount > 0)
    {
        ++m_OpenCount;
        return true;
    }
    if (!m_File.Open(m_FileEntry, kFileModeRead))
    {
        m_File.Close();
        if (logErrors)
            ErrorString(FormatString("Unable to open archive file: %s", m_FileEntry.Path()).c_str());
        return false;
    }
    m_OpenCount = 1;
    return true;
}

void ArchiveStorageReader::ReleaseFile()
{
    if (!m_CloseWhenIdle)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount == 0 || --m_OpenCount > 0)
        return;
    m_File.Close();
    // A path-less entry (a file object behind an adapter) serves one open-close cycle: its adapter
    // is gone now, so a later acquire must fail instead of reaching it.
    if (m_FileEntry.Handler() == nullptr)
        m_FileEntry.SetHandlers(nullptr, nullptr);
    FreeCache();
}

void ArchiveStorageReader::FreeCache()
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (ArchiveBlockCacheEntry* e : m_Cache)
    {
        DestroyEntryStream(e);
        VIVOV_DELETE(e, m_Label);
    }
    m_Cache.clear();
}

IDecompressor* ArchiveStorageReader::GetDecompressor(uint32_t code)
{
    if (code == kArchiveCompressionNone)
        return nullptr;
    Mutex::AutoLock lock(m_DecompressorMutex);
    if (code > kArchiveCompressionCount)
        return CreateDecompressor(code, kMemFile); // logs and gives none
    if (m_Decompressors[code] == nullptr)
        m_Decompressors[code] = CreateDecompressor(code, kMemFile);
    return m_Decompressors[code];
}

// ---- header and tables --------------------------------------------------------------------------

int ArchiveStorageReader::ReadHeaderAndTables(uint64_t startOffset)
{
    if (!m_File.Seek(static_cast<int64_t>(startOffset), kFileSeekBegin))
        return kArchiveReadShort;
    int r = DetectArchiveSignature(m_File, m_Header, &m_Form);
    if (r != kArchiveReadOk)
        return r;
    uint64_t dataPosition = 0;
    switch (m_Form)
    {
        case kArchiveFormLegacyArchive:
            r = ReadLegacyArchive(m_File, m_Header, m_Blocks, m_Nodes, &dataPosition);
            if (r != kArchiveReadOk)
                return r;
            m_DirectoryReady.store(true);
            break;
        case kArchiveFormLegacyRaw:
        case kArchiveFormLegacyWeb:
            r = ReadLegacyStreamHeader(m_File, m_Form, m_Header, m_Blocks, &dataPosition);
            if (r != kArchiveReadOk)
                return r;
            m_DirectoryReady.store(false);
            break;
        case kArchiveFormCurrent:
            r = ReadArchiveHeaderFields(m_File, m_Header);
            if (r != kArchiveReadOk)
                return r;
            r = ReadCurrentBlocksInfo(startOffset);
            if (r != kArchiveReadOk)
                return r;
            dataPosition = GetArchiveDataPosition(m_Header);
            break;
    }
    m_DataOffset = startOffset + dataPosition;
    if (!m_File.Seek(static_cast<int64_t>(m_DataOffset), kFileSeekBegin))
        return kArchiveReadShort;
    if (m_Form == kArchiveFormLegacyWeb && !m_Blocks.empty() && m_Blocks[0].compressedSize > 8)
    {
        m_LegacyLzmaSkip = true;
        m_Blocks[0].compressedSize -= 8;
    }
    if (!BuildOffsetTables())
        return kArchiveReadFormatError;

    if (m_Form == kArchiveFormLegacyRaw)
    {
        // The raw form's directory is read at once from the start of its data.
        uint64_t available = FileSizeNow() > m_DataOffset ? FileSizeNow() - m_DataOffset : 0;
        uint64_t n = std::min<uint64_t>({ available, GetDataStreamSize(), kReaderMaxLegacyDirectory });
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        uint64_t got = 0;
        if (n != 0 && !m_File.ReadAt(m_DataOffset, n, bytes.data(), &got))
            return kArchiveReadShort;
        r = ReadLegacyDirectory(bytes.data(), got, m_Nodes);
        if (r != kArchiveReadOk)
            return r;
        m_DirectoryReady.store(true);
    }
    return kArchiveReadOk;
}

int ArchiveStorageReader::ReadCurrentBlocksInfo(uint64_t startOffset)
{
    uint64_t position = 0;
    if (!GetArchiveBlocksInfoPosition(m_Header, &position))
        return kArchiveReadFormatError;
    position += startOffset;
    if (!m_File.Seek(static_cast<int64_t>(position), kFileSeekBegin))
        return kArchiveReadShort;
    const uint64_t fileSize = FileSizeNow();
    const uint64_t available = fileSize > position ? fileSize - position : 0;
    const uint32_t code = m_Header.flags & kArchiveCompressionMask;
    const bool withDirectory = (m_Header.flags & kArchiveDirectoryInBlocksInfo) != 0;
    if (m_Header.uncompressedBlocksInfoSize > kArchiveMaxBlocksInfoSize)
        return kArchiveReadFormatError;
    std::vector<uint8_t> section;
    if (code != kArchiveCompressionNone)
    {
        IDecompressor* decompressor = GetDecompressor(code);
        if (decompressor == nullptr)
            return kArchiveReadFormatError;
        if (m_Header.compressedBlocksInfoSize > available)
            return kArchiveReadShort;
        // A tiny archive claiming a huge section made every open allocate and clear up to the
        // section limit before the decompressor refused it.
        if (!IsBelievableCompressedSize(code, m_Header.compressedBlocksInfoSize, m_Header.uncompressedBlocksInfoSize))
            return kArchiveReadFormatError;
        std::vector<uint8_t> stored(m_Header.compressedBlocksInfoSize);
        uint64_t got = 0;
        if (!m_File.Read(stored.size(), stored.data(), &got) || got != stored.size())
            return kArchiveReadShort;
        section.resize(m_Header.uncompressedBlocksInfoSize);
        uint64_t in = stored.size(), out = section.size();
        if (!decompressor->Decompress(stored.data(), &in, section.data(), &out) || out != section.size())
            return kArchiveReadShort;
    }
    else
    {
        // Stored raw: parsed from the bytes that are there, never more than the section claims.
        uint64_t n = std::min<uint64_t>(m_Header.uncompressedBlocksInfoSize, available);
        section.resize(static_cast<size_t>(n));
        uint64_t got = 0;
        if (n != 0 && !m_File.Read(n, section.data(), &got))
            return kArchiveReadShort;
        section.resize(static_cast<size_t>(got));
    }
    int r = ParseArchiveBlocksInfo(section.data(), section.size(), withDirectory, m_Hash, m_Blocks, m_Nodes);
    if (r != kArchiveReadOk)
        return r;
    m_DirectoryReady.store(withDirectory);
    return kArchiveReadOk;
}

bool ArchiveStorageReader::BuildOffsetTables()
{
    m_UncompressedOffsets.assign(m_Blocks.size() + 1, 0);
    m_CompressedOffsets.assign(m_Blocks.size() + 1, 0);
    float smallestRatio = FLT_MAX;
    uint64_t estimate = 65536;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        const ArchiveBlockInfo& b = m_Blocks[i];
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + b.uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + b.compressedSize;
        if (!b.IsStreamed() && b.compressedSize > estimate)
            estimate = b.compressedSize;
        // A block of no bytes has no ratio; it would divide by zero.
        if (b.uncompressedSize != 0)
            smallestRatio = std::min(smallestRatio, float(b.compressedSize) / float(b.uncompressedSize));
    }
    if (m_Blocks.empty())
    {
        m_LargestBufferEstimate = 0;
        return true;
    }
    double value = smallestRatio > 0.0f && smallestRatio != FLT_MAX ? double(estimate) / smallestRatio : double(estimate);
    m_LargestBufferEstimate = value >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(value);
    return true;
}

bool ArchiveStorageReader::FindBlockIndex(uint64_t position, uint32_t* outBlock) const
{
    if (m_UncompressedOffsets.size() < 2 || position >= m_UncompressedOffsets.back())
        return false;
    auto it = std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), position);
    size_t index = static_cast<size_t>(it - m_UncompressedOffsets.begin()) - 1;
    // Blocks of no bytes share their start with the next block; upper_bound skips them.
    *outBlock = static_cast<uint32_t>(index);
    return true;
}

bool ArchiveStorageReader::HasCompressedStreamedBlocks() const
{
    for (const ArchiveBlockInfo& b : m_Blocks)
        if (b.Compression() != 0 && b.IsStreamed())
            return true;
    return false;
}

// ---- reading ------------------------------------------------------------------------------------

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (outRead != nullptr)
        *outRead = 0;
    uint32_t block = 0;
    if (m_UncompressedOffsets.empty() || !FindBlockIndex(position, &block))
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t produced = 0;
    for (; produced < size && block < m_Blocks.size(); ++block)
    {
        const uint64_t blockStart = m_UncompressedOffsets[block];
        const uint64_t offset = produced == 0 ? position - blockStart : 0;
        const uint64_t blockSize = m_Blocks[block].uncompressedSize;
        if (offset >= blockSize)
            continue;
        const uint64_t piece = std::min(size - produced, blockSize - offset);
        uint64_t got = 0;
        bool ok = offset == 0 && piece == blockSize ? ReadWholeBlock(block, out + produced, &got)
                                                    : ReadBlockRange(block, offset, piece, out + produced, &got);
        if (!ok)
            return false;
        produced += got;
        if (got < piece)
            break;
    }
    if (produced > 0 && !m_DirectoryReady.load())
        AccumulateDirectory(position, out, produced);
    if (outRead != nullptr)
        *outRead = produced;
    return true;
}

uint64_t ArchiveStorageReader::FileSizeNow()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_File.GetSize();
}

bool ArchiveStorageReader::ReadStoredBytes(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    *outRead = 0;
    Mutex::AutoLock lock(m_FileMutex);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    if (m_LegacyLzmaSkip)
    {
        // The older web form keeps an 8-byte size after the 5 property bytes: skip it.
        if (position <= 4)
        {
            uint64_t head = std::min<uint64_t>(size, 5 - position);
            uint64_t got = 0;
            if (!m_File.ReadAt(m_DataOffset + position, head, out, &got))
                return false;
            total += got;
            if (got < head || head == size)
            {
                *outRead = total;
                return true;
            }
            position += head;
            out += head;
            size -= head;
        }
        position += 8;
    }
    uint64_t got = 0;
    if (!m_File.ReadAt(m_DataOffset + position, size, out, &got))
        return false;
    *outRead = total + got;
    return true;
}

bool ArchiveStorageReader::ReadWholeBlock(uint32_t block, uint8_t* buffer, uint64_t* outRead)
{
    const ArchiveBlockInfo& info = m_Blocks[block];
    *outRead = 0;
    if (info.Compression() == kArchiveCompressionNone)
        return ReadStoredBytes(m_CompressedOffsets[block], info.uncompressedSize, buffer, outRead);
    ArchiveBlockCacheEntry entry;
    entry.borrowed = buffer;
    AssignCacheEntry(&entry, block);
    int result = info.IsStreamed() ? DecodeStreamedPiece(&entry, info.uncompressedSize) : DecodeWholeBlock(&entry);
    if (result == 0)
        *outRead = info.IsStreamed() ? entry.windowLength : info.uncompressedSize;
    DestroyEntryStream(&entry);
    return result >= 0;
}

bool ArchiveStorageReader::ReadBlockRange(uint32_t block, uint64_t offset, uint64_t length, uint8_t* buffer, uint64_t* outRead)
{
    const ArchiveBlockInfo& info = m_Blocks[block];
    *outRead = 0;
    if (info.Compression() == kArchiveCompressionNone)
        return ReadStoredBytes(m_CompressedOffsets[block] + offset, length, buffer, outRead);
    ArchiveBlockCacheEntry* entry = FindCachedBlock(block, offset);
    if (entry == nullptr)
    {
        int result = 0;
        entry = AcquireCacheEntry(block, &result);
        if (entry == nullptr)
            return result == 1; // decoded short: no bytes, but no failure either
    }
    uint64_t copied = 0;
    bool ok = true;
    while (copied < length)
    {
        const uint64_t want = offset + copied;
        if (want >= uint64_t(entry->windowStart) + entry->windowLength)
        {
            int r = DecodeStreamedPiece(entry, kReaderStreamedPiece);
            if (r < 0)
            {
                ok = false;
                break;
            }
            if (r == 1 && entry->windowLength == 0)
                break;
            if (want >= uint64_t(entry->windowStart) + entry->windowLength)
                break;
        }
        if (want < entry->windowStart)
            break;
        const uint64_t inWindow = want - entry->windowStart;
        const uint64_t piece = std::min(length - copied, entry->windowLength - inWindow);
        std::memcpy(buffer + copied, entry->Window() + inWindow, static_cast<size_t>(piece));
        copied += piece;
    }
    ReleaseCacheEntry(entry);
    *outRead = copied;
    return ok;
}

ArchiveBlockCacheEntry* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint64_t offset)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    m_CacheMutex.Lock();
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        ArchiveBlockCacheEntry* e = m_Cache[i];
        if (e->block != block)
            continue;
        if (!streamed)
        {
            e->users.fetch_add(1);
            m_CacheMutex.Unlock();
            // Another reader is decoding it: wait, then share the decoded bytes.
            while (e->busy.load() != 0)
                Thread::Sleep(0.01);
            m_CacheMutex.Lock();
            if (e->block != block)
            {
                e->users.fetch_sub(1);
                m_CacheMutex.Unlock();
                return nullptr;
            }
            e->stamp = ++m_NextStamp;
            m_CacheMutex.Unlock();
            return e;
        }
        int32_t expected = 0;
        if (!e->busy.compare_exchange_strong(expected, 1))
            continue;
        if (e->windowStart <= offset && offset <= uint64_t(e->windowStart) + e->windowLength)
        {
            e->users.fetch_add(1);
            e->stamp = ++m_NextStamp;
            m_CacheMutex.Unlock();
            return e;
        }
        e->busy.store(0);
    }
    m_CacheMutex.Unlock();
    return nullptr;
}

ArchiveBlockCacheEntry* ArchiveStorageReader::AcquireCacheEntry(uint32_t block, int* outResult)
{
    ArchiveBlockCacheEntry* chosen = nullptr;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (ArchiveBlockCacheEntry* e : m_Cache)
        {
            if (e->users.load() != 0)
                continue;
            int32_t expected = 0;
            if (!e->busy.compare_exchange_strong(expected, 1))
                continue;
            if (e->users.load() != 0)
            {
                e->busy.store(0);
                continue;
            }
            if (chosen == nullptr || e->stamp < chosen->stamp)
            {
                if (chosen != nullptr)
                    chosen->busy.store(0);
                chosen = e;
            }
            else
            {
                e->busy.store(0);
            }
        }
        if (chosen == nullptr)
        {
            chosen = VIVOV_NEW(ArchiveBlockCacheEntry, m_Label);
            chosen->busy.store(1);
            m_Cache.push_back(chosen);
        }
        AssignCacheEntry(chosen, block);
        chosen->users.store(1);
    }
    const bool streamed = m_Blocks[block].IsStreamed();
    int result = streamed ? DecodeStreamedPiece(chosen, kReaderStreamedPiece) : DecodeWholeBlock(chosen);
    *outResult = result;
    if (result >= 0 && !(result == 1 && !streamed))
    {
        if (!streamed)
            chosen->busy.store(0);
        return chosen;
    }
    Mutex::AutoLock lock(m_CacheMutex);
    AssignCacheEntry(chosen, ArchiveBlockCacheEntry::kNoBlock);
    chosen->users.fetch_sub(1);
    chosen->busy.store(0);
    return nullptr;
}

void ArchiveStorageReader::DestroyEntryStream(ArchiveBlockCacheEntry* entry)
{
    if (entry->stream == nullptr)
        return;
    if (IDecompressor* d = GetDecompressor(entry->streamCode))
        d->DestroyStream(&entry->stream);
    entry->stream = nullptr;
}

void ArchiveStorageReader::AssignCacheEntry(ArchiveBlockCacheEntry* entry, uint32_t block)
{
    const bool newStreamed = block != ArchiveBlockCacheEntry::kNoBlock && m_Blocks[block].IsStreamed() && m_Blocks[block].Compression() != 0;
    const uint32_t newCode = block != ArchiveBlockCacheEntry::kNoBlock ? m_Blocks[block].Compression() : 0;
    if (entry->stream != nullptr && (!newStreamed || newCode != entry->streamCode))
        DestroyEntryStream(entry);
    entry->block = block;
    entry->windowStart = 0;
    entry->windowLength = 0;
    if (newStreamed)
    {
        if (IDecompressor* d = GetDecompressor(newCode))
        {
            if (d->CreateStream(&entry->stream, m_Blocks[block].uncompressedSize))
                entry->streamCode = newCode;
        }
    }
    entry->input.clear();
    entry->inputPosition = 0;
    entry->loaded = 0;
    entry->stamp = ++m_NextStamp;
}

void ArchiveStorageReader::ReleaseCacheEntry(ArchiveBlockCacheEntry* entry)
{
    // Read the entry before giving it up: once its last user is gone another thread may take it
    // over and assign it another block.
    const uint32_t block = entry->block;
    const bool streamed = block != ArchiveBlockCacheEntry::kNoBlock && m_Blocks[block].IsStreamed();
    entry->users.fetch_sub(1);
    if (streamed)
        entry->busy.store(0);
}

int ArchiveStorageReader::DecodeWholeBlock(ArchiveBlockCacheEntry* entry)
{
    const ArchiveBlockInfo& info = m_Blocks[entry->block];
    const uint32_t code = info.Compression();
    IDecompressor* decompressor = GetDecompressor(code);
    if (decompressor == nullptr && code != 0)
        return -1;
    const bool stored = decompressor == nullptr || info.compressedSize == info.uncompressedSize;
    if (!stored && !IsBelievableArchiveBlock(info))
        return -1;
    if (stored)
    {
        // The stored bytes are the data: never allocate for more than the file holds.
        uint64_t start = m_DataOffset + m_CompressedOffsets[entry->block];
        uint64_t fileSize = FileSizeNow();
        if (entry->borrowed == nullptr && (fileSize < start || fileSize - start < info.uncompressedSize))
            return 1;
    }
    if (entry->borrowed == nullptr)
        entry->decoded.resize(info.uncompressedSize);
    entry->windowStart = 0;
    entry->windowLength = 0;
    uint64_t got = 0;
    if (stored)
    {
        if (!ReadStoredBytes(m_CompressedOffsets[entry->block], info.uncompressedSize, entry->Window(), &got))
            return -2;
        if (got < info.uncompressedSize)
            return 1;
        entry->windowLength = info.uncompressedSize;
        return 0;
    }
    // Compressed input is read in pieces, so that only bytes that exist are ever allocated.
    entry->input.clear();
    while (entry->input.size() < info.compressedSize)
    {
        uint64_t piece = std::min<uint64_t>(kReaderMaxInputPiece, info.compressedSize - entry->input.size());
        size_t at = entry->input.size();
        entry->input.resize(at + piece);
        if (!ReadStoredBytes(m_CompressedOffsets[entry->block] + at, piece, entry->input.data() + at, &got))
            return -2;
        entry->input.resize(at + got);
        if (got < piece)
            return 1;
    }
    uint64_t in = entry->input.size(), out = info.uncompressedSize;
    if (!decompressor->Decompress(entry->input.data(), &in, entry->Window(), &out) || out != info.uncompressedSize)
        return -1;
    entry->input.clear();
    entry->windowLength = info.uncompressedSize;
    return 0;
}

int ArchiveStorageReader::DecodeStreamedPiece(ArchiveBlockCacheEntry* entry, uint64_t limit)
{
    const ArchiveBlockInfo& info = m_Blocks[entry->block];
    IDecompressor* decompressor = GetDecompressor(info.Compression());
    if (decompressor == nullptr || entry->stream == nullptr)
        return -1;
    const uint64_t start = uint64_t(entry->windowStart) + entry->windowLength;
    const uint64_t length = std::min<uint64_t>(limit, info.uncompressedSize - start);
    entry->windowStart = static_cast<uint32_t>(start);
    entry->windowLength = 0;
    if (entry->borrowed == nullptr)
        entry->decoded.resize(static_cast<size_t>(length));
    const bool reachesEnd = start + length == info.uncompressedSize;
    uint64_t produced = 0;
    int result = 0;
    while (produced < length)
    {
        if (entry->inputPosition >= entry->input.size() && entry->loaded < info.compressedSize)
        {
            uint64_t piece = std::min<uint64_t>({ std::max<uint64_t>(limit, 1), kReaderMaxInputPiece, info.compressedSize - entry->loaded });
            entry->input.resize(static_cast<size_t>(piece));
            uint64_t got = 0;
            if (!ReadStoredBytes(m_CompressedOffsets[entry->block] + entry->loaded, piece, entry->input.data(), &got))
                return -2;
            entry->input.resize(static_cast<size_t>(got));
            entry->inputPosition = 0;
            entry->loaded += static_cast<uint32_t>(got);
        }
        const uint64_t available = entry->input.size() - entry->inputPosition;
        const bool last = reachesEnd && entry->loaded == info.compressedSize;
        if (available == 0 && !last)
        {
            result = 1;
            break;
        }
        uint64_t in = available, out = length - produced;
        if (!decompressor->DecompressStream(entry->stream, available != 0 ? entry->input.data() + entry->inputPosition : nullptr, &in,
                                            entry->Window() + produced, &out, last))
            return -1;
        if (in == 0 && out == 0)
        {
            result = 1;
            break;
        }
        entry->inputPosition += static_cast<uint32_t>(in);
        produced += out;
    }
    entry->windowLength = produced;
    return result;
}

// ---- directory of the older web form ------------------------------------------------------------

void ArchiveStorageReader::AccumulateDirectory(uint64_t position, const uint8_t* data, uint64_t size)
{
    Mutex::AutoLock lock(m_DirectoryMutex);
    if (m_DirectoryReady.load())
        return;
    if (position == 0 && m_DirectoryAccumulator == nullptr)
    {
        std::vector<ArchiveNode> nodes;
        if (ReadLegacyDirectory(data, size, nodes) == kArchiveReadOk)
        {
            m_Nodes = std::move(nodes);
            m_DirectoryReady.store(true);
            return;
        }
    }
    if (position > kReaderMaxLegacyDirectory)
        return;
    if (m_DirectoryAccumulator == nullptr)
        m_DirectoryAccumulator = VIVOV_NEW(MemoryFile, m_Label, m_Label, nullptr, kFileModeReadWrite);
    // Only bytes that continue what was gathered count: a gap would read as zeros, and zeros parse
    // as an empty directory.
    if (position != m_DirectoryAccumulator->Size())
        return;
    uint64_t n = std::min(size, kReaderMaxLegacyDirectory - position);
    uint64_t written = 0;
    m_DirectoryAccumulator->Write(position, n, data, &written);
    const uint8_t* bytes = nullptr;
    MemoryFileData* storage = m_DirectoryAccumulator->GetData();
    std::vector<ArchiveNode> nodes;
    bool ready = false;
    if (storage->LockData(&bytes))
    {
        ready = bytes != nullptr && ReadLegacyDirectory(bytes, storage->GetSize(), nodes) == kArchiveReadOk;
        storage->UnlockData(bytes);
    }
    if (ready)
    {
        m_Nodes = std::move(nodes);
        m_DirectoryReady.store(true);
        VIVOV_DELETE(m_DirectoryAccumulator, m_Label);
        m_DirectoryAccumulator = nullptr;
    }
}

// ---- plain-file locations -----------------------------------------------------------------------

bool ArchiveStorageReader::GetNodeFileLocation(const ArchiveNode& node, core::string& outPath, uint64_t* outPosition, uint64_t* outSize)
{
    FileSystemHandler* handler = m_FileEntry.Handler();
    if (handler == nullptr)
        return false;
    core::string path;
    uint64_t archiveStart = 0, archiveSize = 0;
    FileSystemEntry entry(m_FileEntry);
    if (!handler->GetFileLocation(entry, path, &archiveStart, &archiveSize))
        return false;
    if (node.size == 0 || node.offset + node.size < node.offset)
        return false;
    uint32_t first = 0, last = 0;
    if (!FindBlockIndex(node.offset, &first) || !FindBlockIndex(node.offset + node.size - 1, &last))
        return false;
    for (uint32_t b = first; b <= last; ++b)
        if (m_Blocks[b].Compression() != 0)
            return false;
    outPath = path;
    *outPosition = archiveStart + m_DataOffset + m_CompressedOffsets[first] + (node.offset - m_UncompressedOffsets[first]);
    *outSize = node.size;
    return true;
}

int OpenArchiveStorage(ArchiveStorageReader* reader, const FileSystemEntry& entry, uint64_t startOffset, bool closeWhenIdle, bool logErrors)
{
    return reader->Open(entry, startOffset, closeWhenIdle, logErrors);
}

int OpenArchiveStorageFromPath(ArchiveStorageReader* reader, const char* path)
{
    FileSystemEntry entry(path);
    return reader->Open(entry, 0, true, true);
}
