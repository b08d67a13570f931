#pragma once
// The JSON writer: one more transfer kind. A value's field-transfer routine, instantiated for this
// transfer, appends one JSON value under the field's name to an in-memory document, which is then
// printed as compact or indented text. The document lives behind an opaque pointer so that the
// parser library stays out of every unit that writes JSON.

#include <cstdint>
#include <type_traits>

#include "serialization/TransferBase.h"

struct ColorRGBA32;

class JsonWriteTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = false;
    static constexpr bool kIsJson = true;

    explicit JsonWriteTransfer(uint32_t options = 0);
    ~JsonWriteTransfer();
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsStoredVersionCurrent() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }
    void Align() {}

    // Appends "serializedVersion" with the version as a decimal string to the current value.
    void SetVersion(int version);
    // Adds meta flags to the value being written (they reach its members).
    void AddMetaFlag(uint32_t flags);
    // The effective meta flags of the value being written.
    uint32_t CurrentMetaFlags() const;

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void Transfer(const T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(const_cast<T&>(data), name, metaFlags);
    }
    // Writes elements [0, count) as one JSON array under the name.
    template<class T>
    void TransferArray(T* elements, size_t count, const char* name, uint32_t metaFlags = 0);

    void TransferTypelessDataHeader(uint32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessDataBytes(uint32_t, const void*) {}
    void TransferStreamingInfo(int, const char*, StreamingInfo&, void* = nullptr) {}

    // The frame every value goes through: false when the field is skipped (an object name under
    // kSkipNameFields); otherwise a fresh empty object is current until EndValue appends it.
    bool BeginValue(uint32_t metaFlags);
    void EndValue(const char* name);

    // Replace the current value with a scalar.
    void WriteNull();
    void WriteBool(bool value);
    void WriteInt(int32_t value);
    void WriteUInt(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteDouble(double value);
    void WriteString(const char* text);
    void WriteString(const char* text, size_t length);
    // Turns the current value into an empty array.
    void MakeArray();
    // The instance ID of an object reference as {"m_FileID", "m_PathID"}.
    void WriteReference(int32_t instanceID);
    // The 4-byte colour as r, g, b, a members.
    void WriteColor32(const ColorRGBA32& color);

    void BeginNamedObject(const char* name);
    void EndNamedObject();

    // Prints the document root into text (replacing it), indented when pretty is set.
    void OutputToString(core::string& text, bool pretty) const;

private:
    template<class T>
    void WriteBasic(T value);
    template<class T>
    void WriteValue(T& data);

    struct State;
    uint32_t m_Options;
    State* m_State;
};

template<class T>
void JsonWriteTransfer::WriteBasic(T value)
{
    const uint32_t flags = CurrentMetaFlags();
    if constexpr (std::is_same_v<T, bool>)
        WriteBool(value);
    else if constexpr (std::is_floating_point_v<T>)
        WriteDouble(static_cast<double>(value));
    else if constexpr (sizeof(T) == 8)
    {
        if ((flags & kHexInt64Flag) != 0)
        {
            static const char kDigits[] = "0123456789abcdef";
            char hex[17];
            unsigned char bytes[8];
            std::memcpy(bytes, &value, 8);
            for (int i = 0; i < 8; ++i)
            {
                hex[2 * i] = kDigits[bytes[i] >> 4];
                hex[2 * i + 1] = kDigits[bytes[i] & 15];
            }
            hex[16] = 0;
            WriteString(hex, 16);
        }
        else if constexpr (std::is_signed_v<T>)
            WriteInt64(static_cast<int64_t>(value));
        else
            WriteUInt64(static_cast<uint64_t>(value));
    }
    else if constexpr (std::is_same_v<T, char>)
        WriteInt(static_cast<int32_t>(static_cast<signed char>(value)));
    else if constexpr (std::is_signed_v<T>)
        WriteInt(static_cast<int32_t>(value));
    else if constexpr (sizeof(T) == 1)
    {
        if ((flags & kBoolInUInt8Flag) != 0)
            WriteBool(value != 0);
        else
            WriteUInt(value);
    }
    else
        WriteUInt(static_cast<uint32_t>(value));
}

template<class T>
void JsonWriteTransfer::WriteValue(T& data)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (std::is_enum_v<T>)
        WriteBasic(static_cast<std::underlying_type_t<T> >(data));
    else if constexpr (shape == TransferShape::kBasic)
        WriteBasic(data);
    else if constexpr (shape == TransferShape::kString)
        WriteString(data.c_str());
    else if constexpr (shape == TransferShape::kPPtr)
        WriteReference(data.GetInstanceID());
    else if constexpr (shape == TransferShape::kObjectPointer)
        WriteReference(data != nullptr ? data->GetInstanceID() : 0);
    else if constexpr (shape == TransferShape::kContainer)
    {
        MakeArray();
        typedef TransferDetail::ContainerTraits<T> Traits;
        for (auto& element : data)
        {
            if constexpr (Traits::kIsAssociative)
            {
                typename Traits::element_type copy(element);
                Transfer(copy, "data", 0);
            }
            else
                Transfer(element, "data", 0);
        }
    }
    else if constexpr (std::is_same_v<T, ColorRGBA32>)
        WriteColor32(data);
    else
        SerializeTraits<T>::Transfer(data, *this);
}

template<class T>
void JsonWriteTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(metaFlags))
        return;
    WriteValue(data);
    EndValue(name);
}

template<class T>
void JsonWriteTransfer::TransferArray(T* elements, size_t count, const char* name, uint32_t metaFlags)
{
    if (!BeginValue(metaFlags))
        return;
    MakeArray();
    for (size_t i = 0; i < count; ++i)
        Transfer(elements[i], "data", 0);
    EndValue(name);
}
