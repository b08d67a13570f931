// Upload of a mesh to the graphics device, unload, draw buffers and after-load processing.

#include "Runtime/Graphics/Mesh/MeshDeviceData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void DeleteMeshBuffer(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (IsGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
}

void ReleaseAllBuffers(MeshDeviceBuffers& b)
{
    DeleteMeshBuffer(b.indexBuffer);
    for (MeshDeviceStream& s : b.streams)
    {
        DeleteMeshBuffer(s.buffer);
        s.stride = 0;
    }
    b.vertexFormat = nullptr;
}

template<class T>
void AppendIndex(dynamic_array<uint8_t>& out, uint32_t value)
{
    const T v = static_cast<T>(value);
    const size_t at = out.size();
    out.resize_uninitialized(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

// Writes (or rewrites in place) a buffer from data.
void FillBuffer(GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data)
{
    GfxDevice& device = GetGfxDevice();
    if (buffer != nullptr)
    {
        const bool same = buffer->size == desc.size && buffer->target == desc.target && buffer->usage == desc.usage && buffer->stride == desc.stride;
        if (same && desc.usage != 0)
        {
            device.UpdateBuffer(buffer, data, 0);
            return;
        }
        DeleteMeshBuffer(buffer);
    }
    buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, data, 0);
}
} // namespace

void MeshDeviceBuffers::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        if (deleteBuffersOnLastRelease)
            ReleaseAllBuffers(*this);
        const MemLabelId l = label;
        VIVOV_DELETE(this, l);
    }
}

void Mesh::UploadDeviceData(bool)
{
    // Streamed vertices have no bytes in memory: their buffers were made from the file.
    if (!IsGfxDevice() || IsMeshVertexDataStreamed(*this))
        return;
    // Only the centre is tested: a NaN or infinite vertex makes it abnormal.
    const Vector3f& c = m_LocalAABB.m_Center;
    const float sq = c.x * c.x + c.y * c.y + c.z * c.z;
    if (!std::isfinite(sq))
    {
        const Vector3f mn = m_LocalAABB.GetMin(), mx = m_LocalAABB.GetMax();
        ErrorString(FormatString("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors "
                                 "exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported "
                                 "without any errors.",
                                 GetName(), mn.x, mn.y, mn.z, mx.x, mx.y, mx.z)
                        .c_str());
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        Clear(true);
        return;
    }
    // Indices beyond the vertex data would make the device read outside its buffers.
    if (!ValidateIndexRanges())
    {
        ErrorString(FormatString("Mesh '%s': an index lies outside the vertex data; the mesh is not uploaded.", GetName()).c_str());
        return;
    }

    dynamic_array<uint8_t> indices(kMemTempAlloc);
    bool triangulated = false;
    if ((m_DirtyFlags & kDirtyIndices) && !m_Geometry->indexBuffer.empty())
    {
        bool needed = false;
        for (const SubMesh& s : m_Geometry->subMeshes)
            needed |= s.topology == kPrimitiveQuads || s.topology == kPrimitiveTriangleStrip;
        if (needed)
        {
            triangulated = true;
            indices.assign(m_Geometry->indexBuffer.begin(), m_Geometry->indexBuffer.end());
            UnshareGeometry();
            MeshGeometry& g = *m_Geometry;
            const uint32_t size = GetIndexFormatSize(g.indexFormat);
            for (SubMesh& s : g.subMeshes)
            {
                const size_t before = indices.size();
                s.triangulatedFirstByte = static_cast<uint32_t>(before);
                if ((s.topology == kPrimitiveTriangleStrip && s.indexCount > 2) || (s.topology == kPrimitiveQuads && s.indexCount > 3))
                {
                    dynamic_array<uint32_t> tris(kMemTempAlloc);
                    GetTriangles(static_cast<uint32_t>(&s - g.subMeshes.data()), false, tris);
                    for (uint32_t v : tris)
                    {
                        if (size == 4)
                            AppendIndex<uint32_t>(indices, v);
                        else
                            AppendIndex<uint16_t>(indices, v);
                    }
                }
                s.triangulatedIndexCount = static_cast<uint32_t>((indices.size() - before) / size);
            }
        }
    }

    MeshGeometry& geometry = AcquireGeometry();
    if (m_DeviceBuffers->GetRefCount() != 1)
    {
        MeshDeviceBuffers* copy = VIVOV_NEW(MeshDeviceBuffers, GetMemoryLabel(), GetMemoryLabel());
        copy->indexBuffer = m_DeviceBuffers->indexBuffer;
        for (int i = 0; i < kVertexStreamCount; ++i)
            copy->streams[i] = m_DeviceBuffers->streams[i];
        copy->vertexFormat = m_DeviceBuffers->vertexFormat;
        m_DeviceBuffers->Release();
        m_DeviceBuffers = copy;
    }
    MeshDeviceBuffers& b = *m_DeviceBuffers;
    const VertexData& v = geometry.vertexData;
    const uint32_t usage = (m_DirtyFlags & kDynamic) ? 1u : 0u;
    if (m_DirtyFlags & kDirtyVertices)
    {
        for (int i = 0; i < kVertexStreamCount; ++i)
        {
            const StreamInfo& s = v.GetStream(i);
            if (s.channelMask == 0 || v.GetVertexCount() == 0 || v.GetDataPtr() == nullptr)
            {
                DeleteMeshBuffer(b.streams[i].buffer);
                b.streams[i].stride = 0;
                continue;
            }
            GfxBufferDesc desc;
            desc.size = v.GetVertexCount() * s.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = usage;
            desc.flags = (m_DirtyFlags & kBufferOption) ? 1u : 0u;
            desc.stride = s.stride;
            FillBuffer(b.streams[i].buffer, desc, v.GetDataPtr() + s.offset);
            if (b.streams[i].buffer != nullptr)
                GetGfxDevice().SetBufferName(b.streams[i].buffer, GetName());
            b.streams[i].stride = s.stride;
        }
        b.vertexFormat = GetMeshVertexFormat(v.GetChannels());
    }
    if (m_DirtyFlags & kDirtyIndices)
    {
        const uint32_t size = GetIndexFormatSize(geometry.indexFormat);
        const dynamic_array<uint8_t>& source = triangulated ? indices : geometry.indexBuffer;
        const uint32_t n = static_cast<uint32_t>(source.size() / size);
        if (n == 0)
            DeleteMeshBuffer(b.indexBuffer);
        else
        {
            GfxBufferDesc desc;
            desc.size = n * size;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = usage;
            desc.flags = (m_DirtyFlags & kBufferOption) ? 1u : 0u;
            desc.stride = size;
            FillBuffer(b.indexBuffer, desc, source.data());
            if (b.indexBuffer != nullptr)
                GetGfxDevice().SetBufferName(b.indexBuffer, GetName());
        }
    }
    geometry.Release();
    m_DirtyFlags &= static_cast<uint8_t>(~(kDirtyVertices | kDirtyIndices));
    b.ReleaseAuxiliary();
}

