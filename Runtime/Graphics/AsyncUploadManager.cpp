#include "Runtime/Graphics/AsyncUploadManager.h"

#include <chrono>
#include <cstring>

#include "Runtime/Allocator/RingBufferAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

namespace
{
AsyncUploadManager* g_UploadManager = nullptr;
MeshUploadFenceFunc g_MeshFenceFunc = nullptr;
constexpr int32_t kSlotFree = 3;

double MonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The device base hands its time slices and fence waits to the manager.
void DeviceTimeSlice(GfxDevice& device, int milliseconds, const AsyncUploadSettings& settings)
{
    if (g_UploadManager != nullptr)
        g_UploadManager->TimeSlicedUpdate(device, milliseconds, settings);
}

void DeviceSync(GfxDevice& device, void* command, uint32_t generation, const AsyncUploadSettings& settings)
{
    if (g_UploadManager == nullptr)
        return;
    AsyncUploadFence fence;
    fence.command = static_cast<AsyncUploadCommand*>(command);
    fence.generation = generation;
    g_UploadManager->SyncFence(device, fence, settings);
}

void CreateManagerStatic(void*)
{
    AsyncUploadManager::Create();
    InitializeAsyncTextureLoadPools();
}

void DestroyManagerStatic(void*)
{
    AsyncUploadManager::Destroy();
    CleanupAsyncTextureLoadPools();
}
} // namespace

// ---- life ----

void AsyncUploadManager::Create()
{
    if (g_UploadManager == nullptr)
        g_UploadManager = new AsyncUploadManager();
    GfxAsyncUploadHooks& hooks = GetGfxAsyncUploadHooks();
    hooks.timeSlice = &DeviceTimeSlice;
    hooks.sync = &DeviceSync;
}

void AsyncUploadManager::Destroy()
{
    GfxAsyncUploadHooks& hooks = GetGfxAsyncUploadHooks();
    hooks.timeSlice = nullptr;
    hooks.sync = nullptr;
    delete g_UploadManager;
    g_UploadManager = nullptr;
}

AsyncUploadManager* AsyncUploadManager::Get()
{
    return g_UploadManager;
}

