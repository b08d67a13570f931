#pragma once
// An in-memory target for the cached stream writer: the bytes go into fixed 256-byte blocks that are
// allocated on demand, so a stream whose length only becomes known at its end is never moved.
// Object cloning writes each source object into one and reads the clone back from the same blocks.
// A writer may be written again from block 0; its blocks are reused.

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/CachedWriter.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    // Reserves room for 256 block pointers; no block is allocated yet.
    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Stores the length and trims (or grows) the table to size / 256 + 1 blocks.
    bool FinishWriting(size_t size) override;
    // Grows the table to at least index + 1 blocks (never shrinks it) and counts the lock.
    void LockBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockBlock(size_t index) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }

    uint64_t GetLength() const { return m_Length; }
    int32_t GetLockedBlockCount() const { return m_LockedBlocks; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    // The block table, for a reader over the same blocks.
    uint8_t** GetBlocks() { return m_Blocks.data(); }

private:
    void ResizeBlocks(size_t count);

    uint64_t m_Length = 0;
    int32_t m_LockedBlocks = 0;
    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
