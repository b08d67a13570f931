// Assertion failures: the texts and the log-or-raise decision.

#include "scripting/engine/Assertions.h"

#include "platform/managed/Text.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"

namespace VivovEngine::Assertions
{
namespace
{
constexpr const char* kDefaultFailure = "An assertion failed.";
constexpr const char* kFailureFormat = "The values are {0}.";
constexpr const char* kNotEqual = "different";
constexpr const char* kEqual = "the same";
// actual, expected, operator
constexpr const char* kValuesFormat = "{0} {2} {1}";
constexpr const char* kEqualOperator = "==";
constexpr const char* kNotEqualOperator = "!=";
// failure, line break, label, expected
constexpr const char* kExpectedFormat = "{0}{1}{2} {3}";
constexpr const char* kExpectedLabel = "Wanted:";
constexpr const char* kHeaderFormat = "{0} {1}";
constexpr const char* kHeader = "Assertion failed.";
constexpr const char* kLineBreak = "\n";

Managed::String* Text(const char* s)
{
    return Managed::String::New(s);
}
} // namespace

bool AssertionChecks::raiseOnFailure = false;

AssertionFailedException* AssertionFailedException::Create(Managed::String* message, Managed::String* userMessage)
{
    auto* e = Managed::New<AssertionFailedException>();
    e->SetMessage(message);
    e->m_UserMessage = userMessage;
    return e;
}

Managed::String* AssertionFailedException::GetMessage()
{
    Managed::String* base = Exception::GetMessage();
    if (m_UserMessage == nullptr)
        return base;
    return Managed::StringOps::Concat(base, Text(kLineBreak), m_UserMessage);
}

Managed::String* AssertionTexts::GetMessage(Managed::String* failureMessage)
{
    return FormatHelper::Format(kHeaderFormat, {Text(kHeader), failureMessage});
}

Managed::String* AssertionTexts::GetMessage(Managed::String* failureMessage, Managed::String* expected)
{
    return GetMessage(FormatHelper::Format(kExpectedFormat, {failureMessage, Text(kLineBreak), Text(kExpectedLabel), expected}));
}

Managed::String* AssertionTexts::BuildEqualityMessage(Managed::ManagedObject* actual, Managed::ManagedObject* expected,
                                                      bool expectEqual)
{
    Managed::String* first = FormatHelper::Format(kFailureFormat, {Text(expectEqual ? kNotEqual : kEqual)});
    Managed::String* second =
        FormatHelper::Format(kValuesFormat, {actual, expected, Text(expectEqual ? kEqualOperator : kNotEqualOperator)});
    return GetMessage(first, second);
}

void AssertionChecks::AreEqual(int32_t expected, int32_t actual)
{
    if (expected == actual)
        return;
    AreEqual<int32_t>(expected, actual, nullptr);
}

void AssertionChecks::AreEqual(const Object* expected, const Object* actual, Managed::String* message)
{
    if (Object::op_Inequality(actual, expected))
        Fail(AssertionTexts::BuildEqualityMessage(const_cast<Object*>(actual), const_cast<Object*>(expected), true),
             message);
}

void AssertionChecks::Fail(Managed::String* message, Managed::String* userMessage)
{
    // A debugger is never attached in this player.
    if (raiseOnFailure)
        Managed::Raise(AssertionFailedException::Create(message, userMessage));
    if (message == nullptr)
        message = Text(kDefaultFailure);
    if (userMessage != nullptr)
        message = Managed::StringOps::Concat(userMessage, Text(kLineBreak), message);
    Debug::defaultLogger()->Log(LogType::Assert, message);
}

} // namespace VivovEngine::Assertions
