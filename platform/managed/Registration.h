#pragma once
// Explicit registration of managed classes: one short line per field and method, types deduced
// from the C++ declarations. Registration runs from start-up functions (never from static
// constructors, which the linker may drop from static libraries):
//
//   DefineClass<Player>(image, "Game", "Player")
//       .Field("speed", &Player::m_Speed)
//       .Method("Update", &Player::Update)
//       .StaticMethod("Create", &Player::Create);
//
// The parent class is T::Super when T declares it, else "System.Object". Classes must be
// registered after their parents.

#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/managed/TypeTraits.h"

namespace Managed
{
// Low-level construction of metadata; the templates below are the intended entry points.
class ClassAccess
{
public:
    static Class* NewClass(Image* image, const char* nameSpace, const char* name);
    static Class* NewClassIn(const Class* declaringClass, const char* name);
    static void SetParent(Class* c, const Class* parent);
    static void SetKind(Class* c, uint8_t typeCode, bool valueType, uint32_t valueSize, bool hasReferences);
    static void SetEnum(Class* c, const Class* underlying, ClassResolver underlyingResolver);
    static void SetImageName(Image* image, std::string_view name);
    static void SetImageForwards(Image* image, std::vector<const Image*> targets);
    static void SetFlags(Class* c, uint32_t flags) { c->m_Flags = flags; }
    static void AddFlags(Class* c, uint32_t flags) { c->m_Flags |= flags; }
    static void SetInstanceSize(Class* c, uint32_t size) { c->m_InstanceSize = size; }
    static void SetAllocator(Class* c, AllocateFn fn) { c->m_Allocate = fn; }
    static void SetFinalizer(Class* c, FinalizeFn fn) { c->m_Finalize = fn; }
    static void SetClassInitializer(Class* c, ClassInitFn fn) { c->m_ClassInit = fn; }
    static void SetGenericDefinition(Class* c, bool on) { c->m_IsGenericDefinition = on; }
    static void AddInterface(Class* c, const Class* iface) { c->m_Interfaces.push_back(iface); }
    static void AddEnumValue(Class* c, const char* name, int64_t value) { c->m_EnumValues.push_back({name, value}); }
    static AttributeList& Attributes(Class* c) { return c->m_Attributes; }
    static void RunClassInit(const Class* c);
    // An instance of a generic definition for the arguments, made once; fill adds the members of
    // a new instance (called under the registration lock).
    static const Class* GetGenericInstance(const Class* definition, std::span<const Class* const> arguments,
                                           void (*fill)(Class* instance));
};

class MethodBuilderAccess
{
public:
    static Method* AddMethod(Class* owner, const char* name, uint32_t flags, std::vector<TypeDesc> params,
                             TypeDesc result, Invoker invoker, const void* callable, size_t callableSize);
    static Field* AddField(Class* owner, const char* name, uint32_t flags, TypeDesc type, uint32_t offset,
                           void* staticAddress);
    static void InitField(Field* f, Class* owner, const char* name, uint32_t flags, TypeDesc type, uint32_t offset,
                          void* staticAddress);
    static AttributeList& Attributes(Method* m) { return m->m_Attributes; }
    static AttributeList& Attributes(Field* f) { return f->m_Attributes; }
    static void SetGeneric(Method* m, bool generic, bool inflated)
    {
        m->m_IsGeneric = generic;
        m->m_IsInflated = inflated;
    }
};

namespace Detail
{
template<class T, class = void>
struct SuperOf
{
    using Type = ManagedObject;
};
template<class T>
struct SuperOf<T, std::void_t<typename T::Super>>
{
    using Type = typename T::Super;
};

template<class F>
struct CallableTraits;

template<class T, class R, class... A>
struct CallableTraits<R (T::*)(A...)>
{
    using Self = T;
    using Result = R;
    static constexpr bool kStatic = false;
    static std::vector<TypeDesc> Params() { return {TypeDescOf<A>()...}; }

