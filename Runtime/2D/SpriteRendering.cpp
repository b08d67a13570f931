#include "Runtime/2D/SpriteRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLoops/InstancedDraw.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Mesh/VertexKernels.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kSpriteVertexStride = 24; // position, colour, first texture coordinate

VertexChannelsInfo SpriteBatchChannels()
{
    VertexChannelsInfo c;
    c.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    c.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    c.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return c;
}

const SpriteNodeData& NodeData(const RenderNodeQueue& queue, int index)
{
    return *static_cast<const SpriteNodeData*>(queue.GetNode(static_cast<size_t>(index)).customData);
}

// Writes the geometry's vertices (transformed by matrix, with the node's colour and mirroring) and
// its indices offset by baseVertex.
void WriteSpriteGeometry(const SpriteNodeData& d, const Matrix4x4f& matrix, uint8_t* vertices, uint16_t* indices, uint32_t baseVertex)
{
    const MeshGeometry& g = *d.geometry;
    const VertexData& v = g.vertexData;
    const uint32_t n = v.GetVertexCount();
    const ColorRGBA32 color = ToVertexColor(d.color);
    uint64_t flags = kTransformSpriteSign | kTransformColor;
    if (d.flipX)
        flags |= kTransformMirrorX;
    if (d.flipY)
        flags |= kTransformMirrorY;
    flags |= static_cast<uint64_t>(color.ToPacked()) << 32;
    const bool hasUV = v.HasChannel(kShaderChannelTexCoord0);
    // Geometry without texture coordinates reads zeros for them.
    static const uint8_t kZeroUV[16 + 8] = {};
    TransformVertices(vertices, matrix.GetPtr(), n, v.GetChannelDataPtr(kShaderChannelVertex), v.GetChannelStride(kShaderChannelVertex),
                      hasUV ? v.GetChannelDataPtr(kShaderChannelTexCoord0) : kZeroUV, hasUV ? v.GetChannelStride(kShaderChannelTexCoord0) : 0, 8, flags);
    const size_t indexCount = g.indexBuffer.size() / 2;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(g.indexBuffer.data());
    for (size_t i = 0; i < indexCount; ++i)
        indices[i] = static_cast<uint16_t>(source[i] + baseVertex);
}

// The node's property overrides for the subset together with the sprite draw constants, applied
// as one sheet: the device sets every program parameter from the sheet it is given, so a second
// sheet would reset the sprite's texture.
void ApplySpriteDrawProperties(GfxDevice& device, const RenderNode& node, int subset)
{
    static const FastPropertyName kRendererColor("_RendererColor");
    static const FastPropertyName kFlip("_Flip");
    const float white[4] = {1, 1, 1, 1};
    const float flip[4] = {1, 1, 0, 0};
    // Colour and mirroring are already in the vertices: the shader gets the neutral values.
    auto apply = [&](ShaderPropertySheet& sheet) {
        sheet.SetVector(kRendererColor, white);
        sheet.SetVector(kFlip, flip);
        device.SetShaderProperties(sheet);
    };
    if (const ShaderPropertySheet* overrides = node.GetSheetForSubset(subset))
    {
        ShaderPropertySheet sheet(kMemTempAlloc, *overrides);
        apply(sheet);
        return;
    }
    ShaderPropertySheet sheet(kMemTempAlloc);
    apply(sheet);
}

void SetMaskInteractionState(GfxDevice& device, int32_t interaction)
{
    if (interaction != 0)
        SetMaskInteractionStencilState(device, GetSpriteMaskInteractionStencilState(interaction));
}

// Small enough to be copied into a shared chunk (dynamic batching is always allowed here).
bool QualifiesForRun(const MeshGeometry& g, uint32_t channelCount)
{
    const uint32_t v = g.vertexData.GetVertexCount();
    const uint32_t i = static_cast<uint32_t>(g.indexBuffer.size() / 2);
    return v <= kSpriteRunMaxNodeVertices && i >= 1 && v * channelCount <= kSpriteRunMaxNodeChannelUnits && i < kSpriteRunMaxNodeIndices;
}

