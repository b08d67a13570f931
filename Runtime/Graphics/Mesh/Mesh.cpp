// The mesh asset's in-memory operations: sharing, channels, indices and submeshes, bounds,
// notification, normals and bone weights.

#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/IndexAllocators.h"
#include "Runtime/Utilities/Word.h"

namespace
{
GenerationalIDAllocator& MeshIDs()
{
    static GenerationalIDAllocator s_IDs(kMemResource);
    return s_IDs;
}

template<class F>
void ForEachIndex(const uint8_t* data, uint32_t count, uint32_t format, F f)
{
    if (format == kIndexFormat32)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t v;
            std::memcpy(&v, data + 4 * i, 4);
            f(v);
        }
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            uint16_t v;
            std::memcpy(&v, data + 2 * i, 2);
            f(v);
        }
    }
}

// The number of indices of a submesh that really lie inside the index buffer.
uint32_t AvailableIndexCount(const MeshGeometry& g, const SubMesh& s)
{
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    if (s.firstByte >= g.indexBuffer.size())
        return 0;
    const uint64_t room = (g.indexBuffer.size() - s.firstByte) / size;
    return static_cast<uint32_t>(std::min<uint64_t>(room, s.indexCount));
}

bool ReadPosition(const VertexData& v, uint32_t index, Vector3f& out)
{
    if (!v.HasChannel(kShaderChannelVertex) || v.GetDataPtr() == nullptr || index >= v.GetVertexCount())
        return false;
    const ChannelInfo& c = v.GetChannel(kShaderChannelVertex);
    if (c.format != kVertexFormatFloat || (c.dimension & 15) < 3)
        return false;
    std::memcpy(&out, v.GetDataPtr() + v.GetChannelOffset(kShaderChannelVertex) + uint64_t(index) * v.GetChannelStride(kShaderChannelVertex), 12);
    return true;
}
} // namespace

uint32_t AllocateMeshID()
{
    return MeshIDs().AllocateIndex();
}

void FreeMeshID(uint32_t id)
{
    if (id != 0)
        MeshIDs().Free(id);
}

// ---- blocks ----

void BlendShapeData::Clear()
{
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
}

MeshGeometry::MeshGeometry(MemLabelId l) : label(l)
{
    vertexData.SetOwnerLabel(l);
    subMeshes.push_back(SubMesh());
}

MeshGeometry::MeshGeometry(MemLabelId l, const MeshGeometry& other) : label(l)
{
    vertexData.CopyFrom(other.vertexData);
    indexBuffer.assign(other.indexBuffer.begin(), other.indexBuffer.end());
    subMeshes.assign(other.subMeshes.begin(), other.subMeshes.end());
    bindPoses.assign(other.bindPoses.begin(), other.bindPoses.end());
    skinOneBone.assign(other.skinOneBone.begin(), other.skinOneBone.end());
    skinTwoBones.assign(other.skinTwoBones.begin(), other.skinTwoBones.end());
    skinFourBones.assign(other.skinFourBones.begin(), other.skinFourBones.end());
    indexFormat = other.indexFormat;
}

void MeshGeometry::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        const MemLabelId l = label;
        VIVOV_DELETE(this, l);
    }
}

// ---- Mesh ----

Mesh::Mesh(MemLabelId label) : NamedObject(label)
{
    m_Geometry = VIVOV_NEW(MeshGeometry, label, label);
    m_DeviceBuffers = VIVOV_NEW(MeshDeviceBuffers, label, label);
}

Mesh::~Mesh()
{
    if (m_Geometry != nullptr)
        m_Geometry->Release();
    if (m_DeviceBuffers != nullptr)
        m_DeviceBuffers->Release();
}

void Mesh::CleanupBeforeDestroy()
{
    NotifyUsers(kOnDidModifyMeshDelete);
    while (m_Users.next != nullptr)
        RemoveUser(*m_Users.next);
    dynamic_array<MeshChangeListener*> listeners(kMemTempAlloc);
    listeners.assign(m_Listeners.begin(), m_Listeners.end());
    for (MeshChangeListener* l : listeners)
        l->MeshDeleted(*this);
    m_Listeners.clear();
    UnloadDeviceData();
    if (m_Geometry != nullptr)
    {
        m_Geometry->Release();
        m_Geometry = nullptr;
    }
    if (m_DeviceBuffers != nullptr)
    {
        m_DeviceBuffers->Release();
        m_DeviceBuffers = nullptr;
    }
    if (m_MeshID != 0)
    {
        FreeMeshID(m_MeshID);
        m_MeshID = 0;
    }
}

