#include "Runtime/Graphics/LineRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"

// ---- shared vertex buffers ----

namespace
{
struct LineBufferPool
{
    std::vector<GfxBuffer*> free;
    std::vector<GfxBuffer*> used;
    GfxDevice* device = nullptr;
};

LineBufferPool& BufferPool()
{
    static LineBufferPool pool;
    return pool;
}
} // namespace

namespace
{
// The per-camera vertex buffer being written.
struct LineGeometryWrite
{
    GfxBuffer* buffer = nullptr;
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    std::vector<uint8_t> staging;
};

bool BeginLineGeometry(uint32_t bytes, LineGeometryWrite& write)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || bytes == 0)
        return false;
    LineBufferPool& pool = BufferPool();
    if (pool.device != device)
    {
        // Buffers of another device are gone with it.
        pool.free.clear();
        pool.used.clear();
        pool.device = device;
    }
    GfxBuffer* buffer = nullptr;
    auto it = std::find_if(pool.free.begin(), pool.free.end(), [&](GfxBuffer* b) { return b->size >= bytes; });
    if (it != pool.free.end())
    {
        buffer = *it;
        pool.free.erase(it);
    }
    else
    {
        GfxBufferDesc desc;
        constexpr uint32_t kRounding = 64u << 10;
        desc.size = (bytes + kRounding - 1) / kRounding * kRounding;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = kGfxBufferUsageDynamic;
        buffer = device->CreateBuffer(desc);
        if (buffer == nullptr)
            return false;
    }
    pool.used.push_back(buffer);
    write.buffer = buffer;
    write.bytes = bytes;
    write.data = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, bytes));
    if (write.data == nullptr)
    {
        write.staging.assign(bytes, 0);
        write.data = write.staging.data();
    }
    return true;
}

void EndLineGeometry(LineGeometryWrite& write)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || write.buffer == nullptr)
        return;
    if (write.staging.empty())
        device->EndBufferWrite(write.buffer, write.bytes);
    else
        device->UpdateBufferData(write.buffer, write.staging.data(), write.bytes);
}

struct SlotBuilds
{
    const std::vector<LineBuildSlot>* slots;
    uint8_t* base;
    void (*build)(void* userData, uint32_t index, uint8_t* destination);
    void* userData;
};

void BuildOneSlot(void* userData, uint32_t index)
{
    const SlotBuilds& b = *static_cast<const SlotBuilds*>(userData);
    b.build(b.userData, index, b.base + (*b.slots)[index].offset);
}
} // namespace

void PlaceLineSlot(LineBuildSlot& slot, uint64_t& running)
{
    slot.offset = (running + slot.stride - 1) / slot.stride * slot.stride;
    running = slot.offset + slot.vertices * slot.stride;
}

void BuildLineSlots(const std::vector<LineBuildSlot>& slots, uint64_t running,
                    void (*build)(void* userData, uint32_t index, uint8_t* destination), void* userData)
{
    if (slots.empty() || running > 0xFFFFFFFFu)
        return;
    LineGeometryWrite write;
    if (!BeginLineGeometry(static_cast<uint32_t>(running), write))
        return;
    SlotBuilds builds{&slots, write.data, build, userData};
    const uint32_t count = static_cast<uint32_t>(slots.size());
    if (count > 1 && GetJobQueue() != nullptr)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &BuildOneSlot, &builds, count, nullptr, kJobScheduleImmediate);
        fence.Complete();
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            BuildOneSlot(&builds, i);
    }
    EndLineGeometry(write);
    for (const LineBuildSlot& slot : slots)
    {
        LineDrawData& d = *slot.drawData;
        d.buffer = write.buffer;
        d.byteOffset = static_cast<int32_t>(slot.offset);
        d.lit = slot.stride == sizeof(LitLineVertex) ? 1 : 0;
        d.vertexCount = slot.vertices;
        d.fence = 0;
    }
}

namespace
{
void RecycleLineBuffers(GfxDevice* device)
{
    LineBufferPool& pool = BufferPool();
    if (pool.device != device)
        return;
    pool.free.insert(pool.free.end(), pool.used.begin(), pool.used.end());
    pool.used.clear();
}

void DeleteLineBuffers(GfxDevice* device)
{
    LineBufferPool& pool = BufferPool();
    if (pool.device == device && device != nullptr)
    {
        for (GfxBuffer* b : pool.free)
            device->DeleteBuffer(b);
        for (GfxBuffer* b : pool.used)
            device->DeleteBuffer(b);
    }
    pool.free.clear();
    pool.used.clear();
    pool.device = nullptr;
}
} // namespace