uint32_t CountChannels(uint32_t mask)
{
    uint32_t n = 0;
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

// The requested channels with 3-11 made contiguous between the lowest and the highest requested.
uint32_t ContiguousChannels(uint32_t shaderChannels)
{
    const uint32_t middle = shaderChannels & 0xFF8u;
    if (middle == 0)
        return shaderChannels;
    int lo = 3, hi = 11;
    while (((middle >> lo) & 1u) == 0)
        ++lo;
    while (((middle >> hi) & 1u) == 0)
        --hi;
    uint32_t filled = 0;
    for (int c = lo; c <= hi; ++c)
        filled |= 1u << c;
    return shaderChannels | filled;
}

// Draws nodes[first, first + count) of the items as one chunk; each node's vertices are moved to
// world space, so the device draws with the identity matrix.
void DrawSpriteRun(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeDraw* items, int count, uint32_t vertices, uint32_t indices)
{
    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (!vbo.BeginChunkWith16BitIndices(kSpriteVertexStride, vertices, indices, kPrimitiveTriangles, chunk))
        return;
    uint8_t* v = static_cast<uint8_t*>(chunk.vertices);
    uint16_t* i = static_cast<uint16_t*>(chunk.indices);
    uint32_t base = 0;
    for (int k = 0; k < count; ++k)
    {
        const RenderNode& node = queue.GetNode(items[k].nodeIndex);
        const SpriteNodeData& d = *static_cast<const SpriteNodeData*>(node.customData);
        WriteSpriteGeometry(d, node.localToWorld, v, i, base);
        const uint32_t n = d.geometry->vertexData.GetVertexCount();
        v += size_t(n) * kSpriteVertexStride;
        i += d.geometry->indexBuffer.size() / 2;
        base += n;
    }
    vbo.EndChunk(vertices, indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
    vbo.DrawChunk(device.GetCachedVertexDeclaration(SpriteBatchChannels(), 0));
}

void DeferToMainThread(RenderNodeCursor& cursor, int position)
{
    cursor.m_Deferred.push_back({cursor.m_List, position});
}

void PrepareSpriteNodesImpl(RenderNodeCursor& cursor, bool onJob)
{
    int p = cursor.m_Position;
    for (; p < cursor.m_End; ++p)
    {
        BaseRenderer* base = cursor.RendererAt(p);
        if (base == nullptr || base->GetRendererType() != kRendererTypeSprite)
            break;
        if (onJob)
        {
            // Material data and the nine-slice fill are main-thread work: sprite nodes are filled
            // there.
            DeferToMainThread(cursor, p);
            continue;
        }
        SpriteRenderer& r = static_cast<SpriteRenderer&>(*base);
        if (r.GetCachedSprite() == nullptr || !r.PrepareGeometry(false))
            continue;
        RenderNodeFillArgs args;
        args.outIndex = cursor.m_OutIndex;
        args.queue = cursor.queue;
        const int written = AddSpriteRendererNode(r, cursor.nodes, args);
        if (written >= 0)
            cursor.nodes[written].batchFlags = kSpriteNodeBatchFlagsQueue;
        if (written >= 0)
            cursor.m_OutIndex = written + 1;
    }
    cursor.m_Position = p;
}
} // namespace

SpriteNodeData* AllocateSpriteNodeData(const RenderNodeFillArgs& args)
{
    if (args.queue != nullptr)
    {
        SpriteNodeData* d = args.queue->GetFrameAllocator().AllocateArray<SpriteNodeData>(1);
        new (d) SpriteNodeData();
        return d;
    }
    SpriteNodeData* d = VIVOV_NEW(SpriteNodeData, kMemRenderer);
    d->ownedByHeap = true;
    return d;
}

int AddSpriteRendererNode(SpriteRenderer& r, RenderNode* nodes, const RenderNodeFillArgs& args)
{
    if (r.GetMaterialCount() >= 2)
    {
        GameObject* go = r.GetGameObject();
        WarningString(FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's "
                                   "material list.",
                                   go != nullptr ? go->GetName() : "")
                          .c_str());
        return -1;
    }
    r.ResolveSprite(true);
    Sprite* sprite = r.GetCachedSprite();
    if (sprite == nullptr)
        return -1;
    r.ScheduleNineSliceFillIfPending();
    r.PrepareGeometry(false);
    SpriteRenderData* rd = r.GetRenderDataForDrawing();
    if (rd == nullptr)
        return -1;
    MeshGeometry& g = rd->AcquireGeometry();
    if (g.subMeshes.size() != 1 || g.indexBuffer.empty())
    {
        g.Release();
        WarningString("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
        return -1;
    }
    if (g.vertexData.GetVertexCount() == 0)
    {
        g.Release();
        return -1;
    }
    const int index = r.Renderer::AddAsRenderNode(nodes, args);
    RenderNode& node = nodes[index];
    if (args.queue != nullptr)
        r.FillRenderNodeMaterials(args.queue, node);
    if (r.GetSpriteSortPoint() == 1)
    {
        AABB local;
        if (r.GetDrawMode() == kSpriteDrawModeSimple)
        {
            local = sprite->GetBounds(r.GetFlipX(), r.GetFlipY(), true);
        }
        else
        {
            const AABB b = r.ComputeLocalBounds(r.GetDrawMode());
            const Vector2f pivot = sprite->GetPivot();
            const float gx = r.GetFlipX() ? 1.0f - pivot.x : pivot.x, gy = r.GetFlipY() ? 1.0f - pivot.y : pivot.y;
            local = AABB(Vector3f(b.m_Center.x + (2 * gx - 1) * b.m_Extent.x, b.m_Center.y + (2 * gy - 1) * b.m_Extent.y, b.m_Center.z),
                         Vector3f((std::fabs(gx - 0.5f) + 0.5f) * b.m_Extent.x, (std::fabs(gy - 0.5f) + 0.5f) * b.m_Extent.y, b.m_Extent.z));
        }
        node.localBounds = local;
        TransformAABB(local, node.localToWorld, node.worldBounds);
    }
    BaseRenderer::ClearRenderNodeProbeUsage(node);
    SpriteNodeData* d = AllocateSpriteNodeData(args);
    d->geometry = &g;
    d->deviceBuffers = &rd->AcquireDeviceBuffers();
    d->color = r.GetColor();
    d->flipX = r.GetFlipX();
    d->flipY = r.GetFlipY();
    d->maskInteraction = r.GetMaskInteraction();
    d->spriteID = sprite->GetRuntimeID();
    // Nodes of one sprite share instanced draws.
    node.meshKey = d->spriteID;
    node.customData = d;
    node.drawCallback = &DrawSpriteNode;
    node.batchCallback = &DrawSpriteNodeBatch;
    node.cleanupCallback = &ReleaseSpriteNode;
    node.batchFlags = kSpriteNodeBatchFlagsSingle;
    return index;
}

void PrepareSpriteNodes(RenderNodeCursor& cursor)
{
    PrepareSpriteNodesImpl(cursor, false);
}

void PrepareSpriteNodesJob(RenderNodeCursor& cursor)
{
    PrepareSpriteNodesImpl(cursor, true);
}

void RegisterSpriteNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTypeSprite, &PrepareSpriteNodes, &PrepareSpriteNodesJob);
}

