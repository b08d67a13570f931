#pragma once
// Compile-time mapping from C++ types to managed classes and type descriptions, used by the
// registration templates, the invokers, typed arrays and New<T>.
//
// C++ form                        managed meaning
//   bool, int32_t, float, ...       the corlib primitive (value kind)
//   struct V (registered)           value type V
//   enum E (registered)             enumeration E
//   T* with T a managed class       reference to T (String*, List<E>* ...)
//   ArrayOf<E>                      reference to an array of E (a typed view, held by value)
//   void*                           System.IntPtr
//   V& / V* (V a value)             V by reference
//   T** (T a managed class)         out parameter receiving a T
//   ArrayOf<E>*                     out parameter receiving an array of E

#include <new>
#include <type_traits>
#include <utility>

#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"

namespace Managed
{
// Where the registration of a C++ type stores its class.
template<class T>
struct ClassSlot
{
    static inline const Class* s_Class = nullptr;
};

template<class T>
inline constexpr bool kIsManaged = std::is_base_of_v<ManagedObject, T>;

template<class T>
struct IsManagedPointer : std::false_type
{
};
template<class T>
struct IsManagedPointer<T*> : std::bool_constant<kIsManaged<std::remove_cv_t<T>>>
{
};
// A typed array view stands for a reference to the array.
template<class E>
struct IsManagedPointer<ArrayOf<E>> : std::true_type
{
};
template<class E>
struct IsManagedPointer<const ArrayOf<E>> : std::true_type
{
};

// Class of a managed C++ type. Generic collections and arrays specialise it.
template<class T>
struct ManagedClassOf
{
    static const Class* Get() { return ClassSlot<T>::s_Class; }
};
template<class E>
struct ManagedClassOf<ArrayOf<E>>;

// Class that a C++ field, parameter or result type stands for.
template<class T>
struct TypeClass
{
    static const Class* Get() { return ClassSlot<std::remove_cv_t<T>>::s_Class; }
};
template<class T>
struct TypeClass<T*>
{
    static const Class* Get()
    {
        using P = std::remove_cv_t<T>;
        if constexpr (kIsManaged<P>)
            return ManagedClassOf<P>::Get();
        else if constexpr (std::is_void_v<P>)
            return ClassSlot<void*>::s_Class;
        else
            return TypeClass<P>::Get();
    }
};

template<class E>
struct ManagedClassOf<ArrayOf<E>>
{
    static const Class* Get()
    {
        const Class* e = TypeClass<E>::Get();
        return e ? e->GetArrayClass() : nullptr;
    }
};
// A field, parameter or result declared as a typed array view is a reference to that array class.
template<class E>
struct TypeClass<ArrayOf<E>>
{
    static const Class* Get() { return ManagedClassOf<ArrayOf<E>>::Get(); }
};

template<class T>
const Class* ClassOf()
{
    return TypeClass<T>::Get();
}

// Type description of a parameter or field declared with C++ type A.
template<class A>
TypeDesc TypeDescOf()
{
    using D = std::remove_cvref_t<A>;
    TypeDesc d;
    if constexpr (std::is_void_v<D>)
    {
        d.resolve = &TypeClass<void>::Get;
    }
    else if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
    {
        d.resolve = &TypeClass<D>::Get;
        d.byRef = true;
    }
    else if constexpr (std::is_pointer_v<D>)
    {
        using P = std::remove_cv_t<std::remove_pointer_t<D>>;
        if constexpr (kIsManaged<P> || std::is_void_v<P>)
        {
            d.resolve = &TypeClass<D>::Get;
        }
        else
        {
            d.resolve = &TypeClass<P>::Get;
            d.byRef = true;
            if constexpr (IsManagedPointer<P>::value)
                d.attrs = kParamOut;
        }
    }
    else
    {
        d.resolve = &TypeClass<D>::Get;
    }
    return d;
}

[[noreturn]] void FailUnregisteredClass(const char* what);

// Allocates and constructs a managed object of C++ type T (the class registered for T). The
// class initialiser runs first when due.
template<class T, class... Args>
T* New(Args&&... args)
{
    static_assert(kIsManaged<T>, "New<T> makes managed objects only");
    const Class* cls = ManagedClassOf<T>::Get();
    if (cls == nullptr)
        FailUnregisteredClass(__PRETTY_FUNCTION__);
    if (cls->HasClassInitializer())
        RunClassConstructor(cls);
    void* memory = AllocateManagedMemory(sizeof(T), false);
    T* object = ::new (memory) T(std::forward<Args>(args)...);
    FinishManagedObject(object, cls);
    return object;
}

// Allocator stored in a class registered for C++ type T (allocation without managed constructor).
template<class T>
ManagedObject* AllocateInstanceOf(const Class* cls)
{
    void* memory = AllocateManagedMemory(sizeof(T), false);
    T* object = ::new (memory) T();
    FinishManagedObject(object, cls);
    return object;
}

template<class T>
ArrayOf<T> ArrayOf<T>::New(int32_t length)
{
    const Class* e = TypeClass<T>::Get();
    if (e == nullptr)
        FailUnregisteredClass(__PRETTY_FUNCTION__);
    static_assert(sizeof(ArrayOf<T>) == sizeof(Array*), "a typed array view is one reference");
    static_assert(std::is_trivially_copyable_v<ArrayOf<T>>, "typed array views are copied as references");
    return ArrayOf<T>(Array::New(e, length));
}

// Result conversion of the invokers: managed pointers pass through, values are boxed.
template<class R>
struct ResultTraits
{
    static ManagedObject* ToObject(R&& r)
    {
        using D = std::remove_cvref_t<R>;
        if constexpr (IsManagedPointer<D>::value)
            return r;
        else
            return BoxValue(TypeClass<D>::Get(), &r);
    }
};

template<class T>
ManagedObject* Box(const T& value)
{
    return BoxValue(TypeClass<T>::Get(), &value);
}

// Argument extraction from an argument-pointer array entry.
template<class A>
decltype(auto) ArgumentFrom(void* p)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
        return *static_cast<D*>(p);
    else if constexpr (IsManagedPointer<D>::value && !std::is_pointer_v<D>)
        return D(static_cast<ManagedObject*>(p)); // a typed array view: the entry is the array
    else if constexpr (std::is_pointer_v<D>)
    {
        using P = std::remove_cv_t<std::remove_pointer_t<D>>;
        if constexpr (std::is_void_v<P>)
            return *static_cast<D*>(p);
        else if constexpr (requires(ManagedObject* o) { P::FromArgument(o); })
            return P::FromArgument(static_cast<ManagedObject*>(p)); // a typed delegate
        else
            return static_cast<D>(p);
    }
    else
        return static_cast<const D&>(*static_cast<D*>(p));
}

} // namespace Managed
