// The GC handle table. Slots live in chunks the collector scans but never frees, so a strong
// slot is a root. A weak slot holds a hidden pointer (invisible to the scan) registered as a
// disappearing link: the collector clears it when the object dies. Chunks never move, so slot
// addresses stay valid for the links; a handle value is (slot index << 1) | weak bit.

#include "platform/managed/GCHandle.h"

#include <gc.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/managed/Runtime.h"

namespace Managed
{
namespace
{
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 1u << 14; // 67 million handles

enum SlotState : uint8_t
{
    kFree = 0,
    kStrong = 1,
    kWeak = 2,
};

struct Chunk
{
    uintptr_t slots[kChunkSize];
    uint8_t states[kChunkSize];
};

std::mutex g_Mutex;
std::atomic<Chunk*> g_Chunks[kMaxChunks];
std::atomic<uint32_t> g_SlotCount{0};
std::vector<uint32_t> g_FreeSlots;
std::atomic<uint32_t> g_Live{0};

uint32_t AllocateSlot(ManagedObject* object, bool weak)
{
    if (object == nullptr)
        return kNoGCHandle;
    std::lock_guard<std::mutex> lock(g_Mutex);
    uint32_t index;
    if (!g_FreeSlots.empty())
    {
        index = g_FreeSlots.back();
        g_FreeSlots.pop_back();
    }
    else
    {
        index = g_SlotCount.load(std::memory_order_relaxed);
        uint32_t chunkIndex = index >> kChunkBits;
        if (chunkIndex >= kMaxChunks)
        {
            LogMessage(LogLevel::Error, "GC handle table is full");
            return kNoGCHandle;
        }
        if (g_Chunks[chunkIndex].load(std::memory_order_relaxed) == nullptr)
        {
            auto* chunk = static_cast<Chunk*>(GC_MALLOC_UNCOLLECTABLE(sizeof(Chunk)));
            if (chunk == nullptr)
            {
                LogMessage(LogLevel::Error, "Out of memory for the GC handle table");
                return kNoGCHandle;
            }
            std::memset(chunk, 0, sizeof(Chunk));
            g_Chunks[chunkIndex].store(chunk, std::memory_order_release);
        }
        g_SlotCount.store(index + 1, std::memory_order_release);
    }
    Chunk* chunk = g_Chunks[index >> kChunkBits].load(std::memory_order_relaxed);
    uint32_t i = index & (kChunkSize - 1);
    if (weak)
    {
        chunk->slots[i] = GC_HIDE_POINTER(object);
        GC_general_register_disappearing_link(reinterpret_cast<void**>(&chunk->slots[i]), object);
        chunk->states[i] = kWeak;
    }
    else
    {
        chunk->slots[i] = reinterpret_cast<uintptr_t>(object);
        chunk->states[i] = kStrong;
    }
    g_Live.fetch_add(1, std::memory_order_relaxed);
    return (index << 1) | (weak ? 1u : 0u);
}

uintptr_t* SlotOf(uint32_t handle, uint8_t expectedState)
{
    if (handle == kNoGCHandle)
        return nullptr;
    uint32_t index = handle >> 1;
    if (index >= g_SlotCount.load(std::memory_order_acquire))
        return nullptr;
    Chunk* chunk = g_Chunks[index >> kChunkBits].load(std::memory_order_acquire);
    if (chunk == nullptr)
        return nullptr;
    uint32_t i = index & (kChunkSize - 1);
    if (chunk->states[i] != expectedState)
        return nullptr;
    return &chunk->slots[i];
}

void* RevealWeak(void* slot)
{
    uintptr_t hidden = *static_cast<uintptr_t*>(slot);
    return hidden ? GC_REVEAL_POINTER(hidden) : nullptr;
}
} // namespace

uint32_t NewStrongHandle(ManagedObject* object)
{
    return AllocateSlot(object, false);
}

uint32_t NewWeakHandle(ManagedObject* object)
{
    return AllocateSlot(object, true);
}

bool IsWeakHandle(uint32_t handle)
{
    return handle != kNoGCHandle && (handle & 1u) != 0;
}

ManagedObject* GetHandleTarget(uint32_t handle)
{
    if (handle == kNoGCHandle)
        return nullptr;
    if ((handle & 1u) == 0)
    {
        uintptr_t* slot = SlotOf(handle, kStrong);
        return slot ? reinterpret_cast<ManagedObject*>(__atomic_load_n(slot, __ATOMIC_RELAXED)) : nullptr;
    }
    uintptr_t* slot = SlotOf(handle, kWeak);
    if (slot == nullptr)
        return nullptr;
    // Read under the collector's lock so the object cannot be collected between reading the
    // hidden value and revealing it.
    return static_cast<ManagedObject*>(GC_call_with_alloc_lock(&RevealWeak, slot));
}

void FreeHandle(uint32_t handle)
{
    if (handle == kNoGCHandle)
        return;
    bool weak = (handle & 1u) != 0;
    std::lock_guard<std::mutex> lock(g_Mutex);
    uintptr_t* slot = SlotOf(handle, weak ? kWeak : kStrong);
    if (slot == nullptr)
        return;
    if (weak)
        GC_unregister_disappearing_link(reinterpret_cast<void**>(slot));
    *slot = 0;
    uint32_t index = handle >> 1;
    g_Chunks[index >> kChunkBits].load(std::memory_order_relaxed)->states[index & (kChunkSize - 1)] = kFree;
    g_FreeSlots.push_back(index);
    g_Live.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t GetLiveHandleCount()
{
    return g_Live.load(std::memory_order_relaxed);
}

} // namespace Managed
