#include "Runtime/File/ArchiveFormat.h"

#include <cstring>
#include "Runtime/File/FileAccessor.h"

namespace
{
const char kSignatureCurrent[] = "VivovFS";
const char kSignatureWeb[] = "VivovWeb";
const char kSignatureRaw[] = "VivovRaw";
const char kSignatureArchive[] = "VivovArchive";
// Strings of the header and directory are names; anything longer is not an archive.
constexpr size_t kArchiveMaxStringLength = 65536;

// Reads big-endian numbers and strings at the file's position.
class ArchiveFileReader
{
public:
    explicit ArchiveFileReader(FileAccessor& file) : m_File(file) {}

    int Bytes(void* out, uint64_t size)
    {
        uint64_t got = 0;
        if (!m_File.Read(size, out, &got) || got != size)
            return kArchiveReadShort;
        return kArchiveReadOk;
    }
    int U16(uint16_t& v)
    {
        uint8_t b[2];
        int r = Bytes(b, 2);
        v = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return r;
    }
    int U32(uint32_t& v)
    {
        uint8_t b[4];
        int r = Bytes(b, 4);
        v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        return r;
    }
    int U64(uint64_t& v)
    {
        uint32_t hi = 0, lo = 0;
        int r = U32(hi);
        if (r == 0)
            r = U32(lo);
        v = (uint64_t(hi) << 32) | lo;
        return r;
    }
    // Reads in pieces of 64 bytes up to the first zero and leaves the file after it. A string that
    // runs into the end of the file is taken as far as it goes.
    int String(std::string& out)
    {
        out.clear();
        uint64_t start = m_File.GetPosition();
        char piece[64];
        for (;;)
        {
            uint64_t got = 0;
            if (!m_File.Read(sizeof(piece), piece, &got))
                return kArchiveReadShort;
            const void* zero = std::memchr(piece, 0, static_cast<size_t>(got));
            if (zero != nullptr)
            {
                size_t n = static_cast<const char*>(zero) - piece;
                out.append(piece, n);
                return m_File.Seek(static_cast<int64_t>(start + out.size() + 1), 1) ? kArchiveReadOk : kArchiveReadShort;
            }
            out.append(piece, static_cast<size_t>(got));
            if (out.size() > kArchiveMaxStringLength)
                return kArchiveReadFormatError;
            if (got < sizeof(piece))
                return out.empty() ? kArchiveReadShort : kArchiveReadOk;
        }
    }

private:
    FileAccessor& m_File;
};

// The same over bytes in memory.
class ArchiveMemoryReader
{
public:
    ArchiveMemoryReader(const uint8_t* data, uint64_t size) : m_Data(data), m_Size(size) {}
    uint64_t Remaining() const { return m_Size - m_Position; }
    bool Bytes(void* out, uint64_t n)
    {
        if (Remaining() < n)
            return false;
        std::memcpy(out, m_Data + m_Position, static_cast<size_t>(n));
        m_Position += n;
        return true;
    }
    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        v = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        return true;
    }
    bool U64(uint64_t& v)
    {
        uint32_t hi, lo;
        if (!U32(hi) || !U32(lo))
            return false;
        v = (uint64_t(hi) << 32) | lo;
        return true;
    }
    // A string that reaches the end without a zero is taken as far as it goes.
    bool String(std::string& out)
    {
        const uint8_t* start = m_Data + m_Position;
        const void* zero = std::memchr(start, 0, static_cast<size_t>(Remaining()));
        size_t n = zero != nullptr ? static_cast<const uint8_t*>(zero) - start : static_cast<size_t>(Remaining());
        out.assign(reinterpret_cast<const char*>(start), n);
        m_Position += n + (zero != nullptr ? 1 : 0);
        return true;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};

void ArchivePutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void ArchivePutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

void ArchivePutU64(std::vector<uint8_t>& out, uint64_t v)
{
    ArchivePutU32(out, static_cast<uint32_t>(v >> 32));
    ArchivePutU32(out, static_cast<uint32_t>(v));
}

void ArchivePutString(std::vector<uint8_t>& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// Serialized-file flag of the older directories: the extension of the last path component is
// empty, "assets" or "sharedAssets" (compared case-sensitively).
uint32_t ArchiveLegacyNodeFlags(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return kArchiveNodeSerializedFile;
    std::string extension = path.substr(dot + 1);
    if (extension.empty() || extension == "assets" || extension == "sharedAssets")
        return kArchiveNodeSerializedFile;
    return 0;
}
} // namespace

void InitArchiveHeaderDefaults(ArchiveHeader& header)
{
    header.signature = kSignatureCurrent;
    header.version = kArchiveFormatVersion;
    header.engineVersion = "5.x.x";
    header.engineRevision = "9.4.30f1";
    header.size = 0;
    header.compressedBlocksInfoSize = 0;
    header.uncompressedBlocksInfoSize = 0;
    header.flags = 0;
}

uint64_t GetArchiveHeaderSize(const ArchiveHeader& header)
{
    if (header.flags & kArchiveLegacyWebSignature)
        return header.engineVersion.size() + header.engineRevision.size() + 36;
    return header.signature.size() + header.engineVersion.size() + header.engineRevision.size() + 27;
}

bool GetArchiveBlocksInfoPosition(const ArchiveHeader& header, uint64_t* outPosition)
{
    if (header.flags & kArchiveBlocksInfoAtEnd)
    {
        if (header.size == 0 || header.size < header.compressedBlocksInfoSize)
            return false;
        *outPosition = header.size - header.compressedBlocksInfoSize;
        return true;
    }
    *outPosition = GetArchiveHeaderSize(header);
    return true;
}

uint64_t GetArchiveDataPosition(const ArchiveHeader& header)
{
    if (header.flags & kArchiveBlocksInfoAtEnd)
        return GetArchiveHeaderSize(header);
    return GetArchiveHeaderSize(header) + header.compressedBlocksInfoSize;
}

uint64_t GetArchiveBlocksInfoSize(const std::vector<ArchiveBlockInfo>& blocks, const std::vector<ArchiveNode>& nodes)
{
    uint64_t size = 4 + 20 + 10 * uint64_t(blocks.size());
    for (const ArchiveNode& n : nodes)
        size += 21 + n.path.size();
    return size;
}

int DetectArchiveSignature(FileAccessor& file, ArchiveHeader& header, ArchiveForm* outForm)
{
    ArchiveFileReader in(file);
    int r = in.String(header.signature);
    if (r != kArchiveReadOk)
        return r;
    const uint64_t afterSignature = file.GetPosition();
    if (header.signature == kSignatureCurrent)
    {
        *outForm = kArchiveFormCurrent;
        return kArchiveReadOk;
    }
    if (header.signature == kSignatureWeb)
    {
        uint32_t version = 0;
        r = in.U32(version);
        if (r != kArchiveReadOk)
            return r;
        if (!file.Seek(static_cast<int64_t>(afterSignature), 1))
            return kArchiveReadShort;
        if (version == kArchiveFormatVersion)
        {
            header.signature = kSignatureCurrent;
            header.flags |= kArchiveLegacyWebSignature;
            *outForm = kArchiveFormCurrent;
            return kArchiveReadOk;
        }
        header.flags &= ~0x7Fu;
        *outForm = kArchiveFormLegacyWeb;
        return kArchiveReadOk;
    }
    if (header.signature == kSignatureRaw || header.signature == kSignatureArchive)
    {
        header.flags = (header.flags & ~0x7Fu) | kArchiveDirectoryInBlocksInfo;
        *outForm = header.signature == kSignatureRaw ? kArchiveFormLegacyRaw : kArchiveFormLegacyArchive;
        return kArchiveReadOk;
    }
    return kArchiveReadFormatError;
}

int ReadArchiveHeaderFields(FileAccessor& file, ArchiveHeader& header)
{
    ArchiveFileReader in(file);
    int r;
    if ((r = in.U32(header.version)) != 0)
        return r;
    if (header.version > kArchiveFormatVersion)
        return kArchiveReadFormatError;
    if ((r = in.String(header.engineVersion)) != 0 || (r = in.String(header.engineRevision)) != 0)
        return r;
    if ((r = in.U64(header.size)) != 0 || (r = in.U32(header.compressedBlocksInfoSize)) != 0 ||
        (r = in.U32(header.uncompressedBlocksInfoSize)) != 0 || (r = in.U32(header.flags)) != 0)
        return r;
    if (header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return kArchiveReadFormatError;
    return kArchiveReadOk;
}

bool WriteArchiveHeader(FileAccessor& file, const ArchiveHeader& header)
{
    std::vector<uint8_t> out;
    ArchivePutString(out, header.signature);
    ArchivePutU32(out, header.version);
    ArchivePutString(out, header.engineVersion);
    ArchivePutString(out, header.engineRevision);
    ArchivePutU64(out, header.size);
    ArchivePutU32(out, header.compressedBlocksInfoSize);
    ArchivePutU32(out, header.uncompressedBlocksInfoSize);
    ArchivePutU32(out, header.flags);
    uint64_t written = 0;
    return file.Write(out.size(), out.data(), &written) && written == out.size();
}

int ReadLegacyStreamHeader(FileAccessor& file, ArchiveForm form, ArchiveHeader& header,
                           std::vector<ArchiveBlockInfo>& blocks, uint64_t* outDataOffset)
{
    ArchiveFileReader in(file);
    int r;
    uint32_t streamVersion = 0;
    if ((r = in.U32(streamVersion)) != 0)
        return r;
    header.version = streamVersion;
    if ((r = in.String(header.engineVersion)) != 0 || (r = in.String(header.engineRevision)) != 0)
        return r;
    if (streamVersion >= 4)
    {
        uint8_t hashAndCrc[20];
        if ((r = in.Bytes(hashAndCrc, sizeof(hashAndCrc))) != 0)
            return r;
    }
    uint32_t minimumStreamed = 0, headerSize = 0, levelsBeforeStreaming = 0, levelCount = 0;
    if ((r = in.U32(minimumStreamed)) != 0 || (r = in.U32(headerSize)) != 0 ||
        (r = in.U32(levelsBeforeStreaming)) != 0 || (r = in.U32(levelCount)) != 0)
        return r;
    if (levelsBeforeStreaming > levelCount || levelCount == 0)
        return kArchiveReadFormatError;
    // Only the last level entry counts; the count is bounded by the header that holds them.
    if (uint64_t(levelCount) * 8 > headerSize)
        return kArchiveReadFormatError;
    uint32_t compressed = 0, uncompressed = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
        if ((r = in.U32(compressed)) != 0 || (r = in.U32(uncompressed)) != 0)
            return r;
    uint32_t completeSize = 0, fileInfoHeaderSize = 0;
    if (streamVersion >= 2 && (r = in.U32(completeSize)) != 0)
        return r;
    if (streamVersion >= 3 && (r = in.U32(fileInfoHeaderSize)) != 0)
        return r;
    header.size = completeSize;
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    header.flags = 0;
    ArchiveBlockInfo block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = compressed;
    block.flags = static_cast<uint16_t>(kArchiveBlockStreamed | (form == kArchiveFormLegacyWeb ? 1 : 0));
    blocks.assign(1, block);
    *outDataOffset = headerSize;
    return kArchiveReadOk;
}

int ReadLegacyArchive(FileAccessor& file, ArchiveHeader& header, std::vector<ArchiveBlockInfo>& blocks,
                      std::vector<ArchiveNode>& nodes, uint64_t* outDataOffset)
{
    ArchiveFileReader in(file);
    int r;
    const uint64_t fileSize = file.GetSize();
    uint64_t description = 0;
    if ((r = in.U64(description)) != 0)
        return r;
    if (description >= fileSize || !file.Seek(static_cast<int64_t>(description), 1))
        return kArchiveReadShort;
    if ((r = in.U32(header.version)) != 0)
        return r;
    if (header.version != 5)
        return kArchiveReadFormatError;
    if ((r = in.String(header.engineVersion)) != 0 || (r = in.String(header.engineRevision)) != 0)
        return r;
    uint8_t hash[16];
    uint32_t unused1 = 0, unused2 = 0, directoryOffset = 0;
    if ((r = in.Bytes(hash, 16)) != 0 || (r = in.U32(unused1)) != 0 || (r = in.U32(unused2)) != 0 || (r = in.U32(directoryOffset)) != 0)
        return r;
    if (description + directoryOffset >= fileSize || !file.Seek(static_cast<int64_t>(description + directoryOffset), 1))
        return kArchiveReadShort;
    uint32_t dataOffset = 0, nodeCount = 0;
    if ((r = in.U32(dataOffset)) != 0 || (r = in.U32(nodeCount)) != 0)
        return r;
    // Every count is bounded by the bytes left in the file before anything is allocated for it.
    if (uint64_t(nodeCount) * 21 > fileSize - file.GetPosition())
        return kArchiveReadFormatError;
    nodes.clear();
    nodes.reserve(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        ArchiveNode node;
        if ((r = in.U64(node.offset)) != 0 || (r = in.U64(node.size)) != 0 || (r = in.U32(node.flags)) != 0 || (r = in.String(node.path)) != 0)
            return r;
        nodes.push_back(std::move(node));
    }
    uint32_t blockCount = 0;
    if ((r = in.U32(blockCount)) != 0)
        return r;
    blocks.clear();
    if (blockCount != 0)
    {
        const uint64_t entries = uint64_t(blockCount) + 1;
        if (entries * 24 > fileSize - file.GetPosition())
            return kArchiveReadFormatError;
        std::vector<uint64_t> uncompressedOffsets(entries), compressedOffsets(entries);
        std::vector<uint32_t> codes(entries), streamed(entries);
        for (uint64_t i = 0; i < entries; ++i)
            if ((r = in.U64(uncompressedOffsets[i])) != 0)
                return r;
        for (uint64_t i = 0; i < entries; ++i)
            if ((r = in.U64(compressedOffsets[i])) != 0 || (r = in.U32(codes[i])) != 0 || (r = in.U32(streamed[i])) != 0)
                return r;
        blocks.reserve(blockCount);
        for (uint32_t i = 0; i < blockCount; ++i)
        {
            // Offsets must rise and each block fit its 32-bit sizes.
            if (uncompressedOffsets[i + 1] < uncompressedOffsets[i] || compressedOffsets[i + 1] < compressedOffsets[i] ||
                uncompressedOffsets[i + 1] - uncompressedOffsets[i] > UINT32_MAX || compressedOffsets[i + 1] - compressedOffsets[i] > UINT32_MAX)
                return kArchiveReadFormatError;
            ArchiveBlockInfo block;
            block.uncompressedSize = static_cast<uint32_t>(uncompressedOffsets[i + 1] - uncompressedOffsets[i]);
            block.compressedSize = static_cast<uint32_t>(compressedOffsets[i + 1] - compressedOffsets[i]);
            block.flags = static_cast<uint16_t>((codes[i] & kArchiveBlockCompressionMask) | ((streamed[i] & 1) ? kArchiveBlockStreamed : 0));
            blocks.push_back(block);
        }
    }
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    header.flags = kArchiveDirectoryInBlocksInfo;
    header.size = fileSize;
    *outDataOffset = dataOffset;
    return kArchiveReadOk;
}

int ReadLegacyDirectory(const uint8_t* data, uint64_t size, std::vector<ArchiveNode>& nodes)
{
    ArchiveMemoryReader in(data, size);
    uint32_t count = 0;
    if (!in.U32(count))
        return kArchiveReadShort;
    // Each entry takes at least 9 bytes (an empty path and two numbers).
    if (uint64_t(count) * 9 > in.Remaining())
        return kArchiveReadShort;
    std::vector<ArchiveNode> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        uint32_t offset = 0, length = 0;
        if (!in.String(node.path) || !in.U32(offset) || !in.U32(length))
            return kArchiveReadShort;
        node.offset = offset;
        node.size = length;
        node.flags = ArchiveLegacyNodeFlags(node.path);
        read.push_back(std::move(node));
    }
    nodes = std::move(read);
    return kArchiveReadOk;
}

int ParseArchiveBlocksInfo(const uint8_t* data, uint64_t size, bool withDirectory, uint8_t outHash[16],
                           std::vector<ArchiveBlockInfo>& blocks, std::vector<ArchiveNode>& nodes)
{
    ArchiveMemoryReader in(data, size);
    uint32_t blockCount = 0;
    if (!in.Bytes(outHash, 16) || !in.U32(blockCount))
        return kArchiveReadShort;
    if (uint64_t(blockCount) * 10 > in.Remaining())
        return kArchiveReadFormatError;
    blocks.resize(blockCount);
    for (ArchiveBlockInfo& b : blocks)
        if (!in.U32(b.uncompressedSize) || !in.U32(b.compressedSize) || !in.U16(b.flags))
            return kArchiveReadShort;
    nodes.clear();
    if (!withDirectory)
        return kArchiveReadOk;
    uint32_t nodeCount = 0;
    if (!in.U32(nodeCount))
        return kArchiveReadShort;
    if (uint64_t(nodeCount) * 21 > in.Remaining())
        return kArchiveReadFormatError;
    nodes.reserve(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        ArchiveNode node;
        if (!in.U64(node.offset) || !in.U64(node.size) || !in.U32(node.flags) || !in.String(node.path))
            return kArchiveReadShort;
        nodes.push_back(std::move(node));
    }
    return kArchiveReadOk;
}

std::vector<uint8_t> BuildArchiveBlocksInfo(const uint8_t hash[16], const std::vector<ArchiveBlockInfo>& blocks,
                                            const std::vector<ArchiveNode>& nodes)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(GetArchiveBlocksInfoSize(blocks, nodes)));
    out.insert(out.end(), hash, hash + 16);
    ArchivePutU32(out, static_cast<uint32_t>(blocks.size()));
    for (const ArchiveBlockInfo& b : blocks)
    {
        ArchivePutU32(out, b.uncompressedSize);
        ArchivePutU32(out, b.compressedSize);
        ArchivePutU16(out, b.flags);
    }
    ArchivePutU32(out, static_cast<uint32_t>(nodes.size()));
    for (const ArchiveNode& n : nodes)
    {
        ArchivePutU64(out, n.offset);
        ArchivePutU64(out, n.size);
        ArchivePutU32(out, n.flags);
        ArchivePutString(out, n.path);
    }
    return out;
}