AsyncUploadManager::AsyncUploadManager()
{
    for (AsyncReadCommand& slot : m_Slots)
        slot.status = kSlotFree;
    for (int i = 0; i < kPoolPrefill; ++i)
    {
        AsyncUploadCommand* c = new AsyncUploadCommand();
        m_AllCommands.push_back(c);
        m_FreeCommands.push_back(c);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    for (AsyncUploadCommand* c : m_AllCommands)
        delete c;
    delete m_RingBuffer;
}

AsyncUploadCommand* AsyncUploadManager::PopCommand()
{
    Mutex::AutoLock lock(m_PoolLock);
    if (m_FreeCommands.empty())
    {
        // Records are never freed before the manager: fences keep testing their generation.
        AsyncUploadCommand* c = new AsyncUploadCommand();
        m_AllCommands.push_back(c);
        return c;
    }
    AsyncUploadCommand* c = m_FreeCommands.back();
    m_FreeCommands.pop_back();
    return c;
}

void AsyncUploadManager::PushCommand(AsyncUploadCommand* command)
{
    Mutex::AutoLock lock(m_PoolLock);
    m_FreeCommands.push_back(command);
}

bool AsyncUploadManager::PopFront(std::deque<AsyncUploadCommand*>& queue, AsyncUploadCommand*& out)
{
    Mutex::AutoLock lock(m_QueueLock);
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

uint32_t AsyncUploadManager::GetRingBufferCapacity() const
{
    return m_RingBuffer != nullptr ? m_RingBuffer->GetCapacity() : 0;
}

// ---- queueing and scheduling ----

AsyncUploadFence AsyncUploadManager::QueueUploadCommand(const char* path, uint32_t fileOffset, uint32_t readSize, uint32_t extraSize,
                                                        const AsyncUploadClient& client)
{
    AsyncUploadCommand* c = PopCommand();
    c->path = path;
    c->fileOffset = fileOffset;
    c->readSize = readSize;
    c->stagingBlock = nullptr;
    c->extraArea = nullptr;
    c->extraSize = extraSize;
    c->totalSize = readSize + extraSize;
    c->client = client;
    if (c->generation.load() == 0)
        c->generation.store(1);
    AsyncUploadFence fence;
    fence.command = c;
    fence.generation = c->generation.load();
    {
        Mutex::AutoLock lock(m_QueueLock);
        m_Pending.push_back(c);
    }
    if (readSize != 0)
        m_ReadsInFlight.fetch_add(1);
    Schedule();
    return fence;
}

bool AsyncUploadManager::IsFenceComplete(const AsyncUploadFence& fence)
{
    return fence.command == nullptr || fence.command->generation.load(std::memory_order_acquire) != fence.generation;
}

AsyncUploadFence AsyncUploadManager::GetUploadFence(Object* object)
{
    if (object != nullptr && object->IsDerivedFrom(TypeOf<Texture>()))
        return static_cast<Texture*>(object)->GetUploadFence();
    if (object != nullptr && g_MeshFenceFunc != nullptr)
        return g_MeshFenceFunc(object);
    return AsyncUploadFence();
}

void SetMeshUploadFenceFunc(MeshUploadFenceFunc function)
{
    g_MeshFenceFunc = function;
}

void AsyncUploadManager::Schedule()
{
    // Only the caller that raises the guard from 0 runs passes; the others' requests are served by
    // the running pass, which repeats while requests came in meanwhile.
    if (m_SchedulingGuard.fetch_add(1) != 0)
        return;
    do
        SchedulePass();
    while (m_SchedulingGuard.fetch_sub(1) - 1 > 0);
}

void AsyncUploadManager::SchedulePass()
{
    if (m_BufferSizeMB.load() == -1)
        return;
    for (;;)
    {
        AsyncUploadCommand* c = m_Current;
        if (c == nullptr && !PopFront(m_Pending, c))
            break;
        m_Current = nullptr;
        if (c->readSize == 0)
        {
            DataReady(c);
            continue;
        }
        if (!TryIssueRead(c))
        {
            // Commands are issued strictly in queue order: this one waits for a slot or space.
            m_Current = c;
            break;
        }
    }
    ReleaseRingBufferWhenIdle();
}

void AsyncUploadManager::ReleaseRingBufferWhenIdle()
{
    Mutex::AutoLock lock(m_RingLock);
    if (m_RingBuffer == nullptr || !m_RingBuffer->IsEmpty())
        return;
    const uint64_t configured = static_cast<uint64_t>(m_BufferSizeMB.load()) * 1048576u;
    if (m_PersistentBuffer.load() && m_RingBuffer->GetCapacity() == configured)
        return;
    delete m_RingBuffer;
    m_RingBuffer = nullptr;
}

bool AsyncUploadManager::TryIssueRead(AsyncUploadCommand* command)
{
    AsyncReadCommand* slot = nullptr;
    {
        Mutex::AutoLock lock(m_SlotLock);
        for (AsyncReadCommand& s : m_Slots)
            if (s.status == kSlotFree)
            {
                slot = &s;
                break;
            }
        if (slot == nullptr)
            return false;
        // Reserve the slot before the lock goes.
        slot->status = AsyncReadCommand::kStatusInProgress;
    }
    uint8_t* block = nullptr;
    {
        Mutex::AutoLock lock(m_RingLock);
        if (m_RingBuffer != nullptr && m_RingBuffer->IsEmpty() && m_RingBuffer->GetCapacity() < command->totalSize + 8)
        {
            delete m_RingBuffer;
            m_RingBuffer = nullptr;
        }
        if (m_RingBuffer == nullptr)
        {
            const uint64_t configured = static_cast<uint64_t>(std::max(m_BufferSizeMB.load(), 0)) * 1048576u;
            const uint64_t capacity = std::max<uint64_t>(static_cast<uint64_t>(command->totalSize) + 8, configured);
            m_RingBuffer = new RingBufferAllocator(static_cast<uint32_t>(std::min<uint64_t>(capacity, 0xFFFFFFF0u)), kMemTexture);
        }
        block = static_cast<uint8_t*>(m_RingBuffer->Allocate(command->totalSize));
    }
    if (block == nullptr)
    {
        Mutex::AutoLock lock(m_SlotLock);
        slot->status = kSlotFree;
        return false;
    }
    command->stagingBlock = block;
    command->extraArea = command->extraSize != 0 ? block + command->readSize : nullptr;
    {
        Mutex::AutoLock lock(m_SlotLock);
        slot->size = command->readSize;
        slot->offset = command->fileOffset;
        slot->filePath = command->path != nullptr ? command->path : "";
        slot->buffer = block;
        slot->userData = command;
        slot->callback = &AsyncUploadManager::ReadDone;
    }
    AsyncReadManager* reads = AsyncReadManager::Get();
    if (reads != nullptr)
        reads->Request(slot);
    else
        ReadDone(slot, AsyncReadCommand::kStatusFailed);
    return true;
}

// ---- completion of reads ----

void AsyncUploadManager::ReadDone(AsyncReadCommand* slot, int32_t status)
{
    AsyncUploadManager* self = g_UploadManager;
    AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(slot->userData);
    {
        Mutex::AutoLock lock(self->m_SlotLock);
        slot->size = 0;
        slot->offset = 0;
        slot->buffer = nullptr;
        slot->userData = nullptr;
        slot->callback = nullptr;
        slot->filePath.clear();
        slot->status = kSlotFree;
    }
    self->m_ReadsInFlight.fetch_sub(1);
    if (status == AsyncReadCommand::kStatusCompleted)
    {
        self->DataReady(command);
        return;
    }
    if (command->client.readCallback != nullptr)
        command->client.readCallback(false, command->CallbackData());
    {
        Mutex::AutoLock lock(self->m_RingLock);
        if (command->stagingBlock != nullptr && self->m_RingBuffer != nullptr)
            self->m_RingBuffer->Release(command->stagingBlock);
    }
    command->stagingBlock = nullptr;
    command->generation.fetch_add(1, std::memory_order_acq_rel);
    self->PushCommand(command);
    self->Wake();
}

void AsyncUploadManager::EnqueueReadyJob(void* userData)
{
    g_UploadManager->EnqueueReady(static_cast<AsyncUploadCommand*>(userData));
}

void AsyncUploadManager::EnqueueReady(AsyncUploadCommand* command)
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        m_Ready.push_back(command);
    }
    Wake();
}