void DrawSpriteNode(const RenderNodeQueue& queue, int index, int shaderChannels, int subset)
{
    (void)shaderChannels;
    const RenderNode& node = queue.GetNode(static_cast<size_t>(index));
    const SpriteNodeData& d = NodeData(queue, index);
    const MeshGeometry& g = *d.geometry;
    const uint32_t vertices = g.vertexData.GetVertexCount();
    const uint32_t indices = static_cast<uint32_t>(g.indexBuffer.size() / 2);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (vertices == 0 || !vbo.BeginChunkWith16BitIndices(kSpriteVertexStride, vertices, indices, kPrimitiveTriangles, chunk))
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    WriteSpriteGeometry(d, identity, static_cast<uint8_t*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices), 0);
    vbo.EndChunk(vertices, indices);
    SetMaskInteractionState(device, d.maskInteraction);
    ApplySpriteDrawProperties(device, node, subset);
    vbo.DrawChunk(device.GetCachedVertexDeclaration(SpriteBatchChannels(), 0));
}

namespace
{
// The per-node geometry of an instanced sprite batch: the node's device buffers and its range.
bool PrepareSpriteInstanceDraw(const RenderNodeQueue& queue, const RenderNode& node, int channels, int subMesh, InstancedDrawBuffers& out,
                               DrawBuffersRange& subDraw, int& extra)
{
    (void)queue;
    (void)subMesh;
    extra = 0;
    const SpriteNodeData* d = static_cast<const SpriteNodeData*>(node.customData);
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    if (d == nullptr || d->geometry == nullptr || d->deviceBuffers == nullptr ||
        !FillSpriteDrawBuffers(*d->geometry, *d->deviceBuffers, static_cast<uint32_t>(channels), buffers, range))
        return false;
    SetInstancedDrawFromMesh(buffers, range, out, subDraw);
    return true;
}

void SpriteColorAndFlip(const RenderNode& node, float color[4], uint16_t& flip)
{
    const SpriteNodeData* d = static_cast<const SpriteNodeData*>(node.customData);
    const ColorRGBAf c = d != nullptr ? d->color : ColorRGBAf(1, 1, 1, 1);
    color[0] = c.r;
    color[1] = c.g;
    color[2] = c.b;
    color[3] = c.a;
    flip = static_cast<uint16_t>((d != nullptr && d->flipX ? 1u : 0u) | (d != nullptr && d->flipY ? 0x100u : 0u));
}
} // namespace

