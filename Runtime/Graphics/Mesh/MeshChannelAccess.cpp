// The mesh's checked channel and index setters: what scripts and mesh combining write through.
// Misuse is logged with the mesh as context and leaves the mesh as it was.

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void LogOutOfBounds(const Mesh& mesh, const char* what)
{
    ErrorStringObject(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", what).c_str(),
                      mesh.GetInstanceID());
}

template<class T>
void StoreIndex(uint8_t* out, uint32_t i, uint32_t value)
{
    const T v = static_cast<T>(value);
    std::memcpy(out + sizeof(T) * i, &v, sizeof(T));
}
} // namespace

bool Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t n = GetVertexCount();
    if (count < n && !AreIndicesBelow(count))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
                          GetInstanceID());
        return false;
    }
    UnshareGeometry();
    if (count != n)
    {
        const uint32_t others = GetChannelMask() & ~(1u << kShaderChannelVertex);
        ResizeVertices(count, GetChannelMask() | (1u << kShaderChannelVertex));
        // New vertices of the other channels read as zeros, colours as opaque white.
        if (count > n && n != 0 && others != 0)
            m_Geometry->vertexData.SetChannelsToDefault(n, count - n, others);
    }
    const ChannelInfo& c = m_Geometry->vertexData.GetChannel(kShaderChannelVertex);
    if (!HasChannel(kShaderChannelVertex) || c.format != kVertexFormatFloat || (c.dimension & 15) != 3)
        SetChannelFormat(kShaderChannelVertex, kVertexFormatFloat, 3);
    VertexData& v = m_Geometry->vertexData;
    if (uint8_t* dst = v.GetChannelDataPtr(kShaderChannelVertex))
    {
        const uint32_t stride = v.GetChannelStride(kShaderChannelVertex);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(dst + uint64_t(i) * stride, &positions[i], sizeof(Vector3f));
    }
    MarkModified(1u << kShaderChannelVertex, false);
    if (count != n)
        RecalculateBounds();
    return true;
}

namespace
{
// Normals, tangents and colours: present in the given format, or removed without data.
bool SetPerVertexChannel(Mesh& mesh, int channel, const char* what, int format, int dimension, const void* data, uint32_t count)
{
    mesh.UnshareGeometry();
    if (data != nullptr && count != 0)
    {
        if (count != mesh.GetVertexCount())
        {
            LogOutOfBounds(mesh, what);
            return false;
        }
        mesh.SetChannelData(channel, format, dimension, data, count);
    }
    else if (mesh.HasChannel(channel))
    {
        mesh.RemoveChannels(1u << channel);
    }
    mesh.MarkModified(1u << channel, false);
    return true;
}
} // namespace

bool Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    return SetPerVertexChannel(*this, kShaderChannelNormal, "normals", kVertexFormatFloat, 3, normals, count);
}

bool Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    return SetPerVertexChannel(*this, kShaderChannelTangent, "tangents", kVertexFormatFloat, 4, tangents, count);
}

bool Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    return SetPerVertexChannel(*this, kShaderChannelColor, "colors", kVertexFormatColor, 4, colors, count);
}

bool Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    return SetPerVertexChannel(*this, kShaderChannelColor, "colors", kVertexFormatFloat, 4, colors, count);
}

void Mesh::SetUV(int set, const float* data, int dimension, uint32_t count)
{
    if (set < 0 || set > 7 || dimension < 1 || dimension > 4)
        return;
    SetPerVertexChannel(*this, kShaderChannelTexCoord0 + set, GetChannelName(kShaderChannelTexCoord0 + set), kVertexFormatFloat, dimension, data,
                        count);
}

