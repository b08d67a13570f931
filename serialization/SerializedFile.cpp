#include "serialization/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/CachedReader.h"
#include "serialization/FileCacherRead.h"
#include "serialization/TypeTree.h"

namespace
{
// Guards of the legacy tree encoding.
constexpr uint32_t kMaxLegacyChildCount = 5000;
constexpr int kMaxLegacyTreeDepth = 50;

inline uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }

uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Byte counts as readable text: B, KB, MB or GB.
core::string FormatByteCount(int64_t count)
{
    if (count < 0)
        return core::string("Unknown");
    if (count < 512)
        return FormatString("%lld B", static_cast<long long>(count));
    if (count < 524288)
        return FormatString("%01.1f KB", count / 1024.0);
    if (count < 536870912)
        return FormatString("%01.1f MB", count / 1024.0 / 1024.0);
    return FormatString("%01.2f GB", static_cast<double>(count / 1048576) / 1024.0);
}

std::unordered_map<int32_t, int32_t>& RedirectionTable()
{
    static std::unordered_map<int32_t, int32_t> table;
    return table;
}

const TypeRecord* ClassForPersistentTypeID(int32_t id)
{
    if (id == -1 || !HasTypeRegistry())
        return nullptr;
    return GetTypeRegistry().FindTypeByPersistentTypeID(id);
}
} // namespace

// ---- metadata reader ----

// A bounded cursor over the metadata buffer: every read checks the bytes left and fails (sticky)
// instead of reading past the end.
struct SerializedFile::MetadataReader
{
    const uint8_t* begin;
    const uint8_t* position;
    const uint8_t* end;
    bool swap;
    bool failed = false;

    size_t Remaining() const { return failed ? 0 : static_cast<size_t>(end - position); }

