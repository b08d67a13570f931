#pragma once
// What every transfer kind shares: how a field's C++ type maps to a shape (basic value, string,
// object reference, direct object pointer, container or structure), the type names written into
// type trees, and the hook through which value types without a member Transfer describe their
// fields (SerializeTraits).
//
// A class describes its serialized fields once:
//     template<class TransferFunction> void Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);
//         transfer.SetVersion(2);                          // optional, before the fields
//         transfer.Transfer(m_Value, "m_Value", metaFlags); // each field in declaration order
//         transfer.Align();                                 // where the layout pads to 4
//     }
// and the same routine serves every kind (binary write and read, reference remap, type-tree build,
// converting read, blob write).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/SharedConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/TransferFlags.h"

// A name of the common-name buffer by its offset (pointer identity marks it as common).
inline const char* CommonName(uint32_t offset)
{
    return kCommonStringBuffer + offset;
}

namespace TransferDetail
{
// "T" as the compiler spells it, without namespaces; computed once per type.
template<class T>
const char* CompilerTypeName()
{
    static const core::string s_Name = [] {
        std::string_view f = __PRETTY_FUNCTION__;
        size_t at = f.find("T = ");
        std::string_view n = at != std::string_view::npos ? f.substr(at + 4) : std::string_view("Generic");
        size_t end = n.find_first_of(";]");
        n = n.substr(0, end);
        size_t templ = n.find('<');
        size_t colons = n.substr(0, templ).rfind("::");
        if (colons != std::string_view::npos)
            n = n.substr(colons + 2);
        return core::string(n, kMemSerialization);
    }();
    return s_Name.c_str();
}

template<class T>
struct IsPPtr : std::false_type
{
};
template<class T>
struct IsPPtr<PPtr<T> > : std::true_type
{
    typedef T ObjectType;
};

template<class T>
struct ContainerTraits
{
    static constexpr bool kIsContainer = false;
};
template<class T, size_t A>
struct ContainerTraits<dynamic_array<T, A> >
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = true;
    typedef T value_type;
    typedef T element_type;
    static const char* TypeName() { return CommonName(kCommonString_vector); }
    static void Resize(dynamic_array<T, A>& c, size_t n) { c.resize(n); }
};
template<class T, class Alloc>
struct ContainerTraits<std::vector<T, Alloc> >
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = true;
    typedef T value_type;
    typedef T element_type;
    static const char* TypeName() { return CommonName(kCommonString_vector); }
    static void Resize(std::vector<T, Alloc>& c, size_t n) { c.resize(n); }
};
template<class K, class V, class C, class Alloc>
struct ContainerTraits<std::map<K, V, C, Alloc> >
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = true;
    static constexpr bool kAlignsAfter = false;
    typedef std::pair<K, V> element_type;
    static const char* TypeName() { return CommonName(kCommonString_map); }
};
template<class K, class C, class Alloc>
struct ContainerTraits<std::set<K, C, Alloc> >
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = true;
    static constexpr bool kAlignsAfter = false;
    typedef K element_type;
    static const char* TypeName() { return CommonName(kCommonString_set); }
};
} // namespace TransferDetail

// The shape of a field type.
enum class TransferShape
{
    kBasic,
    kString,
    kPPtr,
    kObjectPointer,
    kContainer,
    kStructure,
};

template<class T>
constexpr TransferShape ShapeOf()
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return TransferShape::kBasic;
    else if constexpr (std::is_same_v<T, core::string> || std::is_same_v<T, SharedConstantString>)
        return TransferShape::kString;
    else if constexpr (TransferDetail::IsPPtr<T>::value)
        return TransferShape::kPPtr;
    else if constexpr (std::is_pointer_v<T>)
        return TransferShape::kObjectPointer;
    else if constexpr (TransferDetail::ContainerTraits<T>::kIsContainer)
        return TransferShape::kContainer;
    else
        return TransferShape::kStructure;
}

