#include "serialization/PrimitiveConversions.h"

#include <cstdint>
#include <type_traits>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "serialization/ConvertingRead.h"
#include "serialization/TransferRegistries.h"

namespace
{
// Reads the stored value as Source (byte-swapped when the data is), converts it by the language's
// rules for Source and stores it as Destination; a bool destination gets value != 0.
template<class Source, class Destination>
bool Convert(void* data, ConvertingReadTransfer& transfer)
{
    Source value{};
    if constexpr (std::is_same_v<Source, bool>)
    {
        // Any stored byte is a valid bool: read the byte, not a bool object.
        uint8_t byte = 0;
        transfer.ReadStored(byte);
        value = byte != 0;
    }
    else
        transfer.ReadStored(value);
    if constexpr (std::is_same_v<Destination, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<Destination*>(data) = static_cast<Destination>(value);
    return true;
}

// A stored persistent type ID into a type pointer; -1 (0xFFFF for 16-bit unsigned) is no type.
template<class Source>
bool ConvertToType(void* data, ConvertingReadTransfer& transfer)
{
    Source value{};
    transfer.ReadStored(value);
    const TypeRecord* type = nullptr;
    const bool none = std::is_same_v<Source, uint16_t> ? value == 0xFFFF : static_cast<int64_t>(value) == -1;
    if (!none && HasTypeRegistry())
        type = GetTypeRegistry().FindTypeByPersistentTypeID(static_cast<int32_t>(value));
    *static_cast<const TypeRecord**>(data) = type;
    return true;
}

template<class Source>
void RegisterIntegerRow(const char* sourceName)
{
    RegisterConverter(sourceName, "UInt64", &Convert<Source, uint64_t>);
    RegisterConverter(sourceName, "SInt64", &Convert<Source, int64_t>);
    RegisterConverter(sourceName, "int", &Convert<Source, int32_t>);
    RegisterConverter(sourceName, "unsigned int", &Convert<Source, uint32_t>);
    RegisterConverter(sourceName, "UInt16", &Convert<Source, uint16_t>);
    RegisterConverter(sourceName, "SInt16", &Convert<Source, int16_t>);
    RegisterConverter(sourceName, "UInt8", &Convert<Source, uint8_t>);
    RegisterConverter(sourceName, "SInt8", &Convert<Source, int8_t>);
    RegisterConverter(sourceName, "bool", &Convert<Source, bool>);
}
} // namespace

void RegisterPrimitiveConversions()
{
    if (AreStandardConvertersRegistered())
        return;
    SetStandardConvertersRegistered(true);

    RegisterConverter("float", "double", &Convert<float, double>);
    RegisterConverter("double", "float", &Convert<double, float>);
    RegisterConverter("int", "float", &Convert<int32_t, float>);

    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    RegisterIntegerRow<bool>("bool");

    RegisterConverter("SInt16", "Type*", &ConvertToType<int16_t>);
    RegisterConverter("UInt16", "Type*", &ConvertToType<uint16_t>);
    RegisterConverter("int", "Type*", &ConvertToType<int32_t>);
    RegisterConverter("unsigned int", "Type*", &ConvertToType<uint32_t>);
}

void ClearPrimitiveConversions()
{
    ClearConverters();
}
