#pragma once
// Small index allocators and caches that other subsystems build on:
// - GenerationalIDAllocator: 24-bit indices tagged with an 8-bit generation (mesh and sprite IDs),
//   so that a handle to a freed and reused index no longer matches.
// - DelayedReuseSlotTable: slot indices whose reuse waits until a number of other slots were
//   freed, with per-slot flag and data columns owned by the caller (graphics device resources).
// - The particle collision cell cache: what was found near a point, per cell and direction.
// - RegisterMemoryPool: the process-wide list of the engine's fixed-size memory pools.

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

class GenerationalIDAllocator
{
public:
    static constexpr uint32_t kIndexMask = 0xFFFFFF;

    explicit GenerationalIDAllocator(MemLabelId label = kMemDefault);
    ~GenerationalIDAllocator();
    GenerationalIDAllocator(const GenerationalIDAllocator&) = delete;
    GenerationalIDAllocator& operator=(const GenerationalIDAllocator&) = delete;

    // index | (generation << 24); index 0 is never handed out.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // Links the index at the head of the free list; its generation stays.
    void Free(uint32_t index);

    static uint32_t IndexOf(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GenerationOf(uint32_t handle) { return handle >> 24; }
    // True when the handle names the index's current generation and the index is handed out.
    bool IsCurrent(uint32_t handle) const;
    uint32_t GetFreeListHead() const { return m_FreeHead; }
    size_t GetWordCount() const { return m_Words.size(); }

private:
    dynamic_array<uint32_t> m_Words;
    uint32_t m_FreeHead;
};

class DelayedReuseSlotTable
{
public:
    struct FlagColumn
    {
        uint32_t** bits;       // the owner's pointer to its bit array (one bit per slot)
        int32_t* setCount;     // the owner's counter of set bits
        const bool* initial;   // the value of a new slot's bit
    };
    struct DataColumn
    {
        uint32_t elementSize;
        void** data;            // the owner's pointer to its data array
        const void* newValue;   // copied into a slot when it is handed out
        const void* freedValue; // copied into a slot when it is freed
    };

    DelayedReuseSlotTable();
    DelayedReuseSlotTable(const DelayedReuseSlotTable&) = delete;
    DelayedReuseSlotTable& operator=(const DelayedReuseSlotTable&) = delete;

    void SetReuseDelay(int32_t delay) { m_ReuseDelay = delay; }
    // Columns registered after slots exist get storage for the current capacity at once.
    void AddFlagColumn(uint32_t** bits, int32_t* setCount, const bool* initial);
    void AddDataColumn(uint32_t elementSize, void** data, const void* newValue, const void* freedValue);

    uint32_t Allocate();
    void Free(uint32_t index);
    // Forgets every slot; the columns keep their storage.
    void Reset();

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetCount() const { return m_Count; }
    size_t GetWaitingCount() const { return m_Freed.size() - m_ReadPosition; }

private:
    void GrowColumns(int32_t newCapacity);
    void ResizeFlagColumn(const FlagColumn& c, int32_t oldCapacity, int32_t newCapacity);
    void ResizeDataColumn(const DataColumn& c, int32_t oldCapacity, int32_t newCapacity);

    int32_t m_Capacity = 0;
    int32_t m_Count = 0;
    int32_t m_ReuseDelay = 0;
    uint32_t m_ReadPosition = 0;
    dynamic_array<uint32_t> m_Freed;
    dynamic_array<FlagColumn> m_FlagColumns;
    dynamic_array<DataColumn> m_DataColumns;
};

// Appends a pool made by the per-size pool factories to the process-wide list (kept by MemoryPool.h).
inline void RegisterMemoryPool(MemoryPool* pool)
{
    RegisterGlobalMemoryPool(pool);
}

// ---- particle collision cell cache ---------------------------------------------------------------

struct CellVector3
{
    float x, y, z;
};

struct CollisionCellEntry
{
    CellVector3 first;
    CellVector3 second;
    int32_t firstValue;
    int32_t secondValue;
};

// The table's bucket and stored hash come from the key's high 32 bits; keys compare whole.
struct CollisionCellKeyHash
{
    uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key >> 32); }
};

typedef OpenHashMap<uint64_t, CollisionCellEntry, CollisionCellKeyHash> CollisionCellCache;

// 0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z by the largest component (ties go to x, then y).
int CollisionCellDirectionCode(const CellVector3& direction);
// CityHash64 of the cell (cells are four times as tall as wide) xor the direction code.
uint64_t CollisionCellKey(const CellVector3& position, const CellVector3& direction, float cellSize);

bool StoreCollisionCell(CollisionCellCache& cache, const CellVector3& position, const CellVector3& direction,
                        const CellVector3& first, const CellVector3& second, int32_t firstValue, int32_t secondValue,
                        float cellSize);
bool FindCollisionCell(const CollisionCellCache& cache, const CellVector3& position, const CellVector3& direction,
                       CellVector3* outFirst, CellVector3* outSecond, int32_t* outFirstValue, int32_t* outSecondValue,
                       float cellSize);
