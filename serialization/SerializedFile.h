#pragma once
// SerializedFile: one opened serialized file. The open reads the 20-byte big-endian header and the
// metadata (engine version, types with their type trees, the object table sorted by path ID, script
// references and externals) and checks everything it reads against the bytes that are really
// there; object data stays in the file and is read later through the file's reader.
//
// Every format version up to 17 except 1 is accepted. Files may lie inside a larger container file
// (base offset); every position in the file is relative to that offset.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TypeRecord;
class TypeTree;
class CacheReaderBase;
class ResourceImage;

// Open results.
enum SerializedFileOpenResult : int32_t
{
    kSerializedFileOpenSuccess = 0,
    kSerializedFileDamaged = -1,
    kSerializedFileNewerFormat = 1,
    kSerializedFileTooLarge = 2,
};

// Format versions and limits.
inline constexpr uint32_t kCurrentSerializedFileVersion = 17;
inline constexpr uint64_t kMaxSerializedFileSize = 0xFFFFFFFEull;
inline constexpr uint32_t kSerializedFileHeaderSize = 20;
inline constexpr int32_t kSerializedFileTargetPlatform = 9;
inline constexpr const char* kSerializedFileEngineVersion = "9.4.30f1";
// A class whose stored layout is always treated as different from the current one.
inline constexpr int32_t kAlwaysConvertedPersistentTypeID = 2089858483;
inline constexpr int32_t kMonoBehaviourPersistentTypeID = 114;
inline constexpr int32_t kBuiltinScriptClassPersistentTypeID = 218;
inline constexpr int64_t kBuiltinScriptClassPathID = 12000;

// Read flags of a file.
inline constexpr uint32_t kSerializedFileReadFlag = 0x100;
inline constexpr uint32_t kBuiltinResourceFileFlag = 0x1000000;

// Names of the two built-in resource files.
inline constexpr const char* kDefaultResourcesPath = "library/vivov default resources";
inline constexpr const char* kEditorResourcesPath = "library/vivov editor resources";

// Class attribute kinds the serialization code reads from type records.
enum SerializationTypeAttributeKind : int32_t
{
    // value: pointer to an int32 count followed by that many former persistent type IDs.
    kTypeAttributeFormerPersistentTypeIDs = 0x53460001,
    // value: one former persistent type ID.
    kTypeAttributeFormerPersistentTypeID = 0x53460002,
    // value: getter (Object*) -> the object's managed-reference holder; carried by script components.
    kTypeAttributeManagedReference = 0x53460003,
};

// True when the class carries the managed-reference attribute.
bool ClassHasManagedReference(const TypeRecord* type);

struct SerializedType
{
    const TypeRecord* m_Class = nullptr;
    uint32_t m_ScriptHash[4] = {0, 0, 0, 0};
    uint32_t m_TypeHash[4] = {0, 0, 0, 0};
    bool m_Stripped = false;
    // The stored tree may be compared with the class's current one.
    bool m_Comparable = true;
    int16_t m_ScriptTypeIndex = -1;
    // Owned; null when the file carries no trees.
    TypeTree* m_Tree = nullptr;
    // -1 not known yet, 0 same as the current class layout, 1 different.
    int32_t m_LayoutDiffers = -1;

    int32_t GetPersistentTypeID() const;
};

struct SerializedObjectInfo
{
    int64_t pathID = 0;
    // Relative to the base offset; already includes the data offset.
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    uint32_t typeIndex = 0;
};

struct SerializedScriptReference
{
    int32_t fileIndex = 0;
    int64_t pathID = 0;
};

struct SerializedExternal
{
    core::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
};

class SerializedFile
{
public:
    explicit SerializedFile(MemLabelId label = kMemSerialization);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at `path` through a block-cached file reader (read-ahead off). images: up to
    // three side-file images handed over to the file (may be null). availableSize -1: the whole file.
    int32_t Open(const core::string& path, ResourceImage** images, size_t blockSize, uint64_t baseOffset,
                 uint32_t flags, int64_t availableSize = -1);
    // The same over a reader the caller made; the file takes ownership of it.
    int32_t OpenWithReader(CacheReaderBase* reader, const core::string& path, uint64_t baseOffset, uint32_t flags,
                           int64_t availableSize = -1);

