// Converting read: field lookup in the stored tree, stored sizes, array element addressing.
#include "serialization/ConvertingRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
bool HasFixedLayout(const TypeTreeEntry& e)
{
    return e.m_ByteSize != -1 && (e.m_MetaFlag & (kAlignAfterFlag | kAnyChildAlignsFlag)) == 0;
}

size_t AlignPosition(size_t position)
{
    return (position + 3) & ~static_cast<size_t>(3);
}
} // namespace

ConvertingReadTransfer::ConvertingReadTransfer()
{
    m_Positions.reserve(64);
    m_Arrays.reserve(64);
}

void ConvertingReadTransfer::Setup(const TypeTreeIterator& storedRoot, size_t basePosition, size_t dataSize, uint32_t options,
                                   MemLabelId label)
{
    m_OldBaseType = storedRoot;
    m_BasePosition = basePosition;
    m_DataSize = dataSize;
    m_Options = options;
    m_MemLabel = label;
    m_Positions.clear();
    m_Arrays.clear();
    m_DidReadLastField = false;
}

TypeTreeIterator ConvertingReadTransfer::GetActiveNode() const
{
    return m_Positions.empty() ? TypeTreeIterator() : m_Positions.back().node;
}

size_t ConvertingReadTransfer::GetActivePosition() const
{
    return m_Positions.empty() ? m_BasePosition : m_Positions.back().position;
}

int32_t ConvertingReadTransfer::CheckedCount(int32_t count)
{
    // Every stored element takes space in the object's data, except elements of size 0, which no
    // sensible layout repeats more often than the data has bytes.
    if (count < 0 || static_cast<size_t>(count) > m_DataSize)
    {
        m_Cache.MarkCorrupted();
        return 0;
    }
    return count;
}

size_t ConvertingReadTransfer::StoredSizeOf(const TypeTreeIterator& node, size_t position)
{
    const size_t limit = m_BasePosition + m_DataSize;
    const TypeTreeEntry& e = node.GetNode();
    if (m_Cache.IsOutOfBounds() || position > limit)
    {
        m_Cache.MarkCorrupted();
        return limit + 1;
    }
    if (e.m_ByteSize == -1 || (e.m_MetaFlag & kAnyChildAlignsFlag) != 0)
    {
        if (e.m_IsArray)
        {
            int32_t count = 0;
            m_Cache.ReadAt(&count, 4, position);
            if (ConvertEndianess())
                SwapEndianBytes(count);
            position += 4;
            TypeTreeIterator sizeNode = node.Children();
            TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.NextSibling();
            if (count < 0 || static_cast<size_t>(count) > limit - std::min(limit, position) + 1)
            {
                if (count != 0)
                {
                    m_Cache.MarkCorrupted();
                    return limit + 1;
                }
            }
            if (!element.IsNull() && count > 0)
            {
                const TypeTreeEntry& el = element.GetNode();
                if (HasFixedLayout(el))
                    position += static_cast<size_t>(count) * static_cast<size_t>(el.m_ByteSize);
                else
                {
                    for (int32_t i = 0; i < count && position <= limit; ++i)
                        position = StoredSizeOf(element, position);
                }
            }
        }
        else
        {
            for (TypeTreeIterator c = node.Children(); !c.IsNull() && position <= limit; c = c.NextSibling())
                position = StoredSizeOf(c, position);
        }
    }
    else
        position += static_cast<size_t>(e.m_ByteSize);
    if ((e.m_MetaFlag & kAlignAfterFlag) != 0)
        position = AlignPosition(position);
    return position;
}

int ConvertingReadTransfer::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool acceptAnyType)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastField = false;

    if (m_Positions.empty())
    {
        if (std::strcmp(name, m_OldBaseType.Name()) != 0)
            ErrorString("name != m_OldBaseType.Name()");
        m_Positions.push_back(Record{m_OldBaseType, typeName, m_BasePosition, 1, m_OldBaseType.Children(), m_BasePosition});
        return kMatchesType;
    }

    TypeTreeIterator match;
    size_t position = 0;
    {
        Record& top = m_Positions.back();
        // Quick scan from where the last request of this field ended.
        size_t p = top.childPosition;
        for (TypeTreeIterator c = top.childCursor; !c.IsNull(); c = c.NextSibling())
        {
            if (std::strcmp(c.Name(), name) == 0)
            {
                match = c;
                position = p;
                break;
            }
            p = StoredSizeOf(c, p);
        }
        // Full scan, accepting registered old names too.
        if (match.IsNull())
        {
            const AllowedNameSet* local = FindAllowedNameConversions(m_LocalNames, top.typeName, name);
            const AllowedNameSet* global = FindAllowedNameConversions(GetAllowedNameConversions(), top.typeName, name);
            p = top.position;
            for (TypeTreeIterator c = top.node.Children(); !c.IsNull(); c = c.NextSibling())
            {
                const char* stored = c.Name();
                if (std::strcmp(stored, name) == 0 || (local != nullptr && local->count(stored) != 0) ||
                    (global != nullptr && global->count(stored) != 0))
                {
                    match = c;
                    position = p;
                    break;
                }
                p = StoredSizeOf(c, p);
            }
        }
        if (match.IsNull())
            return kNotFound;
        top.childCursor = match;
        top.childPosition = position;

        // Elements of an array: the match is element 0; find element i.
        if (top.node.GetNode().m_IsArray && match.Index() != top.node.Index() + 1 && !m_Arrays.empty())
        {
            ArrayRecord& array = m_Arrays.back();
            int32_t i = array.counter;
            const TypeTreeEntry& el = match.GetNode();
            if (HasFixedLayout(el))
                position += static_cast<size_t>(i) * static_cast<size_t>(el.m_ByteSize);
            else
            {
                int32_t at = 0;
                if (array.cachedIndex <= i)
                {
                    at = array.cachedIndex;
                    position = array.cachedPosition;
                }
                for (; at < i; ++at)
                    position = StoredSizeOf(match, position);
                array.cachedIndex = i;
                array.cachedPosition = position;
            }
            array.counter = i + 1;
        }
    }

    m_Positions.push_back(Record{match, typeName, position, 1, match.Children(), position});

    const TypeTreeEntry& e = match.GetNode();
    if (TypeNamesEqual(match.TypeName(), typeName))
    {
        if (e.m_ByteSize == -1)
            return kMatchesType;
        return (e.m_MetaFlag & (kAlignAfterFlag | kAnyChildAlignsFlag)) == 0 ? kFastPathMatchesType : kMatchesType;
    }
    if (acceptAnyType)
        return kMatchesType;
    if (converter != nullptr)
        *converter = FindConverter(match.TypeName(), typeName);
    return kNeedConversion;
}