void InstallInstancedSpriteAccess()
{
    InstancedSpriteAccess access;
    access.spriteDraw = &DrawSpriteNode;
    access.getColorAndFlip = &SpriteColorAndFlip;
    SetInstancedSpriteAccess(access);
}

void DrawSpriteNodeBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch)
{
    const RenderNodeDraw* items = batch.draws;
    const int count = batch.count;
    const uint32_t shaderChannels = static_cast<uint32_t>(batch.channelMask);
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    ApplySpriteDrawProperties(device, queue.GetNode(items[0].nodeIndex), static_cast<int>(items[0].subMesh));
    if (batch.instancingLayout != nullptr && batch.instanceUnitCount != 0)
    {
        // An instanced pass: nodes of the same sprite share draws; colour and flip come per instance.
        SetMaskInteractionState(device, static_cast<const SpriteNodeData*>(queue.GetNode(items[0].nodeIndex).customData)->maskInteraction);
        DrawInstancedNodes(device, *batch.instancingLayout, queue, batch.instanceUnits, batch.instanceUnitCount, &PrepareSpriteInstanceDraw,
                           batch.channelMask);
        return;
    }
    const uint32_t w = ContiguousChannels(shaderChannels);
    const uint32_t n = CountChannels(w);
    int p = 0;
    while (p < count)
    {
        const RenderNode& first = queue.GetNode(items[p].nodeIndex);
        const SpriteNodeData& d = *static_cast<const SpriteNodeData*>(first.customData);
        const MeshGeometry& g = *d.geometry;
        const uint32_t gv = g.vertexData.GetVertexCount();
        const uint32_t gi = static_cast<uint32_t>(g.indexBuffer.size() / 2);
        if (!batch.dynamicBatching || !QualifiesForRun(g, n))
        {
            device.SetWorldMatrixAndType(first.localToWorld, static_cast<int>(first.transformType));
            DrawSpriteNode(queue, static_cast<int>(items[p].nodeIndex), batch.channelMask, static_cast<int>(items[p].subMesh));
            ++p;
            continue;
        }
        const uint32_t mask = g.vertexData.GetChannelMask() & w;
        uint32_t vertices = gv, indices = gi;
        int end = p + 1;
        for (; end < count; ++end)
        {
            const SpriteNodeData& e = *static_cast<const SpriteNodeData*>(queue.GetNode(items[end].nodeIndex).customData);
            const MeshGeometry& eg = *e.geometry;
            const uint32_t ev = eg.vertexData.GetVertexCount();
            const uint32_t ei = static_cast<uint32_t>(eg.indexBuffer.size() / 2);
            // A node too large to batch is drawn alone even between small neighbours.
            if (!QualifiesForRun(eg, n) || e.maskInteraction != d.maskInteraction || vertices + ev > kSpriteRunMaxVertices || indices + ei > kSpriteRunMaxIndices ||
                (eg.vertexData.GetChannelMask() & w) != mask)
                break;
            bool sameFormats = true;
            for (int c = 3; c <= 11 && sameFormats; ++c)
                if ((w >> c) & 1u)
                {
                    const ChannelInfo& a = g.vertexData.GetChannel(c);
                    const ChannelInfo& b = eg.vertexData.GetChannel(c);
                    sameFormats = a.format == b.format && a.dimension == b.dimension;
                }
            if (!sameFormats)
                break;
            vertices += ev;
            indices += ei;
        }
        SetMaskInteractionState(device, d.maskInteraction);
        if (vertices != 0 && indices != 0)
            DrawSpriteRun(device, queue, items + p, end - p, vertices, indices);
        p = end;
    }
}

