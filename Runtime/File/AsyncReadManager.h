#pragma once
// The "AsyncReadManager" thread reads byte ranges of files for other threads. A caller fills in an
// AsyncReadCommand, hands it over and learns the result from its completion callback or by polling
// its status. Up to ten recently used files stay open per cache, priority commands are served first,
// and a synchronous read on the caller's thread uses a second cache.

#include <cstdint>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// One read request. Owned by the caller; it must stay alive until it completed.
struct AsyncReadCommand
{
    enum Status : int32_t
    {
        kStatusCompleted = 0,
        kStatusInProgress = 1, // set when handed over
        kStatusFailed = 2,
    };

    struct SubRead
    {
        void* buffer;
        uint64_t offset;
        uint64_t size;
    };

    // Called on the thread that served the command; without one, the status field gets the result.
    typedef void (*Callback)(AsyncReadCommand* command, int32_t status);

    core::string filePath;
    void* buffer = nullptr; // destination of the single read
    uint64_t size = 0;
    uint64_t offset = 0;
    volatile int32_t status = kStatusCompleted;
    // Not 0 when the command is served: nothing is read and the command fails.
    int32_t skip = 0;
    // When subReadCount is not 0 these ranges are read in order instead of the single range.
    SubRead* subReads = nullptr;
    uint32_t subReadCount = 0;
    void* userData = nullptr;
    Callback callback = nullptr;
    // 1: served before every command without it.
    uint8_t priority = 0;

    int32_t GetStatus() const { return __atomic_load_n(&status, __ATOMIC_ACQUIRE); }
};

// Ten open files, reused least recently used first.
class AsyncReadFileCache
{
public:
    static constexpr int kSlotCount = 10;

    explicit AsyncReadFileCache(MemLabelId label);
    ~AsyncReadFileCache() { CloseAll(); }

    // The open file of path, opening it in the least recently used slot when needed; null (and the
    // error "Could not open file <path> for read" is logged) when it cannot be opened.
    File* Open(const core::string& path);
    void Close(const core::string& path);
    void CloseAll();
    // For inspection: the path held by a slot (empty when free).
    const core::string& GetSlotPath(int slot) const { return m_Slots[slot].path; }
    uint32_t GetSlotStamp(int slot) const { return m_Slots[slot].stamp; }

private:
    struct Slot
    {
        File file;
        core::string path{kMemString};
        uint32_t stamp = 0;
    };

    MemLabelId m_Label;
    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter = 0;
};

class AsyncReadManager
{
public:
    // Engine start (after the job system): the manager and its thread.
    static void Create();
    // Engine cleanup. Commands the thread could not serve any more fail with status 2.
    static void Destroy();
    static AsyncReadManager* Get();

    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues the command (status 1) and returns at once.
    void Request(AsyncReadCommand* command);
    // Reads the command on the calling thread (its sub-reads when it has some) and completes it
    // before returning. The priority byte and the skip word are not looked at.
    void ReadSynchronous(AsyncReadCommand* command);
    // Closes the file of that path in both caches (before it is overwritten, deleted or renamed).
    void CloseCachedFile(const core::string& path);

    bool IsRunning() const { return m_Running; }
    const Thread& GetThread() const { return m_Thread; }
    AsyncReadFileCache& GetReadCache() { return m_ReadCache; }
    AsyncReadFileCache& GetSynchronousCache() { return m_SyncCache; }

private:
    void Start();
    void Stop();
    static void* ThreadEntry(void* userData);
    void ThreadLoop();
    // Serves one command; false when none was waiting.
    bool ServeOne(dynamic_array<AsyncReadCommand*>& normal, dynamic_array<AsyncReadCommand*>& priority);
    static bool ReadCommand(File& file, const AsyncReadCommand& command);
    static void Finish(AsyncReadCommand* command, int32_t status);

    dynamic_array<AsyncReadCommand*> m_Pending{kMemFile};
    Mutex m_PendingMutex;
    Thread m_Thread;
    bool m_Running = false;
    Semaphore m_Semaphore;
    AsyncReadFileCache m_ReadCache{kMemFile};
    Mutex m_ReadCacheMutex;
    AsyncReadFileCache m_SyncCache{kMemFile};
    Mutex m_SyncCacheMutex;
};

// A byte range inside a file (audio and video clips stream their data through it).
class StreamedResource
{
public:
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }
    // The source path, aligned to 4 bytes after it, then the offset and the size.
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};
