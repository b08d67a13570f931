#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ApplicationSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
// A live engine object with a wrapper, deleted at the end of the test.
struct WrappedObject
{
    Object* native;
    ObjectPtr wrapper;

    WrappedObject()
    {
        native = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        ClassPtr objectClass = FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Object");
        wrapper = ScriptingObjectNewWithWrapper(objectClass, native);
    }
    ~WrappedObject()
    {
        if (native != nullptr)
            DeleteObject(native);
    }
};
} // namespace

TEST(BindingConventions, EngineObjectBodiesReadAndWriteThroughTheWrapper)
{
    WrappedObject o;
    ASSERT_NE(o.native, nullptr);
    ASSERT_NE(o.wrapper, nullptr);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(o.wrapper), o.native);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(o.wrapper), o.native->GetInstanceID());

    VivovEngineObjectBindings::SetHideFlags(o.wrapper, 0xFF);
    EXPECT_EQ(VivovEngineObjectBindings::GetHideFlags(o.wrapper), 0x7F);
    EXPECT_EQ(ToUTF8(VivovEngineObjectBindings::GetName(o.wrapper)), "MonoManager");
    EXPECT_EQ(ToUTF8(VivovEngineObjectBindings::ToString(o.wrapper)), "MonoManager (VivovEngine.MonoManager)");
    EXPECT_TRUE(VivovEngineObjectBindings::DoesObjectWithInstanceIDExist(o.native->GetInstanceID()));
    EXPECT_FALSE(VivovEngineObjectBindings::DoesObjectWithInstanceIDExist(0));
}

TEST(BindingConventions, DeadOrMissingSelfRaisesNullReferenceWithEmptyMessage)
{
    WrappedObject o;
    SetNativePtrOnScriptingWrapper(o.wrapper, nullptr); // the native object is gone for the script
    for (ObjectPtr self : {o.wrapper, static_cast<ObjectPtr>(nullptr)})
    {
        ObjectPtr e = CatchScriptException([&] { VivovEngineObjectBindings::GetHideFlags(self); });
        EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
        EXPECT_EQ(ExceptionMessage(e), "");
        e = CatchScriptException([&] { VivovEngineObjectBindings::SetName(self, ScriptingStringNew("x")); });
        EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    }
    // ToString takes an optional object.
    EXPECT_EQ(ToUTF8(VivovEngineObjectBindings::ToString(nullptr)), "null");
}

