#include "Runtime/Graphics/RenderTargetUtilities.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Immediate-mode quads (the device's topology numbering of immediate drawing).
constexpr int kImmediateQuadTopology = 2;
constexpr int kQuadPrimitive = 2;
constexpr uint32_t kBlitChannels = 1u | (1u << 4);

MeshVertexFormat* BlitQuadVertexFormat()
{
    static MeshVertexFormat* format = [] {
        VertexChannelsInfo channels;
        MakeInterleavedChannels(channels.channels, kBlitChannels, 0);
        return GetMeshVertexFormat(channels);
    }();
    return format;
}

DeviceSyncRecordPool* g_SyncPool = nullptr;

// Restores the transforms, stereo matrices, pass-context flag and wireframe on every exit.
struct QuadClearScope
{
    GfxDevice& device;
    PassStateContext& context;
    Matrix4x4f world, view, projection;
    bool flag;
    QuadClearScope(GfxDevice& d, PassStateContext& c)
        : device(d), context(c), world(d.GetWorldMatrix()), view(d.GetViewMatrix()), projection(d.GetProjectionMatrix()), flag(c.flag)
    {
        device.SaveStereoMatrices();
    }
    ~QuadClearScope()
    {
        context.flag = flag;
        device.RestoreStereoMatrices();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
};
} // namespace

bool IsViewportFullTarget(GfxDevice& device)
{
    const GfxRectInt viewport = device.GetViewport();
    int mip = device.GetActiveMipLevel();
    if (mip < 0)
        mip = 0;
    int width = device.GetActiveRenderTargetWidth() >> mip;
    int height = device.GetActiveRenderTargetHeight() >> mip;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void ClearRenderTarget(uint32_t flags, const float color[4], float depth, int32_t stencil, PassStateContext& context)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const uint32_t eyeMask = device.GetStereoTargetEyeMask();
    const bool singlePass = device.GetSinglePassStereo() != 0;
    const bool full = IsViewportFullTarget(device);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((!full && !caps.hasScissoredClear) || (singlePass && eyeMask != 3) || caps.forbidNativeClear)
    {
        ClearWithQuad(flags, color, context);
        return;
    }
    const bool scissorOn = device.IsScissorEnabled();
    const GfxRectInt scissor = device.GetScissorRect();
    if (full)
    {
        device.Clear(flags, color, depth, static_cast<uint32_t>(stencil));
        return;
    }
    device.SetScissorRect(device.GetViewport());
    device.Clear(flags, color, depth, static_cast<uint32_t>(stencil));
    if (scissorOn)
        device.SetScissorRect(scissor);
    else
        device.DisableScissor();
}

void ClearWithQuad(uint32_t flags, const float color[4], PassStateContext& context)
{
    // Loaded on first use and cached by the shader unit (which forgets it when built-in shaders unload).
    Shader* shader = Shader::GetClearShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || !IsGfxDevice())
        return;
    const int active = shader->GetActiveSubShaderIndex();
    if (active < 0 || static_cast<size_t>(active) >= runtime->subShaders.size())
        return;
    SubShader& sub = *runtime->subShaders[static_cast<size_t>(active)];
    if (sub.passes.size() != 8)
        return;

    GfxDevice& device = GetGfxDevice();
    QuadClearScope scope(device, context);
    Matrix4x4f ortho, identity;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    if (device.GetSinglePassStereo() != 0)
        for (int eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, 0, ortho);
            device.SetStereoMatrix(eye, 1, identity);
            device.SetStereoMatrix(eye, 4, identity);
        }
    context.flag = true;
    const int channels = Pass::ApplyPass(*sub.passes[flags & 7], 0, &context.properties, context, shader, nullptr, nullptr, nullptr);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.ImmediateBegin(kImmediateQuadTopology, static_cast<uint32_t>(channels));
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
}

bool WriteBlitQuad(GfxDevice& device, bool flip, float x, float y, float width, float height)
{
    (void)device;
    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (!vbo.BeginChunk(20, 4, 0, 0, kQuadPrimitive, chunk) || chunk.vertices == nullptr)
        return false;
    float vA = y, vB = y + height;
    if (flip)
        std::swap(vA, vB);
    const float vertices[4][5] = {
        {0, 0, 0.1f, x, vA},
        {0, 1, 0.1f, x, vB},
        {1, 1, 0.1f, x + width, vB},
        {1, 0, 0.1f, x + width, vA},
    };
    std::memcpy(chunk.vertices, vertices, sizeof vertices);
    vbo.EndChunk(4, 0);
    return true;
}

