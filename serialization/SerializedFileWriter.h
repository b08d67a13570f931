#pragma once
// SerializedFileWriter: writes the serialized file layout the reader accepts, in its current format
// (version 17, little-endian, type trees always present). Objects are given as the bytes their
// binary write produced; the writer sorts them by path ID and places every object's data at an
// absolute position that is a multiple of 8, so that the 4-byte alignment of the binary image holds
// in the file too.

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/SerializedFile.h"
#include "serialization/TypeTree.h"

class SerializedFileWriter
{
public:
    // Alignment of object data from the start of the file.
    static constexpr uint32_t kObjectAlignment = 8;

    SerializedFileWriter();
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    // The type entry for (class, script index), added with a copy of the tree the first time.
    // persistentTypeID -1 stands for an unknown class.
    uint32_t AddType(int32_t persistentTypeID, const TypeTree& tree, int16_t scriptTypeIndex = -1, bool stripped = false);
    // The index of the type entry for (class, script index), or -1 before its first AddType: a
    // writer builds a class's tree only for the first object of the class.
    int32_t FindType(int32_t persistentTypeID, int16_t scriptTypeIndex = -1, bool stripped = false) const;
    // Index of the script reference (file index: 0 this file, n the n-th external).
    int16_t AddScriptReference(int32_t fileIndex, int64_t pathID);
    // The 1-based file ID under which objects refer to the external.
    int32_t AddExternal(const SerializedExternal& external);
    // One object; its bytes are copied.
    void AddObject(int64_t pathID, uint32_t typeIndex, const void* data, size_t size);

    void SetEngineVersion(const core::string& version) { m_EngineVersion = version; }
    size_t GetObjectCount() const { return m_Objects.size(); }
    size_t GetTypeCount() const { return m_Types.size(); }

    // The whole file. False when it would exceed the format's size limit or two objects share a
    // path ID (the reader could not tell them apart).
    bool WriteToMemory(dynamic_array<uint8_t>& out) const;
    // WriteToMemory, then the bytes as the file's new content (replaced in one step).
    bool WriteToFile(const core::string& path) const;

private:
    struct Type
    {
        int32_t persistentTypeID;
        int16_t scriptTypeIndex;
        bool stripped;
        TypeTree* tree;
    };
    struct Entry
    {
        int64_t pathID;
        uint32_t typeIndex;
        size_t dataOffset;
        size_t size;
    };

    void WriteMetadata(dynamic_array<uint8_t>& out, const dynamic_array<Entry>& sorted,
                       const dynamic_array<uint32_t>& starts) const;

    dynamic_array<Type> m_Types;
    dynamic_array<Entry> m_Objects;
    dynamic_array<uint8_t> m_Data;
    dynamic_array<SerializedScriptReference> m_ScriptReferences;
    dynamic_array<SerializedExternal> m_Externals;
    core::string m_EngineVersion;
};
