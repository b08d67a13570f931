#include "Runtime/File/ArchiveWriter.h"

#include <algorithm>
#include <cstring>
#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint64_t kWriterStreamOutput = 131072;
constexpr uint64_t kWriterCopyPiece = 32768;
constexpr uint64_t kWriterMaxStreamedBlock = 0xFFFFFFFFull;

void LogArchiveWriterError(const core::string& text)
{
    ErrorString(text.c_str());
}
} // namespace

ArchiveWriter::ArchiveWriter()
{
    InitArchiveHeaderDefaults(m_Header);
}

ArchiveWriter::~ArchiveWriter()
{
    DestroyCompressor();
    if (m_OutputOpen)
        m_Output.Close();
}

void ArchiveWriter::DestroyCompressor()
{
    if (m_Compressor != nullptr && m_Stream != nullptr)
        m_Compressor->DestroyStream(&m_Stream);
    m_Stream = nullptr;
    ::DestroyCompressor(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

void ArchiveWriter::UpdateCRC(const uint8_t* data, uint64_t size)
{
    if (m_ComputeCRC && size != 0)
        CRC32Update(m_CRC, data, data + size);
}

bool ArchiveWriter::Open(const char* targetPath, bool directoryFirst, bool computeCRC)
{
    if (m_OutputOpen)
    {
        m_Output.Close();
        m_OutputOpen = false;
    }
    m_NodeNames.clear();
    m_Blocks.clear();
    m_Nodes.clear();
    std::memset(m_Hash, 0, sizeof(m_Hash));
    m_UncompressedTotal = 0;
    m_StoredTotal = 0;
    m_HeaderAndDirectorySize = 0;
    m_Input.clear();
    m_InputSize = 0;
    m_BorrowedInput = nullptr;
    m_BlockBegun = false;
    m_Current = ArchiveBlockInfo();
    InitArchiveHeaderDefaults(m_Header);
    m_DirectoryFirst = directoryFirst;
    if (!directoryFirst)
        m_Header.flags |= kArchiveBlocksInfoAtEnd;
    m_CRCRequested = computeCRC;
    m_ComputeCRC = computeCRC || directoryFirst;
    m_CRC = m_ComputeCRC ? 0xFFFFFFFFu : 0;
    m_TargetPath = targetPath != nullptr ? targetPath : "";
    m_OutputPath = directoryFirst ? m_TargetPath + ".tmp" : m_TargetPath;
    if (!m_Output.Open(m_OutputPath.c_str(), kFileModeWrite))
    {
        LogArchiveWriterError(FormatString("Unable to open archive file for writing: '%s', error: %d", m_OutputPath.c_str(), m_Output.GetEntry().GetErrorCode()));
        m_Output.Close();
        return false;
    }
    m_OutputOpen = true;
    if (!directoryFirst)
    {
        if (!m_Output.SetSize(GetArchiveHeaderSize(m_Header)) || !m_Output.Seek(0, kFileSeekEnd))
        {
            LogArchiveWriterError(FormatString("Unable to reserve header in the archive file: '%s'", m_TargetPath.c_str()));
            return false;
        }
    }
    return true;
}

bool ArchiveWriter::BeginBlock(bool streamed, uint32_t compression, int level, uint32_t blockSize)
{
    if (m_BlockBegun && !EndBlock(true))
        return false;
    m_BlockBegun = false;
    if (m_Compressor != nullptr)
    {
        const bool codeDiffers = m_Compressor->GetCompressionType() != compression;
        bool streamFailed = false;
        if (!codeDiffers && streamed && m_Stream == nullptr)
            streamFailed = !m_Compressor->CreateStream(&m_Stream, level);
        if (codeDiffers || streamFailed)
        {
            if (m_Stream != nullptr)
                m_Compressor->DestroyStream(&m_Stream);
            m_Stream = nullptr;
            if (codeDiffers)
                DestroyCompressor();
        }
    }
    m_BlockSize = blockSize;
    m_Level = level;
    if (compression != kArchiveCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compression, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    if (streamed && m_Compressor != nullptr && m_Stream == nullptr && !m_Compressor->CreateStream(&m_Stream, level))
        return false;
    m_Current = ArchiveBlockInfo();
    m_Current.flags = static_cast<uint16_t>((compression & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_BlockBegun = true;
    return true;
}

bool ArchiveWriter::AddData(const void* data, uint64_t size)
{
    if (!m_BlockBegun)
    {
        LogArchiveWriterError(FormatString("BeginBlock must be called before adding any data to the archive '%s'!", m_TargetPath.c_str()));
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_Current.IsStreamed())
    {
        if (m_InputSize != 0)
        {
            LogArchiveWriterError("Compression buffer must not be used for the streamed block!");
            return false;
        }
        while (size != 0)
        {
            // A block entry holds at most 0xFFFFFFFF bytes: a longer stream continues in a new entry.
            uint64_t room = kWriterMaxStreamedBlock - m_Current.uncompressedSize;
            uint64_t piece = std::min(size, room);
            m_BorrowedInput = const_cast<uint8_t*>(bytes);
            m_InputSize = piece;
            bool ok = WriteStreamed(piece == room);
            m_BorrowedInput = nullptr;
            m_InputSize = 0;
            if (!ok)
                return false;
            bytes += piece;
            size -= piece;
        }
        return true;
    }
    while (size != 0)
    {
        const uint64_t space = m_BlockSize > m_InputSize ? m_BlockSize - m_InputSize : 0;
        const uint64_t piece = std::min(size, std::max<uint64_t>(space, 1));
        if (m_InputSize != 0 || piece < m_BlockSize)
        {
            if (m_Input.size() < m_InputSize + piece)
                m_Input.resize(static_cast<size_t>(m_InputSize + piece));
            std::memcpy(m_Input.data() + m_InputSize, bytes, static_cast<size_t>(piece));
            m_InputSize += piece;
        }
        else
        {
            m_BorrowedInput = const_cast<uint8_t*>(bytes);
            m_InputSize = piece;
        }
        bool ok = true;
        if (m_InputSize >= m_BlockSize)
            ok = WriteChunk();
        if (m_BorrowedInput != nullptr)
        {
            m_BorrowedInput = nullptr;
            m_InputSize = 0;
        }
        if (!ok)
            return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool ArchiveWriter::WriteChunk()
{
    if (m_InputSize == 0)
        return true;
    const uint8_t* input = InputData();
    UpdateCRC(input, m_InputSize);
    const uint8_t* stored = input;
    uint64_t storedSize = m_InputSize;
    uint32_t code = m_Current.Compression();
    if (m_Compressor != nullptr)
    {
        m_OutputBuffer.resize(static_cast<size_t>(m_InputSize));
        uint64_t outSize = m_OutputBuffer.size();
        if (m_Compressor->Compress(input, m_InputSize, m_OutputBuffer.data(), &outSize, m_Level) && outSize < m_InputSize)
        {
            stored = m_OutputBuffer.data();
            storedSize = outSize;
        }
        else
        {
            code = kArchiveCompressionNone;
        }
    }
    else
    {
        code = kArchiveCompressionNone;
    }
    uint64_t written = 0;
    if (!m_Output.Write(storedSize, stored, &written) || written != storedSize)
    {
        LogArchiveWriterError(FormatString("Failed to write compressed chunk to the archive '%s'! Error: %d", m_TargetPath.c_str(), m_Output.GetEntry().GetErrorCode()));
        return false;
    }
    ArchiveBlockInfo block;
    block.uncompressedSize = static_cast<uint32_t>(m_InputSize);
    block.compressedSize = static_cast<uint32_t>(storedSize);
    block.flags = static_cast<uint16_t>((m_Current.flags & ~kArchiveBlockCompressionMask) | code);
    m_Blocks.push_back(block);
    m_UncompressedTotal += m_InputSize;
    m_StoredTotal += storedSize;
    m_InputSize = 0;
    m_Current.uncompressedSize = 0;
    m_Current.compressedSize = 0;
    return true;
}

bool ArchiveWriter::WriteStreamed(bool final)
{
    const uint8_t* input = InputData();
    const uint64_t inputSize = m_InputSize;
    uint64_t consumed = 0;
    uint64_t writtenTotal = 0;
    UpdateCRC(input, inputSize);
    if (m_Compressor != nullptr && m_Stream != nullptr)
    {
        if (m_OutputBuffer.size() < kWriterStreamOutput)
            m_OutputBuffer.resize(kWriterStreamOutput);
        for (;;)
        {
            uint64_t in = inputSize - consumed;
            uint64_t out = m_OutputBuffer.size();
            const bool finish = final && in == 0;
            if (!m_Compressor->CompressStream(m_Stream, in != 0 ? input + consumed : nullptr, &in, m_OutputBuffer.data(), &out, finish))
            {
                LogArchiveWriterError(FormatString("Failed to compress stream when creating archive '%s'!", m_TargetPath.c_str()));
                return false;
            }
            consumed += in;
            if (out == 0)
            {
                if (in == 0)
                    break;
                continue;
            }
            uint64_t written = 0;
            if (!m_Output.Write(out, m_OutputBuffer.data(), &written) || written != out)
            {
                LogArchiveWriterError(FormatString("Failed to write compressed stream to the archive '%s'!", m_TargetPath.c_str()));
                return false;
            }
            writtenTotal += out;
            if (consumed == inputSize && !final)
                break;
        }
    }
    else if (inputSize != 0)
    {
        uint64_t written = 0;
        if (!m_Output.Write(inputSize, input, &written) || written != inputSize)
        {
            LogArchiveWriterError(FormatString("Failed to write compressed stream to the archive '%s'!", m_TargetPath.c_str()));
            return false;
        }
        writtenTotal = inputSize;
    }
    m_InputSize = 0;
    m_UncompressedTotal += inputSize;
    m_StoredTotal += writtenTotal;
    m_Current.uncompressedSize += static_cast<uint32_t>(inputSize);
    m_Current.compressedSize += static_cast<uint32_t>(writtenTotal);
    if (final && m_Current.uncompressedSize != 0)
    {
        m_Blocks.push_back(m_Current);
        m_Current.uncompressedSize = 0;
        m_Current.compressedSize = 0;
    }
    return true;
}

bool ArchiveWriter::EndBlock(bool final)
{
    if (!m_BlockBegun)
    {
        LogArchiveWriterError(FormatString("BeginBlock must be called before adding any data to the archive '%s'!", m_TargetPath.c_str()));
        return false;
    }
    if (!m_Current.IsStreamed())
        return WriteChunk();
    return WriteStreamed(final);
}

bool ArchiveWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    std::string name = path != nullptr ? path : "";
    auto inserted = m_NodeNames.emplace(name, SIZE_MAX);
    if (!inserted.second)
    {
        LogArchiveWriterError(FormatString("Node '%s' already exists in the archive", name.c_str()));
        return false;
    }
    for (const ArchiveNode& n : m_Nodes)
    {
        if (n.offset < offset + size && offset < n.offset + n.size)
        {
            LogArchiveWriterError(FormatString("Node '%s' overlaps with existing node '%s' in the archive", name.c_str(), n.path.c_str()));
            return false;
        }
    }
    inserted.first->second = m_Nodes.size();
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = name;
    m_Nodes.push_back(std::move(node));
    return true;
}

bool ArchiveWriter::WriteBlocksInfo()
{
    std::vector<uint8_t> section = BuildArchiveBlocksInfo(m_Hash, m_Blocks, m_Nodes);
    uint64_t written = 0;
    bool ok = m_Output.Write(section.size(), section.data(), &written) && written == section.size();
    m_Header.flags = (m_Header.flags & ~uint32_t(kArchiveCompressionMask)) | kArchiveDirectoryInBlocksInfo;
    m_Header.compressedBlocksInfoSize = static_cast<uint32_t>(section.size());
    m_Header.uncompressedBlocksInfoSize = static_cast<uint32_t>(section.size());
    m_Header.size = GetArchiveHeaderSize(m_Header) + section.size() + m_StoredTotal;
    return ok;
}

bool ArchiveWriter::Finish(uint32_t* outCRC)
{
    if (!EndBlock(true))
    {
        LogArchiveWriterError(FormatString("Unable to process final block of to archive file: '%s'", m_TargetPath.c_str()));
        return false;
    }
    m_BlockBegun = false;
    if (m_DirectoryFirst)
    {
        m_OutputOpen = false;
        if (!m_Output.Close())
        {
            LogArchiveWriterError(FormatString("Failed to close temporary archive file: '%s'", m_TargetPath.c_str()));
            return false;
        }
        if (!m_Output.Open(m_TargetPath.c_str(), kFileModeWrite))
        {
            m_Output.Close();
            LogArchiveWriterError(FormatString("Unable to open final archive file for writing: %s", m_TargetPath.c_str()));
            return false;
        }
        m_OutputOpen = true;
        if (!m_Output.SetSize(GetArchiveHeaderSize(m_Header)) || !m_Output.Seek(0, kFileSeekEnd))
        {
            LogArchiveWriterError(FormatString("Unable to reserve header in the archive file: '%s'", m_TargetPath.c_str()));
            return false;
        }
    }
    if (m_ComputeCRC)
        m_CRC = ~m_CRC;
    if (!WriteBlocksInfo())
    {
        LogArchiveWriterError(FormatString("Unable to write directory to archive file: '%s'", m_TargetPath.c_str()));
        return false;
    }
    if (m_DirectoryFirst)
    {
        FileAccessor temporary;
        if (!temporary.Open(m_OutputPath.c_str(), kFileModeRead))
        {
            temporary.Close();
            LogArchiveWriterError(FormatString("Unable to open temporary archive file for reading: '%s'", m_OutputPath.c_str()));
            return false;
        }
        std::vector<uint8_t> piece(kWriterCopyPiece);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t got = 0;
            if (!temporary.Read(piece.size(), piece.data(), &got) || got == 0)
                break;
            uint64_t written = 0;
            if (!m_Output.Write(got, piece.data(), &written) || written != got)
                break;
            copied += got;
            if (got < piece.size())
                break;
        }
        temporary.Close();
        if (copied != m_StoredTotal)
        {
            LogArchiveWriterError(FormatString("Copying data failed when creating archive file: '%s'", m_TargetPath.c_str()));
            return false;
        }
        FileSystemEntry(m_OutputPath.c_str()).Delete(false);
    }
    if (!m_Output.Seek(0, kFileSeekBegin))
    {
        LogArchiveWriterError(FormatString("Unable to seek archive file: '%s'", m_TargetPath.c_str()));
        return false;
    }
    if (!WriteArchiveHeader(m_Output, m_Header))
    {
        LogArchiveWriterError(FormatString("Unable to write header to archive file: '%s'", m_TargetPath.c_str()));
        return false;
    }
    const uint64_t expected = GetArchiveHeaderSize(m_Header) + m_StoredTotal + m_Header.compressedBlocksInfoSize;
    const uint64_t actual = m_Output.GetSize();
    if (actual != expected)
    {
        LogArchiveWriterError(FormatString("Mismatching archive size: '%s'. Expected %llu, got %llu", m_TargetPath.c_str(),
                                    static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual)));
        return false;
    }
    m_OutputOpen = false;
    if (!m_Output.Close())
    {
        LogArchiveWriterError(FormatString("Failed to close archive file: '%s'", m_TargetPath.c_str()));
        return false;
    }
    m_HeaderAndDirectorySize = GetArchiveHeaderSize(m_Header) + m_Header.compressedBlocksInfoSize;
    if (outCRC != nullptr)
        *outCRC = m_CRC;
    return true;
}