void DrawBlitQuad(GfxDevice& device, uint32_t channelMask)
{
    const VertexChannelsInfo channels = BlitQuadVertexFormat()->BuildChannels(channelMask, nullptr);
    GetDynamicVBO().DrawChunk(device.GetCachedVertexDeclaration(channels, 2));
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel,
                                  int face, int depthSlice, uint32_t flags)
{
    RenderTargetSetup setup;
    setup.colorCount = static_cast<uint32_t>(colorCount < 0 ? 0 : (colorCount > 8 ? 8 : colorCount));
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* s = colors[i];
        setup.colors[i] = s;
        if (s == nullptr)
            continue;
        setup.colorLoad[i] = s->loadAction;
        setup.colorStore[i] = s->storeAction;
        if ((s->flags & 0x20) == 0)
            s->loadAction = s->storeAction = 0;
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoad = depth->loadAction;
        setup.depthStore = depth->storeAction;
        if ((depth->flags & 0x20) == 0)
            depth->loadAction = depth->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = face;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        const RenderSurfaceBase* s = setup.colors[i];
        if (s == nullptr || (s->flags & kSurfaceMemoryless) == 0)
            continue;
        if (setup.colorLoad[i] == 0)
        {
            WarningString("Ignoring color surface load action as it is memoryless");
            setup.colorLoad[i] = 2;
        }
        if (setup.colorStore[i] == 0)
        {
            WarningString("Ignoring color surface store action as it is memoryless");
            setup.colorStore[i] = 3;
        }
    }
    device.SetRenderTargets(setup);
}

// ---- device synchronisation records ----

void DeviceSyncRecordPool::Stack::Push(DeviceSyncRecord* record)
{
    DeviceSyncRecord* top = head.load(std::memory_order_relaxed);
    do
        record->next.store(top, std::memory_order_relaxed);
    while (!head.compare_exchange_weak(top, record, std::memory_order_release, std::memory_order_relaxed));
}

DeviceSyncRecord* DeviceSyncRecordPool::Stack::Pop()
{
    DeviceSyncRecord* top = head.load(std::memory_order_acquire);
    while (top != nullptr && !head.compare_exchange_weak(top, top->next.load(std::memory_order_relaxed), std::memory_order_acquire,
                                                         std::memory_order_acquire))
    {
    }
    return top;
}

DeviceSyncRecordPool::DeviceSyncRecordPool()
{
    for (int i = 0; i < 32; ++i)
    {
        m_Free.Push(new DeviceSyncRecord());
        ++m_Allocated;
    }
}

DeviceSyncRecordPool::~DeviceSyncRecordPool()
{
    for (Stack* stack : {&m_Free, &m_Pending[0], &m_Pending[1]})
        while (DeviceSyncRecord* record = stack->Pop())
            delete record;
}

DeviceSyncRecord* DeviceSyncRecordPool::Acquire()
{
    DeviceSyncRecord* record = m_Free.Pop();
    if (record == nullptr)
    {
        record = new DeviceSyncRecord();
        ++m_Allocated;
    }
    record->references.fetch_add(1);
    m_Pending[m_Current.load()].Push(record);
    return record;
}

void DeviceSyncRecordPool::PushFree(DeviceSyncRecord* record)
{
    m_Free.Push(record);
}

size_t DeviceSyncRecordPool::GetFreeCount() const
{
    size_t count = 0;
    for (DeviceSyncRecord* r = m_Free.head.load(); r != nullptr; r = r->next.load())
        ++count;
    return count;
}

void DeviceSyncRecord::Release()
{
    if (references.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    DeviceSyncRecordPool* pool = GetDeviceSyncRecordPool();
    void* data = payload.exchange(nullptr);
    if (pool != nullptr)
    {
        if (data != nullptr && pool->GetPayloadOps().release != nullptr)
            pool->GetPayloadOps().release(data);
        pool->PushFree(this);
    }
}

void DeviceSyncRecordPool::PollPending()
{
    const int current = m_Current.load();
    Stack& target = m_Pending[1 - current];
    while (DeviceSyncRecord* record = m_Pending[current].Pop())
    {
        void* data = record->payload.load();
        const bool complete = m_Ops.isComplete == nullptr || data == nullptr || m_Ops.isComplete(data);
        if (complete)
        {
            record->completions.fetch_add(1);
            record->Release();
        }
        else
            target.Push(record);
    }
    m_Current.store(1 - current);
}

DeviceSyncRecordPool* GetDeviceSyncRecordPool()
{
    return g_SyncPool;
}

void CreateDeviceSyncRecordPool()
{
    if (g_SyncPool == nullptr)
        g_SyncPool = new DeviceSyncRecordPool();
}

void DestroyDeviceSyncRecordPool()
{
    delete g_SyncPool;
    g_SyncPool = nullptr;
}