TEST(BindingConventions, NativeBackedSelfRaisesArgumentNullForVivovSelf)
{
    ObjectPtr holder = ScriptingObjectNew(FindScriptClass(kCoreModuleAssembly, "VivovEngine", "Object"));
    ObjectPtr e = CatchScriptException([&] { GetNativeSelfOrRaise<int>(holder); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ToUTF8(static_cast<Managed::ArgumentException*>(e)->GetParamName()), "_vivov_self");
    int native = 5;
    SetNativePtrOnScriptingWrapper(holder, &native);
    EXPECT_EQ(GetNativeSelfOrRaise<int>(holder), &native);
}

TEST(BindingConventions, StringArgumentsConvertOnceAndNullReadsEmpty)
{
    ScriptingStringArgument none(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_STREQ(none.c_str(), "");
    ScriptingStringArgument text(ScriptingStringNew("h\xC3\xA9llo"));
    EXPECT_STREQ(text.c_str(), "h\xC3\xA9llo");
    EXPECT_EQ(&text.ToCoreString(), &text.ToCoreString());
}

TEST(BindingConventions, ScriptStringsOfAnyLengthConvertToEngineStrings)
{
    EXPECT_TRUE(ScriptingStringToCoreString(nullptr).empty());
    EXPECT_TRUE(ScriptingStringToCoreString(ScriptingStringNew("")).empty());
    for (size_t n : {499u, 500u, 5000u})
    {
        std::string s(n, 'a');
        s[n - 1] = 'z';
        EXPECT_EQ(std::string(ScriptingStringToCoreString(ScriptingStringNew(s.c_str())).c_str()), s) << n;
    }
    // Characters outside the basic plane survive the round trip (4 UTF-8 bytes per 2 units).
    std::string wide = "\xF0\x9F\x98\x80";
    EXPECT_EQ(std::string(ScriptingStringToCoreString(ScriptingStringNew(wide.c_str())).c_str()), wide);
}

TEST(ApplicationSupport, LogCallbackRegistrationIsSingleAndRemovable)
{
    auto& callbacks = GetGlobalCallbacks().logMessage;
    Application_Bindings::SetLogCallbackDefined(true);
    Application_Bindings::SetLogCallbackDefined(true);
    EXPECT_TRUE(callbacks.IsRegistered(&ForwardLogMessageToScript));
    Application_Bindings::SetLogCallbackDefined(false);
    EXPECT_FALSE(callbacks.IsRegistered(&ForwardLogMessageToScript));
    EXPECT_EQ(ToUTF8(Application_Bindings::GetVivovVersion()), "9.4.30f1");
}

TEST(ApplicationSupport, TriggerCrashWithAnUnknownTypeHandsBackAnArgumentException)
{
    for (int32_t type : {4, -1, 1000})
    {
        ObjectPtr e = nullptr;
        TriggerCrash(type, &e);
        EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
        EXPECT_NE(ExceptionMessage(e).find("Invalid crash type: " + std::to_string(type)), std::string::npos);
    }
    EXPECT_EQ(GetProfilerThreadRegistry(), nullptr);
}

// Under the address sanitizer a segmentation fault is caught, reported and ends the process with
// status 1 instead of the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedSegv = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedSegv = true;
#else
constexpr bool kSanitizedSegv = false;
#endif
#else
constexpr bool kSanitizedSegv = false;
#endif

bool EndedBySegmentationFault(int status)
{
    if (kSanitizedSegv)
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

TEST(ApplicationSupportDeathTest, TriggerCrashEndsTheProcessTheChosenWay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TriggerCrash(0, nullptr), EndedBySegmentationFault, "");
    EXPECT_EXIT(TriggerCrash(2, nullptr), ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_DEATH(TriggerCrash(3, nullptr), "pure virtual");
}

TEST(LogBindings, ScriptLogTypesMapToModeFlagsWithTheScriptBit)
{
    const uint32_t expected[] = {0x4100, 0x204000, 0x4200, 0x4400, 0x24000, 0x204000, 0x204000};
    const int32_t types[] = {0, 1, 2, 3, 4, 7, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(DebugLogHandlerBindings::ModeForScriptLogType(types[i]), expected[i]) << types[i];

    WrappedObject o;
    ScriptingLogCapture log;
    DebugLogHandlerBindings::Internal_Log(3, ScriptingStringNew("hello from a script"), o.wrapper);
    DebugLogHandlerBindings::Internal_Log(2, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("hello from a script"));
    EXPECT_EQ(log.Messages().size(), 2u);
}

namespace
{
int g_Constructed = 0;

class ConstructedWrapper : public EngineObjectWrapper
{
public:
    void Construct()
    {
        ++g_Constructed;
        // The binding is in place before the constructor runs.
        seenNative = m_CachedPtr;
    }
    void* seenNative = nullptr;
};

class FailingWrapper : public EngineObjectWrapper
{
public:
    void Construct() { Managed::RaiseInvalidOperation("no construction"); }
};
} // namespace

TEST(ScriptingObjects, BoundObjectsAreConstructedAfterBinding)
{
    Managed::Image* image = Managed::CreateImage("BindingTests.dll");
    static ClassPtr constructed =
        Managed::DefineClass<ConstructedWrapper>(image, "Tests", "ConstructedWrapper").Constructor(&ConstructedWrapper::Construct).Get();
    static ClassPtr failing =
        Managed::DefineClass<FailingWrapper>(image, "Tests", "FailingWrapper").Constructor(&FailingWrapper::Construct).Get();
    Object* native = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);

    g_Constructed = 0;
    ObjectPtr exception = nullptr;
    ObjectPtr wrapper = ScriptingObjectNewWithWrapperAndConstruct(constructed, native, &exception);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(g_Constructed, 1);
    EXPECT_EQ(static_cast<ConstructedWrapper*>(wrapper)->seenNative, native);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), native);

    Object* other = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(ScriptingObjectNewWithWrapperAndConstruct(failing, other, &exception), nullptr);
    EXPECT_EQ(ExceptionClassName(exception), "System.InvalidOperationException");
    // Without a slot the exception is dropped quietly, as for the unbound form.
    EXPECT_EQ(ScriptingObjectNewAndConstruct(failing, nullptr), nullptr);

    DeleteObject(native);
    DeleteObject(other);
}

#include "Runtime/Scripting/ProfilerThreadRegistry.h"

namespace
{
void RecordThread(const ProfilerThreadRecord& thread, void* userData)
{
    static_cast<std::vector<std::string>*>(userData)->push_back(std::to_string(thread.threadID) + ":" +
                                                                 thread.groupName + "/" + thread.threadName);
}
void OtherCallback(const ProfilerThreadRecord&, void*) {}
} // namespace

TEST(ProfilerThreadRegistry, NewCallbacksSeeEveryRegisteredThreadAndRemovalTakesTheFirstMatch)
{
    ProfilerThreadRegistry registry;
    registry.RegisterThread(1, "Main", "Main Thread");
    registry.RegisterThread(7, "Workers", "Worker 0");
    std::vector<std::string> seenA, seenB;
    registry.RegisterCreateThreadCallback(&RecordThread, &seenA);
    EXPECT_EQ(seenA, (std::vector<std::string>{"1:Main/Main Thread", "7:Workers/Worker 0"}));
    registry.RegisterCreateThreadCallback(&RecordThread, &seenB);
    registry.RegisterCreateThreadCallback(&RecordThread, &seenA);
    EXPECT_EQ(registry.GetCreateThreadCallbackCount(), 3u);

    // Both the callback and its user data must match; a pair that was never registered changes nothing.
    registry.UnregisterCreateThreadCallback(&OtherCallback, &seenA);
    registry.UnregisterCreateThreadCallback(&RecordThread, nullptr);
    EXPECT_EQ(registry.GetCreateThreadCallbackCount(), 3u);
    registry.UnregisterCreateThreadCallback(&RecordThread, &seenA);
    registry.UnregisterCreateThreadCallback(&RecordThread, &seenA);
    EXPECT_EQ(registry.GetCreateThreadCallbackCount(), 1u);
    registry.UnregisterCreateThreadCallback(&RecordThread, &seenB);
    EXPECT_EQ(registry.GetCreateThreadCallbackCount(), 0u);

    // This player builds no profiler in.
    EXPECT_EQ(GetProfilerThreadRegistry(), nullptr);
}
