#include "serialization/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct MetadataWriter
{
    dynamic_array<uint8_t>& out;
    size_t start;

    void Bytes(const void* data, size_t n)
    {
        const size_t at = out.size();
        out.resize_uninitialized(at + n);
        if (n != 0)
            std::memcpy(out.data() + at, data, n);
    }
    template<class T>
    void Value(const T& v)
    {
        Bytes(&v, sizeof(T));
    }
    void String(const char* text) { Bytes(text, std::strlen(text) + 1); }
    void Align()
    {
        while ((out.size() - start) % 4 != 0)
            out.push_back(0);
    }
};

void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A fingerprint of the tree's nodes and names; the reader only compares hashes for being equal or zero.
void HashTree(const TypeTree& tree, uint32_t hash[4])
{
    const uint32_t seeds[4] = {0x811c9dc5u, 0x01000193u, 0x9e3779b9u, 0x85ebca6bu};
    for (int k = 0; k < 4; ++k)
    {
        uint32_t h = seeds[k];
        auto mix = [&](const void* data, size_t n) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < n; ++i)
                h = (h ^ p[i]) * 16777619u + static_cast<uint32_t>(k);
        };
        mix(tree.Nodes().data(), tree.Nodes().size() * sizeof(TypeTreeEntry));
        mix(tree.NameBuffer().data(), tree.NameBuffer().size());
        hash[k] = h == 0 ? 1 : h;
    }
}
} // namespace

SerializedFileWriter::SerializedFileWriter()
    : m_Types(kMemSerialization), m_Objects(kMemSerialization), m_Data(kMemSerialization),
      m_ScriptReferences(kMemSerialization), m_Externals(kMemSerialization), m_EngineVersion(kSerializedFileEngineVersion)
{
}

SerializedFileWriter::~SerializedFileWriter()
{
    for (Type& t : m_Types)
        delete t.tree;
}

int32_t SerializedFileWriter::FindType(int32_t persistentTypeID, int16_t scriptTypeIndex, bool stripped) const
{
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].persistentTypeID == persistentTypeID && m_Types[i].scriptTypeIndex == scriptTypeIndex &&
            m_Types[i].stripped == stripped)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t SerializedFileWriter::AddType(int32_t persistentTypeID, const TypeTree& tree, int16_t scriptTypeIndex, bool stripped)
{
    const int32_t found = FindType(persistentTypeID, scriptTypeIndex, stripped);
    if (found >= 0)
        return static_cast<uint32_t>(found);
    m_Types.push_back(Type{persistentTypeID, scriptTypeIndex, stripped, new TypeTree(tree)});
    return static_cast<uint32_t>(m_Types.size() - 1);
}

int16_t SerializedFileWriter::AddScriptReference(int32_t fileIndex, int64_t pathID)
{
    for (size_t i = 0; i < m_ScriptReferences.size(); ++i)
        if (m_ScriptReferences[i].fileIndex == fileIndex && m_ScriptReferences[i].pathID == pathID)
            return static_cast<int16_t>(i);
    m_ScriptReferences.push_back(SerializedScriptReference{fileIndex, pathID});
    return static_cast<int16_t>(m_ScriptReferences.size() - 1);
}

int32_t SerializedFileWriter::AddExternal(const SerializedExternal& external)
{
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (m_Externals[i].pathName == external.pathName)
            return static_cast<int32_t>(i + 1);
    m_Externals.push_back(external);
    return static_cast<int32_t>(m_Externals.size());
}

void SerializedFileWriter::AddObject(int64_t pathID, uint32_t typeIndex, const void* data, size_t size)
{
    const size_t at = m_Data.size();
    m_Data.resize_uninitialized(at + size);
    if (size != 0)
        std::memcpy(m_Data.data() + at, data, size);
    m_Objects.push_back(Entry{pathID, typeIndex, at, size});
}

