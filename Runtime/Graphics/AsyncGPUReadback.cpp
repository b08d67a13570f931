// vivov: own unit
// Asynchronous GPU read-back requests and the script request list.

#include "Runtime/Graphics/AsyncGPUReadback.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Delegate.h"

namespace
{
// The live requests (a sentinel-headed ring).
struct LiveList
{
    AsyncReadbackRequest* first = nullptr;
    int32_t count = 0;
};
LiveList g_Live;

void Link(AsyncReadbackRequest& r)
{
    r.prev = nullptr;
    r.next = g_Live.first;
    if (g_Live.first != nullptr)
        g_Live.first->prev = &r;
    g_Live.first = &r;
    ++g_Live.count;
}

void Unlink(AsyncReadbackRequest& r)
{
    const bool linked = r.prev != nullptr || r.next != nullptr || g_Live.first == &r;
    if (!linked)
        return;
    if (r.prev != nullptr)
        r.prev->next = r.next;
    else
        g_Live.first = r.next;
    if (r.next != nullptr)
        r.next->prev = r.prev;
    r.prev = r.next = nullptr;
    --g_Live.count;
}

int32_t MipExtent(int32_t size, int32_t mip)
{
    const int32_t v = mip < 31 ? size >> mip : 0;
    return v > 1 ? v : 1;
}

// The texture's own pixel format (render textures by their graphics format).
TextureFormat OwnFormat(const Texture& texture)
{
    if (const auto* t2 = dynamic_cast<const Texture2D*>(&texture))
        return t2->GetEffectiveFormat();
    if (const auto* multi = dynamic_cast<const MultiImageTexture*>(&texture))
        return multi->GetTextureFormat();
    if (const auto* rt = dynamic_cast<const RenderTexture*>(&texture))
        return GetTextureFormat(rt->GetGraphicsFormat());
    return kTexFormatNone;
}

int32_t SourceDepth(const Texture& texture, int32_t mip)
{
    const int32_t images = texture.GetImageCount();
    return texture.GetDimension() == 3 ? MipExtent(images, mip) : images;
}

bool CheckDescription(const AsyncReadbackDesc& d, int32_t width, int32_t height, int32_t depth, int32_t mipCount)
{
    if (d.resourceID == 0 || d.destination == nullptr)
        return false;
    if ((d.kind != 0) != (d.destinationFormat != 0))
        return false;
    if (d.kind != 0 && IsAnyCompressedTextureFormat(d.destinationFormat))
        return false;
    if (d.mipLevel < 0 || d.mipLevel >= mipCount)
        return false;
    const int32_t w = MipExtent(width, d.mipLevel), h = MipExtent(height, d.mipLevel);
    const int32_t z = d.kind == 2 ? MipExtent(depth, d.mipLevel) : depth;
    return static_cast<int64_t>(d.x) + d.width <= w && static_cast<int64_t>(d.y) + d.height <= h &&
           static_cast<int64_t>(d.firstSlice) + d.sliceCount <= z;
}

AsyncGPUReadbackManager* g_Manager = nullptr;
} // namespace

AsyncReadbackRequest::~AsyncReadbackRequest()
{
    AsyncReadback::Dispose(*this);
}

