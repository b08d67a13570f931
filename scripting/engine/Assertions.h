#pragma once
// Equality assertions for script code. A failed assertion logs an assertion-type message through
// the default logger; it raises AssertionFailedException only when raiseOnFailure is set (nothing
// in this system sets it) or a debugger is attached (never, in this player).

#include <cstdint>
#include <type_traits>

#include "platform/managed/Exceptions.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Object.h"

namespace VivovEngine::Assertions
{
class AssertionFailedException : public Managed::Exception
{
public:
    using Super = Managed::Exception;
    static AssertionFailedException* Create(Managed::String* message, Managed::String* userMessage);
    // The base message, then a line feed and the user message when there is one.
    Managed::String* GetMessage() override;

    Managed::String* m_UserMessage = nullptr;
};

struct AssertionTexts
{
    // The failure text for two values: "Assertion failed. The values are different.\nWanted: a == b".
    static Managed::String* BuildEqualityMessage(Managed::ManagedObject* actual, Managed::ManagedObject* expected,
                                                 bool expectEqual);
    static Managed::String* GetMessage(Managed::String* failureMessage);
    static Managed::String* GetMessage(Managed::String* failureMessage, Managed::String* expected);
};

namespace Detail
{
template<class T, class = void>
struct HasEquals : std::false_type
{
};
template<class T>
struct HasEquals<T, std::void_t<decltype(std::declval<const T&>().Equals(std::declval<const T&>()))>> : std::true_type
{
};
template<class T, class = void>
struct HasToString : std::false_type
{
};
template<class T>
struct HasToString<T, std::void_t<decltype(std::declval<const T&>().ToString())>> : std::true_type
{
};

// The value as an object for the failure text: references as they are, values with a text form
// of their own as that text, other values boxed.
template<class T>
Managed::ManagedObject* AsObject(const T& value)
{
    if constexpr (Managed::IsManagedPointer<T>::value)
        return value;
    else if constexpr (HasToString<T>::value)
        return value.ToString();
    else
        return Managed::Box(value);
}
} // namespace Detail

// The default equality comparer of a type: Equals for references and value types with an Equals,
// == for the primitives.
template<class T>
struct DefaultComparer
{
    bool Equals(const T& a, const T& b) const
    {
        if constexpr (Managed::IsManagedPointer<T>::value)
            return a == b || (a != nullptr && b != nullptr && a->Equals(b));
        else if constexpr (Detail::HasEquals<T>::value)
            return a.Equals(b);
        else
            return a == b;
    }
};

struct AssertionChecks
{
    static bool raiseOnFailure;

    static void AreEqual(int32_t expected, int32_t actual);
    // Engine objects compare with the destroyed-object rule: a null and a destroyed object are equal.
    static void AreEqual(const Object* expected, const Object* actual, Managed::String* message);
    template<class T>
    static void AreEqual(const T& expected, const T& actual, Managed::String* message)
    {
        DefaultComparer<T> comparer;
        AreEqual(expected, actual, message, &comparer);
    }
    // A null comparer raises NullReferenceException.
    template<class T, class Comparer>
    static void AreEqual(const T& expected, const T& actual, Managed::String* message, const Comparer* comparer);

    static void Fail(Managed::String* message, Managed::String* userMessage);
};

template<class T, class Comparer>
void AssertionChecks::AreEqual(const T& expected, const T& actual, Managed::String* message, const Comparer* comparer)
{
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>)
    {
        (void)comparer;
        AreEqual(static_cast<const Object*>(expected), static_cast<const Object*>(actual), message);
    }
    else
    {
        if (comparer == nullptr)
            Managed::RaiseNullReference();
        if (!comparer->Equals(actual, expected))
            Fail(AssertionTexts::BuildEqualityMessage(Detail::AsObject(actual), Detail::AsObject(expected), true),
                 message);
    }
}

} // namespace VivovEngine::Assertions