    template<size_t... I>
    static ManagedObject* Call(const Method* m, void* target, void** args, std::index_sequence<I...>)
    {
        R (T::*f)(A...);
        std::memcpy(&f, m->GetCallableStorage(), sizeof f);
        T* self = static_cast<T*>(target);
        if constexpr (std::is_void_v<R>)
        {
            (self->*f)(ArgumentFrom<A>(args[I])...);
            return nullptr;
        }
        else
            return ResultTraits<R>::ToObject((self->*f)(ArgumentFrom<A>(args[I])...));
    }
    static ManagedObject* Invoke(const Method* m, void* target, void** args)
    {
        return Call(m, target, args, std::index_sequence_for<A...>{});
    }
};

template<class T, class R, class... A>
struct CallableTraits<R (T::*)(A...) const> : CallableTraits<R (T::*)(A...)>
{
    template<size_t... I>
    static ManagedObject* Call(const Method* m, void* target, void** args, std::index_sequence<I...>)
    {
        R (T::*f)(A...) const;
        std::memcpy(&f, m->GetCallableStorage(), sizeof f);
        const T* self = static_cast<const T*>(target);
        if constexpr (std::is_void_v<R>)
        {
            (self->*f)(ArgumentFrom<A>(args[I])...);
            return nullptr;
        }
        else
            return ResultTraits<R>::ToObject((self->*f)(ArgumentFrom<A>(args[I])...));
    }
    static ManagedObject* Invoke(const Method* m, void* target, void** args)
    {
        return Call(m, target, args, std::index_sequence_for<A...>{});
    }
};

template<class R, class... A>
struct CallableTraits<R (*)(A...)>
{
    using Result = R;
    static constexpr bool kStatic = true;
    static std::vector<TypeDesc> Params() { return {TypeDescOf<A>()...}; }

    template<size_t... I>
    static ManagedObject* Call(const Method* m, void*, void** args, std::index_sequence<I...>)
    {
        R (*f)(A...);
        std::memcpy(&f, m->GetCallableStorage(), sizeof f);
        if constexpr (std::is_void_v<R>)
        {
            f(ArgumentFrom<A>(args[I])...);
            return nullptr;
        }
        else
            return ResultTraits<R>::ToObject(f(ArgumentFrom<A>(args[I])...));
    }
    static ManagedObject* Invoke(const Method* m, void* target, void** args)
    {
        return Call(m, target, args, std::index_sequence_for<A...>{});
    }
};

// Member offset without an object: the address the member would have in an object at 4096.
template<class T, class M>
uint32_t MemberOffset(M T::*member)
{
    alignas(T) static unsigned char probe[sizeof(T)];
    T* fake = reinterpret_cast<T*>(probe);
    return static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(&(fake->*member)) - probe);
}

template<class F>
Method* AddCallable(Class* owner, const char* name, F f, uint32_t flags)
{
    using Traits = CallableTraits<F>;
    static_assert(sizeof(F) <= 16, "callable storage holds 16 bytes");
    if constexpr (Traits::kStatic)
        flags |= kMethodStatic;
    else
        flags &= ~static_cast<uint32_t>(kMethodStatic);
    return MethodBuilderAccess::AddMethod(owner, name, flags, Traits::Params(), TypeDescOf<typename Traits::Result>(),
                                          &Traits::Invoke, &f, sizeof f);
}
} // namespace Detail

// Common builder of class, value-type and enum registrations.
template<class T, class Derived>
class ClassBuilderBase
{
public:
    Class* Get() const { return m_Class; }
    operator const Class*() const { return m_Class; }

    Derived& Flags(uint32_t typeAttributes)
    {
        ClassAccess::AddFlags(m_Class, typeAttributes);
        return Self();
    }
    Derived& Abstract() { return Flags(kTypeAttrAbstract); }
    Derived& Sealed() { return Flags(kTypeAttrSealed); }
    Derived& Serializable() { return Flags(kTypeAttrSerializable); }
    Derived& Implements(const Class* iface)
    {
        ClassAccess::AddInterface(m_Class, iface);
        return Self();
    }
    // Attribute by class; the attribute object is made when first asked for.
    Derived& Attribute(ClassResolver attributeClass)
    {
        ClassAccess::Attributes(m_Class).Add(attributeClass, nullptr);
        return Self();
    }
    // Attribute with a prepared instance (payload set by the caller).
    Derived& Attribute(ManagedObject* instance)
    {
        ClassAccess::Attributes(m_Class).Add(nullptr, instance);
        return Self();
    }
    template<class A>
    Derived& Attribute()
    {
        return Attribute(&ManagedClassOf<A>::Get);
    }

