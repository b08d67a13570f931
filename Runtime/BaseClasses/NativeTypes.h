#pragma once
// One static TypeRecord per native class and plain type, named by its table token:
// NativeType::Transform, NativeType::Component (Vivov::Component), NativeType::Int ("int"), ...
// The records are filled by RegisterAllClasses and RegisterPlainTypes (TypeRegistry.h); until then
// they hold the unregistered defaults. Classes written in C++ reach their record through
// T::GetTypeStatic() or TypeOf<T>().

#include "Runtime/BaseClasses/TypeRecord.h"

namespace NativeType
{
extern TypeRecord Object;
#define DO_CLASS(id, token, name, ns, base, module, flags) extern TypeRecord token;
#include "Runtime/BaseClasses/NativeTypes.def"
#undef DO_CLASS
#define DO_PLAIN_TYPE(id, token, name) extern TypeRecord token;
#include "Runtime/BaseClasses/PlainTypes.def"
#undef DO_PLAIN_TYPE
} // namespace NativeType

// Persistent type IDs by token: PersistentTypeID::Transform == 4.
namespace PersistentTypeID
{
inline constexpr int32_t Object = 0;
#define DO_CLASS(id, token, name, ns, base, module, flags) inline constexpr int32_t token = id;
#include "Runtime/BaseClasses/NativeTypes.def"
#undef DO_CLASS
#define DO_PLAIN_TYPE(id, token, name) inline constexpr int32_t token = id;
#include "Runtime/BaseClasses/PlainTypes.def"
#undef DO_PLAIN_TYPE
} // namespace PersistentTypeID

template<typename T>
inline const TypeRecord* TypeOf()
{
    return T::GetTypeStatic();
}