namespace AsyncReadback
{
void Init(AsyncReadbackRequest& r)
{
    r.data = nullptr;
    r.destination = nullptr;
    r.bufferSize = 0;
    Dispose(r);
}

void Create(AsyncReadbackRequest& r, int64_t size)
{
    Dispose(r);
    r.bufferSize = size;
    r.desc = AsyncReadbackDesc();
    if (size <= static_cast<int64_t>(sizeof(r.inlineBuffer)))
        r.destination = r.inlineBuffer;
    else
    {
        r.label = kMemDefault;
        r.destination = VIVOV_MALLOC_ALIGNED(r.label, static_cast<size_t>(size), 16);
    }
    if (GfxDevice* device = GetGfxDevicePtr())
        r.data = device->CreateAsyncReadbackData();
    Link(r);
}

uint32_t ValidateBuffer(const ReadbackComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
    {
        ErrorString("AsyncGPUReadback - ComputeBuffer is NULL");
        return 0;
    }
    if (buffer->bufferID == 0)
    {
        ErrorString("AsyncGPUReadback - ComputeBufferID is invalid");
        return 0;
    }
    const uint64_t source = static_cast<uint64_t>(buffer->count) * buffer->stride;
    if (size == 0 || static_cast<uint64_t>(offset) + size > source)
    {
        ErrorString(FormatString("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u", offset, size,
                                 static_cast<uint32_t>(source))
                        .c_str());
        return 0;
    }
    return size;
}

uint64_t ValidateTexture(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth,
                         TextureFormat dstFormat)
{
    if (texture == nullptr)
    {
        ErrorString("AsyncGPUReadback - Texture is NULL");
        return 0;
    }
    if (texture->GetTextureID() == 0)
    {
        ErrorString("AsyncGPUReadback - TextureID is invalid");
        return 0;
    }
    if (IsAnyCompressedTextureFormat(OwnFormat(*texture)))
    {
        ErrorString("AsyncGPUReadback - Compressed texture format is not supported");
        return 0;
    }
    if (mipIndex < 0 || mipIndex >= texture->CountMipmaps())
    {
        ErrorString(FormatString("AsyncGPUReadback - Invalid mipIndex: %u", static_cast<uint32_t>(mipIndex)).c_str());
        return 0;
    }
    if (width == 0 || height == 0 || depth == 0)
    {
        ErrorString("AsyncGPUReadback - width, height and depth cannot be 0");
        return 0;
    }
    const int32_t sw = MipExtent(texture->GetGPUWidth(), mipIndex), sh = MipExtent(texture->GetGPUHeight(), mipIndex);
    const int32_t sd = SourceDepth(*texture, mipIndex);
    if (x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0 || static_cast<int64_t>(x) + width > sw ||
        static_cast<int64_t>(y) + height > sh || static_cast<int64_t>(z) + depth > sd)
    {
        ErrorString(FormatString("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src dim:(%u,%u,%u)",
                                 static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z), static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height), static_cast<uint32_t>(depth), static_cast<uint32_t>(sw),
                                 static_cast<uint32_t>(sh), static_cast<uint32_t>(sd))
                        .c_str());
        return 0;
    }
    return ComputeTextureSize(width, height, dstFormat) * static_cast<uint64_t>(depth);
}

int32_t RequestBuffer(AsyncReadbackRequest& r, const ReadbackComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    r.desc = AsyncReadbackDesc();
    if (ValidateBuffer(buffer, size, offset) == 0)
        return kAsyncReadbackNoResult;
    if (r.data == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kAsyncReadbackNoResult;
    }
    if (static_cast<int64_t>(size) > r.bufferSize)
    {
        ErrorString(FormatString("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", size, static_cast<uint32_t>(r.bufferSize))
                        .c_str());
        return kAsyncReadbackNoResult;
    }
    AsyncReadbackDesc d;
    d.resourceID = buffer->bufferID;
    d.destination = r.destination;
    d.destinationFormat = 0;
    d.kind = 0;
    d.x = static_cast<int32_t>(offset);
    d.width = static_cast<int32_t>(size);
    d.height = 1;
    d.sliceCount = 1;
    const uint64_t source = static_cast<uint64_t>(buffer->count) * buffer->stride;
    if (d.destination == nullptr || d.resourceID == 0 || static_cast<uint64_t>(offset) + size > source)
        return kAsyncReadbackNoResult;
    r.desc = d;
    r.layerSize = size;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->RequestAsyncReadback(r.data, r.desc);
    return GetStatus(r);
}

int32_t RequestTexture(AsyncReadbackRequest& r, const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y, int32_t height,
                       int32_t z, int32_t depth, TextureFormat dstFormat)
{
    r.desc = AsyncReadbackDesc();
    const uint64_t size = ValidateTexture(texture, mipIndex, x, width, y, height, z, depth, dstFormat);
    if (size == 0)
        return kAsyncReadbackNoResult;
    if (r.data == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kAsyncReadbackNoResult;
    }
    const int32_t dimension = texture->GetDimension();
    if (dimension < 2 || dimension > 6)
    {
        ErrorString(FormatString("AsyncGPUReadback - Invalid texture dimension: %d", dimension).c_str());
        return kAsyncReadbackNoResult;
    }
    if (static_cast<int64_t>(size) > r.bufferSize)
    {
        ErrorString(FormatString("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", static_cast<uint32_t>(size),
                                 static_cast<uint32_t>(r.bufferSize))
                        .c_str());
        return kAsyncReadbackNoResult;
    }
    AsyncReadbackDesc d;
    d.resourceID = texture->GetTextureID();
    d.destination = r.destination;
    d.destinationFormat = dstFormat;
    d.kind = dimension - 1;
    d.x = x, d.y = y, d.firstSlice = z;
    d.width = width, d.height = height, d.sliceCount = depth;
    d.mipLevel = mipIndex;
    if (!CheckDescription(d, texture->GetGPUWidth(), texture->GetGPUHeight(), texture->GetImageCount(), texture->CountMipmaps()))
        return kAsyncReadbackNoResult;
    r.layerSize = static_cast<int64_t>(size) / depth;
    r.desc = d;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->RequestAsyncReadback(r.data, r.desc);
    return GetStatus(r);
}

