// Exceptions at the invoke boundary, script stack traces, default messages, and the
// internal-call table.

#include <gtest/gtest.h>

#include <string>

#include "platform/managed/Corlib.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/tests/TestClasses.h"

using namespace Managed;
using namespace TestClasses;

namespace
{
std::string g_LastLog;
void CaptureLog(LogLevel, const char* message)
{
    g_LastLog = message;
}

std::string MessageOf(ManagedObject* e)
{
    return ToUTF8(static_cast<Exception*>(e)->GetMessage());
}

template<class F>
ManagedObject* Catch(F f)
{
    try
    {
        f();
    }
    catch (const ManagedThrow& t)
    {
        return t.GetException();
    }
    return nullptr;
}

int FirstIcall()
{
    return 1;
}
int SecondIcall()
{
    return 2;
}
} // namespace

TEST(ManagedExceptions, TheInvokeBoundaryCatchesManagedAndNativeExceptions)
{
    const Registered& r = SetUpTestRuntime();
    ManagedObject* exception = nullptr;
    String* text = String::New("door is stuck");
    void* args[] = {text};
    int32_t depthBefore = GetScriptFrameDepth();
    EXPECT_EQ(Invoke(r.behaviour->FindMethod("Throws"), nullptr, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetFullName(), "System.InvalidOperationException");
    EXPECT_EQ(MessageOf(exception), "door is stuck");
    EXPECT_EQ(ToUTF8(static_cast<Exception*>(exception)->GetStackTrace()), "Tests.Behaviour:Throws(String)\n");
    EXPECT_EQ(GetScriptFrameDepth(), depthBefore); // frames unwound

    // A stray C++ exception becomes a managed one in the slot.
    Invoke(r.behaviour->FindMethod("ThrowsNative"), nullptr, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetFullName(), "System.Exception");
    EXPECT_EQ(MessageOf(exception), "Native exception: native failure");

    // Without a slot the exception is reported as unhandled and still does not escape.
    SetLogHandler(&CaptureLog);
    Invoke(r.behaviour->FindMethod("Throws"), nullptr, args, nullptr);
    SetLogHandler(nullptr);
    EXPECT_EQ(g_LastLog.rfind("Unhandled exception: System.InvalidOperationException: door is stuck", 0), 0u);
}

TEST(ManagedExceptions, StackTracesListNestedScriptFramesInnermostFirst)
{
    const Registered& r = SetUpTestRuntime();
    int32_t depth = 2;
    void* args[] = {&depth};
    ManagedObject* exception = nullptr;
    Invoke(r.behaviour->FindMethod("CallNested"), nullptr, args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "ArgumentException");
    EXPECT_EQ(MessageOf(exception), "bottom reached\nParameter name: depth");
    EXPECT_EQ(ToUTF8(static_cast<Exception*>(exception)->GetStackTrace()),
              "Tests.Behaviour:CallNested(Int32)\nTests.Behaviour:CallNested(Int32)\nTests.Behaviour:CallNested(Int32)\n");

    ScriptFrame outer("Game.Player:Update()");
    EXPECT_EQ(GetScriptStackTrace(), "Game.Player:Update()\n");
}

TEST(ManagedExceptions, CreationDefaultsAndMessageLimit)
{
    SetUpTestRuntime();
    struct Case
    {
        const char* ns;
        const char* name;
        const char* expectedMessage;
        int32_t hresult;
    };
    const Case cases[] = {
        {"System", "NullReferenceException", "Object reference not set to an instance of an object.", static_cast<int32_t>(0x80004003)},
        {"System", "IndexOutOfRangeException", "Index was outside the bounds of the array.", static_cast<int32_t>(0x80131508)},
        {"System", "InvalidOperationException", "Operation is not valid due to the current state of the object.", static_cast<int32_t>(0x80131509)},
        {"System", "ArgumentException", "Value does not fall within the expected range.", static_cast<int32_t>(0x80070057)},
        {"System", "OverflowException", "Arithmetic operation resulted in an overflow.", static_cast<int32_t>(0x80131516)},
        {"System.Collections.Generic", "KeyNotFoundException", "The given key was not present in the dictionary.", static_cast<int32_t>(0x80131577)},
    };
    for (const Case& c : cases)
    {
        Exception* e = CreateException(GetCorlibImage(), c.ns, c.name, nullptr);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(ToUTF8(e->GetMessage()), c.expectedMessage) << c.name;
        EXPECT_EQ(e->GetHResult(), c.hresult) << c.name;
    }
    // Not an exception class, or no such class: null.
    EXPECT_EQ(CreateException(GetCorlibImage(), "System", "String", "x"), nullptr);
    EXPECT_EQ(CreateException(GetCorlibImage(), "System", "NoSuchException", "x"), nullptr);
    EXPECT_EQ(CreateException(nullptr, "System", "Exception", "x"), nullptr);

    Exception* argNull = CreateArgumentNullException("_vivov_self");
    EXPECT_EQ(argNull->GetClass()->GetFullName(), "System.ArgumentNullException");
    EXPECT_EQ(ToUTF8(argNull->GetMessage()), "Value cannot be null.\nParameter name: _vivov_self");
    EXPECT_EQ(ToUTF8(static_cast<ArgumentException*>(argNull)->GetParamName()), "_vivov_self");

    std::string longText(6000, 'x');
    Exception* cut = CreateCorlibException("System", "ArgumentException", "%s", longText.c_str());
    EXPECT_EQ(cut->GetRawMessage()->GetLength(), 5119);

    ManagedObject* e = Catch([] { CheckNotNull<ManagedObject>(nullptr); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(MessageOf(e), "(null)");
    e = Catch([] { RaiseInvalidCast(ClassOf<String*>(), GetCorlibClasses().int32); });
    EXPECT_EQ(MessageOf(e), "Unable to cast object of type 'System.String' to type 'System.Int32'.");
    e = Catch([] { Raise(static_cast<Exception*>(nullptr)); });
    EXPECT_EQ(e->GetClass()->GetName(), "NullReferenceException");
    EXPECT_EQ(CastTo(nullptr, GetCorlibClasses().string), nullptr);
    e = Catch([] { CastTo(Box(1), GetCorlibClasses().string); });
    EXPECT_EQ(e->GetClass()->GetName(), "InvalidCastException");
}

TEST(ManagedExceptions, FailingClassInitializerWrapsAndRepeats)
{
    const Registered& r = SetUpTestRuntime();
    static int runs = 0;
    Class* c = DefineStubClass(r.image, "Tests", "BrokenStatics", GetCorlibClasses().object);
    ClassAccess::SetClassInitializer(c, [] {
        ++runs;
        RaiseInvalidOperation("bad static");
    });
    ManagedObject* first = Catch([c] { RunClassConstructor(c); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetClass()->GetName(), "TypeInitializationException");
    EXPECT_EQ(MessageOf(first), "The type initializer for 'Tests.BrokenStatics' threw an exception.");
    EXPECT_EQ(DescribeException(static_cast<Exception*>(first)->GetInnerException()),
              "System.InvalidOperationException: bad static");
    ManagedObject* second = Catch([c] { RunClassConstructor(c); });
    EXPECT_EQ(second, first);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(AllocateObject(c), nullptr); // allocation reports the failure as null
}

TEST(ManagedInternalCalls, AddResolveAndLaterAddWins)
{
    SetUpTestRuntime();
    AddInternalCall("Tests.Door::Open", reinterpret_cast<const void*>(&FirstIcall));
    EXPECT_EQ(ResolveInternalCall("Tests.Door::Open"), reinterpret_cast<const void*>(&FirstIcall));
    // Resolution with the signature falls back to the text before '('.
    EXPECT_EQ(ResolveInternalCall("Tests.Door::Open(System.Boolean)"), reinterpret_cast<const void*>(&FirstIcall));
    AddInternalCall("Tests.Door::Open", reinterpret_cast<const void*>(&SecondIcall));
    EXPECT_EQ(ResolveInternalCall("Tests.Door::Open()"), reinterpret_cast<const void*>(&SecondIcall));
    // An entry registered with its signature is found by the full text first.
    AddInternalCall("Tests.Door::Open(System.Int32)", reinterpret_cast<const void*>(&FirstIcall));
    EXPECT_EQ(ResolveInternalCall("Tests.Door::Open(System.Int32)"), reinterpret_cast<const void*>(&FirstIcall));
    EXPECT_EQ(ResolveInternalCall("Tests.Door::open"), nullptr); // case-sensitive
    EXPECT_EQ(ResolveInternalCall("Tests.Door::Close(System.Int32)"), nullptr);
    EXPECT_EQ(ResolveInternalCall(""), nullptr);

    // A binding slot raises MissingMethodException with the whole name, on every call.
    InternalCallSlot<int (*)()> missing("Tests.Door::Lock(System.Boolean)");
    for (int i = 0; i < 2; ++i)
    {
        ManagedObject* e = Catch([&] { missing.Get(); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetClass()->GetFullName(), "System.MissingMethodException");
        EXPECT_EQ(MessageOf(e), "Tests.Door::Lock(System.Boolean)");
    }
    InternalCallSlot<int (*)()> present("Tests.Door::Open()");
    EXPECT_EQ(present.Get()(), 2);
}

TEST(ManagedStrings, UTF8AndUTF16Conversions)
{
    SetUpTestRuntime();
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // surrogate pair
    };
    for (const Case& c : cases)
    {
        String* s = String::New(c.utf8);
        EXPECT_EQ(std::u16string(s->View()), c.utf16);
        EXPECT_EQ(s->ToUTF8(), c.utf8);
        EXPECT_EQ(s->GetLength(), static_cast<int32_t>(c.utf16.size()));
    }
    // Bad input becomes U+FFFD instead of failing.
    EXPECT_EQ(UTF8ToUTF16("a\xFF" "b"), u"a\uFFFD" u"b");
    EXPECT_EQ(UTF8ToUTF16("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(UTF8ToUTF16("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong form
    EXPECT_EQ(UTF16ToUTF8(u"\xD800x"), "\xEF\xBF\xBDx"); // lone surrogate

    EXPECT_EQ(ToUTF8(nullptr), "");
    EXPECT_TRUE(StringEquals(String::New("a"), String::New("a")));
    EXPECT_TRUE(StringEquals(nullptr, nullptr));
    EXPECT_FALSE(StringEquals(String::New("a"), nullptr));
    EXPECT_EQ(String::New("key")->GetHashCode(), String::New("key")->GetHashCode());
    EXPECT_EQ(String::Empty(), String::Empty());
    EXPECT_EQ(String::Empty()->GetLength(), 0);
}

// Arrays made from a class known only at run time, and arrays of a derived class, are read through
// typed views of the element type the reader expects, without being taken for another C++ type.
TEST(ManagedArraysAndBoxes, TypedViewsReadArraysMadeFromARunTimeClass)
{
    const Registered& r = SetUpTestRuntime();
    Array* numbers = Array::New(GetCorlibClasses().int32, 3);
    ArrayOf<int32_t> ints(numbers);
    ints[2] = 7;
    EXPECT_EQ(ints->GetLength(), 3);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(numbers->GetElementAddress(2, sizeof(int32_t))), 7);
    EXPECT_EQ(ints.Get(), numbers);

    auto derived = ArrayOf<Behaviour*>::New(2);
    derived[1] = New<Behaviour>();
    ArrayOf<EngineObject*> bases(static_cast<ManagedObject*>(derived));
    EXPECT_EQ(bases[1], derived[1]);
    EXPECT_EQ(bases[0], nullptr);
    EXPECT_EQ(bases->GetElementClass(), r.behaviour);

    ArrayOf<int32_t> none = nullptr;
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(static_cast<Array*>(none), nullptr);
}

TEST(ManagedArraysAndBoxes, BoundsBoxingAndEnums)
{
    const Registered& r = SetUpTestRuntime();
    auto a = ArrayOf<Behaviour*>::New(2);
    EXPECT_EQ(a->GetLength(), 2);
    EXPECT_EQ((*a)[1], nullptr);
    ManagedObject* e = Catch([a] { (*a)[2]; });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetClass()->GetName(), "IndexOutOfRangeException");
    e = Catch([a] { (*a)[-1]; });
    ASSERT_NE(e, nullptr);
    e = Catch([] { ArrayOf<int32_t>::New(-1); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetClass()->GetName(), "OverflowException");
    EXPECT_EQ(ArrayOf<float>::New(0)->GetLength(), 0);

    EXPECT_EQ(ToUTF8(Box(int32_t{-42})->ToString()), "-42");
    EXPECT_EQ(ToUTF8(Box(true)->ToString()), "True");
    EXPECT_EQ(ToUTF8(Box(0.1f)->ToString()), "0.1");
    EXPECT_EQ(ToUTF8(Box(Mood::Angry)->ToString()), "Angry");
    EXPECT_EQ(ToUTF8(Box(static_cast<Mood>(5))->ToString()), "5");
    EXPECT_EQ(Box(Mood::Happy)->GetClass(), r.mood);
    EXPECT_TRUE(Box(int32_t{7})->Equals(Box(int32_t{7})));
    EXPECT_FALSE(Box(int32_t{7})->Equals(Box(int64_t{7})));
    EXPECT_EQ(r.mood->GetEnumValues().size(), 3u);
    ManagedObject* d = Box(2.0);
    EXPECT_EQ(IsInstanceOf(d, GetCorlibClasses().valueType), d);
    EXPECT_EQ(IsInstanceOf(d, GetCorlibClasses().string), nullptr);
}