void SerializedFileWriter::WriteMetadata(dynamic_array<uint8_t>& out, const dynamic_array<Entry>& sorted,
                                         const dynamic_array<uint32_t>& starts) const
{
    MetadataWriter w{out, out.size()};
    w.String(m_EngineVersion.c_str());
    w.Value<int32_t>(kSerializedFileTargetPlatform);
    w.Value<uint8_t>(1);

    w.Value<int32_t>(static_cast<int32_t>(m_Types.size()));
    for (const Type& t : m_Types)
    {
        w.Value<int32_t>(t.persistentTypeID);
        w.Value<uint8_t>(t.stripped ? 1 : 0);
        w.Value<int16_t>(t.scriptTypeIndex);
        uint32_t hash[4];
        HashTree(*t.tree, hash);
        if (t.persistentTypeID == -1 || t.persistentTypeID == kMonoBehaviourPersistentTypeID || t.scriptTypeIndex >= 0)
            w.Bytes(hash, sizeof(hash));
        w.Bytes(hash, sizeof(hash));
        w.Value<uint32_t>(static_cast<uint32_t>(t.tree->Nodes().size()));
        w.Value<uint32_t>(static_cast<uint32_t>(t.tree->NameBuffer().size()));
        w.Bytes(t.tree->Nodes().data(), t.tree->Nodes().size() * sizeof(TypeTreeEntry));
        w.Bytes(t.tree->NameBuffer().data(), t.tree->NameBuffer().size());
    }

    w.Value<int32_t>(static_cast<int32_t>(sorted.size()));
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        w.Align();
        w.Value<int64_t>(sorted[i].pathID);
        w.Value<uint32_t>(starts[i]);
        w.Value<uint32_t>(static_cast<uint32_t>(sorted[i].size));
        w.Value<int32_t>(static_cast<int32_t>(sorted[i].typeIndex));
    }

    w.Value<int32_t>(static_cast<int32_t>(m_ScriptReferences.size()));
    for (const SerializedScriptReference& r : m_ScriptReferences)
    {
        w.Value<int32_t>(r.fileIndex);
        w.Align();
        w.Value<int64_t>(r.pathID);
    }

    w.Value<int32_t>(static_cast<int32_t>(m_Externals.size()));
    for (const SerializedExternal& e : m_Externals)
    {
        w.String("");
        w.Bytes(e.guid, sizeof(e.guid));
        w.Value<int32_t>(e.type);
        w.String(e.pathName.c_str());
    }
    w.String("");
}

bool SerializedFileWriter::WriteToMemory(dynamic_array<uint8_t>& out) const
{
    dynamic_array<Entry> sorted(m_Objects, kMemTempAlloc);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.pathID < b.pathID; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].pathID == sorted[i - 1].pathID)
        {
            ErrorString("Two objects of one serialized file share a path ID.");
            return false;
        }

    // Object data positions relative to the data offset; each a multiple of 8.
    dynamic_array<uint32_t> starts(kMemTempAlloc);
    uint64_t dataSize = 0;
    for (const Entry& o : sorted)
    {
        dataSize = (dataSize + kObjectAlignment - 1) & ~uint64_t(kObjectAlignment - 1);
        if (dataSize > 0xFFFFFFFFull)
            return false;
        starts.push_back(static_cast<uint32_t>(dataSize));
        dataSize += o.size;
    }

    out.clear();
    out.resize_initialized(kSerializedFileHeaderSize, 0);
    WriteMetadata(out, sorted, starts);
    const uint64_t metadataSize = out.size() - kSerializedFileHeaderSize;
    // The data offset is a multiple of 16, so every object starts at a multiple of 8 in the file.
    const uint64_t dataOffset = (out.size() + 15) & ~uint64_t(15);
    const uint64_t fileSize = dataOffset + dataSize;
    if (fileSize > kMaxSerializedFileSize)
    {
        ErrorString("The serialized file would exceed the maximum serialized file size.");
        return false;
    }
    out.resize_initialized(static_cast<size_t>(fileSize), 0);
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].size != 0)
            std::memcpy(out.data() + dataOffset + starts[i], m_Data.data() + sorted[i].dataOffset, sorted[i].size);

    PutBigEndian32(out.data() + 0, static_cast<uint32_t>(metadataSize));
    PutBigEndian32(out.data() + 4, static_cast<uint32_t>(fileSize));
    PutBigEndian32(out.data() + 8, kCurrentSerializedFileVersion);
    PutBigEndian32(out.data() + 12, static_cast<uint32_t>(dataOffset));
    out[16] = 0; // little-endian
    return true;
}

bool SerializedFileWriter::WriteToFile(const core::string& path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!WriteToMemory(bytes))
        return false;
    if (!WriteBytesToFile(bytes.data(), bytes.size(), path))
    {
        ErrorString(FormatString("Could not write serialized file '%s'.", path.c_str()).c_str());
        return false;
    }
    return true;
}