void AsyncUploadManager::DataReady(AsyncUploadCommand* command)
{
    JobFence fence;
    if (command->client.readCallback != nullptr)
        fence = command->client.readCallback(true, command->CallbackData());
    if (fence.IsEmpty() || IsJobFenceDone(fence))
    {
        EnqueueReady(command);
        return;
    }
    JobFence enqueue;
    ScheduleJobDepends(enqueue, &AsyncUploadManager::EnqueueReadyJob, command, fence, 0);
}

void AsyncUploadManager::FinishCommand(AsyncUploadCommand* command)
{
    {
        Mutex::AutoLock lock(m_RingLock);
        if (command->stagingBlock != nullptr && m_RingBuffer != nullptr)
            m_RingBuffer->Release(command->stagingBlock);
    }
    command->stagingBlock = nullptr;
    command->generation.fetch_add(1, std::memory_order_acq_rel);
    PushCommand(command);
}

void AsyncUploadManager::ProvideSettings(const AsyncUploadSettings& settings)
{
    m_BufferSizeMB.store(settings.bufferSizeMB);
    m_PersistentBuffer.store(settings.persistentBuffer);
    Schedule();
}

// ---- time slices ----

void AsyncUploadManager::TimeSlicedUpdate(GfxDevice& device, int timeSliceMs, const AsyncUploadSettings& settings)
{
    m_BufferSizeMB.store(settings.bufferSizeMB);
    m_PersistentBuffer.store(settings.persistentBuffer);
    const double start = MonotonicSeconds();
    const double budget = timeSliceMs / 1000.0;
    while (MonotonicSeconds() - start < budget)
    {
        AsyncUploadCommand* c = nullptr;
        if (!PopFront(m_Ready, c))
            break;
        const int result = c->client.uploadCallback != nullptr ? c->client.uploadCallback(device, c->CallbackData()) : 0;
        if (result == 0)
        {
            FinishCommand(c);
            continue;
        }
        {
            Mutex::AutoLock lock(m_QueueLock);
            (result == 1 ? m_Ready : m_Deferred).push_back(c);
        }
        Wake();
    }
    {
        Mutex::AutoLock lock(m_QueueLock);
        while (!m_Deferred.empty())
        {
            m_Ready.push_back(m_Deferred.front());
            m_Deferred.pop_front();
        }
    }
    Schedule();
}

void AsyncUploadManager::SyncFence(GfxDevice& device, const AsyncUploadFence& fence, const AsyncUploadSettings& settings)
{
    while (!IsFenceComplete(fence))
    {
        TimeSlicedUpdate(device, 2, settings);
        if (IsFenceComplete(fence))
            break;
        bool readyEmpty;
        {
            Mutex::AutoLock lock(m_QueueLock);
            readyEmpty = m_Ready.empty();
        }
        if (readyEmpty)
        {
            if (CurrentThread::IsMainThread())
                m_WaitCallbacks.Invoke();
            m_WakeEvent.Wait();
        }
    }
}

bool AsyncUploadManager::CloseFile(const char* path)
{
    if (m_ReadsInFlight.load() > 0)
    {
        Mutex::AutoLock lock(m_SlotLock);
        for (AsyncReadCommand& s : m_Slots)
            if (s.status != kSlotFree && s.filePath == path)
            {
                core::string message = FormatString("AsyncUploadManager: Failed to close file %s. Ensure all async operations are complete before "
                                              "unloading bundles.",
                                              path);
                ErrorString(message.c_str());
                return false;
            }
    }
    if (AsyncReadManager* reads = AsyncReadManager::Get())
        reads->CloseCachedFile(path);
    return true;
}

// ---- entries ----

void AsyncUploadTimeSlicedUpdate()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const QualitySetting& level = GetCurrentQualitySetting();
    AsyncUploadSettings settings;
    settings.bufferSizeMB = level.asyncUploadBufferSize;
    settings.persistentBuffer = level.asyncUploadPersistentBuffer;
    device->AsyncUploadTimeSlice(level.asyncUploadTimeSlice, &settings);
}

void SyncAsyncResourceUpload(const AsyncUploadFence& fence, const AsyncUploadSettings& settings)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->AsyncUploadSync(fence.command, fence.generation, &settings);
    else if (g_UploadManager != nullptr)
        // Without a device nothing is uploaded, but the reads are issued so that the fence's read
        // completes and its texture is told.
        g_UploadManager->ProvideSettings(settings);
}

void RegisterAsyncUploadStaticInit()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &CreateManagerStatic, &DestroyManagerStatic, 0, nullptr);
}