void ReleaseSpriteNode(RenderNodeQueue& queue, int index)
{
    RenderNode& node = queue.GetNode(static_cast<size_t>(index));
    SpriteNodeData* d = static_cast<SpriteNodeData*>(node.customData);
    if (d == nullptr)
        return;
    ReleaseNodeGeometry(d->geometry, d->deviceBuffers);
    if (d->ownedByHeap)
        VIVOV_DELETE(d, kMemRenderer);
    node.customData = nullptr;
}

void ReleaseNodeGeometry(MeshGeometry*& geometry, MeshDeviceBuffers*& deviceBuffers)
{
    if (geometry != nullptr)
        geometry->Release();
    if (deviceBuffers != nullptr)
        deviceBuffers->Release();
    geometry = nullptr;
    deviceBuffers = nullptr;
}

Texture2D* SetSpriteMainTexture(ShaderPropertySheet& sheet, Sprite& sprite)
{
    static const FastPropertyName kMainTex("_MainTex");
    Texture2D* t = sprite.GetRenderData().texture;
    sheet.SetTextureByID(kMainTex, t != nullptr ? static_cast<int32_t>(t->GetTextureID()) : 0, kTexDim2D, 0);
    return t;
}

bool FillSpriteDrawBuffers(const MeshGeometry& g, const MeshDeviceBuffers& b, uint32_t shaderChannels, MeshDrawBuffers& out, MeshDrawRange& range)
{
    if (b.vertexFormat == nullptr || g.vertexData.GetVertexCount() == 0 || b.indexBuffer == nullptr || g.subMeshes.empty())
        return false;
    out.indexBuffer = b.indexBuffer;
    const uint32_t count = b.vertexFormat->GetStreamCount(shaderChannels);
    GfxBuffer* buffers[kVertexStreamCount] = {};
    uint32_t strides[kVertexStreamCount] = {};
    for (uint32_t s = 0; s < count && s < kVertexStreamCount; ++s)
    {
        buffers[s] = b.streams[s].buffer;
        strides[s] = b.streams[s].stride;
    }
    GfxDevice& device = GetGfxDevice();
    const int total = AddDefaultVertexStream(device, buffers, strides, static_cast<int>(count), static_cast<int>(g.vertexData.GetVertexCount()),
                                             shaderChannels, g.vertexData.GetChannelMask());
    if (total == 0)
        return false;
    out.streamCount = static_cast<uint32_t>(total);
    for (int s = 0; s < total; ++s)
        out.streams[s] = {buffers[s], strides[s]};
    out.declaration = b.vertexFormat->GetVertexDeclaration(device, shaderChannels);
    const SubMesh& s = g.subMeshes[0];
    range.topology = s.topology;
    range.firstByte = s.firstByte;
    range.indexCount = s.indexCount;
    range.baseVertex = s.baseVertex;
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    return true;
}
