#pragma once
// The archive container: a set of named files (nodes) stored as one data stream cut into blocks,
// each block raw or compressed by itself. All integers are big-endian; strings end with a zero
// byte. The current form "VivovFS" is read and written; "VivovWeb", "VivovRaw" and "VivovArchive"
// are older forms that are only read.

#include <cstdint>
#include <string>
#include <vector>

class FileAccessor;

enum ArchiveFlags : uint32_t
{
    kArchiveCompressionMask = 0x3F,
    kArchiveDirectoryInBlocksInfo = 0x40,
    kArchiveBlocksInfoAtEnd = 0x80,
    kArchiveLegacyWebSignature = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F,
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
};

// Which form the signature announced.
enum ArchiveForm : int
{
    kArchiveFormCurrent = 0,
    kArchiveFormLegacyWeb,
    kArchiveFormLegacyRaw,
    kArchiveFormLegacyArchive,
};

struct ArchiveHeader
{
    std::string signature;
    uint32_t version = 0;
    std::string engineVersion;
    std::string engineRevision;
    uint64_t size = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
};

struct ArchiveBlockInfo
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    uint32_t Compression() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    std::string path;
};

// Results of the readers: 0 success, 1 the file ended or a read failed, -1 format error.
enum ArchiveReadResult : int
{
    kArchiveReadOk = 0,
    kArchiveReadShort = 1,
    kArchiveReadFormatError = -1,
};

constexpr uint32_t kArchiveFormatVersion = 6;
// Positions and sizes the readers accept for the blocks-info section after decoding; a larger one
// is refused before anything is allocated for it.
constexpr uint32_t kArchiveMaxBlocksInfoSize = 64u << 20;

void InitArchiveHeaderDefaults(ArchiveHeader& header);
uint64_t GetArchiveHeaderSize(const ArchiveHeader& header);
// Where the blocks-info section starts; false when it has no valid position.
bool GetArchiveBlocksInfoPosition(const ArchiveHeader& header, uint64_t* outPosition);
uint64_t GetArchiveDataPosition(const ArchiveHeader& header);
// Size of a raw blocks-info section with the directory, as the writer builds it.
uint64_t GetArchiveBlocksInfoSize(const std::vector<ArchiveBlockInfo>& blocks, const std::vector<ArchiveNode>& nodes);

// Reads the signature at the file's position and classifies it (see ArchiveForm). For the legacy
// forms the file is left just after the signature.
int DetectArchiveSignature(FileAccessor& file, ArchiveHeader& header, ArchiveForm* outForm);
// The remaining fields of the current form, read after DetectArchiveSignature.
int ReadArchiveHeaderFields(FileAccessor& file, ArchiveHeader& header);
bool WriteArchiveHeader(FileAccessor& file, const ArchiveHeader& header);

// The older "VivovWeb"/"VivovRaw" header after its signature: one streamed block (LZMA for Web).
// outDataOffset receives the header size field, where the data starts.
int ReadLegacyStreamHeader(FileAccessor& file, ArchiveForm form, ArchiveHeader& header,
                           std::vector<ArchiveBlockInfo>& blocks, uint64_t* outDataOffset);
// The "VivovArchive" description after its signature: blocks, nodes and the data offset.
int ReadLegacyArchive(FileAccessor& file, ArchiveHeader& header, std::vector<ArchiveBlockInfo>& blocks,
                      std::vector<ArchiveNode>& nodes, uint64_t* outDataOffset);
// The directory of the older forms at the start of their data stream (count, then path, u32
// offset and u32 size per node), read from bytes in memory.
int ReadLegacyDirectory(const uint8_t* data, uint64_t size, std::vector<ArchiveNode>& nodes);

// Parses a decoded blocks-info section held in memory.
int ParseArchiveBlocksInfo(const uint8_t* data, uint64_t size, bool withDirectory, uint8_t outHash[16],
                           std::vector<ArchiveBlockInfo>& blocks, std::vector<ArchiveNode>& nodes);
// Builds the raw section (hash, block table, node count and entries).
std::vector<uint8_t> BuildArchiveBlocksInfo(const uint8_t hash[16], const std::vector<ArchiveBlockInfo>& blocks,
                                            const std::vector<ArchiveNode>& nodes);
