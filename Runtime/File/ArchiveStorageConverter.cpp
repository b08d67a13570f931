#include "Runtime/File/ArchiveStorageConverter.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint64_t kConverterCopyPiece = 65536;
}

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Threaded(threaded)
{
    m_Input = VIVOV_NEW(RingBufferMemoryFileData, kMemFile, kMemFile);
    m_Input->SetUnbounded(true);
    m_Input->SetWaitMode(threaded);
    m_InputFile = VIVOV_NEW(MemoryFile, kMemFile, kMemFile, m_Input, kFileModeRead);
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Input->SetWaitMode(false);
    if (m_Worker.IsRunning())
    {
        m_Worker.SignalQuit();
        m_FedSignal.Signal();
        m_Worker.WaitForExit();
    }
    if (m_CopyOutput != nullptr)
        VIVOV_DELETE(m_CopyOutput, kMemFile);
    if (m_Writer != nullptr)
        VIVOV_DELETE(m_Writer, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->ReleaseFile();
        m_Reader->Release();
    }
    VIVOV_DELETE(m_InputFile, kMemFile);
    m_Input->Release();
}

int ArchiveStorageConverter::FeedData(const void* bytes, uint64_t count)
{
    if (m_Input->Write(0, count, bytes) < count)
        return -1;
    m_Fed += count;
    if (!m_Threaded)
        return ProcessStep();
    if (m_Error.load())
        return -1;
    m_FedSignal.Signal();
    if (!m_Worker.IsRunning())
        m_Worker.Run(&WorkerMain, this);
    return 0;
}

void* ArchiveStorageConverter::WorkerMain(void* userData)
{
    ArchiveStorageConverter* self = static_cast<ArchiveStorageConverter*>(userData);
    while (!self->m_Worker.IsQuitSignaled())
    {
        if (self->ProcessStep() == -1)
        {
            self->m_Error.store(true);
            // A producer waiting for a free block must wake.
            self->m_Input->ReleaseUpTo(UINT64_MAX);
            self->m_Input->SetUnbounded(true);
            break;
        }
        // Each step takes everything that has arrived: wait for more.
        self->m_FedSignal.WaitForSignal();
    }
    return nullptr;
}

int ArchiveStorageConverter::ParseHeader()
{
    while (m_BytesNeeded == 0)
    {
        if (m_Input->GetSize() <= 12)
            return 1;
        if (!m_InputFile->Seek(0, kFileSeekBegin))
            return -1;
        FileAccessor file;
        if (!file.Open(MakeFileEntryForFile(kMemFile, m_InputFile, false), kFileModeRead))
            return -1;
        ArchiveHeader header;
        InitArchiveHeaderDefaults(header);
        ArchiveForm form = kArchiveFormCurrent;
        int r = DetectArchiveSignature(file, header, &form);
        std::vector<ArchiveBlockInfo> blocks;
        uint64_t dataOffset = 0;
        if (r == kArchiveReadOk)
        {
            if (form == kArchiveFormLegacyArchive)
                r = kArchiveReadFormatError; // this form cannot be converted
            else if (form == kArchiveFormCurrent)
                r = ReadArchiveHeaderFields(file, header);
            else
                r = ReadLegacyStreamHeader(file, form, header, blocks, &dataOffset);
        }
        file.Close();
        if (r != kArchiveReadOk)
            return r;
        if (form == kArchiveFormCurrent)
        {
            uint64_t position = 0;
            if (!GetArchiveBlocksInfoPosition(header, &position))
            {
                if ((header.flags & kArchiveBlocksInfoAtEnd) && header.size == 0)
                    return -1;
                return -1;
            }
            m_BytesNeeded = position + header.compressedBlocksInfoSize;
        }
        else
        {
            m_BytesNeeded = dataOffset;
        }
        if (m_BytesNeeded == 0)
            return -1;
    }
    if (m_Input->GetSize() < m_BytesNeeded)
        return 1;
    if (!m_InputFile->Seek(0, kFileSeekBegin))
        return -1;
    ArchiveStorageReader* reader = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    int r = OpenArchiveStorage(reader, MakeFileEntryForFile(kMemFile, m_InputFile, false), 0, true, true);
    if (r != kArchiveReadOk)
    {
        reader->Release();
        return r;
    }
    m_Reader = reader;
    m_Consumed = m_InputFile->Position();
    m_Processed = 0;
    m_Total = m_Reader->GetDataStreamSize();
    m_HeaderParsed = true;
    return 0;
}

