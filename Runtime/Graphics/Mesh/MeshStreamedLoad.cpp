#include "Runtime/Graphics/Mesh/MeshStreamedLoad.h"

#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
MeshStreamedLoadRequestPool* g_Pool = nullptr;

// One semaphore for every request, capped at one pending wake-up: a waiter re-reads its own state
// after each wake-up.
CappedSemaphore& LoadSemaphore()
{
    static CappedSemaphore s_Semaphore(1);
    return s_Semaphore;
}

void PrepareBuffersJob(void* userData)
{
    MeshStreamedLoadRequest& r = *static_cast<MeshStreamedLoadRequest*>(userData);
    if (r.convert)
        CopyVertexChannels(r.sourceLayout.GetVertexCount(), r.sourceLayout.GetChannelMask() & r.targetLayout.GetChannelMask(), r.sourceLayout,
                           r.sourceData, r.targetLayout, r.targetData);
}

JobFence OnReadDone(bool success, const AsyncUploadCallbackData& data)
{
    MeshStreamedLoadRequest& r = *static_cast<MeshStreamedLoadRequest*>(data.userData);
    if (!success)
    {
        // A failed read never reaches the upload step: the in-flight reference goes now.
        r.state.store(MeshStreamedLoadRequest::kFailed, std::memory_order_release);
        LoadSemaphore().Release(1);
        r.Release();
        return JobFence();
    }
    if (data.readSize < r.sourceLayout.GetDataSize() || (r.convert && data.extraSize < r.targetLayout.GetDataSize()))
    {
        // Fewer bytes than the layout needs: failed, but the upload step still runs and releases.
        r.state.store(MeshStreamedLoadRequest::kFailed, std::memory_order_release);
        LoadSemaphore().Release(1);
        return JobFence();
    }
    r.sourceData = data.stagingBlock;
    r.targetData = r.convert ? data.extraArea : data.stagingBlock;
    JobFence fence;
    if (r.convert)
        ScheduleJob(fence, &PrepareBuffersJob, &r, 0);
    return fence;
}

// Device buffers are made here, on the device's thread, and filled from the prepared bytes.
int Upload(GfxDevice& device, const AsyncUploadCallbackData& data)
{
    MeshStreamedLoadRequest& r = *static_cast<MeshStreamedLoadRequest*>(data.userData);
    if (r.state.load(std::memory_order_acquire) == MeshStreamedLoadRequest::kFailed)
    {
        r.Release();
        return 0;
    }
    const VertexLayout& target = r.targetLayout;
    for (int i = 0; i < kVertexStreamCount; ++i)
    {
        const StreamInfo& s = target.GetStream(i);
        if (s.channelMask == 0 || target.GetVertexCount() == 0)
            continue;
        GfxBufferDesc desc;
        desc.size = target.GetVertexCount() * s.stride;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = r.usage;
        desc.flags = r.option;
        desc.stride = s.stride;
        r.vertexBuffers[i] = device.CreateBuffer(desc);
        if (r.vertexBuffers[i] == nullptr)
            continue;
        device.UpdateBuffer(r.vertexBuffers[i], r.targetData + s.offset, 0);
        device.SetBufferName(r.vertexBuffers[i], r.name.c_str());
    }
    if (r.indexCount != 0 && r.indexData != nullptr)
    {
        GfxBufferDesc desc;
        desc.size = r.indexCount * r.indexSize;
        desc.target = kGfxBufferTargetIndex;
        desc.usage = r.usage;
        desc.flags = r.option;
        desc.stride = r.indexSize;
        r.indexBuffer = device.CreateBuffer(desc);
        if (r.indexBuffer != nullptr)
        {
            device.UpdateBuffer(r.indexBuffer, r.indexData, 0);
            device.SetBufferName(r.indexBuffer, r.name.c_str());
        }
    }
    // Handed-over index bytes are not needed once uploaded.
    r.spareIndices.clear_dealloc();
    r.indexData = nullptr;
    r.state.store(MeshStreamedLoadRequest::kReady, std::memory_order_release);
    LoadSemaphore().Release(1);
    r.Release();
    return 0;
}
} // namespace

// ---- request ----

void MeshStreamedLoadRequest::Start()
{
    refCount.fetch_add(1, std::memory_order_relaxed);
    state.store(kPending, std::memory_order_relaxed);
    convert = !sourceLayout.SameLayout(targetLayout);
    const uint32_t extra = convert ? static_cast<uint32_t>(targetLayout.GetDataSize()) : 0u;
    AsyncUploadClient client;
    client.readCallback = &OnReadDone;
    client.uploadCallback = &Upload;
    client.userData = this;
    AsyncUploadManager* manager = AsyncUploadManager::Get();
    if (manager == nullptr || path.empty())
    {
        state.store(kFailed, std::memory_order_release);
        Release();
        return;
    }
    fence = manager->QueueUploadCommand(path.c_str(), offset, size, extra, client);
}

int32_t MeshStreamedLoadRequest::Wait()
{
    if (state.load(std::memory_order_acquire) == kFailed || AsyncUploadManager::IsFenceComplete(fence))
        return state.load(std::memory_order_acquire);
    const QualitySetting& level = GetCurrentQualitySetting();
    AsyncUploadSettings settings;
    settings.bufferSizeMB = level.asyncUploadBufferSize;
    settings.persistentBuffer = level.asyncUploadPersistentBuffer;
    SyncAsyncResourceUpload(fence, settings);
    int32_t s;
    while ((s = state.load(std::memory_order_acquire)) == kPending)
        LoadSemaphore().Wait();
    return s;
}