void ConvertingReadTransfer::EndTransfer()
{
    m_Positions.pop_back();
    m_DidReadLastField = true;
}

bool ConvertingReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    ConversionFunction converter = nullptr;
    int r = BeginTransfer(CommonName(kCommonString_size), CommonName(kCommonString_int), &converter, false);
    if (r > 0)
        ReadStored(count);
    else if (r == kNeedConversion && converter != nullptr)
        converter(&count, *this);
    if (r != kNotFound)
        EndTransfer();
    m_Arrays.push_back(ArrayRecord{0, 0x7fffffff, static_cast<size_t>(-1)});
    return true;
}

void ConvertingReadTransfer::EndArrayTransfer()
{
    m_Arrays.pop_back();
    m_Positions.pop_back();
    m_DidReadLastField = true;
}

void ConvertingReadTransfer::SetVersion(int version)
{
    if (!m_Positions.empty())
        m_Positions.back().version = version;
}

bool ConvertingReadTransfer::IsStoredVersionCurrent() const
{
    return !m_Positions.empty() && m_Positions.back().node.GetNode().m_Version == m_Positions.back().version;
}

bool ConvertingReadTransfer::IsVersion(int version) const
{
    return !m_Positions.empty() && m_Positions.back().node.GetNode().m_Version == version;
}

bool ConvertingReadTransfer::IsVersionAtMost(int version) const
{
    return !m_Positions.empty() && m_Positions.back().node.GetNode().m_Version <= version;
}

void ConvertingReadTransfer::SetCurrentTypeName(const char* typeName)
{
    if (!m_Positions.empty())
        m_Positions.back().typeName = typeName;
}

void ConvertingReadTransfer::TransferString(core::string& text)
{
    int32_t count = static_cast<int32_t>(text.size());
    if (!BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), count))
        return;
    count = CheckedCount(count);
    text.resize(static_cast<size_t>(count));
    if (count > 0)
    {
        int r = BeginTransfer(CommonName(kCommonString_data), CommonName(kCommonString_char), nullptr, false);
        if (r != kNotFound)
        {
            char* out = text.begin();
            m_Arrays.back().counter = 0;
            if (r == kFastPathMatchesType && GetActiveNode().GetNode().m_ByteSize == 1)
            {
                // The characters are contiguous: one checked read from the first one.
                m_Cache.SetPosition(GetActivePosition());
                if (m_Cache.IsOutOfBounds())
                    std::memset(out, 0, static_cast<size_t>(count));
                else
                    m_Cache.ReadLarge(out, static_cast<size_t>(count));
                m_Arrays.back().counter = count;
                EndTransfer();
            }
            else
            {
                EndTransfer();
                for (int32_t i = 0; i < count; ++i)
                    TransferBasic(out[i], CommonName(kCommonString_data), CommonName(kCommonString_char));
            }
        }
    }
    EndArrayTransfer();
}

void ConvertingReadTransfer::TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t)
{
    int32_t count = 0;
    if (!BeginArrayTransfer(name, CommonName(kCommonString_TypelessData), count))
    {
        size = 0;
        return;
    }
    EndArrayTransfer();
    // The bytes follow the count; they must fit in what is left of the object's data.
    if (count < 0 || static_cast<size_t>(count) > m_Cache.GetRemainingBytes())
    {
        m_Cache.MarkCorrupted();
        count = 0;
    }
    size = static_cast<uint32_t>(count);
}

void ConvertingReadTransfer::TransferTypelessDataBytes(uint32_t size, void* buffer)
{
    if (size != 0 && buffer != nullptr)
        m_Cache.ReadLarge(buffer, size);
}

void ConvertingReadTransfer::TransferStreamingInfo(int, const char* name, StreamingInfo& info, void*)
{
    ConversionFunction converter = nullptr;
    int r = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (r == kNotFound)
        return;
    if (r > 0)
    {
        TransferBasic(info.offset, "offset", CommonName(kCommonString_unsigned_int));
        TransferBasic(info.size, "size", CommonName(kCommonString_unsigned_int));
        Transfer(info.path, "path", 0);
    }
    else if (converter != nullptr)
        converter(&info, *this);
    EndTransfer();
}