    template<class M, class U = T>
    Derived& Field(const char* name, M U::*member, uint32_t flags = kFieldPublic)
    {
        uint32_t offset = Detail::MemberOffset(member) + m_FieldBase;
        m_LastField = MethodBuilderAccess::AddField(m_Class, name, flags & ~static_cast<uint32_t>(kFieldStatic),
                                                    TypeDescOf<M>(), offset, nullptr);
        return Self();
    }
    template<class M>
    Derived& StaticField(const char* name, M* storage, uint32_t flags = kFieldPublic)
    {
        m_LastField = MethodBuilderAccess::AddField(m_Class, name, flags | kFieldStatic, TypeDescOf<M>(), 0, storage);
        return Self();
    }
    // Attribute on the field registered last.
    Derived& FieldAttribute(ClassResolver attributeClass, ManagedObject* instance = nullptr)
    {
        if (m_LastField)
            MethodBuilderAccess::Attributes(m_LastField).Add(attributeClass, instance);
        return Self();
    }

    template<class F>
    Derived& Method(const char* name, F f, uint32_t flags = kMethodPublic)
    {
        m_LastMethod = Detail::AddCallable(m_Class, name, f, flags);
        return Self();
    }
    template<class F>
    Derived& VirtualMethod(const char* name, F f)
    {
        return Method(name, f, kMethodPublic | kMethodVirtual);
    }
    template<class F>
    Derived& StaticMethod(const char* name, F f, uint32_t flags = kMethodPublic)
    {
        static_assert(Detail::CallableTraits<F>::kStatic, "StaticMethod takes a plain function");
        return Method(name, f, flags);
    }
    // A method without body (interface or abstract member), dispatched to overrides by name.
    template<class R, class... A>
    Derived& AbstractMethod(const char* name, uint32_t flags = kMethodPublic | kMethodVirtual | kMethodAbstract)
    {
        m_LastMethod = MethodBuilderAccess::AddMethod(m_Class, name, flags, {TypeDescOf<A>()...}, TypeDescOf<R>(), nullptr,
                                                      nullptr, 0);
        return Self();
    }
    Derived& MethodAttribute(ClassResolver attributeClass, ManagedObject* instance = nullptr)
    {
        if (m_LastMethod)
            MethodBuilderAccess::Attributes(m_LastMethod).Add(attributeClass, instance);
        return Self();
    }
    // The parameterless managed constructor (".ctor"); run by RunDefaultConstructor.
    template<class U = T>
    Derived& Constructor(void (U::*ctor)())
    {
        m_LastMethod = Detail::AddCallable(m_Class, ".ctor", ctor, kMethodPublic | kMethodSpecialName);
        return Self();
    }
    // Static initialiser, run once before the first New<T> or by RunClassConstructor.
    Derived& ClassInitializer(ClassInitFn fn)
    {
        ClassAccess::SetClassInitializer(m_Class, fn);
        return Self();
    }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }
    Class* m_Class = nullptr;
    uint32_t m_FieldBase = 0;
    Managed::Field* m_LastField = nullptr;
    Managed::Method* m_LastMethod = nullptr;
};

// Reference class backed by C++ type T.
template<class T>
class ClassBuilder : public ClassBuilderBase<T, ClassBuilder<T>>
{
public:
    ClassBuilder(Class* c, bool bindType)
    {
        this->m_Class = c;
        using Super = typename Detail::SuperOf<T>::Type;
        if constexpr (!std::is_same_v<T, ManagedObject>)
            ClassAccess::SetParent(c, ManagedClassOf<Super>::Get());
        ClassAccess::SetInstanceSize(c, sizeof(T));
        if constexpr (std::is_default_constructible_v<T>)
            ClassAccess::SetAllocator(c, &AllocateInstanceOf<T>);
        if (bindType)
            ClassSlot<T>::s_Class = c;
    }
    // Native resources released when the object is collected (runs on the "GC Finalizer" thread).
    ClassBuilder& Finalizer(void (*fn)(T*))
    {
        // The collector calls every finalizer with the object as its base; the typed function is
        // called through a trampoline of the right type rather than through a cast pointer.
        s_TypedFinalizer = fn;
        ClassAccess::SetFinalizer(this->m_Class, &CallTypedFinalizer);
        return *this;
    }

private:
    static inline void (*s_TypedFinalizer)(T*) = nullptr;
    static void CallTypedFinalizer(ManagedObject* object) { s_TypedFinalizer(static_cast<T*>(object)); }
};