void Mesh::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_MeshID == 0)
        m_MeshID = AllocateMeshID();
    ProcessAfterLoad();
}

void Mesh::Reset()
{
    Super::Reset();
    Clear(false);
    m_Geometry->bindPoses.clear();
    ClearSkinCaches();
    m_Geometry->skinFourBones.clear();
    m_BoneNameHashes.clear();
    m_RootBoneNameHash = 0;
    m_MaxBoneIndex = -1;
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_IsReadable = true;
    m_OwnerInstanceID = 0;
}

void Mesh::UnshareGeometry()
{
    if (m_Geometry == nullptr)
    {
        m_Geometry = VIVOV_NEW(MeshGeometry, GetMemoryLabel(), GetMemoryLabel());
        return;
    }
    if (m_Geometry->GetRefCount() == 1)
        return;
    MeshGeometry* copy = VIVOV_NEW(MeshGeometry, GetMemoryLabel(), GetMemoryLabel(), *m_Geometry);
    m_Geometry->Release();
    m_Geometry = copy;
}

MeshGeometry& Mesh::AcquireGeometry()
{
    m_Geometry->AddRef();
    return *m_Geometry;
}

VertexData& Mesh::GetVertexDataForWriting()
{
    UnshareGeometry();
    return m_Geometry->vertexData;
}

dynamic_array<Matrix4x4f>& Mesh::GetBindPosesForWriting()
{
    UnshareGeometry();
    return m_Geometry->bindPoses;
}

SubMesh& Mesh::GetSubMeshForWriting(uint32_t index)
{
    UnshareGeometry();
    return m_Geometry->subMeshes[index];
}

// ---- vertices ----

MeshStreamLayout Mesh::GetStreamLayout(uint32_t mask) const
{
    if (((mask >> kShaderChannelBlendIndices) & 1u) == 0 && m_Shapes.channels.empty())
        return m_Geometry->vertexData.GetStreamLayout();
    MeshStreamLayout l;
    const bool secondStream = (mask & 0xFF8u) != 0; // channels 3..11
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        int stream = 0;
        if (i >= kShaderChannelColor && i <= kShaderChannelTexCoord7)
            stream = secondStream ? 1 : 0;
        else if (i >= kShaderChannelBlendWeights)
            stream = secondStream ? 2 : 1;
        l.order[i] = static_cast<uint8_t>((stream << 4) | i);
    }
    return l;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask)
{
    ResizeVertices(vertexCount, channelMask, 0, GetDefaultChannelFormats());
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t formatOverrideMask, const ChannelFormats& formats)
{
    const VertexData& v = m_Geometry->vertexData;
    const uint32_t current = v.GetChannelMask();
    if (vertexCount == v.GetVertexCount() && formatOverrideMask == 0 && channelMask == current)
        return;
    UnshareGeometry();
    m_Geometry->vertexData.Resize(vertexCount, formatOverrideMask | (channelMask & ~current), current & ~channelMask, GetStreamLayout(channelMask),
                                  formats);
    m_DirtyFlags |= kDirtyVertices;
}

void Mesh::AddChannels(uint32_t mask)
{
    UnshareGeometry();
    VertexData& v = m_Geometry->vertexData;
    v.Resize(v.GetVertexCount(), mask, 0, GetStreamLayout(v.GetChannelMask() | mask), GetDefaultChannelFormats());
    m_DirtyFlags |= kDirtyVertices;
}

void Mesh::SetChannelFormat(int channel, int format, int dimension)
{
    UnshareGeometry();
    VertexData& v = m_Geometry->vertexData;
    ChannelFormats formats = GetDefaultChannelFormats();
    formats.channels[channel] = {static_cast<uint8_t>(format), static_cast<uint8_t>(dimension)};
    v.Resize(v.GetVertexCount(), 1u << channel, 0, GetStreamLayout(v.GetChannelMask() | (1u << channel)), formats);
    m_DirtyFlags |= kDirtyVertices;
}

void Mesh::RemoveChannels(uint32_t mask)
{
    UnshareGeometry();
    VertexData& v = m_Geometry->vertexData;
    v.Resize(v.GetVertexCount(), 0, mask, GetStreamLayout(v.GetChannelMask() & ~mask), GetDefaultChannelFormats());
    m_DirtyFlags |= kDirtyVertices;
}

