#pragma once
// The serialized form of a mesh (version 9) and of its nested records, for every transfer kind.
// Included by the one unit that registers the mesh's transfers (and by tests).

#include "Runtime/Geometry/AABBTransfer.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferFlags.h"

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(baseVertex, "baseVertex");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
}

template<class TransferFunction>
void BoneWeights4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    transfer.Align();
}

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

namespace MeshTransferDetail
{
// Old meshes stored each channel as an array of its own.
template<class TransferFunction>
void ReadLegacyChannels(Mesh& mesh, TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices");
    transfer.Transfer(uv0, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");
    const uint32_t n = static_cast<uint32_t>(vertices.size());
    uint32_t mask = 0;
    if (n > 0)
        mask |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        mask |= 1u << kShaderChannelNormal;
    if (!tangents.empty())
        mask |= 1u << kShaderChannelTangent;
    if (!colors.empty())
        mask |= 1u << kShaderChannelColor;
    if (!uv0.empty())
        mask |= 1u << kShaderChannelTexCoord0;
    if (!uv1.empty())
        mask |= 1u << kShaderChannelTexCoord1;
    if (mesh.GetVertexCount() != n || mesh.GetChannelMask() != mask)
        mesh.ResizeVertices(n, mask);
    VertexData& v = mesh.GetVertexDataForWriting();
    auto copy = [&](int channel, int format, int dimension, const void* source, size_t count, size_t elementSize) {
        if (!v.HasChannel(channel) || v.GetDataPtr() == nullptr)
            return;
        const ChannelInfo& c = v.GetChannel(channel);
        if (c.format != format || (c.dimension & 15) < dimension)
            return;
        const size_t m = std::min<size_t>(n, count);
        for (size_t i = 0; i < m; ++i)
            std::memcpy(v.GetDataPtr() + v.GetChannelOffset(channel) + i * v.GetChannelStride(channel),
                        static_cast<const uint8_t*>(source) + i * elementSize, elementSize);
    };
    copy(kShaderChannelVertex, kVertexFormatFloat, 3, vertices.data(), vertices.size(), 12);
    copy(kShaderChannelNormal, kVertexFormatFloat, 3, normals.data(), normals.size(), 12);
    copy(kShaderChannelTangent, kVertexFormatFloat, 4, tangents.data(), tangents.size(), 16);
    copy(kShaderChannelTexCoord0, kVertexFormatFloat, 2, uv0.data(), uv0.size(), 8);
    copy(kShaderChannelTexCoord1, kVertexFormatFloat, 2, uv1.data(), uv1.size(), 8);
    copy(kShaderChannelColor, kVertexFormatColor, 4, colors.data(), colors.size(), 4);
}
} // namespace MeshTransferDetail

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    transfer.Transfer(g.subMeshes, "m_SubMeshes", kHideInEditorFlag);
    transfer.Transfer(m_Shapes, "m_Shapes", kHideInEditorFlag);
    transfer.Transfer(g.bindPoses, "m_BindPose", kHideInEditorFlag);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHideInEditorFlag);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHideInEditorFlag);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kHideInEditorFlag);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kHideInEditorFlag);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHideInEditorFlag);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHideInEditorFlag);
    transfer.Align();

    // An in-memory object copy always travels uncompressed.
    const bool compressed = m_MeshCompression != 0 && (transfer.GetFlags() & kSkipSceneLinks) == 0;
    int32_t indexFormat = static_cast<int32_t>(g.indexFormat);
    transfer.Transfer(indexFormat, "m_IndexFormat", kHideInEditorFlag);
    if constexpr (TransferFunction::kIsReading)
        g.indexFormat = static_cast<uint32_t>(indexFormat);

    CompressedMesh compressedMesh;
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        const bool swap = transfer.ConvertEndianess();
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        const bool legacySkin = transfer.IsVersionAtMost(8);
        if (compressed)
        {
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            VertexData vertices;
            transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorFlag);
            if (legacySkin)
                transfer.Transfer(skin, "m_Skin", kHideInEditorFlag);
            transfer.Transfer(vertices, "m_VertexData", kHideInEditorFlag);
        }
        else
        {
            transfer.Transfer(g.indexBuffer, "m_IndexBuffer", kHideInEditorFlag);
            if (swap)
                SwapIndexBytes();
            if (legacySkin)
                transfer.Transfer(skin, "m_Skin", kHideInEditorFlag);
            if (transfer.IsVersionAtMost(5))
                MeshTransferDetail::ReadLegacyChannels(*this, transfer);
            else
            {
                transfer.Transfer(m_Geometry->vertexData, "m_VertexData", kHideInEditorFlag);
                if (swap)
                    m_Geometry->vertexData.SwapEndianness();
            }
            if (legacySkin)
            {
                if (skin.size() == GetVertexCount())
                    SetBoneWeights(skin.data(), static_cast<uint32_t>(skin.size()));
                else if (!skin.empty())
                    ErrorString("Serialized bone weights have unexpected size");
            }
        }
        transfer.Align();
        transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorFlag);
        if (compressed && transfer.LastFieldFound())
        {
            if (transfer.IsVersionAtMost(10) && m_Geometry->indexFormat != kIndexFormat16 && m_Geometry->indexFormat != kIndexFormat32)
                m_Geometry->indexFormat = kIndexFormat16;
            compressedMesh.Decompress(*this);
        }
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        if (compressed)
        {
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            VertexData vertices;
            transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorFlag);
            transfer.Transfer(vertices, "m_VertexData", kHideInEditorFlag);
            transfer.Align();
            transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorFlag);
            compressedMesh.Decompress(*this);
        }
        else
        {
            transfer.Transfer(g.indexBuffer, "m_IndexBuffer", kHideInEditorFlag);
            transfer.Transfer(g.vertexData, "m_VertexData", kHideInEditorFlag);
            transfer.Align();
            transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorFlag);
        }
    }
    else
    {
        if (compressed && !TransferFunction::kIsTypeTreeBuild && !TransferFunction::kIsRemap)
        {
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            VertexData vertices;
            transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorFlag);
            transfer.Transfer(vertices, "m_VertexData", kHideInEditorFlag);
            transfer.Align();
            compressedMesh.Compress(*this, GetMeshCompressionSettings(m_MeshCompression));
            transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorFlag);
        }
        else
        {
            transfer.Transfer(g.indexBuffer, "m_IndexBuffer", kHideInEditorFlag);
            transfer.Transfer(g.vertexData, "m_VertexData", kHideInEditorFlag);
            transfer.Align();
            transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorFlag);
        }
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorFlag);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHideInEditorFlag);
    // Baked collision meshes belong to a 3D physics module; there is none, so read bytes are
    // dropped and nothing is written.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kHideInEditorFlag);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kHideInEditorFlag);
    transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
    transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");
    transfer.Align();
    transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData);

    if constexpr (TransferFunction::kIsReading)
    {
        VertexData& stored = m_Geometry->vertexData;
        if (stored.GetDataPtr() == nullptr && stored.GetVertexCount() != 0 && m_StreamData.path.empty())
        {
            ErrorString("Vertex data whose size does not match its channel layout was read; the vertices are dropped");
            VertexData empty;
            empty.SetOwnerLabel(stored.GetOwnerLabel());
            stored.Swap(empty);
        }
        // Stored indices and ranges are checked before anything draws or scans them.
        if (!ValidateIndexRanges())
        {
            ErrorString(FormatString("Mesh '%s' has submeshes or indices outside its index buffer or vertex data; its indices are dropped",
                                     GetName())
                            .c_str());
            m_Geometry->indexBuffer.clear();
            for (SubMesh& s : m_Geometry->subMeshes)
                s = SubMesh();
        }
        bool shapesValid = true;
        for (const MeshBlendShape& f : m_Shapes.shapes)
            shapesValid &= uint64_t(f.firstVertex) + f.vertexCount <= m_Shapes.vertices.size();
        for (const MeshBlendShapeChannel& c : m_Shapes.channels)
            shapesValid &= c.frameIndex >= 0 && c.frameCount >= 0 && uint64_t(c.frameIndex) + uint64_t(c.frameCount) <= m_Shapes.shapes.size() &&
                           uint64_t(c.frameIndex) + uint64_t(c.frameCount) <= m_Shapes.fullWeights.size();
        for (const BlendShapeVertex& b : m_Shapes.vertices)
            shapesValid &= b.index < GetVertexCount();
        if (!shapesValid)
        {
            ErrorString(
                FormatString("Mesh '%s' has blend shapes naming vertices or frames it does not have; its blend shapes are dropped", GetName()).c_str());
            m_Shapes.Clear();
        }
        m_DirtyFlags |= kDirtyVertices | kDirtyIndices;
        m_MaxBoneIndex = -1;
    }
}
