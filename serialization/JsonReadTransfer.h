#pragma once
// The JSON reader: a transfer kind that fills values from a parsed JSON document instead of a byte
// stream. Every value's read routine looks its member up by name in the current JSON object; an
// absent member leaves the value exactly as it was. The document model stays behind opaque node
// pointers so that the parser library is only seen by the reader's own unit.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "serialization/TransferBase.h"

struct ColorRGBA32;
class Gradient;

class JsonReadTransfer
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;
    static constexpr bool kIsJson = true;

    // Nested objects and arrays deeper than this are refused as a parse error (code 16), so hostile
    // text cannot exhaust the stack.
    static constexpr int kMaxNestingDepth = 256;

    // Parses NUL-terminated UTF-8 text. With inSitu the buffer is decoded in place and must outlive
    // the reader; otherwise the text is only read.
    JsonReadTransfer(char* text, uint32_t flags, bool inSitu);
    JsonReadTransfer(const char* text, uint32_t flags);
    ~JsonReadTransfer();
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    // The parser's error code (0 = none) and the byte offset where it stopped.
    int GetParseErrorCode() const { return m_ParseError; }
    size_t GetParseErrorOffset() const { return m_ParseErrorOffset; }
    bool IsRootObject() const;

    uint32_t GetOptions() const { return m_Flags; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    void Align() {}
    void SetVersion(int version) { m_DeclaredVersion = version; }
    int GetDeclaredVersion() const { return m_DeclaredVersion; }
    // The version stored with the value being read ("serializedVersion"; 1 when absent).
    int GetDataVersion();
    bool IsStoredVersionCurrent() { return GetDataVersion() >= m_DeclaredVersion; }
    bool IsVersion(int version) { return GetDataVersion() == version; }
    bool IsVersionAtMost(int version) { return GetDataVersion() <= version; }
    void AddMetaFlag(uint32_t flags);
    uint32_t CurrentMetaFlags() const { return m_Entries.back().metaFlags; }
    bool DidReadLastField() const { return m_DidReadLastField; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

    void TransferTypelessDataHeader(uint32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessDataBytes(uint32_t, void*) {}
    void TransferStreamingInfo(int, const char*, StreamingInfo&, void* = nullptr) {}

    // ---- the field frame, for read routines that are not plain value types ----
    struct Frame
    {
        const void* node;
        const char* typeName;
    };
    // Looks the member up in the current object. Found: it becomes the current node (with the type
    // name), an entry is pushed and true is returned; EndField must follow. Not found: false and
    // nothing to undo.
    bool BeginField(const char* name, const char* typeName, uint32_t metaFlags, Frame& saved);
    // Pops the entry, restores the saved node and marks the field as read.
    void EndField(const Frame& saved);

    enum NodeKind
    {
        kNodeNone,
        kNodeNull,
        kNodeBool,
        kNodeNumber,
        kNodeString,
        kNodeArray,
        kNodeObject,
    };
    NodeKind CurrentKind() const;
    // Element count of the current array node (0 for other nodes).
    size_t CurrentArraySize() const;
    // Makes element i of the current array node current (with the element type name); the returned
    // frame restores the array.
    Frame EnterElement(size_t index, const char* typeName);
    void Restore(const Frame& saved);
    // The "Unexpected node type." report of array reads.
    static void ReportUnexpectedNode();

    // Scalar conversions of the current node.
    void ReadScalar(bool& value);
    void ReadScalar(char& value);
    void ReadScalar(int8_t& value);
    void ReadScalar(uint8_t& value);
    void ReadScalar(int16_t& value);
    void ReadScalar(uint16_t& value);
    void ReadScalar(int32_t& value);
    void ReadScalar(uint32_t& value);
    void ReadScalar(int64_t& value);
    void ReadScalar(uint64_t& value);
    void ReadScalar(float& value);
    void ReadScalar(double& value);
    void ReadScalar(core::string& value);
    // An object reference's members into an instance ID.
    void ReadReference(int32_t& instanceID);
    void ReadColor32(ColorRGBA32& color);
    void ReadGradient(Gradient& gradient);

private:
    template<class T>
    void ReadValue(T& data);
    void Parse(char* text, bool inSitu);
    const void* FindMember(const char* typeName, const void* node, const char* name) const;

    struct Entry
    {
        int32_t dataVersion;
        uint32_t metaFlags;
    };

    uint32_t m_Flags;
    int m_DeclaredVersion = 0;
    const char* m_CurrentTypeName = nullptr;
    bool m_DidReadLastField = false;
    const void* m_CurrentNode = nullptr;
    std::vector<Entry> m_Entries;
    void* m_Document = nullptr;
    char* m_OwnedText = nullptr;
    int m_ParseError = 0;
    size_t m_ParseErrorOffset = 0;
};

template<class T>
void JsonReadTransfer::ReadValue(T& data)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (std::is_enum_v<T>)
    {
        std::underlying_type_t<T> v = static_cast<std::underlying_type_t<T> >(data);
        ReadScalar(v);
        data = static_cast<T>(v);
    }
    else if constexpr (shape == TransferShape::kBasic)
        ReadScalar(data);
    else if constexpr (shape == TransferShape::kString)
    {
        if constexpr (std::is_same_v<T, core::string>)
            ReadScalar(data);
    }
    else if constexpr (shape == TransferShape::kPPtr)
    {
        int32_t id = 0;
        ReadReference(id);
        data.SetInstanceID(id);
    }
    else if constexpr (shape == TransferShape::kContainer)
    {
        typedef TransferDetail::ContainerTraits<T> Traits;
        if constexpr (!Traits::kIsAssociative)
        {
            const NodeKind kind = CurrentKind();
            if (kind == kNodeNull)
                Traits::Resize(data, 0);
            else if (kind == kNodeArray)
            {
                typedef typename Traits::element_type Element;
                const size_t count = CurrentArraySize();
                Traits::Resize(data, count);
                const char* elementType = TypeNameOf<Element>();
                for (size_t i = 0; i < count; ++i)
                {
                    Frame saved = EnterElement(i, elementType);
                    ReadValue(data[i]);
                    Restore(saved);
                }
            }
            else
                ReportUnexpectedNode();
        }
    }
    else if constexpr (std::is_same_v<T, ColorRGBA32>)
        ReadColor32(data);
    else if constexpr (std::is_same_v<T, Gradient>)
        ReadGradient(data);
    else
        SerializeTraits<T>::Transfer(data, *this);
}

template<class T>
void JsonReadTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    Frame saved;
    if (!BeginField(name, TypeNameOf<T>(), metaFlags, saved))
        return;
    ReadValue(data);
    EndField(saved);
}