bool Mesh::ExtractVertices(dynamic_array<Vector3f>& out) const
{
    const VertexData& v = m_Geometry->vertexData;
    if (!v.HasChannel(kShaderChannelVertex) || v.GetDataPtr() == nullptr)
        return false;
    VertexLayout dst;
    dst.InitSingleChannel(v.GetVertexCount(), kShaderChannelVertex, {kVertexFormatFloat, 3});
    out.resize_uninitialized(v.GetVertexCount());
    CopyVertexChannels(v.GetVertexCount(), 1u << kShaderChannelVertex, v, v.GetDataPtr(), dst, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

bool Mesh::ExtractColors32(dynamic_array<ColorRGBA32>& out) const
{
    const VertexData& v = m_Geometry->vertexData;
    if (!v.HasChannel(kShaderChannelColor) || v.GetDataPtr() == nullptr)
        return false;
    VertexLayout dst;
    dst.InitSingleChannel(v.GetVertexCount(), kShaderChannelColor, {kVertexFormatColor, 4});
    const ChannelInfo& c = v.GetChannel(kShaderChannelColor);
    VertexLayout src;
    src.CopyLayoutFrom(v);
    // Colours stored as UNorm8 bytes are copied as they are.
    if (c.format == kVertexFormatUNorm8)
        src.channels.channels[kShaderChannelColor].format = kVertexFormatColor;
    out.resize_uninitialized(v.GetVertexCount());
    CopyVertexChannels(v.GetVertexCount(), 1u << kShaderChannelColor, src, v.GetDataPtr(), dst, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

bool Mesh::ExtractUV(int set, int dimension, dynamic_array<float>& out) const
{
    const int channel = kShaderChannelTexCoord0 + set;
    const VertexData& v = m_Geometry->vertexData;
    if (set < 0 || set > 7 || dimension < 1 || dimension > 4 || !v.HasChannel(channel) || v.GetDataPtr() == nullptr)
        return false;
    VertexLayout dst;
    dst.InitSingleChannel(v.GetVertexCount(), channel, {kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    out.resize_uninitialized(size_t(v.GetVertexCount()) * dimension);
    CopyVertexChannels(v.GetVertexCount(), 1u << channel, v, v.GetDataPtr(), dst, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

bool Mesh::SetChannelData(int channel, int format, int dimension, const void* data, uint32_t count)
{
    if (channel < 0 || channel >= kVertexChannelCount || count != GetVertexCount())
        return false;
    const ChannelInfo& c = m_Geometry->vertexData.GetChannel(channel);
    if (!HasChannel(channel) || c.format != format || (c.dimension & 15) != dimension)
        SetChannelFormat(channel, format, dimension);
    else
        UnshareGeometry();
    VertexData& v = m_Geometry->vertexData;
    if (v.GetDataPtr() == nullptr)
        return count == 0;
    const uint32_t size = GetChannelSize(v.GetChannel(channel));
    const uint32_t stride = v.GetChannelStride(channel);
    uint8_t* dst = v.GetDataPtr() + v.GetChannelOffset(channel);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(dst + uint64_t(i) * stride, src + uint64_t(i) * size, size);
    m_DirtyFlags |= kDirtyVertices;
    return true;
}

// ---- indices ----

void Mesh::SetIndexFormat(uint32_t format)
{
    if (format == m_Geometry->indexFormat)
        return;
    UnshareGeometry();
    m_Geometry->subMeshes.clear();
    m_Geometry->subMeshes.push_back(SubMesh());
    m_Geometry->indexBuffer.clear_dealloc();
    m_Geometry->indexFormat = format;
}

void Mesh::ResizeIndices(uint32_t indexCount)
{
    const size_t bytes = size_t(indexCount) * GetIndexFormatSize(m_Geometry->indexFormat);
    if (bytes == m_Geometry->indexBuffer.size())
        return;
    UnshareGeometry();
    m_Geometry->indexBuffer.resize_initialized(bytes, 0);
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    const uint32_t current = static_cast<uint32_t>(g.subMeshes.size());
    if (count == 0)
    {
        g.indexBuffer.clear_dealloc();
        g.subMeshes.clear();
        return;
    }
    if (count < current)
    {
        const uint32_t cut = g.subMeshes[count].firstByte;
        if (cut < g.indexBuffer.size())
            g.indexBuffer.resize_uninitialized(cut);
        g.subMeshes.resize_uninitialized(count);
        return;
    }
    for (uint32_t i = current; i < count; ++i)
    {
        SubMesh s;
        s.firstByte = static_cast<uint32_t>(g.indexBuffer.size());
        g.subMeshes.push_back(s);
    }
    if (count > current && recalculateBounds)
        RecalculateBounds();
}

const uint8_t* Mesh::GetSubMeshIndexData(uint32_t index) const
{
    const MeshGeometry& g = *m_Geometry;
    if (index >= g.subMeshes.size() || g.subMeshes[index].firstByte >= g.indexBuffer.size())
        return nullptr;
    return g.indexBuffer.data() + g.subMeshes[index].firstByte;
}

bool Mesh::SetIndices(uint32_t subMesh, const uint32_t* indices, uint32_t count, int topology, uint32_t baseVertex)
{
    if (subMesh >= GetSubMeshCount())
        return false;
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    SubMesh& s = g.subMeshes[subMesh];
    const size_t first = std::min<size_t>(s.firstByte, g.indexBuffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(s.indexCount) * size, g.indexBuffer.size() - first);
    const size_t newBytes = size_t(count) * size;
    dynamic_array<uint8_t> rebuilt(kMemTempAlloc);
    rebuilt.reserve(g.indexBuffer.size() - oldBytes + newBytes);
    rebuilt.assign(g.indexBuffer.begin(), g.indexBuffer.begin() + first);
    rebuilt.resize_initialized(first + newBytes, 0);
    uint8_t* out = rebuilt.data() + first;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (g.indexFormat == kIndexFormat32)
            std::memcpy(out + 4 * i, &indices[i], 4);
        else if (g.indexFormat == kIndexFormat16)
        {
            const uint16_t v = static_cast<uint16_t>(indices[i]);
            std::memcpy(out + 2 * i, &v, 2);
        }
    }
    for (size_t i = first + oldBytes; i < g.indexBuffer.size(); ++i)
        rebuilt.push_back(g.indexBuffer[i]);
    g.indexBuffer.assign(rebuilt.begin(), rebuilt.end());
    s.firstByte = static_cast<uint32_t>(first);
    s.indexCount = count;
    s.topology = topology;
    s.baseVertex = baseVertex;
    for (size_t i = subMesh + 1; i < g.subMeshes.size(); ++i)
        g.subMeshes[i].firstByte = g.subMeshes[i - 1].firstByte + g.subMeshes[i - 1].indexCount * size;
    UpdateSubMeshVertexRange(subMesh);
    CalculateSubMeshBounds(subMesh);
    MarkModified(0, true);
    return true;
}

void Mesh::UpdateSubMeshVertexRange(uint32_t index)
{
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    SubMesh& s = g.subMeshes[index];
    const uint32_t n = AvailableIndexCount(g, s);
    if (s.indexCount == 0 || n == 0)
    {
        s.baseVertex = s.indexCount == 0 ? 0 : s.baseVertex;
        s.firstVertex = 0;
        s.vertexCount = 0;
        return;
    }
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    ForEachIndex(g.indexBuffer.data() + s.firstByte, n, g.indexFormat, [&](uint32_t v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    });
    s.firstVertex = lo;
    s.vertexCount = hi - lo + 1;
}

bool Mesh::AreIndicesBelow(uint32_t vertexCount) const
{
    const MeshGeometry& g = *m_Geometry;
    if (g.indexBuffer.empty())
        return true;
    for (const SubMesh& s : g.subMeshes)
    {
        const uint32_t n = AvailableIndexCount(g, s);
        bool ok = true;
        ForEachIndex(g.indexBuffer.data() + (n != 0 ? s.firstByte : 0), n, g.indexFormat,
                     [&](uint32_t v) { ok &= uint32_t(v + s.baseVertex) < vertexCount; });
        if (!ok)
            return false;
    }
    return true;
}

bool Mesh::ValidateIndexRanges() const
{
    const MeshGeometry& g = *m_Geometry;
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    for (const SubMesh& s : g.subMeshes)
        if (s.indexCount != 0 && uint64_t(s.firstByte) + uint64_t(s.indexCount) * size > g.indexBuffer.size())
            return false;
    for (const SubMesh& s : g.subMeshes)
    {
        bool ok = true;
        const uint32_t n = AvailableIndexCount(g, s);
        if (n != 0)
            ForEachIndex(g.indexBuffer.data() + s.firstByte, n, g.indexFormat,
                         [&](uint32_t v) { ok &= uint64_t(v) + s.baseVertex < g.vertexData.GetVertexCount(); });
        if (!ok)
            return false;
    }
    return true;
}

Mesh::GetTrianglesResult Mesh::GetTriangles(uint32_t subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out) const
{
    const MeshGeometry& g = *m_Geometry;
    if (subMesh >= g.subMeshes.size())
        return kTrianglesIndexOutOfBounds;
    const SubMesh& s = g.subMeshes[subMesh];
    if (s.topology >= kPrimitiveLines)
        return kTrianglesLinesOrPoints;
    const uint32_t n = AvailableIndexCount(g, s);
    if (n == 0)
        return kTrianglesOk;
    dynamic_array<uint32_t> v(kMemTempAlloc);
    v.reserve(n);
    ForEachIndex(g.indexBuffer.data() + s.firstByte, n, g.indexFormat, [&](uint32_t x) { v.push_back(x); });
    const uint32_t add = applyBaseVertex ? s.baseVertex : 0;
    if (s.topology == kPrimitiveTriangles)
    {
        for (uint32_t x : v)
            out.push_back(x + add);
    }
    else if (s.topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= n; q += 4)
        {
            const uint32_t a = v[q], b = v[q + 1], c = v[q + 2], d = v[q + 3];
            for (uint32_t x : {a, b, c, a, c, d})
                out.push_back(x + add);
        }
    }
    else if (s.topology == kPrimitiveTriangleStrip)
    {
        for (uint32_t j = 0; j + 2 < n; ++j)
        {
            uint32_t a = v[j], b = v[j + 1];
            const uint32_t c = v[j + 2];
            if (a == b || b == c || a == c)
                continue;
            if (j & 1u)
                std::swap(a, b);
            out.push_back(a + add);
            out.push_back(b + add);
            out.push_back(c + add);
        }
    }
    return kTrianglesOk;
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        GetTriangles(i, true, out);
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& s : m_Geometry->subMeshes)
    {
        const uint32_t n = s.indexCount;
        switch (s.topology)
        {
            case kPrimitiveTriangles: total += n / 3; break;
            case kPrimitiveTriangleStrip: total += n < 2 ? 0 : n - 2; break;
            case kPrimitiveQuads: total += (n / 2) & ~1u; break;
            case kPrimitiveLines: total += n / 2; break;
            case kPrimitiveLineStrip: total += n == 0 ? 0 : n - 1; break;
            case kPrimitivePoints: total += n; break;
            default: break;
        }
    }
    return total;
}

void Mesh::SwapIndexBytes()
{
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    for (size_t i = 0; i + size <= g.indexBuffer.size(); i += size)
        std::reverse(g.indexBuffer.data() + i, g.indexBuffer.data() + i + size);
}

// ---- bounds ----

void Mesh::CalculateBounds()
{
    UnshareGeometry();
    const VertexData& v = m_Geometry->vertexData;
    if (v.GetVertexCount() == 0)
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
    {
        MinMaxAABB box;
        Vector3f p;
        if (ReadPosition(v, 0, p))
            for (uint32_t i = 0; i < v.GetVertexCount(); ++i)
                if (ReadPosition(v, i, p))
                    box.Encapsulate(p);
        for (const BlendShapeVertex& b : m_Shapes.vertices)
            if (ReadPosition(v, b.index, p))
                box.Encapsulate(p + b.vertex);
        m_LocalAABB = AABB(box.GetCenter(), box.GetExtent());
    }
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        CalculateSubMeshBounds(i);
}

void Mesh::CalculateSubMeshBounds(uint32_t index)
{
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    SubMesh& s = g.subMeshes[index];
    const uint32_t n = AvailableIndexCount(g, s);
    if (s.indexCount == 0 || n == 0)
    {
        s.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    MinMaxAABB box;
    Vector3f p;
    ForEachIndex(g.indexBuffer.data() + s.firstByte, n, g.indexFormat, [&](uint32_t i) {
        if (ReadPosition(g.vertexData, i + s.baseVertex, p))
            box.Encapsulate(p);
    });
    s.localAABB = AABB(box.GetCenter(), box.GetExtent());
}

void Mesh::RecalculateBounds()
{
    CalculateBounds();
    NotifyUsers(kOnDidModifyMeshBounds);
    for (MeshChangeListener* l : m_Listeners)
        l->BoundsChanged(*this);
}

void Mesh::RecalculateSubMeshBounds(uint32_t index)
{
    CalculateSubMeshBounds(index);
    NotifyUsers(kOnDidModifyMeshBounds);
    for (MeshChangeListener* l : m_Listeners)
        l->BoundsChanged(*this);
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyUsers(kOnDidModifyMeshBounds);
    for (MeshChangeListener* l : m_Listeners)
        l->BoundsChanged(*this);
}

// ---- edits ----

void Mesh::ResetDerivedCaches()
{
    m_DerivedCache.clear();
    m_Geometry->skinOneBone.clear();
    m_Geometry->skinTwoBones.clear();
    m_MaxBoneIndex = -1;
}

void Mesh::ReleaseAuxiliaryBuffers()
{
    if (m_DeviceBuffers != nullptr)
        m_DeviceBuffers->ReleaseAuxiliary();
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    g.subMeshes.clear();
    g.subMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    g.indexBuffer.clear_dealloc();
    const uint32_t mask = g.vertexData.GetChannelMask();
    if (g.vertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, mask);
        else
        {
            VertexData empty;
            empty.SetOwnerLabel(g.vertexData.GetOwnerLabel());
            g.vertexData.Swap(empty);
            m_DirtyFlags |= kDirtyVertices;
        }
    }
    ResetDerivedCaches();
    ReleaseAuxiliaryBuffers();
    MarkModified(mask, true);
}

void Mesh::MarkModified(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_DirtyFlags |= kDirtyVertices;
    if (indicesChanged)
        m_DirtyFlags |= kDirtyIndices;
    if (indicesChanged || (channelMask & 1u))
        m_DerivedCache.clear();
    NotifyUsers(kOnDidModifyMesh);
}

void Mesh::MarkDynamic()
{
    if (m_DirtyFlags & kDynamic)
        return;
    m_DirtyFlags |= kDynamic;
    MarkModified(GetChannelMask(), true);
}

void Mesh::NotifyUsers(const MessageIdentifier& message)
{
    MessageArgument argument(&NativeType::Mesh, this);
    for (MeshUserNode* n = m_Users.next; n != nullptr;)
    {
        MeshUserNode* next = n->next;
        if (n->owner != nullptr)
            SendMessageToObject(n->owner, message, argument);
        n = next;
    }
}

void Mesh::AddUser(MeshUserNode& node, Object* owner)
{
    RemoveUser(node);
    node.owner = owner;
    node.mesh = this;
    node.previous = &m_Users;
    node.next = m_Users.next;
    if (m_Users.next != nullptr)
        m_Users.next->previous = &node;
    m_Users.next = &node;
}

void Mesh::RemoveUser(MeshUserNode& node)
{
    if (node.mesh == nullptr)
        return;
    if (node.previous != nullptr)
        node.previous->next = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.previous = node.next = nullptr;
    node.mesh = nullptr;
}

void Mesh::AddListener(MeshChangeListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void Mesh::RemoveListener(MeshChangeListener* listener)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it != m_Listeners.end())
        m_Listeners.erase(it);
}

void Mesh::RecalculateNormals()
{
    UnshareGeometry();
    if (GetVertexCount() != 0)
    {
        const ChannelInfo& c = m_Geometry->vertexData.GetChannel(kShaderChannelVertex);
        const ChannelInfo& nc = m_Geometry->vertexData.GetChannel(kShaderChannelNormal);
        const bool positionsFloat3 = HasChannel(kShaderChannelVertex) && c.format == kVertexFormatFloat && (c.dimension & 15) == 3;
        const bool normalsFloat3 = HasChannel(kShaderChannelNormal) && nc.format == kVertexFormatFloat && (nc.dimension & 15) == 3;
        if (!positionsFloat3 || !normalsFloat3)
        {
            const uint32_t add = (positionsFloat3 ? 0u : 1u) | (normalsFloat3 ? 0u : 2u);
            VertexData& v = m_Geometry->vertexData;
            v.Resize(v.GetVertexCount(), add, 0, GetStreamLayout(v.GetChannelMask() | add), GetDefaultChannelFormats());
        }
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        VertexData& v = m_Geometry->vertexData;
        const uint32_t count = v.GetVertexCount();
        dynamic_array<Vector3f> normals(count, Vector3f(0, 0, 0), kMemTempAlloc);
        for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
        {
            Vector3f p0, p1, p2;
            const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            if (!ReadPosition(v, i0, p0) || !ReadPosition(v, i1, p1) || !ReadPosition(v, i2, p2))
                continue;
            const Vector3f n = Cross(p1 - p0, p2 - p0);
            normals[i0] += n;
            normals[i1] += n;
            normals[i2] += n;
        }
        uint8_t* base = v.GetDataPtr() + v.GetChannelOffset(kShaderChannelNormal);
        const uint32_t stride = v.GetChannelStride(kShaderChannelNormal);
        for (uint32_t i = 0; i < count; ++i)
        {
            Vector3f n = normals[i];
            const float sq = Dot(n, n);
            if (sq != 0.0f)
                n = n * (1.0f / std::sqrt(sq));
            std::memcpy(base + uint64_t(i) * stride, &n, 12);
        }
    }
    m_DirtyFlags |= kDirtyVertices;
    NotifyUsers(kOnDidModifyMesh);
}

bool Mesh::CheckBoneIndices(int32_t boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    m_MaxBoneIndex = -2;
    const BoneWeights4* skin = GetSkin();
    int32_t maximum = 0;
    if (skin != nullptr)
    {
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
            for (int k = 0; k < 4; ++k)
            {
                if (skin[v].boneIndex[k] < 0)
                    return false;
                maximum = std::max(maximum, skin[v].boneIndex[k]);
            }
    }
    m_MaxBoneIndex = maximum;
    return maximum < boneCount;
}

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    if (count != 0 && count != GetVertexCount())
    {
        ErrorString("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
        return false;
    }
    UnshareGeometry();
    ResetDerivedCaches();
    m_Geometry->skinFourBones.clear();
    ReleaseAuxiliaryBuffers();
    if (count == 0)
        RemoveChannels((1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices));
    else
    {
        AddChannels((1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices));
        VertexData& v = m_Geometry->vertexData;
        const int stream = v.GetChannel(kShaderChannelBlendWeights).stream & 3;
        if (v.GetStream(stream).stride == sizeof(BoneWeights4) && v.GetDataPtr() != nullptr)
            std::memcpy(v.GetDataPtr() + v.GetStream(stream).offset, weights, sizeof(BoneWeights4) * count);
        else if (v.GetDataPtr() != nullptr)
        {
            // Blend channels that share a stream with others are written channel by channel.
            for (uint32_t i = 0; i < count; ++i)
            {
                std::memcpy(v.GetDataPtr() + v.GetChannelOffset(kShaderChannelBlendWeights) + uint64_t(i) * v.GetChannelStride(kShaderChannelBlendWeights),
                            weights[i].weight, 16);
                std::memcpy(v.GetDataPtr() + v.GetChannelOffset(kShaderChannelBlendIndices) + uint64_t(i) * v.GetChannelStride(kShaderChannelBlendIndices),
                            weights[i].boneIndex, 16);
            }
        }
    }
    m_DirtyFlags |= kDirtyVertices;
    NotifyUsers(kOnDidModifyMesh);
    return true;
}

float Mesh::GetMeshMetric(int set) const
{
    if (set == 0 || set == 1)
        return m_MeshMetrics[set];
    ErrorString(FormatString("Invalid uvSetIndex %d for GetMeshMetric on %s", set, GetName()).c_str());
    return 1.0f;
}

// ---- skin ----

const BoneWeights4* Mesh::GetSkin()
{
    const VertexData& v = m_Geometry->vertexData;
    if (!v.HasChannel(kShaderChannelBlendWeights) || !v.HasChannel(kShaderChannelBlendIndices) || v.GetDataPtr() == nullptr)
        return nullptr;
    const ChannelInfo& w = v.GetChannel(kShaderChannelBlendWeights);
    const ChannelInfo& b = v.GetChannel(kShaderChannelBlendIndices);
    const StreamInfo& s = v.GetStream(w.stream & 3);
    const bool inPlace = w.format == kVertexFormatFloat && (w.dimension & 15) == 4 && w.offset == 0 &&
                         (b.format == kVertexFormatUInt32 || b.format == kVertexFormatSInt32) && (b.dimension & 15) == 4 && b.stream == w.stream &&
                         b.offset == 16 && s.stride == sizeof(BoneWeights4) &&
                         s.channelMask == ((1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices));
    if (inPlace)
        return reinterpret_cast<const BoneWeights4*>(v.GetDataPtr() + s.offset);
    MeshGeometry& g = *m_Geometry;
    if (g.skinFourBones.size() != v.GetVertexCount())
    {
        VertexLayout dst;
        ChannelFormats formats = GetDefaultChannelFormats();
        formats.channels[kShaderChannelBlendIndices] = {kVertexFormatSInt32, 4};
        MakeInterleavedChannels(dst.channels.channels, formats, (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices), 0);
        dst.vertexCount = v.GetVertexCount();
        dst.UpdateStreams();
        g.skinFourBones.resize_initialized(v.GetVertexCount());
        // Signed and unsigned 32-bit indices exchange bits unchanged.
        VertexLayout src;
        src.CopyLayoutFrom(v);
        if (src.channels.channels[kShaderChannelBlendIndices].format == kVertexFormatUInt32)
            src.channels.channels[kShaderChannelBlendIndices].format = kVertexFormatSInt32;
        CopyVertexChannels(v.GetVertexCount(), (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices), src, v.GetDataPtr(), dst,
                           reinterpret_cast<uint8_t*>(g.skinFourBones.data()));
    }
    return g.skinFourBones.data();
}

const void* Mesh::GetSkin(int bonesPerVertex)
{
    const BoneWeights4* four = GetSkin();
    if (four == nullptr || bonesPerVertex > 2)
        return four;
    MeshGeometry& g = *m_Geometry;
    const uint32_t n = GetVertexCount();
    if (bonesPerVertex == 1)
    {
        if (g.skinOneBone.size() != n)
        {
            g.skinOneBone.resize_uninitialized(n);
            for (uint32_t i = 0; i < n; ++i)
                g.skinOneBone[i] = static_cast<uint32_t>(four[i].boneIndex[0]);
        }
        return g.skinOneBone.data();
    }
    if (g.skinTwoBones.size() != n)
    {
        g.skinTwoBones.resize_uninitialized(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float sum = four[i].weight[0] + four[i].weight[1];
            BoneWeights2& b = g.skinTwoBones[i];
            // Two zero weights would divide by zero: the first bone then takes the vertex alone.
            b.weight[0] = sum != 0.0f ? four[i].weight[0] / sum : 1.0f;
            b.weight[1] = sum != 0.0f ? four[i].weight[1] / sum : 0.0f;
            b.boneIndex[0] = four[i].boneIndex[0];
            b.boneIndex[1] = four[i].boneIndex[1];
        }
    }
    return g.skinTwoBones.data();
}

void Mesh::ClearSkinCaches()
{
    m_Geometry->skinOneBone.clear();
    m_Geometry->skinTwoBones.clear();
    m_Geometry->skinFourBones.clear();
}

// ---- blend shapes ----

void ApplyBlendShapes(const BlendShapeData& shapes, const float* channelWeights, int channelCount, float lowerLimit, float upperLimit,
                      bool wantNormals, const uint32_t vertexIndices[4], float positions[12], float normals[12])
{
    struct FrameWeight
    {
        uint32_t frame;
        float weight;
    };
    dynamic_array<FrameWeight> active(kMemTempAlloc);
    active.reserve(std::min<size_t>(shapes.fullWeights.size(), static_cast<size_t>(std::max(0, channelCount))));
    const int channels = std::min<int>(channelCount, static_cast<int>(shapes.channels.size()));
    for (int c = 0; c < channels; ++c)
    {
        const MeshBlendShapeChannel& ch = shapes.channels[c];
        // Frames outside the stored arrays (damaged data) take no part.
        if (ch.frameCount <= 0 || ch.frameIndex < 0 || uint64_t(ch.frameIndex) + uint64_t(ch.frameCount) > shapes.fullWeights.size() ||
            uint64_t(ch.frameIndex) + uint64_t(ch.frameCount) > shapes.shapes.size())
            continue;
        const float w = std::max(channelWeights[c], lowerLimit);
        const float* full = shapes.fullWeights.data() + ch.frameIndex;
        const uint32_t f0 = static_cast<uint32_t>(ch.frameIndex);
        if (w < full[0] || ch.frameCount == 1)
        {
            const float x = std::min(upperLimit, std::max(lowerLimit, w / full[0]));
            if (std::fabs(x) > 0.000001f)
                active.push_back({f0, x});
            continue;
        }
        int j = 0;
        while (j + 1 < ch.frameCount - 1 && full[j + 1] < w)
            ++j;
        const float t = (w - full[j]) / (full[j + 1] - full[j]);
        if (t < 0.999999f)
            active.push_back({f0 + j, 1.0f - t});
        if (t > 0.000001f)
            active.push_back({f0 + j + 1, std::min(upperLimit, t)});
    }
    for (const FrameWeight& fw : active)
    {
        const MeshBlendShape& frame = shapes.shapes[fw.frame];
        if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
            continue;
        const BlendShapeVertex* first = shapes.vertices.data() + frame.firstVertex;
        const BlendShapeVertex* last = first + frame.vertexCount;
        for (int k = 0; k < 4; ++k)
        {
            const BlendShapeVertex* found =
                std::lower_bound(first, last, vertexIndices[k], [](const BlendShapeVertex& v, uint32_t index) { return v.index < index; });
            if (found == last || found->index != vertexIndices[k])
                continue;
            positions[k] += found->vertex.x * fw.weight;
            positions[4 + k] += found->vertex.y * fw.weight;
            positions[8 + k] += found->vertex.z * fw.weight;
            if (wantNormals && frame.hasNormals && normals != nullptr)
            {
                normals[k] += found->normal.x * fw.weight;
                normals[4 + k] += found->normal.y * fw.weight;
                normals[8 + k] += found->normal.z * fw.weight;
            }
        }
    }
}