bool Mesh::ExtractColors(dynamic_array<ColorRGBAf>& out) const
{
    const VertexData& v = m_Geometry->vertexData;
    if (!v.HasChannel(kShaderChannelColor) || v.GetDataPtr() == nullptr)
        return false;
    VertexLayout dst;
    dst.InitSingleChannel(v.GetVertexCount(), kShaderChannelColor, {kVertexFormatFloat, 4});
    out.resize_uninitialized(v.GetVertexCount());
    CopyVertexChannels(v.GetVertexCount(), 1u << kShaderChannelColor, v, v.GetDataPtr(), dst, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int topology, uint32_t flags, uint32_t baseVertex)
{
    UnshareGeometry();
    if (indices == nullptr && count != 0 && (flags & kIndicesReserveOnly) == 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    const bool source16 = (flags & kIndices16Bit) != 0;
    auto sourceAt = [&](uint32_t i) -> uint32_t {
        if (source16)
        {
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t*>(indices) + 2 * uint64_t(i), 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(indices) + 4 * uint64_t(i), 4);
        return v;
    };
    if ((flags & (kIndicesReserveOnly | kIndicesNoRangeCheck)) == 0)
    {
        const uint32_t vertices = GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
            if (static_cast<uint32_t>(baseVertex + sourceAt(i)) >= vertices)
            {
                ErrorStringObject(FormatString("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                                               "VertexCount: %d",
                                               static_cast<int>(count), static_cast<int>(vertices))
                                      .c_str(),
                                  GetInstanceID());
                return false;
            }
    }
    MeshGeometry& g = *m_Geometry;
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    SubMesh& s = g.subMeshes[subMesh];
    const size_t first = std::min<size_t>(s.firstByte, g.indexBuffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(s.indexCount) * size, g.indexBuffer.size() - first);
    const size_t newBytes = size_t(count) * size;
    // Resize the submesh's slice in place: bytes are inserted as zeros at its end or cut from it.
    const size_t total = g.indexBuffer.size();
    const size_t tail = total - first - oldBytes;
    if (newBytes > oldBytes)
    {
        g.indexBuffer.resize_initialized(total + (newBytes - oldBytes), 0);
        uint8_t* slice = g.indexBuffer.data() + first;
        std::memmove(slice + newBytes, slice + oldBytes, tail);
        std::memset(slice + oldBytes, 0, newBytes - oldBytes);
    }
    else if (newBytes < oldBytes)
    {
        uint8_t* slice = g.indexBuffer.data() + first;
        std::memmove(slice + newBytes, slice + oldBytes, tail);
        g.indexBuffer.resize_uninitialized(total - (oldBytes - newBytes));
    }
    s.firstByte = static_cast<uint32_t>(first);
    s.indexCount = count;
    s.topology = topology;
    for (size_t i = subMesh + 1; i < g.subMeshes.size(); ++i)
        g.subMeshes[i].firstByte = g.subMeshes[i - 1].firstByte + g.subMeshes[i - 1].indexCount * size;
    if ((flags & kIndicesReserveOnly) == 0)
    {
        uint8_t* out = g.indexBuffer.data() + first;
        for (uint32_t i = 0; i < count; ++i)
        {
            // 32-bit values stored into a 16-bit buffer keep their low 16 bits.
            if (size == 4)
                StoreIndex<uint32_t>(out, i, sourceAt(i));
            else
                StoreIndex<uint16_t>(out, i, sourceAt(i));
        }
    }
    if ((flags & kIndicesWholeMesh) != 0)
    {
        SubMesh& whole = g.subMeshes[0];
        whole.baseVertex = baseVertex;
        whole.firstVertex = 0;
        whole.vertexCount = GetVertexCount();
        whole.localAABB = m_LocalAABB;
    }
    else
    {
        s.baseVertex = baseVertex;
        UpdateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesKeepBounds) == 0)
            RecalculateSubMeshBounds(subMesh);
    }
    MarkModified(0, true);
    return true;
}

bool Mesh::GetIndices(uint32_t subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out) const
{
    out.clear();
    const MeshGeometry& g = *m_Geometry;
    if (subMesh >= g.subMeshes.size())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& s = g.subMeshes[subMesh];
    const uint32_t size = GetIndexFormatSize(g.indexFormat);
    if (s.firstByte >= g.indexBuffer.size())
        return true;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(s.indexCount, (g.indexBuffer.size() - s.firstByte) / size));
    const uint32_t add = applyBaseVertex ? s.baseVertex : 0;
    out.resize_uninitialized(n);
    const uint8_t* in = g.indexBuffer.data() + s.firstByte;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t v = 0;
        if (size == 4)
            std::memcpy(&v, in + 4 * uint64_t(i), 4);
        else
        {
            uint16_t h;
            std::memcpy(&h, in + 2 * uint64_t(i), 2);
            v = h;
        }
        out[i] = v + add;
    }
    return true;
}
