#pragma once
// Writes an archive container in the current form: takes the uncompressed data stream in blocks,
// compresses each block as it fills, keeps the block table and the nodes, and at the end writes
// the blocks-info section (stored raw) and the header. Either the data comes first, behind a
// reserved header, with the blocks-info section at the end; or the blocks-info section comes
// first and the data goes through a temporary file that is copied behind it at the end.

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/File/ArchiveFormat.h"
#include "Runtime/File/FileAccessor.h"

class ICompressor;

class ArchiveWriter
{
public:
    ArchiveWriter();
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool Open(const char* targetPath, bool directoryFirst, bool computeCRC);
    // Ends a begun block first. Only codes 0 and 2 can be begun; a streamed block only with 0.
    bool BeginBlock(bool streamed, uint32_t compression, int level, uint32_t blockSize);
    bool AddData(const void* data, uint64_t size);
    bool EndBlock(bool final);
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // Writes the directory and the header, closes the file and gives the CRC-32 of the data.
    bool Finish(uint32_t* outCRC);

    const std::vector<ArchiveBlockInfo>& GetBlocks() const { return m_Blocks; }
    const std::vector<ArchiveNode>& GetNodes() const { return m_Nodes; }
    uint64_t GetUncompressedTotal() const { return m_UncompressedTotal; }
    uint64_t GetBufferedSize() const { return m_InputSize; }
    bool IsBlockBegun() const { return m_BlockBegun; }

private:
    bool WriteChunk();
    bool WriteStreamed(bool final);
    bool WriteBlocksInfo();
    void UpdateCRC(const uint8_t* data, uint64_t size);
    uint8_t* InputData() { return m_BorrowedInput != nullptr ? m_BorrowedInput : m_Input.data(); }
    void DestroyCompressor();

    std::string m_TargetPath;
    std::string m_OutputPath;
    FileAccessor m_Output;
    bool m_OutputOpen = false;
    std::map<std::string, size_t> m_NodeNames;
    ArchiveHeader m_Header;
    uint8_t m_Hash[16] = {};
    std::vector<ArchiveBlockInfo> m_Blocks;
    std::vector<ArchiveNode> m_Nodes;
    uint64_t m_UncompressedTotal = 0;
    uint64_t m_StoredTotal = 0;
    uint64_t m_HeaderAndDirectorySize = 0;
    uint32_t m_CRC = 0;
    bool m_ComputeCRC = false;
    bool m_CRCRequested = false;
    bool m_DirectoryFirst = false;
    int m_Level = 5;
    uint32_t m_BlockSize = 0;
    ICompressor* m_Compressor = nullptr;
    void* m_Stream = nullptr;
    std::vector<uint8_t> m_Input;
    uint8_t* m_BorrowedInput = nullptr;
    uint64_t m_InputSize = 0;
    std::vector<uint8_t> m_OutputBuffer;
    ArchiveBlockInfo m_Current;
    bool m_BlockBegun = false;
};
