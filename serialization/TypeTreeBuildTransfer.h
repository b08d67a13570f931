#pragma once
// TypeTreeBuildTransfer: runs a class's transfer routine and records one type-tree node per field
// (field name, type name, byte size, version, serial index, meta flags and, for fields inside the
// described object, their byte offset).

#include "serialization/SerializationTypes.h"
#include "serialization/TransferBase.h"
#include "serialization/TypeTree.h"

class TypeTreeBuildTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = true;
    static constexpr bool kIsRemap = false;

    // The object range [object, object + objectSize) and the managed instance's range give the
    // byte offsets of fields; pass null to record none.
    TypeTreeBuildTransfer(TypeTree& tree, uint32_t options, const void* object = nullptr, size_t objectSize = 0,
                          const void* managedInstance = nullptr, size_t managedSize = 0);

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }

    void BeginTransfer(const char* name, const char* typeName, const void* valueAddress, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    bool IsStoredVersionCurrent() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }
    void Align();
    // Adds flags to the open node (value types mark themselves, e.g. compact vectors).
    void AddMetaFlag(uint32_t flags);
    // Sets the open node's byte size (for basic values).
    void SetByteSize(int32_t size);
    TypeTreeIterator GetActiveNode() const;
    TypeTree& GetTree() { return m_Tree; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void Transfer(const T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(const_cast<T&>(data), name, metaFlags);
    }

    void TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataBytes(uint32_t, const void*) {}
    void TransferStreamingInfo(int, const char* name, StreamingInfo& info, void* = nullptr);

    // A basic value node of the given type name and size.
    void TransferBasicNode(const void* address, const char* name, const char* typeName, int32_t byteSize, uint32_t metaFlags)
    {
        BeginTransfer(name, typeName, address, metaFlags);
        SetByteSize(byteSize);
        EndTransfer();
    }
    // The two members of a reference node.
    void TransferReferenceMembers(const void* address);
    // A string node's members: "Array" (flag 0x1) of "char", then the alignment.
    void TransferStringMembers();

private:
    struct OpenNode
    {
        size_t index;
        size_t lastChild; // (size_t)-1 while the node has no child
    };

    TypeTree& m_Tree;
    uint32_t m_Options;
    const uint8_t* m_Object;
    size_t m_ObjectSize;
    const uint8_t* m_Managed;
    size_t m_ManagedSize;
    int32_t m_NextIndex = 0;
    dynamic_array<OpenNode> m_Stack{kMemTempAlloc};
};

template<class T>
void TypeTreeBuildTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (shape == TransferShape::kBasic)
        TransferBasicNode(&data, name, BasicTypeName<T>(), static_cast<int32_t>(sizeof(T)), metaFlags);
    else if constexpr (shape == TransferShape::kString)
    {
        BeginTransfer(name, CommonName(kCommonString_string), &data, metaFlags);
        TransferStringMembers();
        EndTransfer();
    }
    else if constexpr (shape == TransferShape::kPPtr || shape == TransferShape::kObjectPointer)
    {
        BeginTransfer(name, TypeNameOf<T>(), &data, metaFlags);
        TransferReferenceMembers(&data);
        EndTransfer();
    }
    else if constexpr (shape == TransferShape::kContainer)
    {
        typedef TransferDetail::ContainerTraits<T> Traits;
        BeginTransfer(name, Traits::TypeName(), &data, metaFlags);
        BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), nullptr, 0);
        typename Traits::element_type element{};
        Transfer(element, CommonName(kCommonString_data), 0);
        EndArrayTransfer();
        if constexpr (Traits::kAlignsAfter)
            Align();
        EndTransfer();
    }
    else
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
}
