#pragma once
// ConvertingReadTransfer: reads data written under another layout (older class versions, other
// fields, big-endian data). The class's routine asks for each field by name and type name; the
// transfer finds it among the stored type tree's children, computes where its bytes are from the
// stored tree, and reads them there, converting basic values whose stored type differs. Fields the
// data lacks keep their values; stored fields nobody asks for are skipped.

#include "serialization/CachedReader.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferBase.h"
#include "serialization/TransferRegistries.h"
#include "serialization/TypeTree.h"

class ConvertingReadTransfer
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsConvertingRead = true;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;

    // BeginTransfer results.
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1,
    };

    ConvertingReadTransfer();

    void Setup(const TypeTreeIterator& storedRoot, size_t basePosition, size_t dataSize, uint32_t options, MemLabelId label);
    // Starts the cursor over [base position, base position + data size).
    void BeginReading(CacheReaderBase* cacher) { m_Cache.BeginReading(cacher, m_BasePosition, m_DataSize); }
    size_t FinishReading() { return m_Cache.FinishReading(); }
    CachedReader& GetCachedReader() { return m_Cache; }
    bool DidReadFail() const { return m_Cache.IsOutOfBounds(); }

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool ConvertEndianess() const { return (m_Options & kSwapEndianess) != 0; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool acceptAnyType);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    void SetVersion(int version);
    bool IsStoredVersionCurrent() const;
    bool IsVersion(int version) const;
    bool IsVersionAtMost(int version) const;
    bool LastFieldFound() const { return m_DidReadLastField; }
    void SetCurrentTypeName(const char* typeName);
    void AddMetaFlag(uint32_t) {}
    void Align() {}

    // This transfer's own name conversions (consulted before the global table); not owned.
    void SetNameConversionTable(const AllowedNameConversionTable* table) { m_LocalNames = table; }

    // The stored node and absolute position of the open field (for converters).
    TypeTreeIterator GetActiveNode() const;
    size_t GetActivePosition() const;
    // Reads the open field's stored bytes as a T (swapped under kSwapEndianess).
    template<class T>
    void ReadStored(T& value)
    {
        m_Cache.ReadAt(&value, sizeof(T), GetActivePosition());
        if (ConvertEndianess())
            SwapEndianBytes(value);
    }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    // A basic value under an explicit type name.
    template<class T>
    void TransferBasic(T& data, const char* name, const char* typeName);
    void TransferString(core::string& text);

    void TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataBytes(uint32_t size, void* buffer);
    void TransferStreamingInfo(int, const char* name, StreamingInfo& info, void* = nullptr);

    // The stored size of a node whose bytes start at position: returns the position after it.
    size_t StoredSizeOf(const TypeTreeIterator& node, size_t position);

private:
    struct Record
    {
        TypeTreeIterator node;
        const char* typeName;
        size_t position;
        int version;
        TypeTreeIterator childCursor;
        size_t childPosition;
    };
    struct ArrayRecord
    {
        int32_t counter;
        int32_t cachedIndex;
        size_t cachedPosition;
    };

    template<class C>
    void TransferContainer(C& data);
    int32_t CheckedCount(int32_t count);

    uint32_t m_Options = 0;
    MemLabelId m_MemLabel = kMemBaseObject;
    CachedReader m_Cache;
    size_t m_BasePosition = 0;
    size_t m_DataSize = 0;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<Record> m_Positions{kMemSerialization};
    dynamic_array<ArrayRecord> m_Arrays{kMemSerialization};
    bool m_DidReadLastField = false;
    const AllowedNameConversionTable* m_LocalNames = nullptr;
};

template<class T>
void ConvertingReadTransfer::TransferBasic(T& data, const char* name, const char* typeName)
{
    ConversionFunction converter = nullptr;
    int r = BeginTransfer(name, typeName, &converter, false);
    if (r == kNotFound)
        return;
    if (r > 0)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t v = 0;
            ReadStored(v);
            data = v != 0;
        }
        else
            ReadStored(data);
    }
    else if (converter != nullptr)
        converter(&data, *this);
    EndTransfer();
}

