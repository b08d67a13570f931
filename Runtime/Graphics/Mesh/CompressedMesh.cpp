// Bit-packed vectors and the compressed mesh encoder and decoder. Stored counts and bit sizes come
// from files, so every read is bounded by the bytes actually present.

#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void WriteBits(uint8_t* data, uint64_t bitPosition, uint32_t value, int bits)
{
    for (int k = 0; k < bits; ++k, ++bitPosition)
        if ((value >> k) & 1u)
            data[bitPosition >> 3] |= static_cast<uint8_t>(1u << (bitPosition & 7));
}

uint32_t ReadBits(const uint8_t* data, uint64_t bitPosition, int bits)
{
    uint32_t value = 0;
    for (int k = 0; k < bits; ++k, ++bitPosition)
        value |= static_cast<uint32_t>((data[bitPosition >> 3] >> (bitPosition & 7)) & 1u) << k;
    return value;
}

int SignificantBits(uint32_t v)
{
    int bits = 0;
    while (v != 0)
    {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// Values of bit size 0 take no bytes, so nothing in the data bounds their stored count; more than
// this many of them cannot come from a real mesh and is treated as corrupt.
constexpr uint32_t kMaxItemsWithoutBits = 1u << 20;

uint64_t AvailableItems(uint32_t numItems, size_t bytes, int bitSize)
{
    if (bitSize == 0)
        return std::min(numItems, kMaxItemsWithoutBits);
    return std::min<uint64_t>(numItems, uint64_t(bytes) * 8 / uint64_t(bitSize));
}

// One channel of the mesh as dimension floats per vertex.
bool ExtractChannelFloats(const Mesh& mesh, int channel, int dimension, dynamic_array<float>& out)
{
    const VertexData& v = mesh.GetVertexData();
    if (!v.HasChannel(channel) || v.GetDataPtr() == nullptr)
        return false;
    VertexLayout dst;
    dst.InitSingleChannel(v.GetVertexCount(), channel, {kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    out.resize_initialized(size_t(v.GetVertexCount()) * dimension, 0.0f);
    CopyVertexChannels(v.GetVertexCount(), 1u << channel, v, v.GetDataPtr(), dst, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}
} // namespace

// ---- float vectors ----

void PackedFloatVector::PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize)
{
    float lo = INFINITY, hi = -INFINITY;
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            lo = std::min(lo, chunk[i]);
            hi = std::max(hi, chunk[i]);
        }
    }
    m_Range = hi - lo;
    if (adjustBitSize && m_Range > 0.0f && std::isfinite(m_Range))
        bitSize += std::max(0, static_cast<int>(std::ceil(std::log2(m_Range))));
    // An unknown compression level (from a damaged or newer file) asks for a negative width; the
    // packed size is computed from it, so it is held to what the format can store.
    bitSize = std::clamp(bitSize, 0, 24);
    if (lo == hi)
        bitSize = 0;
    m_Start = lo;
    m_NumItems = static_cast<uint32_t>(itemsPerChunk * chunkCount);
    m_BitSize = static_cast<uint8_t>(bitSize);
    m_Data.clear();
    m_Data.resize_initialized((uint64_t(m_NumItems) * bitSize + 7) / 8, 0);
    if (bitSize == 0)
        return;
    const float m = static_cast<float>((1u << bitSize) - 1);
    const float inverse = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    uint64_t bit = 0;
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i, bit += bitSize)
        {
            float t = (chunk[i] - m_Start) * inverse;
            t = std::min(1.0f, std::max(0.0f, t));
            uint32_t q = static_cast<uint32_t>(m * t + 0.5f);
            q = std::min(q, static_cast<uint32_t>(m));
            WriteBits(m_Data.data(), bit, q, bitSize);
        }
    }
}

bool PackedFloatVector::HasData() const
{
    return m_BitSize <= 32 && AvailableItems(m_NumItems, m_Data.size(), m_BitSize) == m_NumItems;
}

