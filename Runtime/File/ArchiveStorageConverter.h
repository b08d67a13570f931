#pragma once
// Receives an archive as a stream of bytes (a download or any other producer), reads its header as
// soon as enough has arrived, reports header and directory to a listener, and writes the archive to
// a target file while the bytes are still arriving: unchanged when its blocks already have the
// wanted compression, otherwise decoded and recompressed (data first, blocks-info at the end). The
// bytes in flight go through a ring that releases what has been consumed. The work runs inside
// FeedData, or on a worker thread of the converter's own.

#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

class ArchiveStorageConverter;

class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() = default;
    // False aborts the conversion.
    virtual bool OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    virtual bool OnArchiveDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

class ArchiveStorageConverter
{
public:
    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 done for the bytes so far, 1 more input needed, -1 error.
    int FeedData(const void* bytes, uint64_t count);
    bool BeginOutput(const char* targetPath, uint32_t compression, uint32_t blockSize, int level, bool computeCRC);
    bool FinishOutput(uint32_t* outCRC);

    const std::vector<ArchiveNode>* GetReaderNodes() const;
    uint64_t GetSourceArchiveSize() const;
    // The size of the archive if every block were stored raw: what the bundle cache must have free.
    uint64_t EstimateStoredSize() const;
    float GetProgress() const;
    void SetWorkerPriority(int priority) { m_Worker.SetPriority(priority); }
    bool IsRecompressing() const { return m_Writer != nullptr; }
    uint32_t GetRingBlockLimit() const { return m_Input->GetBlockLimit(); }
    uint32_t GetRingAllocatedBlocks() const { return m_Input->GetAllocatedBlockCount(); }

private:
    int ProcessStep();
    int ParseHeader();
    static void* WorkerMain(void* userData);

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Input;
    std::atomic<uint64_t> m_Fed{0};
    uint64_t m_Consumed = 0;
    MemoryFile* m_InputFile;
    ArchiveStorageReader* m_Reader = nullptr;
    uint64_t m_BytesNeeded = 0;
    std::atomic<uint64_t> m_Processed{0};
    std::atomic<uint64_t> m_Total{0};
    std::atomic<bool> m_HeaderParsed{false};
    bool m_DirectoryReported = false;
    FileAccessor* m_CopyOutput = nullptr;
    ArchiveWriter* m_Writer = nullptr;
    std::vector<uint8_t> m_Buffer;
    uint32_t m_BlockSize = 0;
    Thread m_Worker;
    const bool m_Threaded;
    std::atomic<bool> m_Error{false};
    Semaphore m_FedSignal;
};