int AddLineRenderNode(Renderer& renderer, const LineDrawData& data, RenderNode* nodes, const RenderNodeFillArgs& args)
{
    if (data.vertexCount == 0 || data.buffer == nullptr)
        return -1;
    const int index = renderer.Renderer::AddAsRenderNode(nodes, args);
    RenderNode& node = nodes[index];
    node.drawCallback = &DrawDynamicGeometryNode;
    node.batchCallback = &DrawDynamicGeometryNodeBatch;
    // Nodes of one type share one buffer per camera render; lit and plain strips do not mix.
    node.batchFlags = kRenderNodeBatchable | (data.lit != 0 ? 4u : 0u) | 8u;
    node.batchWord = static_cast<uint32_t>(renderer.GetRendererType());
    if (args.queue == nullptr)
        return index;
    renderer.FillRenderNodeMaterials(args.queue, node);
    DynamicGeometryNodeData* record = args.queue->GetFrameAllocator().AllocateArray<DynamicGeometryNodeData>(1);
    new (record) DynamicGeometryNodeData();
    record->leadingValue = data.fence;
    record->buffer = data.buffer;
    record->byteOffset = data.byteOffset;
    record->extendedLayout = data.lit != 0;
    record->vertexCount = static_cast<uint32_t>(data.vertexCount);
    node.customData = record;
    return index;
}

AABB TransformLineBox(const Matrix4x4f& m, const AABB& box)
{
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(m.Get(row, 0)) * box.m_Extent.x + std::fabs(m.Get(row, 1)) * box.m_Extent.y + std::fabs(m.Get(row, 2)) * box.m_Extent.z;
    return AABB(m.MultiplyPoint3(box.m_Center), extent);
}

Matrix4x4f InverseLineMatrix(const Matrix4x4f& m)
{
    Matrix4x4f inverse;
    if (!InvertMatrix3DAffine(m, inverse))
        inverse.SetZero();
    return inverse;
}

LineViewFrame CameraLineFrame(const Camera& camera)
{
    return ComputeCameraLineFrame(camera.GetWorldToCameraMatrix(), camera.GetOrthographic(), camera.GetNear());
}

float CurrentLineTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0f;
}

// ---- line renderer ----

LineRenderer::LineRenderer(MemLabelId label) : Renderer(kRendererLine, label)
{
    m_Parameters = CreateLineParameters(label);
    m_Positions = new LinePositions(label);
}

LineRenderer::~LineRenderer()
{
    m_Parameters->Release();
    m_Positions->Release();
}

void LineRenderer::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    MarkTransformDirty();
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    UnsharedParameters().CheckConsistency();
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    m_Positions = m_Positions->Unshare();
    m_Positions->items = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    UnsharedParameters().Reset();
}

void LineRenderer::SetPositionsCount(int32_t count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", GetInstanceID());
        count = 0;
    }
    // More points than the largest drawable line only take memory.
    const int32_t limit = static_cast<int32_t>(kMaxLineVertexBytes / sizeof(LineVertex) / 2);
    if (count > limit)
    {
        ErrorStringObject("LineRenderer.SetPositionsCount: Vertex count is larger than a line can draw.", GetInstanceID());
        count = limit;
    }
    m_Positions = m_Positions->Unshare();
    m_Positions->items.resize(static_cast<size_t>(count), Vector3f(0.0f, 0.0f, 0.0f));
    MarkTransformDirty();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    m_Positions = m_Positions->Unshare();
    if (index < 0 || index >= GetPositionCount())
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    else
        m_Positions->items[static_cast<size_t>(index)] = position;
    MarkTransformDirty();
}

Vector3f LineRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= GetPositionCount())
    {
        ErrorStringObject("LineRenderer.GetPosition index out of bounds!", GetInstanceID());
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return m_Positions->items[static_cast<size_t>(index)];
}

void LineRenderer::SetPositions(const Vector3f* positions, size_t count)
{
    m_Positions = m_Positions->Unshare();
    const size_t n = std::min(count, m_Positions->items.size());
    std::copy(positions, positions + n, m_Positions->items.begin());
    MarkTransformDirty();
}

void LineRenderer::SetUseWorldSpace(bool on)
{
    if (on == m_UseWorldSpace)
        return;
    m_UseWorldSpace = on;
    MarkTransformDirty();
}

void LineRenderer::UpdateTransform(Renderer& renderer, uint32_t updateCount)
{
    LineRenderer& r = static_cast<LineRenderer&>(renderer);
    r.UpdateTransformInfo(updateCount);
    const Matrix4x4f& world = r.m_Data.worldMatrix;
    const std::vector<Vector3f>& points = r.m_Positions->items;
    AABB box(world.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    if (!points.empty())
    {
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        const float grow = r.m_Parameters->widthMultiplier * 0.5f;
        box = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(grow, grow, grow));
    }
    if (r.m_UseWorldSpace)
    {
        r.m_Data.worldBounds = box;
        r.m_Data.localBounds = TransformLineBox(InverseLineMatrix(world), box);
    }
    else
    {
        r.m_Data.localBounds = box;
        r.m_Data.worldBounds = TransformLineBox(world, box);
    }
    r.UpdateSceneBounds();
}

