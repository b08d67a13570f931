#pragma once
// AsyncUploadManager: streams resource payloads (texture pixels, mesh data) from files into one
// shared staging ring buffer through the asynchronous read service, lets the client post-process
// the bytes on a job, then hands them to the client's upload callback inside a per-frame time
// budget. It knows nothing about textures or meshes: a client queues a command (file, offset,
// sizes, two callbacks, user data) and gets a fence it can test or wait on.
//
// Threads: any thread queues; the read thread runs the read-done step and the read callbacks; jobs
// run the post-processing; the device's thread (the main thread with the OpenGL ES device) runs
// the time slices, every upload callback and SyncFence. The queues and pools sit behind one lock
// each (same order and completion rules as lock-free lists, without their ABA hazards).

#include <atomic>
#include <cstdint>
#include <deque>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/AsyncUploadFence.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class Object;
class RingBufferAllocator;

// The asynchronous upload part of a quality level; travels as one 8-byte value.
struct AsyncUploadSettings
{
    int32_t bufferSizeMB = 16;
    bool persistentBuffer = true;
};
static_assert(sizeof(AsyncUploadSettings) == 8, "the settings travel as one 8-byte value");

// What each callback gets: the read bytes start the staging block; the extra area follows them.
struct AsyncUploadCallbackData
{
    void* userData;
    uint8_t* stagingBlock;
    uint32_t readSize;
    uint8_t* extraArea;
    uint32_t extraSize;
};

// success false is a failure notice (its result is ignored); an empty fence: nothing to wait for.
typedef JobFence (*AsyncReadCallback)(bool success, const AsyncUploadCallbackData& data);
// 0 finished, 1 try again within this update, 2 try again in the next update.
typedef int (*AsyncUploadCallback)(GfxDevice& device, const AsyncUploadCallbackData& data);

struct AsyncUploadClient
{
    AsyncReadCallback readCallback = nullptr;
    AsyncUploadCallback uploadCallback = nullptr;
    void* userData = nullptr;
};

struct AsyncUploadCommand
{
    std::atomic<uint32_t> generation{0};
    const char* path = nullptr; // borrowed from the client until the read is issued
    uint32_t fileOffset = 0;
    uint32_t readSize = 0;
    uint8_t* stagingBlock = nullptr;
    uint8_t* extraArea = nullptr;
    uint32_t extraSize = 0;
    uint32_t totalSize = 0;
    AsyncUploadClient client;

    AsyncUploadCallbackData CallbackData() const { return {client.userData, stagingBlock, readSize, extraArea, extraSize}; }
};

class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int kPoolPrefill = 32;

    // Start-up and shutdown of the process's manager.
    static void Create();
    static void Destroy();
    static AsyncUploadManager* Get();

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread. A read size of 0 means no file access (path may be null).
    AsyncUploadFence QueueUploadCommand(const char* path, uint32_t fileOffset, uint32_t readSize, uint32_t extraSize, const AsyncUploadClient& client);
    static bool IsFenceComplete(const AsyncUploadFence& fence);
    // The fence a texture (or mesh, through its installed accessor) keeps; a default fence otherwise.
    static AsyncUploadFence GetUploadFence(Object* object);

    void TimeSlicedUpdate(GfxDevice& device, int timeSliceMs, const AsyncUploadSettings& settings);
    void SyncFence(GfxDevice& device, const AsyncUploadFence& fence, const AsyncUploadSettings& settings);
    // False (with the error logged) while a read of that file is queued or running.
    bool CloseFile(const char* path);
    void Wake() { m_WakeEvent.Release(1); }
    // Stores the settings and issues what waits for them (without a device to slice on).
    void ProvideSettings(const AsyncUploadSettings& settings);
    // Invoked while a main-thread SyncFence has nothing to do.
    CallbackArray<>& GetWaitCallbacks() { return m_WaitCallbacks; }

    // Test views.
    bool HasRingBuffer() const { return m_RingBuffer != nullptr; }
    uint32_t GetRingBufferCapacity() const;
    int32_t GetBufferSizeMB() const { return m_BufferSizeMB; }
    int32_t GetReadsInFlight() const { return m_ReadsInFlight.load(); }

private:
    static void ReadDone(AsyncReadCommand* slot, int32_t status);
    static void EnqueueReadyJob(void* userData);
    void Schedule();
    void SchedulePass();
    bool TryIssueRead(AsyncUploadCommand* command);
    void DataReady(AsyncUploadCommand* command);
    void EnqueueReady(AsyncUploadCommand* command);
    void FinishCommand(AsyncUploadCommand* command);
    AsyncUploadCommand* PopCommand();
    void PushCommand(AsyncUploadCommand* command);
    bool PopFront(std::deque<AsyncUploadCommand*>& queue, AsyncUploadCommand*& out);
    void ReleaseRingBufferWhenIdle();

    std::atomic<int32_t> m_ReadsInFlight{0};
    Mutex m_QueueLock;
    std::deque<AsyncUploadCommand*> m_Pending;
    std::deque<AsyncUploadCommand*> m_Ready;
    std::deque<AsyncUploadCommand*> m_Deferred;
    AsyncUploadCommand* m_Current = nullptr;
    Mutex m_SlotLock;
    AsyncReadCommand m_Slots[kReadSlotCount];
    Mutex m_RingLock;
    RingBufferAllocator* m_RingBuffer = nullptr;
    CappedSemaphore m_WakeEvent{1};
    CallbackArray<> m_WaitCallbacks;
    Mutex m_PoolLock;
    dynamic_array<AsyncUploadCommand*> m_FreeCommands;
    dynamic_array<AsyncUploadCommand*> m_AllCommands;
    std::atomic<int32_t> m_SchedulingGuard{0};
    std::atomic<int32_t> m_BufferSizeMB{-1};
    std::atomic<bool> m_PersistentBuffer{true};
};

// The fence accessor of meshes (installed by the mesh code); null answers a default fence.
typedef AsyncUploadFence (*MeshUploadFenceFunc)(Object* object);
void SetMeshUploadFenceFunc(MeshUploadFenceFunc function);

// The player-loop entry "Initialization/AsyncUploadTimeSlicedUpdate": one time slice on the current
// device with the current quality level's upload settings.
void AsyncUploadTimeSlicedUpdate();
// Completes a fence now through the current device (GfxDevice::AsyncUploadSync).
void SyncAsyncResourceUpload(const AsyncUploadFence& fence, const AsyncUploadSettings& settings);
// Start-up registration of the manager and the texture request pools.
void RegisterAsyncUploadStaticInit();