void Mesh::UnloadDeviceData()
{
    if (m_DeviceBuffers == nullptr)
        return;
    if (m_DeviceBuffers->GetRefCount() != 1)
    {
        MeshDeviceBuffers* copy = VIVOV_NEW(MeshDeviceBuffers, GetMemoryLabel(), GetMemoryLabel());
        copy->indexBuffer = m_DeviceBuffers->indexBuffer;
        for (int i = 0; i < kVertexStreamCount; ++i)
            copy->streams[i] = m_DeviceBuffers->streams[i];
        m_DeviceBuffers->Release();
        m_DeviceBuffers = copy;
    }
    ReleaseAllBuffers(*m_DeviceBuffers);
    m_DeviceBuffers->ReleaseAuxiliary();
    m_DirtyFlags |= kDirtyVertices | kDirtyIndices;
}

namespace
{
MeshStreamedLoadFunc g_StreamedLoad = nullptr;
}

void SetMeshStreamedLoadFunc(MeshStreamedLoadFunc function)
{
    g_StreamedLoad = function;
}

bool IsMeshVertexDataStreamed(const Mesh& mesh)
{
    const VertexData& v = mesh.GetVertexData();
    return !mesh.GetStreamData().path.empty() && v.GetDataPtr() == nullptr && v.GetVertexCount() != 0;
}

void Mesh::ProcessAfterLoad()
{
    if (IsMeshVertexDataStreamed(*this))
    {
        // The device buffers come straight from the resource file.
        ResetDerivedCaches();
        if (g_StreamedLoad != nullptr && IsGfxDevice())
            g_StreamedLoad(*this);
        return;
    }
    ResetDerivedCaches();
    ReleaseAuxiliaryBuffers();
    // Channels the device cannot read are re-encoded in formats it can.
    const VertexData& v = m_Geometry->vertexData;
    if (v.GetChannelMask() != 0)
    {
        ChannelFormats formats;
        uint32_t changed = 0;
        GetDeviceChannelFormats(GetVertexFormatCaps(GetGraphicsCaps()), v, formats, changed);
        if (changed != 0)
        {
            UnshareGeometry();
            VertexData& w = m_Geometry->vertexData;
            w.Resize(w.GetVertexCount(), changed, 0, w.GetStreamLayout(), formats);
            m_DirtyFlags |= kDirtyVertices;
        }
    }
    if (m_DirtyFlags & (kDirtyVertices | kDirtyIndices))
        UploadDeviceData(false);
    if (!m_IsReadable && !HasBlendIndices() && IsGfxDevice())
    {
        UnshareGeometry();
        if (!m_KeepVertices)
            m_Geometry->vertexData.FreeData();
        if (!m_KeepIndices)
            m_Geometry->indexBuffer.clear_dealloc();
    }
}

