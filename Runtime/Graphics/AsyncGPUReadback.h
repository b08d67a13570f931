#pragma once
// Asynchronous GPU read-backs: the native request record (argument checks, its destination buffer,
// the description handed to the device, status and disposal) and the process-wide list of script
// requests, which polls them once per frame and runs their callbacks in request order.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"

class Texture;
namespace Managed
{
class ManagedObject;
}
namespace Scripting
{
using ObjectPtr = Managed::ManagedObject*;
}

// What a read-back needs of a compute buffer.
struct ReadbackComputeBuffer
{
    uint32_t bufferID = 0; // the device buffer's ID, 0 without one
    uint32_t count = 0;
    uint32_t stride = 0;
};

// Status of a record that was never issued, was disposed, or whose request was refused.
constexpr int32_t kAsyncReadbackNoResult = 0x7FFFFFFF;

struct AsyncReadbackRequest
{
    AsyncReadbackRequest* prev = nullptr; // the live list
    AsyncReadbackRequest* next = nullptr;
    AsyncReadbackData* data = nullptr;
    AsyncReadbackDesc desc;
    void* destination = nullptr;
    MemLabelId label = kMemDefault;
    int64_t layerSize = 0;
    int64_t bufferSize = 0;
    alignas(16) uint8_t inlineBuffer[64] = {};

    AsyncReadbackRequest() = default;
    ~AsyncReadbackRequest();
    AsyncReadbackRequest(const AsyncReadbackRequest&) = delete;
    AsyncReadbackRequest& operator=(const AsyncReadbackRequest&) = delete;
};

namespace AsyncReadback
{
void Init(AsyncReadbackRequest& request);
// Takes the destination (inline up to 64 bytes) and the device's readback data; joins the live list.
void Create(AsyncReadbackRequest& request, int64_t size);
int32_t RequestBuffer(AsyncReadbackRequest& request, const ReadbackComputeBuffer* buffer, uint32_t size, uint32_t offset);
int32_t RequestTexture(AsyncReadbackRequest& request, const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y,
                       int32_t height, int32_t z, int32_t depth, TextureFormat dstFormat);
// The byte size the request needs, or 0 (with the reason logged).
uint32_t ValidateBuffer(const ReadbackComputeBuffer* buffer, uint32_t size, uint32_t offset);
uint64_t ValidateTexture(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth,
                         TextureFormat dstFormat);
// The device's update (waiting while pending with `wait`), then the status.
int32_t Update(AsyncReadbackRequest& request, bool wait);
int32_t GetStatus(const AsyncReadbackRequest& request);
// Waits for a pending request, frees the device data and the heap buffer, leaves the live list.
void Dispose(AsyncReadbackRequest& request);
int32_t LiveRequestCount();
} // namespace AsyncReadback

struct AsyncGPUReadbackEntry
{
    AsyncGPUReadbackEntry* prev = nullptr;
    AsyncGPUReadbackEntry* next = nullptr;
    AsyncReadbackRequest request;
    ScriptingGCHandle callback;
    int32_t generation = 0;
};

// The value scripts hold; valid while its generation is the entry's.
struct AsyncGPUReadbackRequest
{
    AsyncGPUReadbackEntry* entry = nullptr;
    int32_t generation = 0;
    bool IsValid() const { return entry != nullptr && entry->generation == generation; }
};

class AsyncGPUReadbackManager
{
public:
    AsyncGPUReadbackManager();
    ~AsyncGPUReadbackManager();
    AsyncGPUReadbackManager(const AsyncGPUReadbackManager&) = delete;
    AsyncGPUReadbackManager& operator=(const AsyncGPUReadbackManager&) = delete;

    // {null, 0} when the arguments are refused (nothing taken).
    AsyncGPUReadbackRequest Request(const ReadbackComputeBuffer* buffer, uint32_t size, uint32_t offset);
    AsyncGPUReadbackRequest Request(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z,
                                    int32_t depth, TextureFormat dstFormat);
    // A pending request keeps the delegate; a finished one calls it now.
    void SetCallback(AsyncGPUReadbackEntry& entry, Scripting::ObjectPtr delegate);
    // Releases the entries reported last time, polls the ones in flight and runs the callbacks of
    // those that finished, in request order.
    void Update();
    void ReleaseAll();

    struct List
    {
        AsyncGPUReadbackEntry head;
        List() { head.prev = head.next = &head; }
        bool Empty() const { return head.next == &head; }
        int32_t Count() const;
    };
    const List& InFlight() const { return m_InFlight; }
    const List& Finished() const { return m_Finished; }
    const List& Free() const { return m_Free; }

private:
    AsyncGPUReadbackEntry* TakeEntry();
    void Release(AsyncGPUReadbackEntry& entry);
    List m_InFlight, m_Finished, m_Free;
};

// Calls the delegate with the request value; a script exception is logged, never passed on.
void InvokeAsyncGPUReadbackCallback(const AsyncGPUReadbackRequest& request, Scripting::ObjectPtr delegate);

// Graphics start-up: the manager and its release on leaving play. The player loop calls the update
// once per frame ("EarlyUpdate/UpdateAsyncReadbackManager").
void RegisterAsyncGPUReadbackManager();
void UpdateAsyncGPUReadbackManager();
void CleanupAsyncGPUReadbackManager();
AsyncGPUReadbackManager* GetAsyncGPUReadbackManager();