void MeshStreamedLoadRequest::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (g_Pool != nullptr)
        g_Pool->Return(this);
    else
        delete this; // released after shutdown
}

// ---- pool ----

struct MeshStreamedLoadRequestPool::Impl
{
    mutable std::mutex lock;
    MeshStreamedLoadRequest* free = nullptr;
    std::vector<MeshStreamedLoadRequest*> all;
};

MeshStreamedLoadRequestPool::MeshStreamedLoadRequestPool() : m_Impl(new Impl())
{
    for (int i = 0; i < kPrefill; ++i)
    {
        MeshStreamedLoadRequest* r = new MeshStreamedLoadRequest();
        m_Impl->all.push_back(r);
        r->next = m_Impl->free;
        m_Impl->free = r;
    }
}

MeshStreamedLoadRequestPool::~MeshStreamedLoadRequestPool()
{
    // A record the upload manager still holds is left alone: its upload step may yet run.
    for (MeshStreamedLoadRequest* r : m_Impl->all)
        if (r->refCount.load(std::memory_order_acquire) == 0)
            delete r;
    delete m_Impl;
}

void MeshStreamedLoadRequestPool::Create()
{
    if (g_Pool == nullptr)
        g_Pool = new MeshStreamedLoadRequestPool();
}

void MeshStreamedLoadRequestPool::Destroy()
{
    delete g_Pool;
    g_Pool = nullptr;
}

MeshStreamedLoadRequestPool* MeshStreamedLoadRequestPool::Get()
{
    return g_Pool;
}

MeshStreamedLoadRequest* MeshStreamedLoadRequestPool::Acquire()
{
    MeshStreamedLoadRequest* r = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        if (m_Impl->free != nullptr)
        {
            r = m_Impl->free;
            m_Impl->free = r->next;
        }
        else
        {
            r = new MeshStreamedLoadRequest();
            m_Impl->all.push_back(r);
        }
    }
    // The previous user's state goes here, not on return.
    r->next = nullptr;
    for (GfxBuffer*& b : r->vertexBuffers)
        b = nullptr;
    r->indexBuffer = nullptr;
    r->sourceData = nullptr;
    r->targetData = nullptr;
    r->indexData = nullptr;
    r->fence = AsyncUploadFence();
    r->state.store(MeshStreamedLoadRequest::kPending, std::memory_order_relaxed);
    r->refCount.store(1, std::memory_order_relaxed);
    return r;
}

void MeshStreamedLoadRequestPool::Return(MeshStreamedLoadRequest* request)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    request->next = m_Impl->free;
    m_Impl->free = request;
}

size_t MeshStreamedLoadRequestPool::GetRecordCount() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->all.size();
}

// ---- mesh side ----

bool LoadMeshStreamedData(Mesh& mesh)
{
    MeshStreamedLoadRequestPool* pool = MeshStreamedLoadRequestPool::Get();
    const StreamingInfo& stream = mesh.GetStreamData();
    if (pool == nullptr || stream.path.empty())
        return false;
    MeshStreamedLoadRequest* r = pool->Acquire();
    r->path = ResolveStreamedTexturePath(stream.path);
    r->offset = stream.offset;
    r->size = stream.size;
    const VertexData& v = mesh.GetVertexData();
    r->sourceLayout.CopyLayoutFrom(v);
    ChannelFormats formats;
    uint32_t changed = 0;
    GetDeviceChannelFormats(GetVertexFormatCaps(GetGraphicsCaps()), v, formats, changed);
    r->targetLayout.CopyLayoutFrom(v);
    if (changed != 0)
        r->targetLayout.UpdateLayout(v.GetVertexCount(), changed, 0, v.GetStreamLayout(), formats);
    const MeshGeometry& g = mesh.GetGeometry();
    r->indexSize = GetIndexFormatSize(g.indexFormat);
    r->indexCount = static_cast<uint32_t>(g.indexBuffer.size() / r->indexSize);
    r->indexData = g.indexBuffer.data();
    r->usage = (mesh.GetDirtyFlags() & Mesh::kDynamic) ? 1u : 0u;
    r->option = (mesh.GetDirtyFlags() & Mesh::kBufferOption) ? 1u : 0u;
    r->mesh = &mesh;
    r->name = mesh.GetName();
    r->handOverIndices = false;
    r->Start();
    const int32_t state = r->Wait();
    bool ok = state == MeshStreamedLoadRequest::kReady;
    if (!ok)
        ErrorStringObject("Failed loading async data for mesh", mesh.GetInstanceID());
    else
    {
        MeshDeviceBuffers& b = mesh.GetDeviceBuffers();
        for (int i = 0; i < kVertexStreamCount; ++i)
            b.streams[i] = {r->vertexBuffers[i], r->targetLayout.GetStream(i).stride};
        b.indexBuffer = r->indexBuffer;
        b.vertexFormat = GetMeshVertexFormat(r->targetLayout.GetChannels());
        mesh.GetVertexDataForWriting().CopyLayoutFrom(r->targetLayout);
        mesh.ClearDirtyFlags(Mesh::kDirtyVertices | Mesh::kDirtyIndices);
    }
    r->Release();
    return ok;
}

namespace
{
void CreateStreamingStatic(void*)
{
    MeshStreamedLoadRequestPool::Create();
    SetMeshStreamedLoadFunc(&LoadMeshStreamedData);
}

void DestroyStreamingStatic(void*)
{
    SetMeshStreamedLoadFunc(nullptr);
    MeshStreamedLoadRequestPool::Destroy();
}
} // namespace

void RegisterMeshStreamingStaticInit()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &CreateStreamingStatic, &DestroyStreamingStatic, 0, nullptr);
}
