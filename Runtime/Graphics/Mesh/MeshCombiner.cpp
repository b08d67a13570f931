#include "Runtime/Graphics/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr float kScaleTolerance = 0.00001f;

bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

int ChannelDimension(const Mesh& mesh, int channel)
{
    return mesh.HasChannel(channel) ? mesh.GetVertexData().GetChannel(channel).dimension & 15 : 0;
}

// The channel of every vertex as `dimension` floats (converted from its stored format).
std::vector<float> ExtractFloats(const Mesh& mesh, int channel, int dimension)
{
    const VertexData& v = mesh.GetVertexData();
    std::vector<float> out(size_t(v.GetVertexCount()) * dimension, 0.0f);
    if (!v.HasChannel(channel) || v.GetDataPtr() == nullptr || out.empty())
        return out;
    VertexLayout dst;
    dst.InitSingleChannel(v.GetVertexCount(), channel, {kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    CopyVertexChannels(v.GetVertexCount(), 1u << channel, v, v.GetDataPtr(), dst, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// Writes one element of the destination's channel.
struct ChannelWriter
{
    uint8_t* base = nullptr;
    uint32_t stride = 0;
    ChannelWriter(VertexData& v, int channel) : base(v.GetChannelDataPtr(channel)), stride(v.GetChannelStride(channel)) {}
    void Write(uint32_t vertex, const void* data, size_t size) const
    {
        if (base != nullptr)
            std::memcpy(base + uint64_t(vertex) * stride, data, size);
    }
};

struct KeptInstance
{
    const CombineInstance* instance;
    uint32_t firstVertex; // the submesh's first vertex in its own mesh
    uint32_t vertexCount;
    uint32_t combinedFirst; // where its vertices start in the destination
};

MatrixScaleClass Classify(const Matrix4x4f& m)
{
    return ClassifyMatrixScale(m, kScaleTolerance);
}

void CombineVertices(const std::vector<KeptInstance>& kept, Mesh& destination, bool useMatrices, uint32_t& totalVertices)
{
    totalVertices = 0;
    for (const KeptInstance& k : kept)
        totalVertices += k.vertexCount;

    uint32_t mask = 1u << kShaderChannelVertex;
    int uvDimension[8] = {};
    bool hasBones = false;
    for (const KeptInstance& k : kept)
    {
        const CombineInstance& c = *k.instance;
        mask |= c.mesh->GetChannelMask();
        if (c.vertexStreamsMesh != nullptr)
            mask |= c.vertexStreamsMesh->GetChannelMask();
        for (int set = 0; set < 8; ++set)
            if (Mesh* source = c.GetChannelSource(kShaderChannelTexCoord0 + set))
                uvDimension[set] = std::max(uvDimension[set], ChannelDimension(*source, kShaderChannelTexCoord0 + set));
        // Lightmap scale-offsets need the channel they apply to: it is made from the first set.
        Mesh* uv0 = c.GetChannelSource(kShaderChannelTexCoord0);
        const int d0 = uv0 != nullptr ? ChannelDimension(*uv0, kShaderChannelTexCoord0) : 0;
        const auto addLightmapSet = [&](int set, const Vector4f& scaleOffset) {
            Mesh* s = c.GetChannelSource(kShaderChannelTexCoord0 + set);
            if (d0 != 0 && (s == nullptr || !s->HasChannel(kShaderChannelTexCoord0 + set)) && !IsIdentityScaleOffset(scaleOffset))
            {
                mask |= 1u << (kShaderChannelTexCoord0 + set);
                uvDimension[set] = std::max(uvDimension[set], d0);
            }
        };
        addLightmapSet(1, c.lightmapScaleOffset);
        addLightmapSet(2, c.realtimeLightmapScaleOffset);
        if (c.mesh->HasBlendIndices() && !c.mesh->GetGeometry().bindPoses.empty())
            hasBones = true;
    }
    for (int set = 1; set < 8; ++set)
        uvDimension[set] = std::max(uvDimension[set], uvDimension[set - 1]);
    // Bone channels are written by the bone-weight setter below.
    mask &= ~((1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices));

    ChannelFormats formats = GetDefaultChannelFormats();
    formats.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
    formats.channels[kShaderChannelNormal] = {kVertexFormatFloat, 3};
    formats.channels[kShaderChannelTangent] = {kVertexFormatFloat, 4};
    formats.channels[kShaderChannelColor] = {kVertexFormatColor, 4};
    for (int set = 0; set < 8; ++set)
        formats.channels[kShaderChannelTexCoord0 + set] = {kVertexFormatFloat, static_cast<uint8_t>(std::max(uvDimension[set], 1))};

    const core::string name(destination.GetName());
    destination.Clear(true);
    destination.ResizeVertices(totalVertices, mask, mask, formats);
    destination.SetName(name.c_str());
    VertexData& out = destination.GetVertexDataForWriting();

    // Positions.
    {
        ChannelWriter w(out, kShaderChannelVertex);
        for (const KeptInstance& k : kept)
        {
            const std::vector<float> p = ExtractFloats(*k.instance->GetChannelSource(kShaderChannelVertex), kShaderChannelVertex, 3);
            for (uint32_t i = 0; i < k.vertexCount; ++i)
            {
                Vector3f v(&p[size_t(k.firstVertex + i) * 3]);
                if (useMatrices)
                    v = k.instance->transform.MultiplyPoint3(v);
                w.Write(k.combinedFirst + i, &v, sizeof(v));
            }
        }
    }
    // Normals and tangents: scale-free and uniformly scaled matrices keep lengths by themselves,
    // others need the inverse transpose (normals) and a normalisation.
    if ((mask >> kShaderChannelNormal) & 1u)
    {
        ChannelWriter w(out, kShaderChannelNormal);
        for (const KeptInstance& k : kept)
        {
            Mesh* source = k.instance->GetChannelSource(kShaderChannelNormal);
            const bool has = source->HasChannel(kShaderChannelNormal);
            const std::vector<float> n = has ? ExtractFloats(*source, kShaderChannelNormal, 3) : std::vector<float>();
            Matrix3x3f m(k.instance->transform);
            const MatrixScaleClass scale = Classify(k.instance->transform);
            if (scale == kUniformScale)
            {
                const float length = Magnitude(m.GetColumn(0));
                for (float& f : m.m_Data)
                    f /= length;
            }
            else if (scale == kNonUniformScale)
                m.InvertTranspose();
            for (uint32_t i = 0; i < k.vertexCount; ++i)
            {
                Vector3f v = has ? Vector3f(&n[size_t(k.firstVertex + i) * 3]) : Vector3f(0, 1, 0);
                if (useMatrices)
                {
                    v = m.MultiplyVector3(v);
                    if (scale == kNonUniformScale)
                        v = NormalizeSafe(v);
                }
                w.Write(k.combinedFirst + i, &v, sizeof(v));
            }
        }
    }
    if ((mask >> kShaderChannelTangent) & 1u)
    {
        ChannelWriter w(out, kShaderChannelTangent);
        for (const KeptInstance& k : kept)
        {
            Mesh* source = k.instance->GetChannelSource(kShaderChannelTangent);
            const bool has = source->HasChannel(kShaderChannelTangent);
            const std::vector<float> t = has ? ExtractFloats(*source, kShaderChannelTangent, 4) : std::vector<float>();
            Matrix3x3f m(k.instance->transform);
            const MatrixScaleClass scale = Classify(k.instance->transform);
            if (scale == kUniformScale)
            {
                const float length = Magnitude(m.GetColumn(0));
                for (float& f : m.m_Data)
                    f /= length;
            }
            for (uint32_t i = 0; i < k.vertexCount; ++i)
            {
                float v[4] = {1, 0, 0, 1};
                if (has)
                    std::memcpy(v, &t[size_t(k.firstVertex + i) * 4], sizeof(v));
                if (useMatrices)
                {
                    Vector3f d = m.MultiplyVector3(Vector3f(v[0], v[1], v[2]));
                    if (scale == kNonUniformScale)
                        d = NormalizeSafe(d);
                    v[0] = d.x, v[1] = d.y, v[2] = d.z;
                }
                w.Write(k.combinedFirst + i, v, sizeof(v));
            }
        }
    }
    // Texture coordinates: a source without the set gives its nearest lower set, padded with zeros.
    for (int set = 0; set < 8; ++set)
    {
        const int channel = kShaderChannelTexCoord0 + set;
        if (((mask >> channel) & 1u) == 0)
            continue;
        const int dimension = out.GetChannel(channel).dimension & 15;
        ChannelWriter w(out, channel);
        for (const KeptInstance& k : kept)
        {
            Mesh* source = k.instance->GetChannelSource(channel);
            int from = set;
            while (from >= 0 && !source->HasChannel(kShaderChannelTexCoord0 + from))
                --from;
            const int sourceDimension = from >= 0 ? ChannelDimension(*source, kShaderChannelTexCoord0 + from) : 0;
            const std::vector<float> uv = from >= 0 ? ExtractFloats(*source, kShaderChannelTexCoord0 + from, sourceDimension) : std::vector<float>();
            const Vector4f* scaleOffset = set == 1 ? &k.instance->lightmapScaleOffset : set == 2 ? &k.instance->realtimeLightmapScaleOffset : nullptr;
            for (uint32_t i = 0; i < k.vertexCount; ++i)
            {
                float v[4] = {0, 0, 0, 0};
                for (int d = 0; d < std::min(sourceDimension, dimension); ++d)
                    v[d] = uv[size_t(k.firstVertex + i) * sourceDimension + d];
                if (scaleOffset != nullptr && dimension > 1)
                {
                    v[0] = scaleOffset->z + scaleOffset->x * v[0];
                    v[1] = scaleOffset->w + scaleOffset->y * v[1];
                }
                w.Write(k.combinedFirst + i, v, sizeof(float) * dimension);
            }
        }
    }
    // Colours as 8-bit values; an instance without colours is opaque white.
    if ((mask >> kShaderChannelColor) & 1u)
    {
        ChannelWriter w(out, kShaderChannelColor);
        for (const KeptInstance& k : kept)
        {
            dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
            const bool has = k.instance->GetChannelSource(kShaderChannelColor)->ExtractColors32(colors);
            for (uint32_t i = 0; i < k.vertexCount; ++i)
            {
                const ColorRGBA32 c = has ? colors[k.firstVertex + i] : ColorRGBA32{255, 255, 255, 255};
                w.Write(k.combinedFirst + i, &c, sizeof(c));
            }
        }
    }
    if (!hasBones)
        return;
    // Bones: each instance's indices are raised by the bind poses of the instances before it.
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    weights.resize_initialized(totalVertices);
    dynamic_array<Matrix4x4f> bindPoses(kMemTempAlloc);
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    uint32_t base = 0;
    for (const KeptInstance& k : kept)
    {
        Mesh& mesh = *k.instance->mesh;
        const BoneWeights4* skin = mesh.HasBlendIndices() ? static_cast<const BoneWeights4*>(mesh.GetSkin(4)) : nullptr;
        if (skin != nullptr)
            for (uint32_t i = 0; i < k.vertexCount; ++i)
            {
                BoneWeights4 b = skin[k.firstVertex + i];
                for (int j = 0; j < 4; ++j)
                    b.boneIndex[j] += static_cast<int32_t>(base);
                weights[k.combinedFirst + i] = b;
            }
        const dynamic_array<Matrix4x4f>& poses = mesh.GetGeometry().bindPoses;
        const dynamic_array<uint32_t>& names = mesh.GetBoneNameHashes();
        for (size_t i = 0; i < poses.size(); ++i)
        {
            bindPoses.push_back(poses[i]);
            hashes.push_back(names.size() == poses.size() ? names[i] : 0u);
        }
        base += static_cast<uint32_t>(poses.size());
    }
    destination.SetBoneWeights(weights.data(), totalVertices);
    dynamic_array<Matrix4x4f>& poses = destination.GetBindPosesForWriting();
    poses.assign(bindPoses.begin(), bindPoses.end());
    destination.GetBoneNameHashes().assign(hashes.begin(), hashes.end());
    destination.SetRootBoneNameHash(kept.front().instance->mesh->GetRootBoneNameHash());
}

void CombineIndices(const std::vector<KeptInstance>& kept, Mesh& destination, bool mergeSubMeshes)
{
    size_t capacity = 0;
    for (const KeptInstance& k : kept)
    {
        const SubMesh& s = k.instance->mesh->GetSubMesh(static_cast<uint32_t>(k.instance->subMeshIndex));
        const size_t d = std::max(s.indexCount, s.triangulatedIndexCount);
        capacity = mergeSubMeshes ? capacity + d : std::max(capacity, d);
    }
    dynamic_array<uint32_t> list(kMemTempAlloc);
    list.reserve(capacity + 1);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    if (mergeSubMeshes)
        destination.SetSubMeshCount(1, false);
    else
        destination.SetSubMeshCount(static_cast<uint32_t>(kept.size()), false);
    uint32_t subMesh = 0;
    for (const KeptInstance& k : kept)
    {
        if (!mergeSubMeshes)
            list.clear();
        triangles.clear();
        k.instance->mesh->GetTriangles(static_cast<uint32_t>(k.instance->subMeshIndex), true, triangles);
        const uint32_t rebase = k.combinedFirst - k.firstVertex;
        // A mirroring matrix turns the winding: the list is written backwards.
        const bool mirrored = Matrix3x3f(k.instance->transform).GetDeterminant() < 0.0f;
        const size_t start = list.size();
        for (uint32_t index : triangles)
            list.push_back(index + rebase);
        if (mirrored)
            std::reverse(list.begin() + start, list.end());
        if (!mergeSubMeshes)
            destination.SetIndices(list.data(), static_cast<uint32_t>(list.size()), subMesh++, kPrimitiveTriangles, Mesh::kIndicesNoRangeCheck, 0);
    }
    if (mergeSubMeshes)
    {
        destination.SetIndices(list.data(), static_cast<uint32_t>(list.size()), 0, kPrimitiveTriangles,
                               Mesh::kIndicesNoRangeCheck | Mesh::kIndicesKeepBounds | Mesh::kIndicesWholeMesh, 0);
        destination.RecalculateSubMeshBounds(0);
    }
}
} // namespace

bool CombineInstance::IsValid() const
{
    if (mesh == nullptr || mesh->GetVertexData().GetDataPtr() == nullptr)
        return false;
    if (subMeshIndex < 0 || static_cast<uint32_t>(subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    return vertexStreamsMesh == nullptr || vertexStreamsMesh->GetVertexCount() == mesh->GetVertexCount();
}

Mesh* CombineInstance::GetChannelSource(int channel) const
{
    if (!IsValid())
        return nullptr;
    if (channel >= 0 && vertexStreamsMesh != nullptr && vertexStreamsMesh->HasChannel(channel))
        return vertexStreamsMesh;
    return mesh;
}

void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& destination, bool mergeSubMeshes, bool useMatrices)
{
    if (!destination.IsReadable())
    {
        ErrorStringObject(FormatString("Cannot combine into mesh that does not allow access: %s", destination.GetName()).c_str(),
                          destination.GetInstanceID());
        return;
    }
    std::vector<KeptInstance> kept;
    kept.reserve(count);
    bool wide = destination.GetIndexFormat() == kIndexFormat32;
    uint32_t combined = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& c = instances[i];
        if (c.mesh == nullptr)
        {
            WarningString(FormatString("Combine mesh instance %zu is null.", i).c_str());
            continue;
        }
        if (c.mesh == &destination)
        {
            ErrorStringObject(FormatString("Cannot combine into a mesh that is also in the CombineInstances input: %s", destination.GetName()).c_str(),
                              destination.GetInstanceID());
            return;
        }
        if (c.subMeshIndex < 0 || static_cast<uint32_t>(c.subMeshIndex) >= c.mesh->GetSubMeshCount())
        {
            WarningString(FormatString("Submesh index %d is invalid for mesh %s.", c.subMeshIndex, c.mesh->GetName()).c_str());
            continue;
        }
        if (!c.mesh->IsReadable())
        {
            WarningString(FormatString("Cannot combine mesh that does not allow access: %s", c.mesh->GetName()).c_str());
            continue;
        }
        if (c.mesh->GetVertexCount() == 0)
            continue;
        if (!c.IsValid())
        {
            WarningString(FormatString("Cannot combine mesh: %s", c.mesh->GetName()).c_str());
            continue;
        }
        const SubMesh& s = c.mesh->GetSubMesh(static_cast<uint32_t>(c.subMeshIndex));
        // A stored range that leaves the vertex data is clamped rather than read past its end.
        const uint32_t first = std::min(s.firstVertex, c.mesh->GetVertexCount());
        const uint32_t n = std::min(s.vertexCount, c.mesh->GetVertexCount() - first);
        kept.push_back({&c, first, n, combined});
        combined += n;
        wide |= c.mesh->GetIndexFormat() == kIndexFormat32;
    }
    destination.SetIndexFormat(wide ? kIndexFormat32 : kIndexFormat16);
    uint32_t total = 0;
    CombineVertices(kept, destination, useMatrices, total);
    CombineIndices(kept, destination, mergeSubMeshes);
    destination.RecalculateBounds();
}