    // Logs the message of a non-zero open result.
    static void ReportOpenFailure(const core::string& path, uint64_t size, int32_t result);

    // Binary search by path ID; null when absent.
    const SerializedObjectInfo* FindObject(int64_t pathID) const;
    // Index of the first type entry with the same class, stripped flag and script index (and, with a
    // source index, whose source has the same class); appends one otherwise.
    uint32_t FindOrAddType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t sourceIndex);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; destroys the file when it was the last.
    void Release();

    // Swaps the reader (bulk loads use a larger one); returns the previous one, still owned by the caller.
    CacheReaderBase* ReplaceReader(CacheReaderBase* reader);
    CacheReaderBase* GetReader() const { return m_Reader; }
    ResourceImage* GetResourceImage(int i) const { return m_ResourceImages[i]; }

    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    dynamic_array<SerializedType>& GetTypes() { return m_Types; }
    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<SerializedScriptReference>& GetScriptReferences() const { return m_ScriptReferences; }
    const dynamic_array<SerializedExternal>& GetExternals() const { return m_Externals; }
    dynamic_array<SerializedExternal>& GetExternals() { return m_Externals; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    uint64_t GetBaseOffset() const { return m_BaseOffset; }
    uint64_t GetAvailableSize() const { return m_AvailableSize; }
    uint64_t GetFileSize() const { return m_FileSize; }
    bool IsBigEndian() const { return m_BigEndian; }
    uint32_t GetReadFlags() const { return m_ReadFlags; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    bool IsExplicitlyOpened() const { return m_ExplicitlyOpened; }
    void SetExplicitlyOpened(bool v) { m_ExplicitlyOpened = v; }
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    ~SerializedFile();

    struct MetadataReader;
    int32_t ReadHeaderAndMetadata();
    bool ParseMetadata(MetadataReader& reader, uint32_t dataOffset, uint64_t dataEnd);
    // What follows the object table: the engine version check, script references and externals.
    bool ParseTrailer(MetadataReader& reader, uint32_t formatVersion);
    bool ReadType(MetadataReader& reader, SerializedType& type, int32_t& classKey);
    bool ReadBlobTypeTree(MetadataReader& reader, TypeTree& tree);
    bool ReadLegacyTypeTree(MetadataReader& reader, TypeTree& tree, size_t nodeIndex, int depth);
    bool ExtractScriptReference(const SerializedType& type, uint64_t dataStart, uint32_t byteSize, int16_t& scriptIndex);
    void RedirectClasses();
    void RedirectObjectClass(SerializedObjectInfo& object);

    MemLabelId m_Label;
    core::string m_Path;
    core::string m_EngineVersion;
    dynamic_array<SerializedType> m_Types;
    dynamic_array<SerializedObjectInfo> m_Objects;
    dynamic_array<SerializedScriptReference> m_ScriptReferences;
    dynamic_array<SerializedExternal> m_Externals;
    CacheReaderBase* m_Reader = nullptr;
    ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
    uint64_t m_BaseOffset = 0;
    uint64_t m_AvailableSize = 0;
    uint64_t m_FileSize = 0;
    uint32_t m_FormatVersion = 0;
    uint32_t m_ReadFlags = 0;
    int32_t m_TargetPlatform = 0;
    bool m_BigEndian = false;
    bool m_HasTypeTrees = true;
    bool m_ExplicitlyOpened = false;
    std::atomic<int32_t> m_RefCount{1};
};

// The table from former persistent type IDs to current ones, built from the classes' attributes.
void BuildClassIDRedirectionTable();
void ClearClassIDRedirectionTable();
// The current ID for a stored one: -1 for negative IDs, itself when not redirected.
int32_t RedirectPersistentTypeID(int32_t persistentTypeID);
bool IsRedirectedClass(const TypeRecord* type);

// Built-in class standing in for the script at (external, path ID); null when none.
const TypeRecord* BuiltinClassForScript(const SerializedExternal& external, int64_t pathID);