template<class C>
void ConvertingReadTransfer::TransferContainer(C& data)
{
    typedef TransferDetail::ContainerTraits<C> Traits;
    typedef typename Traits::element_type Element;
    int32_t count = 0;
    if constexpr (!Traits::kIsAssociative)
        count = static_cast<int32_t>(data.size());
    if (!BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), count))
        return;
    count = CheckedCount(count);
    if constexpr (Traits::kIsAssociative)
    {
        data.clear();
        for (int32_t i = 0; i < count && !m_Cache.IsOutOfBounds(); ++i)
        {
            Element element{};
            Transfer(element, CommonName(kCommonString_data), 0);
            data.insert(std::move(element));
        }
    }
    else
    {
        Traits::Resize(data, static_cast<size_t>(count));
        if (count > 0)
        {
            if constexpr (ShapeOf<Element>() == TransferShape::kBasic && !std::is_same_v<Element, bool>)
            {
                int r = BeginTransfer(CommonName(kCommonString_data), BasicTypeName<Element>(), nullptr, false);
                if (r != kNotFound)
                {
                    size_t first = GetActivePosition();
                    int32_t stride = GetActiveNode().GetNode().m_ByteSize;
                    m_Arrays.back().counter = 0;
                    if (r == kFastPathMatchesType && stride == static_cast<int32_t>(sizeof(Element)))
                    {
                        for (int32_t i = 0; i < count; ++i)
                        {
                            m_Cache.ReadAt(&data[i], sizeof(Element), first + static_cast<size_t>(i) * sizeof(Element));
                            if (ConvertEndianess())
                                SwapEndianBytes(data[i]);
                        }
                        m_Arrays.back().counter = count;
                        EndTransfer();
                    }
                    else
                    {
                        EndTransfer();
                        for (int32_t i = 0; i < count; ++i)
                            TransferBasic(data[i], CommonName(kCommonString_data), BasicTypeName<Element>());
                    }
                }
            }
            else
            {
                for (auto& element : data)
                    Transfer(element, CommonName(kCommonString_data), 0);
            }
        }
    }
    EndArrayTransfer();
}

template<class T>
void ConvertingReadTransfer::Transfer(T& data, const char* name, uint32_t)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (shape == TransferShape::kBasic)
        TransferBasic(data, name, BasicTypeName<T>());
    else if constexpr (shape == TransferShape::kString)
    {
        ConversionFunction converter = nullptr;
        int r = BeginTransfer(name, CommonName(kCommonString_string), &converter, false);
        if (r == kNotFound)
            return;
        if constexpr (std::is_same_v<T, core::string>)
        {
            if (r > 0)
                TransferString(data);
            else if (converter != nullptr)
                converter(&data, *this);
        }
        else
        {
            if (r > 0)
            {
                core::string text(data.c_str(), kMemString);
                TransferString(text);
                data.AssignText(text.c_str(), text.size(), kMemString);
            }
        }
        EndTransfer();
    }
    else if constexpr (shape == TransferShape::kPPtr || shape == TransferShape::kObjectPointer)
    {
        if (BeginTransfer(name, TypeNameOf<T>(), nullptr, true) == kNotFound)
            return;
        int32_t fileID = 0;
        int64_t pathID = 0;
        TransferBasic(fileID, "m_FileID", CommonName(kCommonString_int));
        TransferBasic(pathID, "m_PathID", CommonName(kCommonString_SInt64));
        int32_t id = (m_Options & kFileReferences) != 0 ? FileAndPathIDToInstanceID(fileID, pathID) : fileID;
        if constexpr (shape == TransferShape::kPPtr)
            data.SetInstanceID(id);
        else
        {
            typedef std::remove_cv_t<std::remove_pointer_t<T> > ObjectType;
            Object* o = ResolveDirectObjectPointer(id, (m_Options & kLoadingObjects) != 0);
            data = o != nullptr && o->IsDerivedFrom(TypeOf<ObjectType>()) ? static_cast<ObjectType*>(o) : nullptr;
        }
        EndTransfer();
    }
    else if constexpr (shape == TransferShape::kContainer)
    {
        typedef TransferDetail::ContainerTraits<T> Traits;
        if (BeginTransfer(name, Traits::TypeName(), nullptr, true) == kNotFound)
            return;
        TransferContainer(data);
        EndTransfer();
    }
    else
    {
        if (BeginTransfer(name, SerializeTraits<T>::GetTypeString(), nullptr, true) == kNotFound)
            return;
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
}