// Type name of a basic value type.
template<class T>
const char* BasicTypeName()
{
    if constexpr (std::is_enum_v<T>)
        return BasicTypeName<std::underlying_type_t<T> >();
    else if constexpr (std::is_same_v<T, bool>)
        return CommonName(kCommonString_bool);
    else if constexpr (std::is_same_v<T, char>)
        return CommonName(kCommonString_char);
    else if constexpr (std::is_same_v<T, float>)
        return CommonName(kCommonString_float);
    else if constexpr (std::is_same_v<T, double>)
        return CommonName(kCommonString_double);
    else if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? CommonName(kCommonString_SInt8) : CommonName(kCommonString_UInt8);
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? CommonName(kCommonString_SInt16) : CommonName(kCommonString_UInt16);
    else if constexpr (sizeof(T) == 4)
        return std::is_signed_v<T> ? CommonName(kCommonString_int) : CommonName(kCommonString_unsigned_int);
    else
        return std::is_signed_v<T> ? CommonName(kCommonString_SInt64) : CommonName(kCommonString_UInt64);
}

// "PPtr<" + class name + ">", interned for the life of the process (the common name when there is one).
const char* GetPPtrTypeName(const TypeRecord* type);

// The description of a structure type. The primary template forwards to the type's member
// Transfer and names it by GetTypeString() when it has one, else by its C++ name. Value types that
// cannot carry a member (math types, ...) specialise it (SerializationTypes.h).
template<class T>
struct SerializeTraits
{
    static const char* GetTypeString()
    {
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else
            return TransferDetail::CompilerTypeName<T>();
    }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template<class K, class V>
struct SerializeTraits<std::pair<K, V> >
{
    static const char* GetTypeString() { return CommonName(kCommonString_pair); }
    template<class TransferFunction>
    static void Transfer(std::pair<K, V>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// The type name of any field type (basic, string, reference, container or structure).
template<class T>
const char* TypeNameOf()
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (shape == TransferShape::kBasic)
        return BasicTypeName<T>();
    else if constexpr (shape == TransferShape::kString)
        return CommonName(kCommonString_string);
    else if constexpr (shape == TransferShape::kPPtr)
        return GetPPtrTypeName(TypeOf<typename TransferDetail::IsPPtr<T>::ObjectType>());
    else if constexpr (shape == TransferShape::kObjectPointer)
        return GetPPtrTypeName(TypeOf<std::remove_cv_t<std::remove_pointer_t<T> > >());
    else if constexpr (shape == TransferShape::kContainer)
        return TransferDetail::ContainerTraits<T>::TypeName();
    else
        return SerializeTraits<T>::GetTypeString();
}

// The fewest bytes one element of type T occupies in a binary stream; bounds element counts read
// from data before anything is allocated.
template<class T>
constexpr size_t MinimumStoredSize()
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (shape == TransferShape::kBasic)
        return sizeof(T);
    else if constexpr (shape == TransferShape::kString || shape == TransferShape::kContainer)
        return 4;
    else if constexpr (shape == TransferShape::kPPtr || shape == TransferShape::kObjectPointer)
        return 12;
    else
        return 1;
}

// The object a stored direct object pointer names: while loading (option kLoadingObjects) only
// objects already created are found, otherwise the object is loaded when needed.
Object* ResolveDirectObjectPointer(int32_t instanceID, bool whileLoading);

// A reference to data kept in a side file: byte offset and size in it, and its path.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path{kMemString};
};

// Byte order helpers.
inline uint16_t SwapBytes16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
inline uint32_t SwapBytes32(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t SwapBytes64(uint64_t v)
{
    return __builtin_bswap64(v);
}
template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        std::memcpy(&v, &value, 2);
        v = SwapBytes16(v);
        std::memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        v = SwapBytes32(v);
        std::memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        std::memcpy(&v, &value, 8);
        v = SwapBytes64(v);
        std::memcpy(&value, &v, 8);
    }
}
