#pragma once
// FileCacherRead: the file back end of CachedReader. Two block buffers; a block is read on demand on
// the caller's thread, and with read-ahead on the next block is fetched by the asynchronous read
// manager's thread into the other buffer while the caller works on the current one.

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "serialization/CachedReader.h"

class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, bool readAhead);
    ~FileCacherRead() override;

    bool ReadUncached(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockBlock(size_t index) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override { return m_Path; }
    size_t GetTotalLength() const override { return m_FileSize; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        size_t block = static_cast<size_t>(-1);
        bool locked = false;
        bool pending = false;
        // False when the last read into the slot failed; its range is then empty.
        bool valid = false;
        AsyncReadCommand command;
        Semaphore done;
    };

    void ReadBlockInto(int slot, size_t index, bool synchronous);
    void WaitForPending(Slot& slot);
    static void OnReadDone(AsyncReadCommand* command, int32_t status);

    MemLabelId m_Label;
    size_t m_BlockSize;
    size_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    AsyncReadCommand m_UncachedCommand;
};