template<class T>
ClassBuilder<T> DefineClass(Image* image, const char* nameSpace, const char* name)
{
    return ClassBuilder<T>(ClassAccess::NewClass(image, nameSpace, name), true);
}
template<class T>
ClassBuilder<T> DefineNestedClass(const Class* outer, const char* name)
{
    return ClassBuilder<T>(ClassAccess::NewClassIn(outer, name), true);
}
// A further script class that shares C++ type T with another registration (its own name,
// parent T's class); New<T> keeps making T's own class.
template<class T>
ClassBuilder<T> DefineClassSharingType(Image* image, const char* nameSpace, const char* name, const Class* parent)
{
    ClassBuilder<T> b(ClassAccess::NewClass(image, nameSpace, name), false);
    ClassAccess::SetParent(b.Get(), parent);
    return b;
}

// Interface: metadata only; its methods are declared with AbstractMethod.
class InterfaceBuilder : public ClassBuilderBase<ManagedObject, InterfaceBuilder>
{
public:
    explicit InterfaceBuilder(Class* c)
    {
        m_Class = c;
        ClassAccess::AddFlags(c, kTypeAttrInterface | kTypeAttrAbstract);
        ClassAccess::SetAllocator(c, nullptr);
    }
};
InterfaceBuilder DefineInterface(Image* image, const char* nameSpace, const char* name);

// Value type backed by C++ struct V; field offsets are those of the boxed value (16 + offset).
template<class V>
class ValueTypeBuilder : public ClassBuilderBase<V, ValueTypeBuilder<V>>
{
public:
    explicit ValueTypeBuilder(Class* c, bool hasReferences)
    {
        this->m_Class = c;
        this->m_FieldBase = static_cast<uint32_t>(kObjectHeaderSize);
        ClassAccess::SetKind(c, kTypeValueType, true, sizeof(V), hasReferences);
        ClassSlot<V>::s_Class = c;
    }
};
// Set hasReferences when the struct holds managed pointers (arrays of it are then scanned).
template<class V>
ValueTypeBuilder<V> DefineValueType(Image* image, const char* nameSpace, const char* name, bool hasReferences = false)
{
    static_assert(std::is_trivially_copyable_v<V>, "value types are copied bytewise");
    return ValueTypeBuilder<V>(ClassAccess::NewClass(image, nameSpace, name), hasReferences);
}
template<class V>
ValueTypeBuilder<V> DefineNestedValueType(const Class* outer, const char* name, bool hasReferences = false)
{
    return ValueTypeBuilder<V>(ClassAccess::NewClassIn(outer, name), hasReferences);
}

// Enumeration backed by C++ enum E; constants are added with Value().
template<class E>
class EnumBuilder : public ClassBuilderBase<E, EnumBuilder<E>>
{
public:
    explicit EnumBuilder(Class* c)
    {
        static_assert(std::is_enum_v<E>, "DefineEnum takes an enum");
        this->m_Class = c;
        ClassAccess::SetEnum(c, TypeClass<std::underlying_type_t<E>>::Get(), &TypeClass<std::underlying_type_t<E>>::Get);
        ClassSlot<E>::s_Class = c;
    }
    EnumBuilder& Value(const char* name, E value)
    {
        ClassAccess::AddEnumValue(this->m_Class, name, static_cast<int64_t>(value));
        return *this;
    }
};
template<class E>
EnumBuilder<E> DefineEnum(Image* image, const char* nameSpace, const char* name)
{
    return EnumBuilder<E>(ClassAccess::NewClass(image, nameSpace, name));
}
template<class E>
EnumBuilder<E> DefineNestedEnum(const Class* outer, const char* name)
{
    return EnumBuilder<E>(ClassAccess::NewClassIn(outer, name));
}

// A class with no C++ type of its own: it allocates as its parent (the script classes the
// engine only needs to find by name).
Class* DefineStubClass(Image* image, const char* nameSpace, const char* name, const Class* parent);

} // namespace Managed