    bool ReadBytes(void* destination, size_t n)
    {
        if (failed || n > static_cast<size_t>(end - position))
        {
            failed = true;
            return false;
        }
        std::memcpy(destination, position, n);
        position += n;
        return true;
    }
    bool Skip(size_t n)
    {
        if (failed || n > static_cast<size_t>(end - position))
        {
            failed = true;
            return false;
        }
        position += n;
        return true;
    }
    template<class T>
    bool Read(T& value)
    {
        if (!ReadBytes(&value, sizeof(T)))
        {
            value = T();
            return false;
        }
        if (swap)
        {
            if constexpr (sizeof(T) == 2)
            {
                uint16_t v;
                std::memcpy(&v, &value, 2);
                v = Swap16(v);
                std::memcpy(&value, &v, 2);
            }
            else if constexpr (sizeof(T) == 4)
            {
                uint32_t v;
                std::memcpy(&v, &value, 4);
                v = Swap32(v);
                std::memcpy(&value, &v, 4);
            }
            else if constexpr (sizeof(T) == 8)
            {
                uint64_t v;
                std::memcpy(&v, &value, 8);
                v = Swap64(v);
                std::memcpy(&value, &v, 8);
            }
        }
        return true;
    }
    // Rounds the position up to a multiple of 4 from the start of the metadata.
    bool Align()
    {
        const size_t offset = static_cast<size_t>(position - begin);
        return Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    // Bytes up to a NUL, the NUL consumed. A string cut off by the end of the metadata fails.
    bool ReadString(core::string& out)
    {
        if (failed)
            return false;
        // An empty metadata block has no bytes (and may have no buffer) to search.
        const void* nul = position < end ? std::memchr(position, 0, static_cast<size_t>(end - position)) : nullptr;
        if (nul == nullptr)
        {
            failed = true;
            return false;
        }
        const uint8_t* stop = static_cast<const uint8_t*>(nul);
        out.assign(reinterpret_cast<const char*>(position), static_cast<size_t>(stop - position));
        position = stop + 1;
        return true;
    }
    // The same without copying: the string lives in the metadata buffer.
    const char* ReadStringInPlace()
    {
        if (failed)
            return nullptr;
        // An empty metadata block has no bytes (and may have no buffer) to search.
        const void* nul = position < end ? std::memchr(position, 0, static_cast<size_t>(end - position)) : nullptr;
        if (nul == nullptr)
        {
            failed = true;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(position);
        position = static_cast<const uint8_t*>(nul) + 1;
        return text;
    }
};

// ---- attributes and redirection ----

bool ClassHasManagedReference(const TypeRecord* type)
{
    if (type == nullptr)
        return false;
    for (uint32_t i = 0; i < type->attributeCount; ++i)
        if (type->attributes[i].kind == kTypeAttributeManagedReference)
            return true;
    return false;
}

int32_t SerializedType::GetPersistentTypeID() const
{
    return m_Class != nullptr ? m_Class->persistentTypeID : -1;
}

void BuildClassIDRedirectionTable()
{
    auto& table = RedirectionTable();
    table.clear();
    if (!HasTypeRegistry())
        return;
    const TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t i = 0; i < registry.GetTypeCount(); ++i)
    {
        const TypeRecord* type = registry.GetTypeByIndex(i);
        if (type == nullptr)
            continue;
        for (uint32_t a = 0; a < type->attributeCount; ++a)
        {
            const TypeAttribute& attribute = type->attributes[a];
            if (attribute.kind == kTypeAttributeFormerPersistentTypeID)
                table[static_cast<int32_t>(attribute.value)] = type->persistentTypeID;
            else if (attribute.kind == kTypeAttributeFormerPersistentTypeIDs && attribute.value != 0)
            {
                const int32_t* ids = reinterpret_cast<const int32_t*>(attribute.value);
                for (int32_t k = 0; k < ids[0]; ++k)
                    table[ids[1 + k]] = type->persistentTypeID;
            }
        }
    }
}

void ClearClassIDRedirectionTable()
{
    RedirectionTable().clear();
}

int32_t RedirectPersistentTypeID(int32_t persistentTypeID)
{
    if (persistentTypeID < 0)
        return -1;
    const auto& table = RedirectionTable();
    auto found = table.find(persistentTypeID);
    return found != table.end() ? found->second : persistentTypeID;
}

bool IsRedirectedClass(const TypeRecord* type)
{
    if (type == nullptr)
        return false;
    return RedirectPersistentTypeID(type->persistentTypeID) != type->persistentTypeID;
}

const TypeRecord* BuiltinClassForScript(const SerializedExternal& external, int64_t pathID)
{
    if (pathID != kBuiltinScriptClassPathID)
        return nullptr;
    const bool byName = std::strcmp(external.pathName.c_str(), kDefaultResourcesPath) == 0;
    const bool byGUID = external.guid[0] == 0 && external.guid[1] == 0 && external.guid[2] == 14 && external.guid[3] == 0;
    if (!byName && !byGUID)
        return nullptr;
    return ClassForPersistentTypeID(kBuiltinScriptClassPersistentTypeID);
}

// ---- life cycle ----

SerializedFile::SerializedFile(MemLabelId label)
    : m_Label(label), m_Types(label), m_Objects(label), m_ScriptReferences(label), m_Externals(label)
{
}

SerializedFile::~SerializedFile()
{
    delete m_Reader;
    for (ResourceImage*& image : m_ResourceImages)
    {
        delete image;
        image = nullptr;
    }
    for (SerializedType& type : m_Types)
        delete type.m_Tree;
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

CacheReaderBase* SerializedFile::ReplaceReader(CacheReaderBase* reader)
{
    CacheReaderBase* previous = m_Reader;
    m_Reader = reader;
    return previous;
}

int32_t SerializedFile::Open(const core::string& path, ResourceImage** images, size_t blockSize, uint64_t baseOffset,
                             uint32_t flags, int64_t availableSize)
{
    if (images != nullptr)
        for (int i = 0; i < 3; ++i)
            m_ResourceImages[i] = images[i];
    CacheReaderBase* reader = new FileCacherRead(m_Label, path, blockSize, false);
    return OpenWithReader(reader, path, baseOffset, flags, availableSize);
}

int32_t SerializedFile::OpenWithReader(CacheReaderBase* reader, const core::string& path, uint64_t baseOffset,
                                       uint32_t flags, int64_t availableSize)
{
    delete m_Reader;
    m_Reader = reader;
    m_Path = path;
    m_BaseOffset = baseOffset;

    const uint64_t totalLength = m_Reader->GetTotalLength();
    if (totalLength > kMaxSerializedFileSize)
    {
        ReportOpenFailure(path, totalLength, kSerializedFileTooLarge);
        return kSerializedFileTooLarge;
    }
    m_AvailableSize = availableSize < 0 ? totalLength : static_cast<uint64_t>(availableSize);
    // A caller's size can never make bytes readable that the reader does not have.
    m_AvailableSize = std::min<uint64_t>(m_AvailableSize, totalLength > baseOffset ? totalLength - baseOffset : 0);
    m_ReadFlags = flags | kSerializedFileReadFlag;

    const int32_t result = ReadHeaderAndMetadata();
    if (result != kSerializedFileOpenSuccess)
        ReportOpenFailure(path, totalLength, result);
    return result;
}

void SerializedFile::ReportOpenFailure(const core::string& path, uint64_t size, int32_t result)
{
    if (result == kSerializedFileDamaged)
        ErrorString(FormatString("Unknown error occurred while loading '%s'.", path.c_str()).c_str());
    else if (result == kSerializedFileNewerFormat)
        ErrorString(FormatString("Failed to load '%s' because it was serialized with a newer version of Vivov. (Has a "
                                 "higher SerializedFile version)",
                                 path.c_str())
                        .c_str());
    else if (result == kSerializedFileTooLarge)
    {
        const uint64_t limit = 4294967295ull;
        ErrorString(FormatString("Serialized file size of %s (%llu bytes) exceeds maximum. File name: '%s'.  Serialized "
                                 "files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce "
                                 "this are utilizing asset bundles, re-balancing asset locations, or limiting their "
                                 "serialized size e.g. limiting the maximum texture sizes.",
                                 FormatByteCount(static_cast<int64_t>(size)).c_str(),
                                 static_cast<unsigned long long>(size), path.c_str(),
                                 FormatByteCount(static_cast<int64_t>(limit)).c_str(),
                                 static_cast<unsigned long long>(limit))
                        .c_str());
    }
}

// ---- header ----

int32_t SerializedFile::ReadHeaderAndMetadata()
{
    if (m_AvailableSize < kSerializedFileHeaderSize)
        return kSerializedFileDamaged;
    uint8_t header[kSerializedFileHeaderSize];
    if (!m_Reader->ReadUncached(header, m_BaseOffset, kSerializedFileHeaderSize))
        return kSerializedFileDamaged;

    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kSerializedFileDamaged;
    if (version > kCurrentSerializedFileVersion)
        return kSerializedFileNewerFormat;
    m_FormatVersion = version;
    m_FileSize = fileSize;

    uint64_t metadataStart;
    uint64_t metadataLength;
    uint64_t dataEnd;
    uint8_t byteOrder;
    if (version >= 9)
    {
        if (dataOffset > fileSize || m_BaseOffset + fileSize > m_BaseOffset + m_AvailableSize || fileSize == 0 ||
            fileSize == 0xFFFFFFFFu)
            return kSerializedFileDamaged;
        // The metadata must lie inside the file before it is read into memory.
        if (static_cast<uint64_t>(kSerializedFileHeaderSize) + metadataSize > fileSize)
            return kSerializedFileDamaged;
        byteOrder = header[16];
        metadataStart = kSerializedFileHeaderSize;
        metadataLength = metadataSize;
        dataEnd = fileSize;
    }
    else
    {
        if (metadataSize == 0 || metadataSize > fileSize)
            return kSerializedFileDamaged;
        metadataStart = fileSize - metadataSize;
        if (fileSize > m_AvailableSize)
            return kSerializedFileDamaged;
        if (!m_Reader->ReadUncached(&byteOrder, m_BaseOffset + metadataStart, 1))
            return kSerializedFileDamaged;
        dataOffset = 0;
        dataEnd = metadataStart;
        metadataStart += 1;
        metadataLength = metadataSize - 1;
    }
    if (byteOrder > 1)
        return kSerializedFileDamaged;
    m_BigEndian = byteOrder == 1;

    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    metadata.resize_uninitialized(static_cast<size_t>(metadataLength));
    if (metadataLength != 0 && !m_Reader->ReadUncached(metadata.data(), m_BaseOffset + metadataStart, metadataLength))
        return kSerializedFileDamaged;

    MetadataReader reader{metadata.data(), metadata.data(), metadata.data() + metadata.size(), m_BigEndian};
    if (!ParseMetadata(reader, dataOffset, dataEnd))
        return kSerializedFileDamaged;
    RedirectClasses();
    return kSerializedFileOpenSuccess;
}

// ---- types ----

bool SerializedFile::ReadBlobTypeTree(MetadataReader& reader, TypeTree& tree)
{
    uint32_t nodeCount = 0;
    uint32_t stringSize = 0;
    reader.Read(nodeCount);
    reader.Read(stringSize);
    if (reader.failed)
        return false;
    const uint64_t needed = static_cast<uint64_t>(nodeCount) * sizeof(TypeTreeEntry) + stringSize;
    if (nodeCount == 0 || needed > reader.Remaining())
        return false;

    dynamic_array<TypeTreeEntry>& nodes = tree.Nodes();
    nodes.resize_uninitialized(nodeCount);
    reader.ReadBytes(nodes.data(), nodeCount * sizeof(TypeTreeEntry));
    if (m_BigEndian)
    {
        for (TypeTreeEntry& n : nodes)
        {
            n.m_Version = static_cast<int16_t>(Swap16(static_cast<uint16_t>(n.m_Version)));
            n.m_TypeNameOffset = Swap32(n.m_TypeNameOffset);
            n.m_FieldNameOffset = Swap32(n.m_FieldNameOffset);
            n.m_ByteSize = static_cast<int32_t>(Swap32(static_cast<uint32_t>(n.m_ByteSize)));
            n.m_Index = static_cast<int32_t>(Swap32(static_cast<uint32_t>(n.m_Index)));
            n.m_MetaFlag = Swap32(n.m_MetaFlag);
        }
    }
    dynamic_array<char>& names = tree.NameBuffer();
    names.resize_uninitialized(stringSize);
    if (stringSize != 0)
        reader.ReadBytes(names.data(), stringSize);
    // Structure and name offsets come from outside: a damaged tree fails the file rather than being
    // walked later.
    return !reader.failed && IsTypeTreeWellFormed(tree);
}

bool SerializedFile::ReadLegacyTypeTree(MetadataReader& reader, TypeTree& tree, size_t nodeIndex, int depth)
{
    if (depth >= kMaxLegacyTreeDepth)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    const char* typeName = reader.ReadStringInPlace();
    const char* fieldName = reader.ReadStringInPlace();
    if (typeName == nullptr || fieldName == nullptr)
        return false;
    if (std::strcmp(typeName, "SInt32") == 0)
        typeName = "int";
    else if (std::strcmp(typeName, "UInt32") == 0)
        typeName = "unsigned int";

    int32_t byteSize = 0;
    int32_t index = -1;
    int32_t isArray = 0;
    int32_t version = 0;
    uint32_t metaFlag = 0;
    reader.Read(byteSize);
    if (m_FormatVersion == 2)
        reader.Skip(4);
    if (m_FormatVersion != 3)
        reader.Read(index);
    reader.Read(isArray);
    reader.Read(version);
    if (m_FormatVersion != 3)
        reader.Read(metaFlag);
    uint32_t childCount = 0;
    reader.Read(childCount);
    if (reader.failed)
        return false;

    TypeTreeIterator it(&tree, nodeIndex);
    tree.SetTypeName(it, typeName);
    tree.SetFieldName(it, fieldName);
    TypeTreeEntry& node = tree.Nodes()[nodeIndex];
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    node.m_IsArray = static_cast<uint8_t>(isArray);
    node.m_Version = static_cast<int16_t>(version);
    node.m_MetaFlag = metaFlag;

    if (childCount > kMaxLegacyChildCount)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    for (uint32_t c = 0; c < childCount; ++c)
    {
        // A child takes at least two NULs and five 32-bit words; stop early on data that cannot hold it.
        if (reader.Remaining() < 2)
            return false;
        const size_t childIndex = tree.AppendChild(TypeTreeIterator(&tree, nodeIndex)).Index();
        if (!ReadLegacyTypeTree(reader, tree, childIndex, depth + 1))
            return false;
    }
    return true;
}

bool SerializedFile::ReadType(MetadataReader& reader, SerializedType& type, int32_t& classKey)
{
    reader.Read(classKey);
    if (m_FormatVersion < 16 && classKey < 0)
        classKey = -1;
    if (m_FormatVersion >= 16)
    {
        uint8_t stripped = 0;
        reader.Read(stripped);
        type.m_Stripped = stripped != 0;
    }
    if (m_FormatVersion >= 17)
        reader.Read(type.m_ScriptTypeIndex);
    if (m_FormatVersion >= 13)
    {
        if (classKey == -1 || classKey == kMonoBehaviourPersistentTypeID || type.m_ScriptTypeIndex >= 0)
            for (uint32_t& w : type.m_ScriptHash)
                reader.Read(w);
        for (uint32_t& w : type.m_TypeHash)
            reader.Read(w);
        if (classKey == kAlwaysConvertedPersistentTypeID)
            type.m_LayoutDiffers = 1;
    }
    if (reader.failed)
        return false;
    type.m_Class = ClassForPersistentTypeID(classKey);

    if (m_HasTypeTrees)
    {
        type.m_Tree = new TypeTree(kMemTypeTree);
        const bool blob = m_FormatVersion == 10 || m_FormatVersion >= 12;
        if (blob ? !ReadBlobTypeTree(reader, *type.m_Tree) : !ReadLegacyTypeTree(reader, *type.m_Tree, 0, 0))
            return false;
    }
    return true;
}

uint32_t SerializedFile::FindOrAddType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t sourceIndex)
{
    const int32_t id = type != nullptr ? type->persistentTypeID : -1;
    const int32_t sourceID =
        sourceIndex >= 0 && static_cast<size_t>(sourceIndex) < m_Types.size() ? m_Types[sourceIndex].GetPersistentTypeID() : -1;
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& t = m_Types[i];
        if (t.GetPersistentTypeID() == id && t.m_Stripped == stripped && t.m_ScriptTypeIndex == scriptTypeIndex &&
            (sourceIndex < 0 || sourceID == id))
            return static_cast<uint32_t>(i);
    }
    SerializedType added;
    added.m_Class = type;
    added.m_Stripped = stripped;
    added.m_ScriptTypeIndex = scriptTypeIndex;
    if (sourceIndex >= 0 && static_cast<size_t>(sourceIndex) < m_Types.size())
    {
        const SerializedType& source = m_Types[sourceIndex];
        if (std::memcmp(source.m_TypeHash, added.m_TypeHash, sizeof(added.m_TypeHash)) != 0)
        {
            if (source.m_Tree != nullptr)
                added.m_Tree = new TypeTree(*source.m_Tree);
            std::memcpy(added.m_TypeHash, source.m_TypeHash, sizeof(added.m_TypeHash));
        }
    }
    m_Types.push_back(added);
    return static_cast<uint32_t>(m_Types.size() - 1);
}

