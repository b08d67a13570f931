#include "Runtime/2D/SpriteRenderData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteOutlineMesh.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

namespace
{
MeshGeometry* NewSpriteGeometry()
{
    MeshGeometry* g = VIVOV_NEW(MeshGeometry, kMemSprites, kMemSprites);
    // Sprite geometry starts without any submesh: drawing needs exactly one, made with the mesh.
    g->subMeshes.clear();
    return g;
}

void DeleteSpriteBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
}

void DeleteSpriteDeviceBuffers(MeshDeviceBuffers& b)
{
    DeleteSpriteBuffer(b.indexBuffer);
    for (MeshDeviceStream& s : b.streams)
    {
        DeleteSpriteBuffer(s.buffer);
        s.stride = 0;
    }
    b.vertexFormat = nullptr;
}

GfxBuffer* MakeSpriteBuffer(uint32_t target, uint32_t size, uint32_t stride, const void* data, const char* name)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    return CreateFilledBuffer(GetGfxDevice(), desc, data, name);
}

void BuildDeviceBuffers(const MeshGeometry& g, MeshDeviceBuffers& b)
{
    if (!IsGfxDevice())
        return;
    const VertexData& v = g.vertexData;
    for (int s = 0; s < kVertexStreamCount; ++s)
    {
        const StreamInfo& info = v.GetStream(s);
        if (v.GetVertexCount() == 0 || info.channelMask == 0 || v.GetDataPtr() == nullptr)
        {
            b.streams[s].buffer = nullptr;
            b.streams[s].stride = 0;
            continue;
        }
        b.streams[s].buffer = MakeSpriteBuffer(kGfxBufferTargetVertex, v.GetVertexCount() * info.stride, info.stride, v.GetDataPtr() + info.offset,
                                               "Sprite-Mesh-VB");
        b.streams[s].stride = info.stride;
    }
    b.vertexFormat = GetMeshVertexFormat(v.GetChannels());
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    const uint32_t count = static_cast<uint32_t>(g.indexBuffer.size() / size);
    // Sprite meshes are drawn with 16-bit indices: the buffer holds count x 2 bytes.
    if (count != 0 && g.indexFormat == kIndexFormat16)
        b.indexBuffer = MakeSpriteBuffer(kGfxBufferTargetIndex, count * 2, 2, g.indexBuffer.data(), "Sprite-Mesh-IB");
}
} // namespace

void ResizeSpriteVertices(MeshGeometry& geometry, uint32_t vertexCount)
{
    const uint32_t keep = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
    geometry.vertexData.Resize(vertexCount, keep, kAllChannelsMask & ~keep, GetDefaultStreamLayout(), GetDefaultChannelFormats());
}

void ResizeSpriteIndices(MeshGeometry& geometry, uint32_t indexCount)
{
    geometry.indexBuffer.resize_initialized(size_t(indexCount) * 2, 0);
    geometry.indexFormat = kIndexFormat16;
}

SpriteRenderData::SpriteRenderData()
    : m_Geometry(NewSpriteGeometry())
    , m_DeviceBuffers(VIVOV_NEW(MeshDeviceBuffers, kMemSprites, kMemSprites))
{
}

SpriteRenderData::~SpriteRenderData()
{
    DeleteSpriteDeviceBuffers(*m_DeviceBuffers);
    m_Geometry->Release();
    m_DeviceBuffers->Release();
}

MeshGeometry& SpriteRenderData::AcquireGeometry() const
{
    m_Geometry->AddRef();
    return *m_Geometry;
}

MeshGeometry& SpriteRenderData::AcquireGeometryForWrite()
{
    UnshareGeometry();
    return AcquireGeometry();
}

MeshDeviceBuffers& SpriteRenderData::AcquireDeviceBuffers() const
{
    m_DeviceBuffers->AddRef();
    return *m_DeviceBuffers;
}

void SpriteRenderData::UnshareGeometry()
{
    if (m_Geometry->GetRefCount() == 1)
        return;
    MeshGeometry* copy = VIVOV_NEW(MeshGeometry, kMemSprites, kMemSprites, *m_Geometry);
    m_Geometry->Release();
    m_Geometry = copy;
}

void SpriteRenderData::UnshareDeviceBuffers()
{
    if (m_DeviceBuffers->GetRefCount() == 1)
        return;
    // The holders of the old block (render nodes) still draw with its buffers; the last of them
    // deletes the buffers when it lets the block go.
    m_DeviceBuffers->deleteBuffersOnLastRelease = true;
    m_DeviceBuffers->Release();
    m_DeviceBuffers = VIVOV_NEW(MeshDeviceBuffers, kMemVertexData, kMemVertexData);
}

