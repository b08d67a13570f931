// Type-tree build: opening and closing nodes, sizes, alignment marks, indices and field offsets.
#include "serialization/TypeTreeBuildTransfer.h"

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, uint32_t options, const void* object, size_t objectSize,
                                             const void* managedInstance, size_t managedSize)
    : m_Tree(tree), m_Options(options), m_Object(static_cast<const uint8_t*>(object)), m_ObjectSize(objectSize),
      m_Managed(static_cast<const uint8_t*>(managedInstance)), m_ManagedSize(managedSize)
{
}

TypeTreeIterator TypeTreeBuildTransfer::GetActiveNode() const
{
    if (m_Stack.empty())
        return TypeTreeIterator();
    return TypeTreeIterator(&m_Tree, m_Stack.back().index);
}

void TypeTreeBuildTransfer::BeginTransfer(const char* name, const char* typeName, const void* valueAddress, uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (m_Stack.empty())
    {
        node = m_Tree.Root();
        m_Tree.Nodes()[0].m_MetaFlag = metaFlags;
    }
    else
    {
        OpenNode& parent = m_Stack.back();
        uint32_t parentFlags = m_Tree.Nodes()[parent.index].m_MetaFlag;
        node = m_Tree.AppendChild(TypeTreeIterator(&m_Tree, parent.index));
        parent.lastChild = node.Index();
        m_Tree.Nodes()[node.Index()].m_MetaFlag = (metaFlags | parentFlags) & ~static_cast<uint32_t>(kAnyChildAlignsFlag);
    }
    m_Tree.SetTypeName(node, typeName);
    m_Tree.SetFieldName(node, name);
    TypeTreeEntry& e = m_Tree.Nodes()[node.Index()];
    e.m_ByteSize = 0;
    if ((e.m_MetaFlag & kUnindexedFlag) != 0 && (m_Options & kNoIndexForFlagged) != 0)
        e.m_Index = -1;
    else
        e.m_Index = m_NextIndex++;

    if (valueAddress != nullptr && m_Object != nullptr)
    {
        const uint8_t* v = static_cast<const uint8_t*>(valueAddress);
        int32_t d = static_cast<int32_t>(v - m_Object);
        if (d >= 0 && static_cast<size_t>(d) < m_ObjectSize)
            m_Tree.SetFieldOffset(node, d);
        else if (m_Managed != nullptr)
        {
            int32_t m = static_cast<int32_t>(v - m_Managed);
            if (m >= 0 && static_cast<size_t>(m) < m_ManagedSize)
                m_Tree.SetFieldOffset(node, static_cast<int32_t>(static_cast<uint32_t>(m) | 0x80000000u));
        }
    }
    m_Stack.push_back(OpenNode{node.Index(), static_cast<size_t>(-1)});
}

void TypeTreeBuildTransfer::EndTransfer()
{
    size_t child = m_Stack.back().index;
    m_Stack.pop_back();
    if (m_Stack.empty())
        return;
    TypeTreeEntry& c = m_Tree.Nodes()[child];
    TypeTreeEntry& f = m_Tree.Nodes()[m_Stack.back().index];
    f.m_ByteSize = (f.m_ByteSize != -1 && c.m_ByteSize != -1) ? f.m_ByteSize + c.m_ByteSize : -1;
    if ((c.m_MetaFlag & kAnyChildAlignsFlag) != 0)
        f.m_MetaFlag |= kAnyChildAlignsFlag;
}

void TypeTreeBuildTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.Nodes()[m_Stack.back().index].m_IsArray = 1;
    TransferBasicNode(countAddress, CommonName(kCommonString_size), CommonName(kCommonString_int), 4, 0);
}

void TypeTreeBuildTransfer::EndArrayTransfer()
{
    m_Tree.Nodes()[m_Stack.back().index].m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeBuildTransfer::SetVersion(int version)
{
    if (!m_Stack.empty())
        m_Tree.Nodes()[m_Stack.back().index].m_Version = static_cast<int16_t>(version);
}

void TypeTreeBuildTransfer::Align()
{
    if (m_Stack.empty() || m_Stack.back().lastChild == static_cast<size_t>(-1))
        return;
    m_Tree.Nodes()[m_Stack.back().lastChild].m_MetaFlag |= kAlignAfterFlag;
    m_Tree.Nodes()[m_Stack.back().index].m_MetaFlag |= kAnyChildAlignsFlag;
}

void TypeTreeBuildTransfer::AddMetaFlag(uint32_t flags)
{
    if (!m_Stack.empty())
        m_Tree.Nodes()[m_Stack.back().index].m_MetaFlag |= flags;
}

void TypeTreeBuildTransfer::SetByteSize(int32_t size)
{
    m_Tree.Nodes()[m_Stack.back().index].m_ByteSize = size;
}

void TypeTreeBuildTransfer::TransferReferenceMembers(const void* address)
{
    TransferBasicNode(address, "m_FileID", CommonName(kCommonString_int), 4,
                      kNotAnimatableFlag | kHideInEditorFlag);
    TransferBasicNode(nullptr, "m_PathID", CommonName(kCommonString_SInt64), 8, kNotAnimatableFlag | kHideInEditorFlag);
}

void TypeTreeBuildTransfer::TransferStringMembers()
{
    BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), nullptr, kHideInEditorFlag);
    TransferBasicNode(nullptr, CommonName(kCommonString_data), CommonName(kCommonString_char), 1, 0);
    EndArrayTransfer();
    Align();
}

void TypeTreeBuildTransfer::TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, CommonName(kCommonString_TypelessData), &size, metaFlags);
    TransferBasicNode(nullptr, CommonName(kCommonString_data), CommonName(kCommonString_UInt8), 1, metaFlags);
    EndArrayTransfer();
    Align();
}

void TypeTreeBuildTransfer::TransferStreamingInfo(int, const char* name, StreamingInfo& info, void*)
{
    BeginTransfer(name, "StreamingInfo", &info, 0);
    TransferBasicNode(&info.offset, "offset", CommonName(kCommonString_unsigned_int), 4, 0);
    TransferBasicNode(&info.size, "size", CommonName(kCommonString_unsigned_int), 4, 0);
    Transfer(info.path, "path", 0);
    EndTransfer();
}