int32_t Update(AsyncReadbackRequest& r, bool wait)
{
    if (r.data == nullptr)
        return kAsyncReadbackNoResult;
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr)
    {
        device->UpdateAsyncReadbackData(r.data);
        // A device that finishes only when asked again is asked until it is done.
        for (int guard = 0; wait && r.data->status == 1 && guard < 1000000; ++guard)
            device->UpdateAsyncReadbackData(r.data);
    }
    return GetStatus(r);
}

int32_t GetStatus(const AsyncReadbackRequest& r)
{
    return r.data != nullptr ? r.data->status : kAsyncReadbackNoResult;
}

void Dispose(AsyncReadbackRequest& r)
{
    if (r.data != nullptr)
    {
        if (r.data->status == 1)
            Update(r, true);
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteAsyncReadbackData(r.data);
        r.data = nullptr;
    }
    if (r.destination != nullptr && r.destination != r.inlineBuffer)
        VIVOV_FREE(r.label, r.destination);
    r.destination = nullptr;
    r.desc = AsyncReadbackDesc();
    r.bufferSize = r.layerSize = 0;
    r.label = kMemDefault;
    Unlink(r);
}

int32_t LiveRequestCount()
{
    return g_Live.count;
}
} // namespace AsyncReadback

// ---- the script request list ----

namespace
{
using List = AsyncGPUReadbackManager::List;

void Remove(AsyncGPUReadbackEntry& e)
{
    e.prev->next = e.next;
    e.next->prev = e.prev;
    e.prev = e.next = nullptr;
}

void PushBack(List& list, AsyncGPUReadbackEntry& e)
{
    e.prev = list.head.prev;
    e.next = &list.head;
    list.head.prev->next = &e;
    list.head.prev = &e;
}

void PushFront(List& list, AsyncGPUReadbackEntry& e)
{
    e.next = list.head.next;
    e.prev = &list.head;
    list.head.next->prev = &e;
    list.head.next = &e;
}

using ReadbackCallback = Managed::DelegateOf<void(AsyncGPUReadbackRequest)>;
} // namespace

int32_t AsyncGPUReadbackManager::List::Count() const
{
    int32_t n = 0;
    for (const AsyncGPUReadbackEntry* e = head.next; e != &head; e = e->next)
        ++n;
    return n;
}

AsyncGPUReadbackManager::AsyncGPUReadbackManager() = default;

AsyncGPUReadbackManager::~AsyncGPUReadbackManager()
{
    ReleaseAll();
    while (!m_Free.Empty())
    {
        AsyncGPUReadbackEntry* e = m_Free.head.next;
        Remove(*e);
        VIVOV_DELETE(e, kMemDefault);
    }
}

AsyncGPUReadbackEntry* AsyncGPUReadbackManager::TakeEntry()
{
    if (!m_Free.Empty())
    {
        AsyncGPUReadbackEntry* e = m_Free.head.next;
        Remove(*e);
        return e;
    }
    return VIVOV_NEW(AsyncGPUReadbackEntry, kMemDefault);
}

void AsyncGPUReadbackManager::Release(AsyncGPUReadbackEntry& e)
{
    AsyncReadback::Dispose(e.request);
    ++e.generation;
    e.callback.Release();
    Remove(e);
    PushBack(m_Free, e);
}