void PackedFloatVector::UnpackFloats(float* data, int itemsPerChunk, int chunkStride, int start, int chunkCount) const
{
    if (itemsPerChunk <= 0 || m_BitSize > 32)
        return;
    if (chunkCount < 0)
        chunkCount = static_cast<int>(m_NumItems / static_cast<uint32_t>(itemsPerChunk));
    const uint64_t available = AvailableItems(m_NumItems, m_Data.size(), m_BitSize);
    const double step = m_BitSize == 0 ? double(m_Range) : double(m_Range) / double((uint64_t(1) << m_BitSize) - 1);
    uint64_t item = static_cast<uint64_t>(std::max(0, start));
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i, ++item)
        {
            if (item >= available)
                return;
            const uint32_t q = m_BitSize == 0 ? 0 : ReadBits(m_Data.data(), item * m_BitSize, m_BitSize);
            chunk[i] = static_cast<float>(step * q + m_Start);
        }
    }
}

// ---- integer vectors ----

void PackedIntVector::PackInts(const uint32_t* data, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, data[i]);
    m_NumItems = count;
    m_BitSize = static_cast<uint8_t>(count == 0 ? 0 : SignificantBits(largest));
    m_Data.clear();
    m_Data.resize_initialized((uint64_t(count) * m_BitSize + 7) / 8, 0);
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(m_Data.data(), uint64_t(i) * m_BitSize, data[i], m_BitSize);
}

void PackedIntVector::PackUInt16(const uint16_t* data, uint32_t count)
{
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    wide.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        wide[i] = data[i];
    PackInts(wide.data(), count);
}

uint32_t PackedIntVector::GetAvailableItems() const
{
    if (m_BitSize > 32)
        return 0;
    return static_cast<uint32_t>(AvailableItems(m_NumItems, m_Data.size(), m_BitSize));
}

uint32_t PackedIntVector::UnpackInts(uint32_t* data) const
{
    const uint32_t n = GetAvailableItems();
    for (uint32_t i = 0; i < n; ++i)
        data[i] = m_BitSize == 0 ? 0 : ReadBits(m_Data.data(), uint64_t(i) * m_BitSize, m_BitSize);
    return n;
}

uint32_t PackedIntVector::UnpackUInt16(uint16_t* data) const
{
    const uint32_t n = GetAvailableItems();
    for (uint32_t i = 0; i < n; ++i)
        data[i] = static_cast<uint16_t>(m_BitSize == 0 ? 0 : ReadBits(m_Data.data(), uint64_t(i) * m_BitSize, m_BitSize));
    return n;
}

// ---- quaternions ----

void PackedUnitQuaternionArray::Pack(const Quaternionf* data, uint32_t count)
{
    m_NumItems = count;
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float c[4] = {data[i].x, data[i].y, data[i].z, data[i].w};
        int dropped = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(c[k]) > std::fabs(c[dropped]))
                dropped = k;
        uint64_t bit = uint64_t(i) * 32;
        WriteBits(m_Data.data(), bit, static_cast<uint32_t>(dropped) | (c[dropped] < 0.0f ? 4u : 0u), 3);
        bit += 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == dropped)
                continue;
            const int bits = k == (dropped + 1) % 4 ? 9 : 10;
            const float m = static_cast<float>((1u << bits) - 1);
            const float t = std::min(1.0f, std::max(0.0f, (c[k] + 1.0f) * 0.5f));
            WriteBits(m_Data.data(), bit, static_cast<uint32_t>(m * t), bits);
            bit += bits;
        }
    }
}

void PackedUnitQuaternionArray::Unpack(Quaternionf* data) const
{
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(m_NumItems, m_Data.size() / 4));
    for (uint32_t i = 0; i < n; ++i)
    {
        uint64_t bit = uint64_t(i) * 32;
        const uint32_t header = ReadBits(m_Data.data(), bit, 3);
        bit += 3;
        const int dropped = static_cast<int>(header & 3);
        float c[4] = {0, 0, 0, 0};
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == dropped)
                continue;
            const int bits = k == (dropped + 1) % 4 ? 9 : 10;
            const uint32_t q = ReadBits(m_Data.data(), bit, bits);
            bit += bits;
            c[k] = static_cast<float>(double(q) / (double((1u << bits) - 1) * 0.5) - 1.0);
            sum += c[k] * c[k];
        }
        c[dropped] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if (header & 4u)
            c[dropped] = -c[dropped];
        data[i] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
}

MeshCompressionSettings GetMeshCompressionSettings(int level)
{
    switch (level)
    {
        case 1: return {20, 10, 16, 8};
        case 2: return {16, 8, 10, 6};
        case 3: return {10, 6, 8, 4};
        default: return {-1, -1, -1, -1};
    }
}

// ---- the compressed mesh ----