// Old files keep no script table entry for script objects: the reference is found in the object's
// own data, at the offset of its "m_Script" field.
bool SerializedFile::ExtractScriptReference(const SerializedType& type, uint64_t dataStart, uint32_t byteSize,
                                            int16_t& scriptIndex)
{
    if (type.m_Tree == nullptr)
    {
        ErrorString("Script extraction failure");
        return false;
    }
    uint64_t offset = 0;
    bool found = false;
    for (TypeTreeIterator child = type.m_Tree->Root().Children(); !child.IsNull(); child = child.NextSibling())
    {
        const char* name = child.Name();
        if (name != nullptr && std::strcmp(name, "m_Script") == 0)
        {
            found = true;
            break;
        }
        const TypeTreeEntry& node = child.GetNode();
        if (node.m_ByteSize < 0)
            break;
        offset += static_cast<uint32_t>(node.m_ByteSize);
        if (node.m_MetaFlag & 0x4000u)
            offset = (offset + 3) & ~uint64_t(3);
    }
    if (!found || offset + 8 > byteSize)
    {
        ErrorString("Script extraction failure");
        return false;
    }
    uint32_t pair[2];
    if (!m_Reader->ReadUncached(pair, m_BaseOffset + dataStart + offset, 8))
    {
        ErrorString("Script extraction failure");
        return false;
    }
    if (m_BigEndian)
    {
        pair[0] = Swap32(pair[0]);
        pair[1] = Swap32(pair[1]);
    }
    SerializedScriptReference reference;
    reference.fileIndex = static_cast<int32_t>(pair[0]);
    reference.pathID = static_cast<int32_t>(pair[1]);
    for (size_t i = 0; i < m_ScriptReferences.size(); ++i)
        if (m_ScriptReferences[i].fileIndex == reference.fileIndex && m_ScriptReferences[i].pathID == reference.pathID)
        {
            scriptIndex = static_cast<int16_t>(i);
            return true;
        }
    if (m_ScriptReferences.size() >= 0x7FFF)
        return false;
    m_ScriptReferences.push_back(reference);
    scriptIndex = static_cast<int16_t>(m_ScriptReferences.size() - 1);
    return true;
}

