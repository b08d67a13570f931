#pragma once
// BinaryWriteTransfer: the fast writing kind. Values only, in the order the class visits them, in
// native byte order, with padding to 4 where the class (or a vector or string) aligns.

#include "serialization/CachedWriter.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferBase.h"

class BinaryWriteTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;

    explicit BinaryWriteTransfer(uint32_t options = 0, void* userData = nullptr) : m_Options(options), m_UserData(userData) {}

    void BeginWriting(CacheWriterBase* cacher) { m_Cache.BeginWriting(cacher); }
    bool FinishWriting() { return m_Cache.FinishWriting(); }
    CachedWriter& GetCachedWriter() { return m_Cache; }

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }

    void SetVersion(int) {}
    bool IsStoredVersionCurrent() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }
    void AddMetaFlag(uint32_t) {}
    void Align() { m_Cache.Align(); }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void Transfer(const T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(const_cast<T&>(data), name, metaFlags);
    }

    void TransferTypelessDataHeader(uint32_t& size, const char*, uint32_t = 0) { m_Cache.Write(size); }
    void TransferTypelessDataBytes(uint32_t size, const void* buffer)
    {
        if (size > 0)
            m_Cache.Write(buffer, size);
        m_Cache.Align();
    }
    void TransferStreamingInfo(int, const char*, StreamingInfo& info, void* = nullptr)
    {
        m_Cache.Write(info.offset);
        m_Cache.Write(info.size);
        WriteString(info.path.data(), info.path.size());
    }

    // Raw bytes, as they are.
    void WriteDirect(const void* data, size_t size) { m_Cache.Write(data, size); }
    void WriteReference(int32_t instanceID);

private:
    void WriteString(const char* text, size_t length)
    {
        int32_t n = static_cast<int32_t>(length);
        m_Cache.Write(n);
        m_Cache.Write(text, length);
        m_Cache.Align();
    }

    uint32_t m_Options;
    void* m_UserData;
    CachedWriter m_Cache;
};

inline void BinaryWriteTransfer::WriteReference(int32_t instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if ((m_Options & kFileReferences) != 0)
        InstanceIDToFileAndPathID(instanceID, &fileID, &pathID);
    m_Cache.Write(fileID);
    m_Cache.Write(pathID);
}

template<class T>
void BinaryWriteTransfer::Transfer(T& data, const char*, uint32_t)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (shape == TransferShape::kBasic)
        m_Cache.Write(data);
    else if constexpr (shape == TransferShape::kString)
    {
        if constexpr (std::is_same_v<T, core::string>)
            WriteString(data.data(), data.size());
        else
        {
            const char* text = data.c_str();
            WriteString(text, std::strlen(text));
        }
    }
    else if constexpr (shape == TransferShape::kPPtr)
        WriteReference(data.GetInstanceID());
    else if constexpr (shape == TransferShape::kObjectPointer)
        WriteReference(data != nullptr ? data->GetInstanceID() : 0);
    else if constexpr (shape == TransferShape::kContainer)
    {
        typedef TransferDetail::ContainerTraits<T> Traits;
        int32_t count = static_cast<int32_t>(data.size());
        m_Cache.Write(count);
        typedef typename Traits::element_type Element;
        if constexpr (!Traits::kIsAssociative && ShapeOf<Element>() == TransferShape::kBasic &&
                      !std::is_same_v<T, std::vector<bool> >)
        {
            if (count > 0)
                m_Cache.Write(data.data(), sizeof(Element) * static_cast<size_t>(count));
        }
        else
        {
            for (auto& element : data)
            {
                if constexpr (Traits::kIsAssociative)
                {
                    Element copy(element);
                    Transfer(copy, "data", 0);
                }
                else
                    Transfer(element, "data", 0);
            }
        }
        if constexpr (Traits::kAlignsAfter)
            m_Cache.Align();
    }
    else
        SerializeTraits<T>::Transfer(data, *this);
}
