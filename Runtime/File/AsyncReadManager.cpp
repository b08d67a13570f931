#include "Runtime/File/AsyncReadManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

static AsyncReadManager* gAsyncReadManager = nullptr;

// ---- file cache ---------------------------------------------------------------------------------

AsyncReadFileCache::AsyncReadFileCache(MemLabelId label) : m_Label(label)
{
}

File* AsyncReadFileCache::Open(const core::string& path)
{
    const uint32_t stamp = ++m_UseCounter;
    for (Slot& slot : m_Slots)
    {
        if (slot.stamp != 0 && slot.path == path)
        {
            slot.stamp = stamp;
            return &slot.file;
        }
    }
    Slot* oldest = &m_Slots[0];
    for (Slot& slot : m_Slots)
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    if (oldest->file.IsOpen())
        oldest->file.Close();
    if (oldest->file.Open(path, kFileModeRead, 0))
    {
        oldest->stamp = stamp;
        oldest->path = path;
        return &oldest->file;
    }
    core::string message = FormatString("Could not open file %s for read", path.c_str());
    ErrorString(message.c_str());
    oldest->stamp = 0;
    oldest->path.clear();
    return nullptr;
}

void AsyncReadFileCache::Close(const core::string& path)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.stamp != 0 && slot.path == path)
        {
            slot.file.Close();
            slot.path.clear();
            slot.stamp = 0;
            return;
        }
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (Slot& slot : m_Slots)
    {
        if (slot.file.IsOpen())
            slot.file.Close();
        slot.path.clear();
        slot.stamp = 0;
    }
}

// ---- manager ------------------------------------------------------------------------------------

void AsyncReadManager::Create()
{
    if (gAsyncReadManager != nullptr)
        return;
    gAsyncReadManager = VIVOV_NEW(AsyncReadManager, kMemFile);
    gAsyncReadManager->Start();
}

void AsyncReadManager::Destroy()
{
    VIVOV_DELETE(gAsyncReadManager, kMemFile);
    gAsyncReadManager = nullptr;
}

AsyncReadManager* AsyncReadManager::Get()
{
    return gAsyncReadManager;
}

AsyncReadManager::AsyncReadManager()
{
    m_Pending.reserve(16);
    m_Thread.SetName("AsyncReadManager");
}

AsyncReadManager::~AsyncReadManager()
{
    Stop();
    m_ReadCache.CloseAll();
    m_SyncCache.CloseAll();
}

void AsyncReadManager::Start()
{
    m_Running = m_Thread.Run(&AsyncReadManager::ThreadEntry, this);
}

void AsyncReadManager::Stop()
{
    if (m_Running)
    {
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit();
        m_Running = false;
    }
    // Whatever arrived after the thread's last pass is failed here, so that no caller polling the
    // status or waiting for the callback is left waiting for ever.
    dynamic_array<AsyncReadCommand*> left(kMemFile);
    {
        Mutex::AutoLock lock(m_PendingMutex);
        left.assign(m_Pending.begin(), m_Pending.end());
        m_Pending.clear();
    }
    for (AsyncReadCommand* command : left)
        Finish(command, AsyncReadCommand::kStatusFailed);
}

void AsyncReadManager::Request(AsyncReadCommand* command)
{
    {
        Mutex::AutoLock lock(m_PendingMutex);
        __atomic_store_n(&command->status, AsyncReadCommand::kStatusInProgress, __ATOMIC_RELEASE);
        m_Pending.push_back(command);
    }
    m_Semaphore.Signal();
}

void* AsyncReadManager::ThreadEntry(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> normal(kMemFile);
    dynamic_array<AsyncReadCommand*> priority(kMemFile);
    normal.reserve(16);
    priority.reserve(16);
    while (!m_Thread.IsQuitSignaled())
    {
        m_Semaphore.WaitForSignal();
        while (ServeOne(normal, priority))
        {
        }
    }
}

bool AsyncReadManager::ServeOne(dynamic_array<AsyncReadCommand*>& normal, dynamic_array<AsyncReadCommand*>& priority)
{
    dynamic_array<AsyncReadCommand*> taken(kMemFile);
    {
        Mutex::AutoLock lock(m_PendingMutex);
        if (!m_Pending.empty())
        {
            taken.swap(m_Pending);
            m_Pending.reserve(16);
        }
    }
    for (AsyncReadCommand* command : taken)
        (command->priority ? priority : normal).push_back(command);

    if (normal.empty() && priority.empty())
        return false;
    dynamic_array<AsyncReadCommand*>& list = priority.empty() ? normal : priority;
    AsyncReadCommand* command = list[0];

    int32_t status = AsyncReadCommand::kStatusFailed;
    if (command->skip == 0)
    {
        Mutex::AutoLock lock(m_ReadCacheMutex);
        if (File* file = m_ReadCache.Open(command->filePath))
            status = ReadCommand(*file, *command) ? AsyncReadCommand::kStatusCompleted : AsyncReadCommand::kStatusFailed;
    }
    Finish(command, status);
    list.erase(list.begin());
    return true;
}

bool AsyncReadManager::ReadCommand(File& file, const AsyncReadCommand& command)
{
    if (command.subReadCount != 0)
    {
        for (uint32_t i = 0; i < command.subReadCount; ++i)
        {
            const AsyncReadCommand::SubRead& sub = command.subReads[i];
            if (file.Read(sub.offset, sub.buffer, sub.size) != sub.size)
                return false; // the later ranges are not read
        }
        return true;
    }
    return file.Read(command.offset, command.buffer, command.size) == command.size;
}

void AsyncReadManager::Finish(AsyncReadCommand* command, int32_t status)
{
    if (command->callback != nullptr)
        command->callback(command, status);
    else
        __atomic_store_n(&command->status, status, __ATOMIC_RELEASE);
}

void AsyncReadManager::ReadSynchronous(AsyncReadCommand* command)
{
    int32_t status = AsyncReadCommand::kStatusFailed;
    {
        Mutex::AutoLock lock(m_SyncCacheMutex);
        if (File* file = m_SyncCache.Open(command->filePath))
            status = ReadCommand(*file, *command) ? AsyncReadCommand::kStatusCompleted : AsyncReadCommand::kStatusFailed;
    }
    Finish(command, status);
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    {
        Mutex::AutoLock lock(m_ReadCacheMutex);
        m_ReadCache.Close(path);
    }
    {
        Mutex::AutoLock lock(m_SyncCacheMutex);
        m_SyncCache.Close(path);
    }
}