void SpriteRenderData::InvalidateDeviceBuffers()
{
    UnshareDeviceBuffers();
    DeleteSpriteDeviceBuffers(*m_DeviceBuffers);
    uvDirty = true;
    buffersDirty = true;
}

void SpriteRenderData::UpdateDeviceBuffers()
{
    if (!buffersDirty)
        return;
    UnshareDeviceBuffers();
    DeleteSpriteDeviceBuffers(*m_DeviceBuffers);
    MeshGeometry& g = AcquireGeometry();
    BuildDeviceBuffers(g, *m_DeviceBuffers);
    g.Release();
    buffersDirty = false;
}

void SpriteRenderData::RegenerateUVs(bool force, const Vector2f& pivot, const SpriteRect& spriteRect)
{
    if (!uvDirty && !force)
        return;
    const Texture2D* t = texture;
    if (t == nullptr)
        return;
    if ((settingsRaw & kSettingsUVsFinal) != 0 && !force)
        return;
    settingsRaw &= ~kSettingsUVsFinal;
    MeshGeometry& g = AcquireGeometryForWrite();
    VertexData& v = g.vertexData;
    if (v.GetVertexCount() != 0 && v.HasChannel(kShaderChannelVertex) && v.HasChannel(kShaderChannelTexCoord0) && v.GetDataPtr() != nullptr)
    {
        uint8_t* uv = v.GetChannelDataPtr(kShaderChannelTexCoord0);
        const uint32_t uvStride = v.GetChannelStride(kShaderChannelTexCoord0);
        GenerateSpriteUVs(uv, uvStride, uv + size_t(uvStride) * v.GetVertexCount(), v.GetChannelDataPtr(kShaderChannelVertex),
                          v.GetChannelStride(kShaderChannelVertex), *t, pivot, spriteRect, uvTransform, textureRect, downscaleMultiplier,
                          textureRectOffset, GetPlacementRotation());
    }
    g.Release();
    uvDirty = false;
    buffersDirty = true;
}

void SpriteRenderData::GenerateQuadMesh(const SpriteRect& rect, const Vector2f& pivotOffset, float pixelsPerUnit)
{
    const float a = rect.width / 2.0f, b = rect.height / 2.0f;
    const float ppu = pixelsPerUnit;
    uvTransform = Vector4f(ppu, a + rect.x + pivotOffset.x, ppu, b + rect.y + pivotOffset.y);
    MeshGeometry& g = AcquireGeometryForWrite();
    ResizeSpriteVertices(g, 4);
    ResizeSpriteIndices(g, 6);
    const Vector3f positions[4] = {
        Vector3f((-a - pivotOffset.x) / ppu, (b - pivotOffset.y) / ppu, 0.0f), Vector3f((a - pivotOffset.x) / ppu, (b - pivotOffset.y) / ppu, 0.0f),
        Vector3f((-a - pivotOffset.x) / ppu, (-b - pivotOffset.y) / ppu, 0.0f), Vector3f((a - pivotOffset.x) / ppu, (-b - pivotOffset.y) / ppu, 0.0f)};
    VertexData& v = g.vertexData;
    const Vector2f zero(0.0f, 0.0f);
    for (uint32_t i = 0; i < 4; ++i)
    {
        std::memcpy(v.GetChannelDataPtr(kShaderChannelVertex) + i * v.GetChannelStride(kShaderChannelVertex), &positions[i], sizeof(Vector3f));
        std::memcpy(v.GetChannelDataPtr(kShaderChannelTexCoord0) + i * v.GetChannelStride(kShaderChannelTexCoord0), &zero, sizeof(Vector2f));
    }
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(g.indexBuffer.data(), kIndices, sizeof(kIndices));
    SubMesh s;
    s.indexCount = 6;
    s.vertexCount = 4;
    s.topology = kPrimitiveTriangles;
    g.subMeshes.push_back(s);
    g.Release();
    uvDirty = true;
    buffersDirty = true;
}

void SpriteRenderData::GenerateOutlineMesh(const SpriteRect& rect, const Vector2f& pivotOffset, int32_t extrude, float outBounds[4],
                                           const std::vector<std::vector<Vector2f> >* customOutline, float pixelsPerUnit, float detail)
{
    SpriteOutlineRequest request;
    request.texture = texture;
    request.rect = rect;
    request.pivotOffset = pivotOffset;
    request.alphaTolerance = 0;
    request.detectHoles = true;
    request.extrude = extrude;
    request.simplifyMethod = 1;
    request.fractionalVertices = false;
    request.pixelsPerUnit = pixelsPerUnit;
    request.detail = detail;
    // The generator reads the custom paths and leaves them alone.
    SpriteOutlinePaths custom;
    if (customOutline != nullptr)
        custom = *customOutline;
    MeshGeometry& g = AcquireGeometryForWrite();
    GenerateSpriteOutline(request, custom.empty() ? nullptr : &custom, &g, outBounds, &uvTransform);
    const bool empty = g.subMeshes.empty() || g.subMeshes[0].indexCount == 0;
    if (empty)
        g.subMeshes.clear();
    g.Release();
    if (empty)
        GenerateQuadMesh(rect, pivotOffset, pixelsPerUnit);
    uvDirty = true;
    buffersDirty = true;
}

