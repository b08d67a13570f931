#pragma once
// TypeTree: the serialized layout of one class as a flat pre-order list of 24-byte nodes (field
// name, type name, byte size, version, array marker, serial index, meta flags). Depth alone carries
// the structure. Names are offsets: bit 31 set = offset in the built-in common-name buffer, else
// offset in the tree's own name buffer. Serialized files store exactly this node layout.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/dynamic_array.h"

// The name table whose offsets type trees store (the core's common-name buffer).
inline constexpr size_t kBuiltinNameTableSize = kCommonStringBufferSize;
inline const char* const BuiltinNameTable = kCommonStringBuffer;

struct TypeTreeEntry
{
    int16_t m_Version = 1;
    uint8_t m_Depth = 0;
    uint8_t m_IsArray = 0;
    uint32_t m_TypeNameOffset = 0;
    uint32_t m_FieldNameOffset = 0;
    int32_t m_ByteSize = -1;
    int32_t m_Index = -1;
    uint32_t m_MetaFlag = 0;
};
static_assert(sizeof(TypeTreeEntry) == 24, "TypeTreeEntry is a file format record");

class TypeTreeIterator;

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Back to a single root node (version 1, byte size -1, index -1, no names).
    void Clear();

    TypeTreeIterator Root() const;
    // Appends a child of `parent` at the end of the node list (children must be added depth-first).
    TypeTreeIterator AppendChild(const TypeTreeIterator& parent);
    void SetTypeName(const TypeTreeIterator& it, const char* name);
    void SetFieldName(const TypeTreeIterator& it, const char* name);
    void SetFieldOffset(const TypeTreeIterator& it, int32_t offset);
    // Node i's name for a raw offset; null when the offset lies outside both buffers.
    const char* GetName(uint32_t offset) const;

    dynamic_array<TypeTreeEntry>& Nodes() { return m_NodeList; }
    const dynamic_array<TypeTreeEntry>& Nodes() const { return m_NodeList; }
    dynamic_array<char>& NameBuffer() { return m_NameBuffer; }
    const dynamic_array<char>& NameBuffer() const { return m_NameBuffer; }
    const dynamic_array<int32_t>& FieldOffsets() const { return m_FieldOffsets; }
    size_t NodeCount() const { return m_NodeList.size(); }

private:
    uint32_t StoreName(const char* name);

    dynamic_array<TypeTreeEntry> m_NodeList;
    dynamic_array<char> m_NameBuffer;
    dynamic_array<int32_t> m_FieldOffsets;
};

// A (tree, node position) pair; the null iterator has no tree. Valid while the node list is not
// reallocated.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* Tree() const { return m_Tree; }
    size_t Index() const { return m_Index; }

    const TypeTreeEntry& GetNode() const { return m_Tree->Nodes()[m_Index]; }
    const char* TypeName() const;
    const char* Name() const;
    TypeTreeIterator Children() const;
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastSibling() const;
    int32_t FieldOffset() const;
    // Dotted path below this node ("a.b"); only the first child of each name is followed.
    TypeTreeIterator FindByPath(const char* path) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Index == o.m_Index; }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

// Two subtrees are equal when byte size, version, field and type names and the align-after bit
// agree at every node, with the same children in the same order.
bool IsTypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
bool IsTypeTreeEqual(const TypeTree& a, const TypeTree& b);

// Names compare by pointer when both lie in the common-name buffer, by content otherwise.
bool TypeNamesEqual(const char* a, const char* b);

// Structural checks of a tree read from outside: depths start at 0, rise by at most one per node and
// never return to 0; every name offset resolves to a terminated name. False when damaged.
bool IsTypeTreeWellFormed(const TypeTree& tree);