// ---- metadata ----

bool SerializedFile::ParseMetadata(MetadataReader& reader, uint32_t dataOffset, uint64_t dataEnd)
{
    const uint32_t v = m_FormatVersion;
    if (v >= 7 && !reader.ReadString(m_EngineVersion))
        return false;
    if (v >= 8)
    {
        reader.Read(m_TargetPlatform);
        if (reader.failed)
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ErrorString(FormatString("The file can not be loaded because it was created for another build target that is "
                                     "not compatible with this platform.\nPlease make sure to build AssetBundles using "
                                     "the build target platform that it is used by.\nFile's Build target is: %d\n",
                                     m_TargetPlatform)
                            .c_str());
            return false;
        }
    }
    if (v >= 13)
    {
        uint8_t hasTrees = 0;
        reader.Read(hasTrees);
        m_HasTypeTrees = hasTrees != 0;
    }

    int32_t typeCount = 0;
    reader.Read(typeCount);
    if (reader.failed)
        return false;
    if (v < 16 && typeCount <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    // Every type entry takes at least its 4-byte class key.
    if (typeCount < 0 || static_cast<size_t>(typeCount) > reader.Remaining() / 4)
        return false;

    std::map<int32_t, uint32_t> typeIndexByKey;
    m_Types.reserve(static_cast<size_t>(typeCount));
    for (int32_t i = 0; i < typeCount; ++i)
    {
        m_Types.push_back(SerializedType());
        int32_t classKey = -1;
        if (!ReadType(reader, m_Types.back(), classKey))
            return false;
        if (v < 16)
            typeIndexByKey[classKey] = static_cast<uint32_t>(i);
    }

    if (v >= 7 && v <= 13)
    {
        int32_t ignored;
        reader.Read(ignored);
    }

    int32_t objectCount = 0;
    reader.Read(objectCount);
    if (reader.failed)
        return false;
    // An object entry takes at least 12 bytes.
    if (objectCount < 0 || static_cast<size_t>(objectCount) > reader.Remaining() / 12)
        return false;

    m_Objects.reserve(m_Objects.size() + static_cast<size_t>(objectCount));
    if (v >= 17)
    {
        // The current format names each object's type entry by index and keeps script references
        // in their own table: every entry is checked and stored in one pass, without a copy of the
        // table on the side.
        for (int32_t i = 0; i < objectCount; ++i)
        {
            SerializedObjectInfo info;
            int32_t type = 0;
            reader.Align();
            reader.Read(info.pathID);
            reader.Read(info.byteStart);
            reader.Read(info.byteSize);
            reader.Read(type);
            if (reader.failed || type < 0 || static_cast<size_t>(type) >= m_Types.size())
                return false;
            const uint64_t start = static_cast<uint64_t>(info.byteStart) + dataOffset;
            if (start > 0xFFFFFFFFull || start + info.byteSize > 0xFFFFFFFFull || start + info.byteSize > dataEnd)
                return false;
            info.byteStart = static_cast<uint32_t>(start);
            info.typeIndex = static_cast<uint32_t>(type);
            m_Objects.push_back(info);
        }
        return ParseTrailer(reader, v);
    }

    // Raw entries first: old formats find script references in object data, which needs the table.
    struct RawObject
    {
        SerializedObjectInfo info;
        int32_t type = 0;
        int16_t classID = -1;
        int16_t scriptTypeIndex = -1;
        bool stripped = false;
    };
    dynamic_array<RawObject> raw(kMemTempAlloc);
    raw.reserve(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        RawObject o;
        if (v >= 14)
        {
            reader.Align();
            reader.Read(o.info.pathID);
        }
        else
        {
            int32_t id32 = 0;
            reader.Read(id32);
            o.info.pathID = id32;
        }
        reader.Read(o.info.byteStart);
        reader.Read(o.info.byteSize);
        reader.Read(o.type);
        if (v <= 15)
            reader.Read(o.classID);
        if (v <= 10)
            reader.Skip(2);
        if (v >= 11 && v <= 16)
            reader.Read(o.scriptTypeIndex);
        if (v >= 15 && v <= 16)
        {
            uint8_t stripped = 0;
            reader.Read(stripped);
            o.stripped = stripped != 0;
        }
        if (reader.failed)
            return false;
        raw.push_back(o);
    }

    // Before version 11 script references live in the object data; read them before the table
    // that later versions store.
    dynamic_array<uint8_t> firstSeen(kMemTempAlloc);
    for (RawObject& o : raw)
    {
        uint32_t typeIndex;
        if (v >= 16)
        {
            if (o.type < 0 || static_cast<size_t>(o.type) >= m_Types.size())
                return false;
            typeIndex = static_cast<uint32_t>(o.type);
        }
        else
        {
            auto found = typeIndexByKey.find(o.type < 0 ? -1 : o.type);
            typeIndex = found != typeIndexByKey.end() ? found->second : 0;
            const TypeRecord* objectClass = ClassForPersistentTypeID(o.classID);
            SerializedType& entry = m_Types[typeIndex];
            if (entry.m_Class == nullptr || entry.m_Class->persistentTypeID == -1)
            {
                entry.m_Class = objectClass;
                entry.m_Comparable = false;
            }
            if (entry.GetPersistentTypeID() != (objectClass != nullptr ? objectClass->persistentTypeID : -1))
            {
                typeIndex = FindOrAddType(objectClass, o.stripped, o.scriptTypeIndex, static_cast<int32_t>(typeIndex));
                m_Types[typeIndex].m_Comparable = false;
            }
        }

        if (v <= 16)
        {
            if (v <= 10 && m_Types[typeIndex].GetPersistentTypeID() == kMonoBehaviourPersistentTypeID)
            {
                if (static_cast<uint64_t>(o.info.byteStart) + dataOffset + o.info.byteSize > dataEnd ||
                    !ExtractScriptReference(m_Types[typeIndex], static_cast<uint64_t>(o.info.byteStart) + dataOffset,
                                            o.info.byteSize, o.scriptTypeIndex))
                    return false;
            }
            if (firstSeen.size() < m_Types.size())
                firstSeen.resize_initialized(m_Types.size(), 0);
            SerializedType& entry = m_Types[typeIndex];
            if (!firstSeen[typeIndex])
            {
                firstSeen[typeIndex] = 1;
                entry.m_Stripped = o.stripped;
                entry.m_ScriptTypeIndex = o.scriptTypeIndex;
            }
            else if (entry.m_Stripped != o.stripped)
            {
                ErrorString(FormatString("Invalid serialized file. File: \"%s\"", m_Path.c_str()).c_str());
                return false;
            }
            else if (entry.m_ScriptTypeIndex != o.scriptTypeIndex)
            {
                const uint32_t moved = FindOrAddType(entry.m_Class, o.stripped, o.scriptTypeIndex, static_cast<int32_t>(typeIndex));
                if (firstSeen.size() < m_Types.size())
                    firstSeen.resize_initialized(m_Types.size(), 0);
                firstSeen[moved] = 1;
                typeIndex = moved;
            }
        }

        const uint64_t start = static_cast<uint64_t>(o.info.byteStart) + dataOffset;
        if (start > 0xFFFFFFFFull || start + o.info.byteSize > 0xFFFFFFFFull || start + o.info.byteSize > dataEnd)
            return false;
        o.info.byteStart = static_cast<uint32_t>(start);
        o.info.typeIndex = typeIndex;
        m_Objects.push_back(o.info);
    }
    return ParseTrailer(reader, v);
}

