#pragma once
// BinaryReadTransfer: the fast reading kind, the mirror of BinaryWriteTransfer. Every count and
// length read from the data is checked against the bytes left before anything is allocated; a
// violation logs the cursor's corruption message and reads as empty, and the transfer then reports
// failure (DidReadFail) so the caller can drop the object.

#include "serialization/CachedReader.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferBase.h"

class BinaryReadTransfer
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;

    explicit BinaryReadTransfer(uint32_t options = 0, MemLabelId label = kMemBaseObject, void* userData = nullptr)
        : m_Options(options), m_UserData(userData), m_MemLabel(label)
    {
    }

    void BeginReading(CacheReaderBase* cacher, size_t position, size_t size) { m_Cache.BeginReading(cacher, position, size); }
    size_t FinishReading() { return m_Cache.FinishReading(); }
    CachedReader& GetCachedReader() { return m_Cache; }
    // True when any read left the data or a count was impossible.
    bool DidReadFail() const { return m_Cache.IsOutOfBounds(); }

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }

    void SetVersion(int) {}
    bool IsStoredVersionCurrent() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }
    void AddMetaFlag(uint32_t) {}
    void Align() { m_Cache.Align(); }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

    // The byte count, checked against the data left (callers allocate from it).
    void TransferTypelessDataHeader(uint32_t& size, const char*, uint32_t = 0)
    {
        m_Cache.Read(size);
        if (size > m_Cache.GetRemainingBytes())
        {
            m_Cache.MarkCorrupted();
            size = 0;
        }
    }
    // Reads size bytes into buffer, or skips them without a buffer; then aligns.
    void TransferTypelessDataBytes(uint32_t size, void* buffer)
    {
        if (size == 0)
            return;
        if (buffer != nullptr)
            m_Cache.ReadLarge(buffer, size);
        else
            m_Cache.Skip(size);
        m_Cache.Align();
    }
    void TransferStreamingInfo(int, const char*, StreamingInfo& info, void* = nullptr)
    {
        m_Cache.Read(info.offset);
        m_Cache.Read(info.size);
        ReadString(info.path);
    }

    void ReadDirect(void* destination, size_t size) { m_Cache.ReadLarge(destination, size); }
    int32_t ReadReference();
    // Reads an element count and checks that count elements of at least minimumSize bytes fit in
    // the data left; an impossible count marks the data corrupt and reads as 0.
    int32_t ReadCount(size_t minimumSize);
    void ReadString(core::string& text);

private:
    uint32_t m_Options;
    void* m_UserData;
    MemLabelId m_MemLabel;
    CachedReader m_Cache;
};

inline int32_t BinaryReadTransfer::ReadCount(size_t minimumSize)
{
    int32_t count = 0;
    m_Cache.Read(count);
    if (count < 0 || (minimumSize > 0 && static_cast<size_t>(count) > m_Cache.GetRemainingBytes() / minimumSize))
    {
        m_Cache.MarkCorrupted();
        return 0;
    }
    return count;
}

inline int32_t BinaryReadTransfer::ReadReference()
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    m_Cache.Read(fileID);
    m_Cache.Read(pathID);
    if ((m_Options & kFileReferences) != 0)
        return FileAndPathIDToInstanceID(fileID, pathID);
    return fileID;
}

inline void BinaryReadTransfer::ReadString(core::string& text)
{
    int32_t length = ReadCount(1);
    text.resize(static_cast<size_t>(length));
    if (length > 0)
        m_Cache.ReadLarge(text.begin(), static_cast<size_t>(length));
    m_Cache.Align();
}

template<class T>
void BinaryReadTransfer::Transfer(T& data, const char*, uint32_t)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (std::is_same_v<T, bool>)
    {
        // Any stored byte is a valid bool: non-zero is true.
        uint8_t v = 0;
        m_Cache.Read(v);
        data = v != 0;
    }
    else if constexpr (shape == TransferShape::kBasic)
        m_Cache.Read(data);
    else if constexpr (shape == TransferShape::kString)
    {
        if constexpr (std::is_same_v<T, core::string>)
            ReadString(data);
        else
        {
            core::string text(kMemString);
            ReadString(text);
            data.AssignText(text.c_str(), text.size(), kMemString);
        }
    }
    else if constexpr (shape == TransferShape::kPPtr)
        data.SetInstanceID(ReadReference());
    else if constexpr (shape == TransferShape::kObjectPointer)
    {
        typedef std::remove_cv_t<std::remove_pointer_t<T> > ObjectType;
        Object* o = ResolveDirectObjectPointer(ReadReference(), (m_Options & kLoadingObjects) != 0);
        data = o != nullptr && o->IsDerivedFrom(TypeOf<ObjectType>()) ? static_cast<ObjectType*>(o) : nullptr;
    }
    else if constexpr (shape == TransferShape::kContainer)
    {
        typedef TransferDetail::ContainerTraits<T> Traits;
        typedef typename Traits::element_type Element;
        int32_t count = ReadCount(MinimumStoredSize<Element>());
        if constexpr (Traits::kIsAssociative)
        {
            data.clear();
            for (int32_t i = 0; i < count && !m_Cache.IsOutOfBounds(); ++i)
            {
                Element element{};
                Transfer(element, "data", 0);
                data.insert(std::move(element));
            }
        }
        else
        {
            Traits::Resize(data, static_cast<size_t>(count));
            if constexpr (ShapeOf<Element>() == TransferShape::kBasic && !std::is_same_v<Element, bool>)
            {
                if (count > 0)
                    m_Cache.ReadLarge(data.data(), sizeof(Element) * static_cast<size_t>(count));
            }
            else
            {
                for (auto& element : data)
                    Transfer(element, "data", 0);
            }
        }
        if constexpr (Traits::kAlignsAfter)
            m_Cache.Align();
    }
    else
        SerializeTraits<T>::Transfer(data, *this);
}