namespace
{
// The draw buffers of uploaded device buffers: the mesh's streams, an additional-streams mesh's
// streams after the ones the wanted channels use (four streams in all), and the device's default
// stream when a wanted channel is found in neither.
bool FillMeshDrawBuffers(GfxDevice& device, const MeshDeviceBuffers& b, uint32_t vertexCount, const MeshDeviceBuffers* additional,
                         GfxBuffer* replacementStream0, uint32_t wantedChannels, MeshDrawBuffers& out)
{
    out = MeshDrawBuffers();
    if (b.vertexFormat == nullptr || vertexCount == 0)
        return false;
    out.indexBuffer = b.indexBuffer;
    for (int i = 0; i < kVertexStreamCount && b.streams[i].buffer != nullptr; ++i)
        out.streams[out.streamCount++] = b.streams[i];
    uint32_t available = b.vertexFormat->GetChannelMask();
    // The default stream takes the number one past the streams the declaration uses.
    uint32_t defaultStream = b.vertexFormat->GetStreamCountTotal();
    const MeshVertexFormat* additionalFormat = nullptr;
    if (additional != nullptr && additional->vertexFormat != nullptr)
    {
        const uint32_t n = b.vertexFormat->GetStreamCount(wantedChannels);
        if (n <= 3)
        {
            out.streamCount = n;
            for (int i = 0; i < kVertexStreamCount && out.streamCount < kVertexStreamCount && additional->streams[i].buffer != nullptr; ++i)
                out.streams[out.streamCount++] = additional->streams[i];
            available |= additional->vertexFormat->GetChannelMask();
            additionalFormat = additional->vertexFormat;
            defaultStream = n + additional->vertexFormat->GetStreamCountTotal();
        }
    }
    if (replacementStream0 != nullptr)
    {
        out.streams[0].buffer = replacementStream0;
        out.streamCount = std::max<uint32_t>(out.streamCount, 1);
    }
    if (NeedsDefaultVertexStream(wantedChannels, available) && defaultStream < kVertexStreamCount)
    {
        GfxBuffer* buffers[kVertexStreamCount];
        uint32_t strides[kVertexStreamCount];
        for (uint32_t i = 0; i < kVertexStreamCount; ++i)
        {
            buffers[i] = out.streams[i].buffer;
            strides[i] = out.streams[i].stride;
        }
        const int n = AddDefaultVertexStream(device, buffers, strides, static_cast<int>(defaultStream), static_cast<int>(vertexCount), wantedChannels,
                                             available);
        if (n > static_cast<int>(defaultStream))
        {
            out.streams[defaultStream] = {buffers[defaultStream], strides[defaultStream]};
            out.streamCount = static_cast<uint32_t>(n);
        }
    }
    out.declaration = b.vertexFormat->GetVertexDeclaration(device, wantedChannels, additionalFormat);
    return out.indexBuffer != nullptr || out.streamCount != 0;
}

void UploadWhenDirty(Mesh& mesh)
{
    if ((mesh.IsReadable() || mesh.GetKeepVertices()) && (mesh.GetDirtyFlags() & (Mesh::kDirtyVertices | Mesh::kDirtyIndices)))
        mesh.UploadDeviceData(false);
}
} // namespace

bool GetMeshDrawBuffers(Mesh& mesh, uint32_t wantedChannels, MeshDrawBuffers& out, Mesh* additionalStreams)
{
    out = MeshDrawBuffers();
    UploadWhenDirty(mesh);
    if (additionalStreams == &mesh)
        additionalStreams = nullptr;
    if (additionalStreams != nullptr)
        UploadWhenDirty(*additionalStreams);
    if (!IsGfxDevice())
        return false;
    return FillMeshDrawBuffers(GetGfxDevice(), mesh.GetDeviceBuffers(), mesh.GetVertexCount(),
                               additionalStreams != nullptr ? &additionalStreams->GetDeviceBuffers() : nullptr, nullptr, wantedChannels, out);
}

