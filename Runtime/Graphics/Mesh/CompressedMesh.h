#pragma once
// The quantised, bit-packed form of a mesh's geometry written at compression levels 1-3, and the
// bit-packed vectors it is made of (also used by compressed rotation curves).

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

// Values back to back, value i at stream bits i*b .. (i+1)*b-1, lowest bit first.
struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
    uint8_t m_BitSize = 0;

    void PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    // chunkCount -1: m_NumItems / itemsPerChunk. Never reads past m_Data.
    void UnpackFloats(float* data, int itemsPerChunk, int chunkStride, int start = 0, int chunkCount = -1) const;
    // Whether the data holds the bits the header describes.
    bool HasData() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
    uint8_t m_BitSize = 0;

    void PackInts(const uint32_t* data, uint32_t count);
    void PackUInt16(const uint16_t* data, uint32_t count);
    // Reads min(m_NumItems, what the data holds) values; returns that count.
    uint32_t UnpackInts(uint32_t* data) const;
    uint32_t UnpackUInt16(uint16_t* data) const;
    uint32_t GetAvailableItems() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PackedUnitQuaternionArray
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};

    void Pack(const Quaternionf* data, uint32_t count);
    void Unpack(Quaternionf* data) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

struct MeshCompressionSettings
{
    int positionBits;
    int normalBits;
    int uvBits;
    int colorBits;
};
MeshCompressionSettings GetMeshCompressionSettings(int level);

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    void Compress(Mesh& mesh, const MeshCompressionSettings& settings);
    bool IsConsistent() const;
    void Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template<class TransferFunction>
void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}