void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionSettings& settings)
{
    const uint32_t n = mesh.GetVertexCount();
    const MeshGeometry& g = mesh.GetGeometry();
    dynamic_array<float> floats(kMemTempAlloc);
    if (ExtractChannelFloats(mesh, kShaderChannelVertex, 3, floats))
        m_Vertices.PackFloats(floats.data(), 3, 12, static_cast<int>(n), settings.positionBits, false);

    if (g.indexFormat == kIndexFormat32)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(g.indexBuffer.size() / 4);
        if (!indices.empty()) // an empty buffer has no storage to copy from
            std::memcpy(indices.data(), g.indexBuffer.data(), indices.size() * 4);
        m_Triangles.PackInts(indices.data(), static_cast<uint32_t>(indices.size()));
    }
    else if (g.indexFormat == kIndexFormat16)
    {
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(g.indexBuffer.size() / 2);
        if (!indices.empty())
            std::memcpy(indices.data(), g.indexBuffer.data(), indices.size() * 2);
        m_Triangles.PackUInt16(indices.data(), static_cast<uint32_t>(indices.size()));
    }
    else
        ErrorString(FormatString("Unknown mesh index format %i\n", static_cast<int>(g.indexFormat)).c_str());

    m_UVInfo = 0;
    dynamic_array<float> uvs(kMemTempAlloc);
    for (int s = 0; s < 8; ++s)
    {
        const int channel = kShaderChannelTexCoord0 + s;
        const uint32_t d = mesh.HasChannel(channel) ? mesh.GetVertexData().GetChannel(channel).dimension & 15u : 0u;
        if (d == 0)
            continue;
        m_UVInfo |= ((d - 1) | 4u) << (4 * s);
        dynamic_array<float> set(kMemTempAlloc);
        mesh.ExtractUV(s, static_cast<int>(d), set);
        for (float f : set)
            uvs.push_back(f);
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), static_cast<int>(uvs.size()), 0, 1, settings.uvBits, true);

    if (ExtractChannelFloats(mesh, kShaderChannelNormal, 3, floats))
    {
        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        for (uint32_t i = 0; i < n; ++i)
        {
            pairs.push_back(floats[3 * i]);
            pairs.push_back(floats[3 * i + 1]);
            signs.push_back(floats[3 * i + 2] > 0.0f ? 1u : 0u);
        }
        m_Normals.PackFloats(pairs.data(), 2, 8, static_cast<int>(n), settings.normalBits, false);
        m_NormalSigns.PackInts(signs.data(), n);
    }
    if (ExtractChannelFloats(mesh, kShaderChannelTangent, 4, floats))
    {
        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        for (uint32_t i = 0; i < n; ++i)
        {
            pairs.push_back(floats[4 * i]);
            pairs.push_back(floats[4 * i + 1]);
            signs.push_back(floats[4 * i + 2] > 0.0f ? 1u : 0u);
            signs.push_back(floats[4 * i + 3] > 0.0f ? 1u : 0u);
        }
        m_Tangents.PackFloats(pairs.data(), 2, 8, static_cast<int>(n), settings.normalBits, false);
        m_TangentSigns.PackInts(signs.data(), 2 * n);
    }
    if (ExtractChannelFloats(mesh, kShaderChannelColor, 4, floats))
        m_FloatColors.PackFloats(floats.data(), 4, 16, static_cast<int>(n), settings.colorBits, false);

    if (const BoneWeights4* skin = mesh.GetSkin())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
        for (uint32_t v = 0; v < n; ++v)
        {
            const BoneWeights4& w = skin[v];
            int last = 0;
            for (int k = 3; k >= 1; --k)
                if (w.weight[k] != 0.0f)
                {
                    last = k;
                    break;
                }
            uint32_t total = 0;
            int stored = 0;
            for (int l = 0; l < 3 && l <= last && total <= 30; ++l)
            {
                const uint32_t step = static_cast<uint32_t>(w.weight[l] * 31.0f);
                weights.push_back(step);
                bones.push_back(static_cast<uint32_t>(w.boneIndex[l]));
                total += step;
                ++stored;
            }
            if (last == 3 && total <= 30 && stored == 3)
                bones.push_back(static_cast<uint32_t>(w.boneIndex[3]));
            else if (last <= 2 && total <= 30 && !weights.empty())
                weights[weights.size() - 1] += 31 - total;
        }
        m_Weights.PackInts(weights.data(), static_cast<uint32_t>(weights.size()));
        m_BoneIndices.PackInts(bones.data(), static_cast<uint32_t>(bones.size()));
    }
}

