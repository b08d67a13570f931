#pragma once
// The shape every action shares: one declaration table per action class lists its parameters in
// declaration order, each with its stored field name, its member and what Reset gives it. From that
// one table come the action's script-class fields (and so its stored parameters, their kinds and
// the layout-hash input), its Reset, and the defaults the data writer starts from.
//
//   class Wait : public FsmAction {
//   public:
//       using Super = FsmAction;
//       FsmFloatVariable* time = nullptr;
//       FsmEvent* finishEvent = nullptr;
//       static auto Declaration() {
//           return FsmActionTable<Wait>(FsmConstant("time", &Wait::time, 1.0f),
//                                       FsmUnset("finishEvent", &Wait::finishEvent));
//       }
//   };
//   RegisterAction<Wait>(image, "StateKit.Actions", "Wait");

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/managed/Registration.h"
#include "statemachine/runtime/Fsm.h"

namespace StateKit
{
// What Reset gives a parameter.
enum class FsmParamDefault : int32_t
{
    Unset = 0,    // nothing: a null reference or the zero value; the author must set it
    None = 1,     // a typed variable marked none (uses a variable, without a name)
    Constant = 2, // a given value (a typed variable holding it, or the plain value)
    Kept = 3,     // Reset leaves the field as it is
};

// One parameter of the table, type-erased for the registry.
struct FsmParamDeclaration
{
    std::string name;
    const Managed::Class* type = nullptr;
    FsmParamDefault defaultKind = FsmParamDefault::Unset;
    uint32_t offset = 0;
    // Writes the declared default into the field's storage (not used for Kept).
    std::function<void(void* slot)> writeDefault;
    // The object type a variable parameter is restricted to (none: any).
    const Managed::Class* objectType = nullptr;
};

// What the loader reads of an action class: its stored parameters in order.
struct FsmParamDescriptor
{
    std::string fieldName;
    FsmParamKind kind = FsmParamKind::None;
    const Managed::Class* fieldType = nullptr;
    const Managed::Class* elementType = nullptr;
    // The type the field's object-type attribute names (none without one).
    const Managed::Class* objectType = nullptr;
};

struct FsmActionDeclaration
{
    const Managed::Class* type = nullptr;
    std::string storedName;
    std::vector<FsmParamDeclaration> params;
    // Gives every parameter but the kept ones its declared default.
    void Reset(FsmAction* action) const;
};

class FsmActionRegistry
{
public:
    static void Add(FsmActionDeclaration declaration);
    static const std::vector<FsmActionDeclaration>& All();
    static const FsmActionDeclaration* Find(const Managed::Class* type);
    // The loader's view of a class: its public fields as stored parameters, in order.
    static std::vector<FsmParamDescriptor> Describe(const Managed::Class* type);
    // The text whose hash is the class's stored layout hash.
    static std::string LayoutHashInput(const Managed::Class* type);
};

// ---- the table ----

template<class A, class T>
struct FsmParam
{
    const char* name;
    T A::*member;
    FsmParamDefault kind;
    std::function<T()> make;
    const Managed::Class* (*objectType)() = nullptr;
};

namespace Detail
{
template<class T>
constexpr bool kIsVariable = std::is_pointer_v<T> && std::is_base_of_v<NamedVariable, std::remove_pointer_t<T>>;

template<class T>
T NoneVariable()
{
    auto* v = Managed::New<std::remove_pointer_t<T>>();
    v->m_UseVariable = true;
    v->m_Name = Managed::String::Empty();
    return v;
}

template<class T, class V>
T ConstantValue(const V& value)
{
    using P = std::remove_pointer_t<T>;
    if constexpr (std::is_same_v<P, FsmStringVariable>)
        return P::FromValue(Managed::String::New(value));
    else if constexpr (kIsVariable<T>)
        return P::FromValue(value);
    else if constexpr (std::is_same_v<T, Managed::String*>)
        return Managed::String::New(value);
    else
        return static_cast<T>(value);
}
} // namespace Detail

// A parameter Reset sets to nothing (null or zero).
template<class A, class T>
FsmParam<A, T> FsmUnset(const char* name, T A::*member)
{
    return {name, member, FsmParamDefault::Unset, [] { return T{}; }};
}

// A typed-variable parameter Reset marks none.
template<class A, class T>
FsmParam<A, T> FsmNone(const char* name, T A::*member)
{
    static_assert(Detail::kIsVariable<T>, "only typed variables can be none");
    return {name, member, FsmParamDefault::None, [] { return Detail::NoneVariable<T>(); }};
}

// A parameter Reset gives a value: a typed variable holding it, or the value itself.
template<class A, class T, class V>
FsmParam<A, T> FsmConstant(const char* name, T A::*member, V value)
{
    return {name, member, FsmParamDefault::Constant, [value] { return Detail::ConstantValue<T>(value); }};
}

// A record parameter (owner default, event target, any value, ...) Reset replaces by a new record.
template<class A, class T>
FsmParam<A, T> FsmFresh(const char* name, T A::*member)
{
    static_assert(std::is_pointer_v<T>, "records are references");
    return {name, member, FsmParamDefault::Constant, [] { return Managed::New<std::remove_pointer_t<T>>(); }};
}

// A parameter Reset leaves alone.
template<class A, class T>
FsmParam<A, T> FsmKept(const char* name, T A::*member)
{
    return {name, member, FsmParamDefault::Kept, nullptr};
}

// Restricts an object or enumeration parameter to a type (stored as the field's object-type
// attribute, which the recovery load reads).
template<class A, class T>
FsmParam<A, T> FsmOfType(FsmParam<A, T> param, const Managed::Class* (*objectType)())
{
    param.objectType = objectType;
    return param;
}

template<class A, class... T>
std::tuple<FsmParam<A, T>...> FsmActionTable(FsmParam<A, T>... params)
{
    return std::tuple<FsmParam<A, T>...>(params...);
}

// The attribute that restricts an object or enumeration parameter to a type.
class FsmObjectTypeAttribute : public Managed::ManagedObject
{
public:
    const Managed::Class* m_ObjectType = nullptr;
};

// Registers the action class A with the fields of its table, in order, and enters the table in the
// action registry. The class's base (A::Super) must be registered first.
template<class A>
Managed::ClassBuilder<A> RegisterAction(Managed::Image* image, const char* nameSpace, const char* name)
{
    auto builder = Managed::DefineClass<A>(image, nameSpace, name);
    FsmActionDeclaration declaration;
    declaration.type = builder.Get();
    declaration.storedName = std::string(nameSpace) + "." + name;
    std::apply(
        [&](const auto&... params) {
            auto one = [&](const auto& p) {
                builder.Field(p.name, p.member);
                FsmParamDeclaration d;
                d.name = p.name;
                using T = std::remove_reference_t<decltype(std::declval<A>().*(p.member))>;
                d.type = Managed::ClassOf<T>();
                d.defaultKind = p.kind;
                d.offset = Managed::Detail::MemberOffset(p.member);
                if (p.kind != FsmParamDefault::Kept)
                {
                    auto make = p.make;
                    d.writeDefault = [make](void* slot) {
                        T value = make();
                        std::memcpy(slot, &value, sizeof value);
                    };
                }
                if (p.objectType != nullptr)
                {
                    d.objectType = p.objectType();
                    auto* attribute = Managed::New<FsmObjectTypeAttribute>();
                    attribute->m_ObjectType = d.objectType;
                    builder.FieldAttribute(&Managed::ManagedClassOf<FsmObjectTypeAttribute>::Get, attribute);
                }
                declaration.params.push_back(std::move(d));
            };
            (one(params), ...);
        },
        A::Declaration());
    FsmActionRegistry::Add(std::move(declaration));
    return builder;
}

} // namespace StateKit
