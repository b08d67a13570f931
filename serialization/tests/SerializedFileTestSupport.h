#pragma once
// Hand-built serialized files for the reader tests: a byte builder with either byte order, legacy
// and blob type trees, and the two file layouts (header + metadata + data from version 9 on;
// data + trailing metadata before).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "serialization/CachedReader.h"
#include "serialization/SerializedFile.h"
#include "serialization/TypeTree.h"

struct ByteBuilder
{
    bool bigEndian = false;
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    template<class T>
    void Put(T v)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        if (bigEndian)
            for (size_t i = 0; i < sizeof(T); ++i)
                bytes.push_back(raw[sizeof(T) - 1 - i]);
        else
            bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    void I16(int16_t v) { Put(v); }
    void I32(int32_t v) { Put(v); }
    void U32(uint32_t v) { Put(v); }
    void I64(int64_t v) { Put(v); }
    void Str(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void Raw(const void* p, size_t n) { bytes.insert(bytes.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
    void Align4()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// One node of a legacy-encoded tree.
struct LegacyNode
{
    std::string type;
    std::string name;
    int32_t byteSize = -1;
    uint32_t metaFlag = 0;
    std::vector<LegacyNode> children;
};

inline void WriteLegacyNode(ByteBuilder& b, const LegacyNode& n, uint32_t version, int32_t& index)
{
    b.Str(n.type);
    b.Str(n.name);
    b.I32(n.byteSize);
    if (version == 2)
        b.I32(0);
    if (version != 3)
        b.I32(index++);
    b.I32(0); // is array
    b.I32(1); // version
    if (version != 3)
        b.U32(n.metaFlag);
    b.I32(static_cast<int32_t>(n.children.size()));
    for (const LegacyNode& c : n.children)
        WriteLegacyNode(b, c, version, index);
}

// The blob encoding of a tree.
inline void WriteBlobTree(ByteBuilder& b, const TypeTree& tree)
{
    b.U32(static_cast<uint32_t>(tree.Nodes().size()));
    b.U32(static_cast<uint32_t>(tree.NameBuffer().size()));
    for (const TypeTreeEntry& n : tree.Nodes())
    {
        b.I16(n.m_Version);
        b.U8(n.m_Depth);
        b.U8(n.m_IsArray);
        b.U32(n.m_TypeNameOffset);
        b.U32(n.m_FieldNameOffset);
        b.I32(n.m_ByteSize);
        b.I32(n.m_Index);
        b.U32(n.m_MetaFlag);
    }
    b.Raw(tree.NameBuffer().data(), tree.NameBuffer().size());
}

inline void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

// A file of version 9 or later: header, metadata, then the object data at dataOffset.
inline std::vector<uint8_t> AssembleFile(uint32_t version, bool bigEndian, const std::vector<uint8_t>& metadata,
                                         const std::vector<uint8_t>& data, uint32_t dataOffset)
{
    std::vector<uint8_t> out(20, 0);
    out.insert(out.end(), metadata.begin(), metadata.end());
    if (out.size() < dataOffset)
        out.resize(dataOffset, 0);
    out.insert(out.end(), data.begin(), data.end());
    PutBE32(out, 0, static_cast<uint32_t>(metadata.size()));
    PutBE32(out, 4, static_cast<uint32_t>(out.size()));
    PutBE32(out, 8, version);
    PutBE32(out, 12, dataOffset);
    out[16] = bigEndian ? 1 : 0;
    return out;
}

// A file before version 9: header, object data (positions absolute), then the byte-order byte and
// the metadata at the end.
inline std::vector<uint8_t> AssembleOldFile(uint32_t version, bool bigEndian, const std::vector<uint8_t>& metadata,
                                            const std::vector<uint8_t>& dataAfterHeader)
{
    std::vector<uint8_t> out(20, 0);
    out.insert(out.end(), dataAfterHeader.begin(), dataAfterHeader.end());
    out.push_back(bigEndian ? 1 : 0);
    out.insert(out.end(), metadata.begin(), metadata.end());
    PutBE32(out, 0, static_cast<uint32_t>(metadata.size() + 1));
    PutBE32(out, 4, static_cast<uint32_t>(out.size()));
    PutBE32(out, 8, version);
    return out;
}

// Opens bytes as a serialized file through a memory reader (the bytes must outlive the file).
struct OpenedFile
{
    SerializedFile* file = nullptr;
    int32_t result = 0;
    OpenedFile(const std::vector<uint8_t>& bytes, uint32_t flags = 0, const char* path = "test.assets")
    {
        file = new SerializedFile();
        result = file->OpenWithReader(new MemoryCacheReader(bytes.data(), bytes.size()), core::string(path), 0, flags);
    }
    ~OpenedFile() { file->Release(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
};