bool SerializedFile::ParseTrailer(MetadataReader& reader, uint32_t v)
{
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_ReadFlags & kBuiltinResourceFileFlag) == 0)
    {
        const char* text = m_EngineVersion.c_str();
        const char* lineFeed = std::strchr(text, '\n');
        const bool ok = lineFeed != nullptr ? std::strcmp(lineFeed + 1, "2") == 0
                                            : std::strcmp(text, kSerializedFileEngineVersion) == 0;
        if (!ok)
        {
            ErrorString(FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual "
                                     "version: %s.",
                                     m_Path.c_str(), kSerializedFileEngineVersion, text)
                            .c_str());
            return false;
        }
    }

    if (v >= 11)
    {
        int32_t count = 0;
        reader.Read(count);
        if (reader.failed || count < 0 || static_cast<size_t>(count) > reader.Remaining() / 8)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            SerializedScriptReference reference;
            reader.Read(reference.fileIndex);
            if (v >= 14)
            {
                reader.Align();
                reader.Read(reference.pathID);
            }
            else
            {
                int32_t id32 = 0;
                reader.Read(id32);
                reference.pathID = id32;
            }
            if (reader.failed)
                return false;
            m_ScriptReferences.push_back(reference);
        }
    }

    int32_t externalCount = 0;
    reader.Read(externalCount);
    if (reader.failed || externalCount < 0 || static_cast<size_t>(externalCount) > reader.Remaining())
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        SerializedExternal external;
        if (v >= 6 && reader.ReadStringInPlace() == nullptr)
            return false;
        if (v >= 5)
        {
            for (uint32_t& w : external.guid)
                reader.Read(w);
            reader.Read(external.type);
        }
        if (!reader.ReadString(external.pathName))
            return false;
        m_Externals.push_back(external);
    }
    if (v >= 5 && reader.ReadStringInPlace() == nullptr)
        return false;

    return !reader.failed && reader.position == reader.end;
}