void SpriteRenderData::ApplyLegacySkin(const BoneWeights4* entries, int count)
{
    MeshGeometry& g = AcquireGeometryForWrite();
    VertexData& v = g.vertexData;
    const uint32_t skinMask = (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices);
    if (count <= 0)
    {
        v.Resize(v.GetVertexCount(), 0, skinMask, v.GetStreamLayout(), v.GetChannelFormats());
    }
    else
    {
        // Channels 0-2 in stream 0, 3-11 in the next stream when present, the skin after them.
        MeshStreamLayout order{};
        const bool hasMiddle = (v.GetChannelMask() & 0xFF8u) != 0;
        const uint8_t middle = hasMiddle ? 1 : 0;
        const uint8_t skin = static_cast<uint8_t>(middle + 1);
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            const uint8_t stream = c <= 2 ? 0 : (c <= 11 ? middle : skin);
            order.order[c] = static_cast<uint8_t>((stream << 4) | c);
        }
        const uint32_t vertexCount = std::max<uint32_t>(static_cast<uint32_t>(count), v.GetVertexCount());
        v.Resize(vertexCount, skinMask, 0, order, GetDefaultChannelFormats());
        if (v.GetDataPtr() != nullptr)
        {
            const StreamInfo& stream = v.GetStream(v.GetChannel(kShaderChannelBlendWeights).stream & 3);
            const uint64_t room = uint64_t(stream.stride) * v.GetVertexCount();
            const uint64_t bytes = std::min<uint64_t>(uint64_t(count) * sizeof(BoneWeights4), room);
            std::memcpy(v.GetDataPtr() + stream.offset, entries, static_cast<size_t>(bytes));
        }
    }
    g.Release();
    buffersDirty = true;
}

void SpriteRenderData::SetLegacyVertices(const dynamic_array<SpriteVertex>& vertices, const dynamic_array<uint16_t>& indices)
{
    MeshGeometry& g = AcquireGeometryForWrite();
    g.indexBuffer.resize_uninitialized(indices.size() * 2);
    std::memcpy(g.indexBuffer.data(), indices.data(), indices.size() * 2);
    g.indexFormat = kIndexFormat16;
    VertexData& v = g.vertexData;
    v.Resize(0, 0, kAllChannelsMask, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    ResizeSpriteVertices(g, static_cast<uint32_t>(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        std::memcpy(v.GetChannelDataPtr(kShaderChannelVertex) + i * v.GetChannelStride(kShaderChannelVertex), &vertices[i].pos, sizeof(Vector3f));
        std::memcpy(v.GetChannelDataPtr(kShaderChannelTexCoord0) + i * v.GetChannelStride(kShaderChannelTexCoord0), &vertices[i].uv, sizeof(Vector2f));
    }
    g.subMeshes.clear();
    SubMesh s;
    s.indexCount = static_cast<uint32_t>(indices.size());
    s.vertexCount = static_cast<uint32_t>(vertices.size());
    g.subMeshes.push_back(s);
    g.Release();
}

void SpriteRenderData::GetPositions(dynamic_array<Vector2f>& out) const
{
    const VertexData& v = m_Geometry->vertexData;
    out.clear();
    if (!v.HasChannel(kShaderChannelVertex) || v.GetDataPtr() == nullptr)
        return;
    out.resize_uninitialized(v.GetVertexCount());
    for (uint32_t i = 0; i < v.GetVertexCount(); ++i)
        std::memcpy(&out[i], v.GetChannelDataPtr(kShaderChannelVertex) + i * v.GetChannelStride(kShaderChannelVertex), sizeof(Vector2f));
}

void SpriteRenderData::GetUVs(dynamic_array<Vector2f>& out) const
{
    const VertexData& v = m_Geometry->vertexData;
    out.clear();
    if (!v.HasChannel(kShaderChannelTexCoord0) || v.GetDataPtr() == nullptr)
        return;
    out.resize_uninitialized(v.GetVertexCount());
    for (uint32_t i = 0; i < v.GetVertexCount(); ++i)
        std::memcpy(&out[i], v.GetChannelDataPtr(kShaderChannelTexCoord0) + i * v.GetChannelStride(kShaderChannelTexCoord0), sizeof(Vector2f));
}