void LineRenderer::PrepareGeometry(BaseRenderer* const* renderers, int count, const LineViewFrame& cameraFrame, bool sceneCull)
{
    struct Line
    {
        const LineRenderer* renderer;
        int32_t points;
    };
    std::vector<LineBuildSlot> slots;
    std::vector<Line> lines;
    uint64_t running = 0;
    for (int i = 0; i < count; ++i)
    {
        LineRenderer& r = *static_cast<LineRenderer*>(static_cast<Renderer*>(renderers[i]));
        r.m_DrawData.vertexCount = 0;
        const LineParameters& p = *r.m_Parameters;
        const int32_t positions = r.GetPositionCount();
        if (positions < 2)
            continue;
        const int32_t points = positions + (r.m_Loop ? 1 : 0);
        LineBuildSlot slot;
        slot.drawData = &r.m_DrawData;
        slot.vertices = GetLineVertexCount(points, p.numCornerVertices, p.numCapVertices, r.m_Loop);
        slot.stride = p.generateLightingData ? sizeof(LitLineVertex) : sizeof(LineVertex);
        if (slot.vertices * slot.stride > kMaxLineVertexBytes)
        {
            WarningStringObject("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count.",
                                r.GetInstanceID());
            continue;
        }
        if (p.alignment == kLineAlignmentTransformZ)
            slot.frame = ComputeTransformZLineFrame(r.m_Data.worldMatrix, r.m_Data.worldBounds.m_Extent, false);
        else
            slot.frame = cameraFrame;
        if (!r.m_UseWorldSpace)
            slot.frame.worldToView *= r.m_Data.worldMatrix;
        slot.bias = sceneCull ? p.shadowBias : 0.0f;
        PlaceLineSlot(slot, running);
        slots.push_back(slot);
        lines.push_back(Line{&r, points});
    }
    struct Builds
    {
        const std::vector<LineBuildSlot>* slots;
        const std::vector<Line>* lines;
    } builds{&slots, &lines};
    BuildLineSlots(
        slots, running,
        [](void* userData, uint32_t index, uint8_t* out) {
            const Builds& b = *static_cast<const Builds*>(userData);
            const LineBuildSlot& slot = (*b.slots)[index];
            const Line& line = (*b.lines)[index];
            const LineRenderer& r = *line.renderer;
            BuildLineGeometry(out, *r.m_Parameters, slot.frame.worldToView, slot.frame.viewToWorld, r.m_Positions->items.data(), nullptr,
                              line.points, r.m_Loop, slot.bias);
        },
        &builds);
}

int LineRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    return AddLineRenderNode(*this, m_DrawData, nodes, args);
}

void LineRenderer::InvokeTypeCallbacks()
{
    m_DrawData.vertexCount = 0;
    Super::InvokeTypeCallbacks();
}

namespace
{
void FillLineNodes(RenderNodeCursor& cursor, bool onJob, int type)
{
    int p = cursor.m_Position;
    for (; p < cursor.m_End; ++p)
    {
        BaseRenderer* base = cursor.RendererAt(p);
        if (base == nullptr || base->GetRendererType() != type)
            break;
        const RendererRegistryNode& entry = cursor.NodeAt(p);
        if ((entry.m_Flags & RendererRegistryNode::kRemovalPending) != 0)
            continue;
        if (onJob)
        {
            // Material data is main-thread work.
            cursor.m_Deferred.push_back({cursor.m_List, p});
            continue;
        }
        RenderNodeFillArgs args;
        args.outIndex = cursor.m_OutIndex;
        args.queue = cursor.queue;
        const int written = static_cast<Renderer*>(base)->AddAsRenderNode(cursor.nodes, args);
        if (written < 0)
            continue;
        cursor.nodes[written].lodMask = entry.m_LodMask;
        cursor.m_OutIndex = written + 1;
    }
    cursor.m_Position = p;
}
} // namespace

void FillLineRendererNodes(RenderNodeCursor& cursor) { FillLineNodes(cursor, false, kRendererLine); }
void FillLineRendererNodesJob(RenderNodeCursor& cursor) { FillLineNodes(cursor, true, kRendererLine); }
void FillTrailRendererNodes(RenderNodeCursor& cursor) { FillLineNodes(cursor, false, kRendererTrail); }
void FillTrailRendererNodesJob(RenderNodeCursor& cursor) { FillLineNodes(cursor, true, kRendererTrail); }

void InstallLineBufferCallbacks()
{
    CallbackArray<GfxDevice*>& frameEnd = GetGfxDeviceFrameEndCallbacks();
    if (!frameEnd.IsRegistered(&RecycleLineBuffers))
        frameEnd.Register(&RecycleLineBuffers);
    CallbackArray<GfxDevice*>& cleanup = GetGfxDeviceCleanupCallbacks();
    if (!cleanup.IsRegistered(&DeleteLineBuffers))
        cleanup.Register(&DeleteLineBuffers);
}