AsyncGPUReadbackRequest AsyncGPUReadbackManager::Request(const ReadbackComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    const uint32_t bytes = AsyncReadback::ValidateBuffer(buffer, size, offset);
    if (bytes == 0)
        return {};
    AsyncGPUReadbackEntry* e = TakeEntry();
    AsyncReadback::Create(e->request, bytes);
    AsyncReadback::RequestBuffer(e->request, buffer, size, offset);
    PushBack(m_InFlight, *e);
    return {e, e->generation};
}

AsyncGPUReadbackRequest AsyncGPUReadbackManager::Request(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y,
                                                         int32_t height, int32_t z, int32_t depth, TextureFormat dstFormat)
{
    const uint64_t bytes = AsyncReadback::ValidateTexture(texture, mipIndex, x, width, y, height, z, depth, dstFormat);
    if (bytes == 0)
        return {};
    AsyncGPUReadbackEntry* e = TakeEntry();
    AsyncReadback::Create(e->request, static_cast<int64_t>(bytes));
    AsyncReadback::RequestTexture(e->request, texture, mipIndex, x, width, y, height, z, depth, dstFormat);
    PushBack(m_InFlight, *e);
    return {e, e->generation};
}

void AsyncGPUReadbackManager::SetCallback(AsyncGPUReadbackEntry& entry, Scripting::ObjectPtr delegate)
{
    entry.callback.Release();
    if (delegate == nullptr)
        return;
    if (AsyncReadback::GetStatus(entry.request) == 1)
        entry.callback.AcquireStrong(delegate);
    else
        InvokeAsyncGPUReadbackCallback({&entry, entry.generation}, delegate);
}

void AsyncGPUReadbackManager::Update()
{
    if (m_InFlight.Empty() && m_Finished.Empty())
        return;
    while (!m_Finished.Empty())
        Release(*m_Finished.head.next);
    // From the newest to the oldest, each finished one to the front: the list keeps request order.
    for (AsyncGPUReadbackEntry* e = m_InFlight.head.prev; e != &m_InFlight.head;)
    {
        AsyncGPUReadbackEntry* earlier = e->prev;
        if (AsyncReadback::Update(e->request, false) != 1)
        {
            Remove(*e);
            PushFront(m_Finished, *e);
        }
        e = earlier;
    }
    for (AsyncGPUReadbackEntry* e = m_Finished.head.next; e != &m_Finished.head; e = e->next)
    {
        if (!e->callback.HasTarget())
            continue;
        if (auto delegate = static_cast<Scripting::ObjectPtr>(e->callback.Resolve()))
            InvokeAsyncGPUReadbackCallback({e, e->generation}, delegate);
        e->callback.Release();
    }
}

void AsyncGPUReadbackManager::ReleaseAll()
{
    while (!m_Finished.Empty())
        Release(*m_Finished.head.next);
    while (!m_InFlight.Empty())
        Release(*m_InFlight.head.next);
}

void InvokeAsyncGPUReadbackCallback(const AsyncGPUReadbackRequest& request, Scripting::ObjectPtr delegate)
{
    if (delegate == nullptr)
        return;
    try
    {
        static_cast<ReadbackCallback*>(reinterpret_cast<Managed::ManagedObject*>(delegate))->Invoke(request);
    }
    catch (const Managed::ManagedThrow& thrown)
    {
        LogScriptingException(reinterpret_cast<Scripting::ObjectPtr>(thrown.GetException()), 0);
    }
}

void UpdateAsyncGPUReadbackManager()
{
    if (g_Manager != nullptr)
        g_Manager->Update();
}

namespace
{
void ReleaseAllRequests()
{
    if (g_Manager != nullptr)
        g_Manager->ReleaseAll();
}
} // namespace

void RegisterAsyncGPUReadbackManager()
{
    if (g_Manager != nullptr)
        return;
    g_Manager = VIVOV_NEW(AsyncGPUReadbackManager, kMemDefault);
    GetGlobalCallbacks().exitPlayMode.Register(&ReleaseAllRequests);
}

void CleanupAsyncGPUReadbackManager()
{
    if (g_Manager == nullptr)
        return;
    GetGlobalCallbacks().exitPlayMode.Unregister(&ReleaseAllRequests);
    VIVOV_DELETE(g_Manager, kMemDefault);
    g_Manager = nullptr;
}

AsyncGPUReadbackManager* GetAsyncGPUReadbackManager()
{
    return g_Manager;
}