bool CompressedMesh::IsConsistent() const
{
    const uint32_t v = m_Vertices.m_NumItems;
    if (v % 3 != 0)
        return false;
    const uint32_t n = v / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    // Bit sizes past 32 (24 for floats) cannot come from the encoder.
    for (const PackedFloatVector* f : {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors})
        if (f->m_BitSize > 24 || (f->m_BitSize == 0 && f->m_NumItems > kMaxItemsWithoutBits))
            return false;
    for (const PackedIntVector* i : {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles})
        if (i->m_BitSize > 32 || (i->m_BitSize == 0 && i->m_NumItems > kMaxItemsWithoutBits))
            return false;
    return true;
}

void CompressedMesh::Decompress(Mesh& mesh) const
{
    // Counts are stored beside the bits: a vertex count the position bits cannot hold is corrupt
    // (it would size the vertex data from nothing).
    if (!IsConsistent() || !m_Vertices.HasData())
    {
        ErrorString("Corrupt compressed mesh");
        return;
    }
    mesh.UnshareGeometry();
    MeshGeometry& g = const_cast<MeshGeometry&>(mesh.GetGeometry());
    if (g.indexFormat == kIndexFormat32)
    {
        g.indexBuffer.resize_initialized(size_t(m_Triangles.GetAvailableItems()) * 4, 0);
        m_Triangles.UnpackInts(reinterpret_cast<uint32_t*>(g.indexBuffer.data()));
    }
    else if (g.indexFormat == kIndexFormat16)
    {
        g.indexBuffer.resize_initialized(size_t(m_Triangles.GetAvailableItems()) * 2, 0);
        m_Triangles.UnpackUInt16(reinterpret_cast<uint16_t*>(g.indexBuffer.data()));
    }
    else
        ErrorString(FormatString("Unknown mesh index format %i\n", static_cast<int>(g.indexFormat)).c_str());

    const uint32_t n = m_Vertices.m_NumItems / 3;
    ChannelFormats formats = GetDefaultChannelFormats();
    uint32_t mask = 0;
    if (m_Vertices.m_NumItems != 0)
        mask |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        mask |= 1u << kShaderChannelNormal;
    int uvDims[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (m_UVInfo != 0)
    {
        for (int s = 0; s < 8; ++s)
        {
            const uint32_t bits = (m_UVInfo >> (4 * s)) & 15u;
            if (bits & 4u)
            {
                uvDims[s] = static_cast<int>(bits & 3u) + 1;
                mask |= 1u << (kShaderChannelTexCoord0 + s);
                formats.channels[kShaderChannelTexCoord0 + s] = {kVertexFormatFloat, static_cast<uint8_t>(uvDims[s])};
            }
        }
    }
    else if (m_UV.m_NumItems != 0)
    {
        uvDims[0] = 2;
        mask |= 1u << kShaderChannelTexCoord0;
        if (m_UV.m_NumItems == 4 * n)
        {
            uvDims[1] = 2;
            mask |= 1u << kShaderChannelTexCoord1;
        }
    }
    if (m_Tangents.m_NumItems != 0)
        mask |= 1u << kShaderChannelTangent;
    bool floatColors = false;
    if (m_FloatColors.m_NumItems != 0)
    {
        mask |= 1u << kShaderChannelColor;
        floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
        if (floatColors)
            formats.channels[kShaderChannelColor] = {kVertexFormatFloat, 4};
    }
    if (m_Weights.m_NumItems != 0)
        mask |= (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices);

    mesh.ResizeVertices(n, mask, mask, formats);
    VertexData& vd = mesh.GetVertexDataForWriting();
    uint8_t* data = vd.GetDataPtr();
    if (data == nullptr || n == 0)
        return;
    auto channelPtr = [&](int c) { return reinterpret_cast<float*>(data + vd.GetChannelOffset(c)); };
    auto stride = [&](int c) { return static_cast<int>(vd.GetChannelStride(c)); };

    m_Vertices.UnpackFloats(channelPtr(kShaderChannelVertex), 3, stride(kShaderChannelVertex), 0, static_cast<int>(n));
    int uvStart = 0;
    for (int s = 0; s < 8; ++s)
    {
        if (uvDims[s] == 0)
            continue;
        const int c = kShaderChannelTexCoord0 + s;
        m_UV.UnpackFloats(channelPtr(c), uvDims[s], stride(c), uvStart, static_cast<int>(n));
        uvStart += uvDims[s] * static_cast<int>(n);
    }
    if (m_Normals.m_NumItems != 0)
    {
        dynamic_array<float> pairs(size_t(n) * 2, 0.0f, kMemTempAlloc);
        dynamic_array<uint32_t> signs(n, 0u, kMemTempAlloc);
        m_Normals.UnpackFloats(pairs.data(), 2, 8, 0, static_cast<int>(n));
        if (m_NormalSigns.GetAvailableItems() >= n)
            m_NormalSigns.UnpackInts(signs.data());
        for (uint32_t i = 0; i < n; ++i)
        {
            float x = pairs[2 * i], y = pairs[2 * i + 1];
            const float zz = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                const float len = std::sqrt(x * x + y * y);
                x /= len;
                y /= len;
            }
            if (signs[i] == 0)
                z = -z;
            const float v[3] = {x, y, z};
            std::memcpy(reinterpret_cast<uint8_t*>(channelPtr(kShaderChannelNormal)) + size_t(i) * stride(kShaderChannelNormal), v, 12);
        }
    }
    if (m_Tangents.m_NumItems != 0)
    {
        dynamic_array<float> pairs(size_t(n) * 2, 0.0f, kMemTempAlloc);
        dynamic_array<uint32_t> signs(size_t(n) * 2, 0u, kMemTempAlloc);
        m_Tangents.UnpackFloats(pairs.data(), 2, 8, 0, static_cast<int>(n));
        if (m_TangentSigns.GetAvailableItems() >= 2 * n)
            m_TangentSigns.UnpackInts(signs.data());
        for (uint32_t i = 0; i < n; ++i)
        {
            float x = pairs[2 * i], y = pairs[2 * i + 1];
            const float zz = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                const float len = std::sqrt(x * x + y * y);
                x /= len;
                y /= len;
            }
            if (signs[2 * i] == 0)
                z = -z;
            const float v[4] = {x, y, z, signs[2 * i + 1] != 0 ? 1.0f : -1.0f};
            std::memcpy(reinterpret_cast<uint8_t*>(channelPtr(kShaderChannelTangent)) + size_t(i) * stride(kShaderChannelTangent), v, 16);
        }
    }
    if (m_FloatColors.m_NumItems != 0)
    {
        dynamic_array<float> colors(size_t(n) * 4, 0.0f, kMemTempAlloc);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16, 0, static_cast<int>(n));
        uint8_t* base = data + vd.GetChannelOffset(kShaderChannelColor);
        for (uint32_t i = 0; i < n; ++i)
        {
            uint8_t* p = base + size_t(i) * stride(kShaderChannelColor);
            if (floatColors)
                std::memcpy(p, &colors[4 * i], 16);
            else
                for (int k = 0; k < 4; ++k)
                {
                    float f = colors[4 * i + k];
                    f = std::min(1.0f, std::max(0.0f, f));
                    p[k] = static_cast<uint8_t>(f * 255.0f + 0.5f);
                }
        }
    }
    if (m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(m_Weights.GetAvailableItems(), 0u, kMemTempAlloc);
        dynamic_array<uint32_t> bones(m_BoneIndices.GetAvailableItems(), 0u, kMemTempAlloc);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        dynamic_array<BoneWeights4> records(n, BoneWeights4(), kMemTempAlloc);
        uint32_t j = 0, k = 0, p = 0, t = 0;
        for (size_t w = 0; w < weights.size() && j < n && p < bones.size(); ++w)
        {
            const uint32_t q = weights[w];
            records[j].weight[k] = static_cast<float>(double(q) / 31.0);
            records[j].boneIndex[k] = static_cast<int32_t>(bones[p++]);
            t += q;
            if (t >= 31)
            {
                for (uint32_t r = k + 1; r < 4; ++r)
                {
                    records[j].weight[r] = 0.0f;
                    records[j].boneIndex[r] = 0;
                }
                ++j;
                k = 0;
                t = 0;
            }
            else if (k == 2)
            {
                records[j].weight[3] = static_cast<float>(double(31 - t) / 31.0);
                records[j].boneIndex[3] = p < bones.size() ? static_cast<int32_t>(bones[p]) : 0;
                ++p;
                ++j;
                k = 0;
                t = 0;
            }
            else
                ++k;
        }
        mesh.SetBoneWeights(records.data(), n);
    }
}