bool DrawMeshSubMesh(GfxDevice& device, Mesh& mesh, uint32_t subMesh, uint32_t wantedChannels)
{
    MeshDrawBuffers buffers;
    if (!GetMeshDrawBuffers(mesh, wantedChannels, buffers) || subMesh >= mesh.GetSubMeshCount())
        return false;
    // OpenGL ES draws strips natively, so only quads use their triangulated copy.
    const MeshDrawRange m = GetSubMeshDrawRange(mesh, subMesh, false);
    DrawBuffersRange range;
    range.topology = m.topology;
    range.firstIndexByte = m.firstByte;
    range.indexCount = m.indexCount;
    range.baseVertex = m.baseVertex;
    range.firstVertex = m.firstVertex;
    range.vertexCount = m.vertexCount;
    VertexStreamSource streams[kVertexStreamCount];
    for (uint32_t i = 0; i < buffers.streamCount; ++i)
        streams[i] = {buffers.streams[i].buffer, buffers.streams[i].stride};
    device.DrawBuffers(buffers.indexBuffer, GetIndexFormatSize(mesh.GetIndexFormat()), streams, static_cast<int>(buffers.streamCount), &range, 1,
                       buffers.declaration);
    return true;
}

void ReleaseAllMeshDeviceData()
{
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(meshes);
    for (Mesh* mesh : meshes)
        mesh->UnloadDeviceData();
    ForgetMeshVertexFormatDeclarations();
}

MeshDrawRange GetSubMeshDrawRange(const Mesh& mesh, uint32_t subMesh, bool stripsUseCopy)
{
    MeshDrawRange r;
    if (subMesh >= mesh.GetSubMeshCount())
        return r;
    const SubMesh& s = mesh.GetSubMesh(subMesh);
    r.topology = s.topology;
    r.firstByte = s.firstByte;
    r.indexCount = s.indexCount;
    r.baseVertex = s.baseVertex;
    r.firstVertex = s.firstVertex;
    r.vertexCount = s.vertexCount;
    if ((stripsUseCopy && s.topology == kPrimitiveTriangleStrip) || (!stripsUseCopy && s.topology == kPrimitiveQuads))
    {
        r.topology = kPrimitiveTriangles;
        r.firstByte = s.triangulatedFirstByte;
        r.indexCount = s.triangulatedIndexCount;
    }
    return r;
}

// ---- render snapshots ----

MeshRenderSnapshot::MeshRenderSnapshot(Mesh& mesh, Mesh* additionalStreams, GfxBuffer* replacementStream0)
    : m_Geometry(&mesh.AcquireGeometry()), m_Buffers(&mesh.GetDeviceBuffers()), m_ReplacementStream0(replacementStream0)
{
    m_Buffers->AddRef();
    if (additionalStreams != nullptr)
    {
        m_AdditionalGeometry = &additionalStreams->AcquireGeometry();
        m_AdditionalBuffers = &additionalStreams->GetDeviceBuffers();
        m_AdditionalBuffers->AddRef();
    }
}

MeshRenderSnapshot::~MeshRenderSnapshot()
{
    m_Geometry->Release();
    m_Buffers->Release();
    if (m_AdditionalGeometry != nullptr)
    {
        m_AdditionalGeometry->Release();
        m_AdditionalBuffers->Release();
    }
}

bool MeshRenderSnapshot::GetDrawBuffers(GfxDevice& device, uint32_t wantedChannels, MeshDrawBuffers& out) const
{
    return FillMeshDrawBuffers(device, *m_Buffers, m_Geometry->vertexData.GetVertexCount(), m_AdditionalBuffers, m_ReplacementStream0, wantedChannels,
                               out);
}

bool MeshRenderSnapshot::GetDrawRange(GfxDevice& device, uint32_t subMesh, bool stripsUseCopy, MeshDrawRange& out) const
{
    MeshDrawBuffers buffers;
    if (!GetDrawBuffers(device, 0, buffers) || m_Geometry->subMeshes.empty())
        return false;
    const SubMesh& s = m_Geometry->subMeshes[std::min<size_t>(subMesh, m_Geometry->subMeshes.size() - 1)];
    out = MeshDrawRange();
    out.topology = s.topology;
    out.firstByte = s.firstByte;
    out.indexCount = s.indexCount;
    out.baseVertex = s.baseVertex;
    out.firstVertex = s.firstVertex;
    out.vertexCount = s.vertexCount;
    if ((stripsUseCopy && s.topology == kPrimitiveTriangleStrip) || (!stripsUseCopy && s.topology == kPrimitiveQuads))
    {
        out.topology = kPrimitiveTriangles;
        out.firstByte = s.triangulatedFirstByte;
        out.indexCount = s.triangulatedIndexCount;
    }
    return true;
}
