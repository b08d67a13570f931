// Type tree nodes, name storage, navigation and comparison.
#include "serialization/TypeTree.h"

#include <cstring>

TypeTree::TypeTree(MemLabelId label) : m_NodeList(label), m_NameBuffer(label), m_FieldOffsets(label)
{
    m_NodeList.push_back(TypeTreeEntry());
}

TypeTree::TypeTree(const TypeTree& other)
    : m_NodeList(other.m_NodeList), m_NameBuffer(other.m_NameBuffer), m_FieldOffsets(other.m_FieldOffsets)
{
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_NodeList = other.m_NodeList;
        m_NameBuffer = other.m_NameBuffer;
        m_FieldOffsets = other.m_FieldOffsets;
    }
    return *this;
}

void TypeTree::Clear()
{
    m_NodeList.clear();
    m_NodeList.push_back(TypeTreeEntry());
    m_NameBuffer.clear();
    m_FieldOffsets.clear();
}

TypeTreeIterator TypeTree::Root() const
{
    return TypeTreeIterator(this, 0);
}

TypeTreeIterator TypeTree::AppendChild(const TypeTreeIterator& parent)
{
    TypeTreeEntry e;
    e.m_Depth = static_cast<uint8_t>(m_NodeList[parent.Index()].m_Depth + 1);
    m_NodeList.push_back(e);
    return TypeTreeIterator(this, m_NodeList.size() - 1);
}

uint32_t TypeTree::StoreName(const char* name)
{
    const char* common = CommonStringTable::Find(name);
    if (common != nullptr)
        return static_cast<uint32_t>(common - kCommonStringBuffer) | kCommonStringOffsetFlag;

    size_t length = std::strlen(name);
    const char* buffer = m_NameBuffer.data();
    size_t size = m_NameBuffer.size();
    for (size_t at = 0; at < size;)
    {
        const char* end = static_cast<const char*>(std::memchr(buffer + at, 0, size - at));
        size_t n = end != nullptr ? static_cast<size_t>(end - (buffer + at)) : size - at;
        if (n == length && std::memcmp(buffer + at, name, length) == 0)
            return static_cast<uint32_t>(at);
        at += n + 1;
    }
    uint32_t offset = static_cast<uint32_t>(size);
    m_NameBuffer.resize_uninitialized(size + length + 1);
    std::memcpy(m_NameBuffer.data() + size, name, length + 1);
    return offset;
}

void TypeTree::SetTypeName(const TypeTreeIterator& it, const char* name)
{
    m_NodeList[it.Index()].m_TypeNameOffset = StoreName(name);
}

void TypeTree::SetFieldName(const TypeTreeIterator& it, const char* name)
{
    m_NodeList[it.Index()].m_FieldNameOffset = StoreName(name);
}

void TypeTree::SetFieldOffset(const TypeTreeIterator& it, int32_t offset)
{
    size_t index = it.Index();
    if (m_FieldOffsets.size() <= index)
        m_FieldOffsets.resize_initialized(index + 1, -1);
    m_FieldOffsets[index] = offset;
}

const char* TypeTree::GetName(uint32_t offset) const
{
    if ((offset & kCommonStringOffsetFlag) != 0)
    {
        uint32_t at = offset & ~kCommonStringOffsetFlag;
        return at < kCommonStringBufferSize ? kCommonStringBuffer + at : nullptr;
    }
    return offset < m_NameBuffer.size() ? m_NameBuffer.data() + offset : nullptr;
}

// ---- iterator ----

const char* TypeTreeIterator::TypeName() const
{
    const char* n = m_Tree->GetName(GetNode().m_TypeNameOffset);
    return n != nullptr ? n : "";
}

const char* TypeTreeIterator::Name() const
{
    const char* n = m_Tree->GetName(GetNode().m_FieldNameOffset);
    return n != nullptr ? n : "";
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    const dynamic_array<TypeTreeEntry>& nodes = m_Tree->Nodes();
    size_t next = m_Index + 1;
    if (next < nodes.size() && nodes[next].m_Depth == nodes[m_Index].m_Depth + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    const dynamic_array<TypeTreeEntry>& nodes = m_Tree->Nodes();
    uint8_t depth = nodes[m_Index].m_Depth;
    for (size_t i = m_Index + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Depth <= depth)
            return nodes[i].m_Depth == depth ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const dynamic_array<TypeTreeEntry>& nodes = m_Tree->Nodes();
    uint8_t depth = nodes[m_Index].m_Depth;
    if (depth == 0)
        return TypeTreeIterator();
    for (size_t i = m_Index; i-- > 0;)
    {
        if (nodes[i].m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator n = it.NextSibling(); !n.IsNull(); n = n.NextSibling())
        it = n;
    return it;
}

int32_t TypeTreeIterator::FieldOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->FieldOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    const char* dot = std::strchr(path, '.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
    for (TypeTreeIterator c = Children(); !c.IsNull(); c = c.NextSibling())
    {
        const char* name = c.Name();
        if (std::strncmp(name, path, length) == 0 && name[length] == 0)
            return dot != nullptr ? c.FindByPath(dot + 1) : c;
    }
    return TypeTreeIterator();
}

// ---- comparison ----

bool TypeNamesEqual(const char* a, const char* b)
{
    if (a == b)
        return true;
    if (IsCommonString(a) && IsCommonString(b))
        return false;
    return std::strcmp(a, b) == 0;
}

bool IsTypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeEntry& x = a.GetNode();
    const TypeTreeEntry& y = b.GetNode();
    if (x.m_ByteSize != y.m_ByteSize || x.m_Version != y.m_Version ||
        ((x.m_MetaFlag ^ y.m_MetaFlag) & 0x4000u) != 0)
        return false;
    if (!TypeNamesEqual(a.Name(), b.Name()) || !TypeNamesEqual(a.TypeName(), b.TypeName()))
        return false;
    TypeTreeIterator ca = a.Children();
    TypeTreeIterator cb = b.Children();
    while (!ca.IsNull() && !cb.IsNull())
    {
        if (!IsTypeTreeEqual(ca, cb))
            return false;
        ca = ca.NextSibling();
        cb = cb.NextSibling();
    }
    return ca.IsNull() && cb.IsNull();
}

bool IsTypeTreeEqual(const TypeTree& a, const TypeTree& b)
{
    return IsTypeTreeEqual(a.Root(), b.Root());
}

bool IsTypeTreeWellFormed(const TypeTree& tree)
{
    const dynamic_array<TypeTreeEntry>& nodes = tree.Nodes();
    if (nodes.empty() || nodes[0].m_Depth != 0)
        return false;
    const dynamic_array<char>& buffer = tree.NameBuffer();
    if (!buffer.empty() && buffer[buffer.size() - 1] != 0)
        return false;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (i > 0 && (nodes[i].m_Depth == 0 || nodes[i].m_Depth > nodes[i - 1].m_Depth + 1))
            return false;
        if (tree.GetName(nodes[i].m_TypeNameOffset) == nullptr || tree.GetName(nodes[i].m_FieldNameOffset) == nullptr)
            return false;
    }
    return true;
}
