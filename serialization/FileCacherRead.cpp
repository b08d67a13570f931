// Block reads of a file through the asynchronous read manager (or the plain file helpers when the
// manager is not running).
#include "serialization/FileCacherRead.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Runs a command on the caller's thread; status 0 when every byte was read.
void ReadNow(AsyncReadCommand& command)
{
    AsyncReadManager* manager = AsyncReadManager::Get();
    if (manager != nullptr)
    {
        AsyncReadCommand::Callback callback = command.callback;
        command.callback = nullptr;
        manager->ReadSynchronous(&command);
        command.callback = callback;
        return;
    }
    bool ok = ReadFromFile(command.filePath, command.buffer, command.offset, command.size);
    command.status = ok ? AsyncReadCommand::kStatusCompleted : AsyncReadCommand::kStatusFailed;
}
} // namespace

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, bool readAhead)
    : m_Label(label), m_BlockSize(blockSize), m_FileSize(0), m_Path(kMemString), m_ReadAhead(readAhead)
{
    FileSystem* fs = GetFileSystem();
    m_Path = fs != nullptr ? fs->MapPath(path.c_str()) : path;
    m_FileSize = static_cast<size_t>(GetFileLength(m_Path));
    for (Slot& s : m_Slots)
    {
        s.buffer = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(m_Label, m_BlockSize, 16));
        s.command.filePath = m_Path;
        s.command.priority = 1;
        s.command.status = 3; // never issued
        s.command.userData = &s;
    }
    m_UncachedCommand.filePath = m_Path;
    m_UncachedCommand.priority = 1;
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& s : m_Slots)
    {
        WaitForPending(s);
        VIVOV_FREE(m_Label, s.buffer);
    }
    if (AsyncReadManager* manager = AsyncReadManager::Get())
        manager->CloseCachedFile(m_Path);
}

void FileCacherRead::WaitForPending(Slot& slot)
{
    if (!slot.pending)
        return;
    slot.done.WaitForSignal();
    slot.pending = false;
    slot.valid = slot.command.GetStatus() == AsyncReadCommand::kStatusCompleted;
}

void FileCacherRead::OnReadDone(AsyncReadCommand* command, int32_t status)
{
    Slot* slot = static_cast<Slot*>(command->userData);
    __atomic_store_n(&command->status, status, __ATOMIC_RELEASE);
    slot->done.Signal();
}

void FileCacherRead::ReadBlockInto(int index, size_t block, bool synchronous)
{
    Slot& slot = m_Slots[index];
    WaitForPending(slot);
    slot.block = block;
    size_t start = block * m_BlockSize;
    if (start >= m_FileSize)
    {
        slot.command.size = 0;
        slot.valid = true;
        return;
    }
    slot.command.buffer = slot.buffer;
    slot.command.offset = start;
    slot.command.size = std::min(m_BlockSize, m_FileSize - start);
    AsyncReadManager* manager = AsyncReadManager::Get();
    if (synchronous || manager == nullptr)
    {
        slot.command.callback = nullptr;
        ReadNow(slot.command);
        slot.valid = slot.command.GetStatus() == AsyncReadCommand::kStatusCompleted;
        return;
    }
    slot.command.callback = &OnReadDone;
    slot.pending = true;
    manager->Request(&slot.command);
}

void FileCacherRead::LockBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    int chosen = -1;
    for (int i = 0; i < 2; ++i)
        if (m_Slots[i].block == index)
            chosen = i;
    if (chosen < 0)
    {
        chosen = m_Slots[1].command.GetStatus() != AsyncReadCommand::kStatusInProgress ? 1
                 : m_Slots[0].command.GetStatus() != AsyncReadCommand::kStatusInProgress ? 0
                                                                                         : 0;
        ReadBlockInto(chosen, index, true);
    }
    Slot& slot = m_Slots[chosen];
    WaitForPending(slot);
    slot.locked = true;
    *begin = slot.buffer;
    // A failed read exposes no bytes, so the cursor reports it instead of reading stale memory.
    *end = slot.buffer + (slot.valid ? static_cast<size_t>(slot.command.size) : 0);

    if (m_ReadAhead && AsyncReadManager::Get() != nullptr)
    {
        Slot& other = m_Slots[1 - chosen];
        if (other.command.GetStatus() != AsyncReadCommand::kStatusInProgress && other.block != index + 1 && !other.locked &&
            (index + 1) * m_BlockSize < m_FileSize)
            ReadBlockInto(1 - chosen, index + 1, false);
    }
}

void FileCacherRead::UnlockBlock(size_t index)
{
    for (Slot& s : m_Slots)
        if (s.block == index && s.locked)
            s.locked = false;
}

bool FileCacherRead::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
    {
        ErrorString("m_FileSize - position < size");
        std::memset(destination, 0, size);
        return false;
    }
    m_UncachedCommand.buffer = destination;
    m_UncachedCommand.offset = position;
    m_UncachedCommand.size = size;
    ReadNow(m_UncachedCommand);
    return m_UncachedCommand.GetStatus() == AsyncReadCommand::kStatusCompleted;
}