int ArchiveStorageConverter::ProcessStep()
{
    if (!m_HeaderParsed)
    {
        int r = ParseHeader();
        if (r != 0)
            return r;
        if (m_Listener != nullptr && !m_Listener->OnArchiveHeaderReady(*this, *m_Reader))
            return -1;
    }
    if (!m_DirectoryReported && m_Reader->IsDirectoryReady())
    {
        m_DirectoryReported = true;
        if (m_Listener != nullptr && !m_Listener->OnArchiveDirectoryReady(*this, *m_Reader))
            return -1;
    }
    if (m_CopyOutput != nullptr)
    {
        if (m_Buffer.size() < kConverterCopyPiece)
            m_Buffer.resize(kConverterCopyPiece);
        while (m_Processed < m_Total)
        {
            uint64_t want = std::min<uint64_t>(kConverterCopyPiece, m_Total - m_Processed);
            uint64_t got = 0;
            if (!m_InputFile->Read(m_Processed, want, m_Buffer.data(), &got))
                return -1;
            if (got == 0)
                return 1;
            uint64_t written = 0;
            if (!m_CopyOutput->Write(got, m_Buffer.data(), &written) || written != got)
                return -1;
            m_Processed += got;
            m_Consumed = m_Processed;
            m_Input->ReleaseUpTo(m_Consumed);
        }
        return 0;
    }
    if (m_Writer != nullptr)
    {
        if (m_Buffer.size() < m_BlockSize)
            m_Buffer.resize(m_BlockSize);
        while (m_Processed < m_Total)
        {
            uint64_t want = std::min<uint64_t>(m_BlockSize, m_Total - m_Processed);
            uint64_t got = 0;
            if (!m_Reader->Read(m_Processed, want, m_Buffer.data(), &got))
                return -1;
            if (got == 0)
                return 1;
            if (!m_Writer->AddData(m_Buffer.data(), got))
                return -1;
            m_Processed += got;
            if (got < want)
                return 1;
            m_Consumed = m_InputFile->Position();
            m_Input->ReleaseUpTo(m_Consumed);
        }
        return 0;
    }
    return -1;
}

bool ArchiveStorageConverter::BeginOutput(const char* targetPath, uint32_t compression, uint32_t blockSize, int level, bool computeCRC)
{
    if (m_CopyOutput != nullptr || m_Writer != nullptr || !m_HeaderParsed)
        return false;
    bool recompress = false;
    for (const ArchiveBlockInfo& b : m_Reader->GetBlocks())
    {
        const uint32_t code = b.Compression();
        const bool sameCode = code == compression || (compression == kArchiveCompressionLz4 && code == kArchiveCompressionLz4HC);
        if ((code != 0 && b.IsStreamed()) || !sameCode)
            recompress = true;
    }
    if (recompress)
    {
        m_BlockSize = compression == kArchiveCompressionNone ? 0xFFFFFFFFu : blockSize;
        if (m_BlockSize == 0)
            return false;
        m_Writer = VIVOV_NEW(ArchiveWriter, kMemFile);
        if (!m_Writer->Open(targetPath, false, computeCRC) ||
            !m_Writer->BeginBlock(compression == kArchiveCompressionNone, compression, level, m_BlockSize))
        {
            VIVOV_DELETE(m_Writer, kMemFile);
            m_Writer = nullptr;
            return false;
        }
        // Reads of the data stream are made in output blocks; a raw output reads in pieces.
        if (compression == kArchiveCompressionNone)
            m_BlockSize = 65536;
        if (m_Threaded)
        {
            const uint64_t largest = std::max<uint64_t>(3ull * m_Reader->GetLargestBufferEstimate(), blockSize);
            const uint64_t limit = 2 + largest * 2 / RingBufferMemoryFileData::kBlockSize;
            m_Input->RaiseBlockLimit(static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)));
            m_Input->SetUnbounded(false);
        }
        return true;
    }
    m_CopyOutput = VIVOV_NEW(FileAccessor, kMemFile);
    if (!m_CopyOutput->Open(targetPath, kFileModeWrite))
    {
        m_CopyOutput->Close();
        VIVOV_DELETE(m_CopyOutput, kMemFile);
        m_CopyOutput = nullptr;
        ErrorString(FormatString("Unable to open archive file for writing: '%s'", targetPath).c_str());
        return false;
    }
    m_Total = GetSourceArchiveSize();
    m_Processed = 0;
    return true;
}

bool ArchiveStorageConverter::FinishOutput(uint32_t* outCRC)
{
    m_Input->FinishWriting();
    m_Input->SetWaitMode(false);
    if (m_Worker.IsRunning())
    {
        m_Worker.SignalQuit();
        m_FedSignal.Signal();
        m_Worker.WaitForExit();
    }
    if (m_Error.load() || ProcessStep() != 0)
        return false;
    if (m_CopyOutput != nullptr)
    {
        const bool closed = m_CopyOutput->Close();
        VIVOV_DELETE(m_CopyOutput, kMemFile);
        m_CopyOutput = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        if (outCRC != nullptr)
            *outCRC = 0;
        return true;
    }
    if (m_Writer == nullptr || !m_Reader->IsDirectoryReady())
        return false;
    for (const ArchiveNode& node : m_Reader->GetNodes())
        if (!m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size))
            return false;
    return m_Writer->Finish(outCRC);
}

const std::vector<ArchiveNode>* ArchiveStorageConverter::GetReaderNodes() const
{
    return m_Reader != nullptr && m_Reader->IsDirectoryReady() ? &m_Reader->GetNodes() : nullptr;
}

uint64_t ArchiveStorageConverter::GetSourceArchiveSize() const
{
    return m_HeaderParsed ? m_Reader->GetHeader().size : 0;
}

uint64_t ArchiveStorageConverter::EstimateStoredSize() const
{
    if (!m_HeaderParsed)
        return 0;
    uint64_t size = m_Reader->GetDataStreamSize() + GetArchiveHeaderSize(m_Reader->GetHeader()) + 4 + 20 + 10ull * m_Reader->GetBlockCount();
    for (const ArchiveNode& n : m_Reader->GetNodes())
        size += n.path.size() + 21;
    return size;
}

float ArchiveStorageConverter::GetProgress() const
{
    if (!m_HeaderParsed || m_Total == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_Processed.load()) / static_cast<double>(m_Total.load()));
}