void SerializedFile::RedirectClasses()
{
    // Whether a type entry's objects keep it depends on the entry alone: decided once per entry
    // (1 keep, 2 look again per object), so the objects of an entry that stays, nearly every one,
    // cost one look-up in this table.
    dynamic_array<uint8_t> decided(kMemTempAlloc);
    decided.resize_initialized(m_Types.size(), 0);
    for (SerializedObjectInfo& object : m_Objects)
    {
        const uint32_t entryIndex = object.typeIndex;
        if (entryIndex < decided.size() && decided[entryIndex] == 1)
            continue;
        const size_t typesBefore = m_Types.size();
        RedirectObjectClass(object);
        if (entryIndex < decided.size() && decided[entryIndex] == 0)
            decided[entryIndex] = object.typeIndex == entryIndex && m_Types.size() == typesBefore ? 1 : 2;
    }
}

void SerializedFile::RedirectObjectClass(SerializedObjectInfo& object)
{
    const uint32_t entryIndex = object.typeIndex;
    // A copy: adding a type entry may move the table.
    const SerializedType entry = m_Types[entryIndex];
    if (entry.m_Class == nullptr || ClassHasManagedReference(entry.m_Class))
    {
        if (entry.m_ScriptTypeIndex < 0 || static_cast<size_t>(entry.m_ScriptTypeIndex) >= m_ScriptReferences.size())
            return;
        const SerializedScriptReference& script = m_ScriptReferences[entry.m_ScriptTypeIndex];
        if (script.fileIndex < 1 || static_cast<size_t>(script.fileIndex) > m_Externals.size())
            return;
        const TypeRecord* builtin = BuiltinClassForScript(m_Externals[script.fileIndex - 1], script.pathID);
        if (builtin != nullptr)
            object.typeIndex = FindOrAddType(builtin, entry.m_Stripped, -1, static_cast<int32_t>(entryIndex));
    }
    else if (IsRedirectedClass(entry.m_Class))
    {
        const TypeRecord* target = ClassForPersistentTypeID(RedirectPersistentTypeID(entry.m_Class->persistentTypeID));
        object.typeIndex = FindOrAddType(target, entry.m_Stripped, -1, static_cast<int32_t>(entryIndex));
    }
}

const SerializedObjectInfo* SerializedFile::FindObject(int64_t pathID) const
{
    const SerializedObjectInfo* first = m_Objects.begin();
    const SerializedObjectInfo* last = m_Objects.end();
    if (first == last)
        return nullptr;
    // The table is sorted by path ID, and writers number objects 1, 2, 3...: where the IDs run
    // without gaps the object sits at its offset from the first one.
    const uint64_t offset = static_cast<uint64_t>(pathID) - static_cast<uint64_t>(first->pathID);
    if (offset < m_Objects.size() && first[offset].pathID == pathID)
        return first + offset;
    const SerializedObjectInfo* it =
        std::lower_bound(first, last, pathID, [](const SerializedObjectInfo& o, int64_t id) { return o.pathID < id; });
    return it != last && it->pathID == pathID ? it : nullptr;
}
