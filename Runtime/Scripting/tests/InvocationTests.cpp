#include <gtest/gtest.h>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptStackTrace.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
int g_Calls = 0;

class InvokeTarget : public Managed::ManagedObject
{
public:
    static void Boom()
    {
        ++g_Calls;
        Managed::RaiseInvalidOperation("boom");
    }
    static bool Yes() { return true; }
    static int32_t Sum(int32_t a, float b) { return a + static_cast<int32_t>(b); }
    // Stands for an exception-text helper that itself fails.
    static void FailingExtract(Managed::ManagedObject*, Managed::String**, Managed::String**)
    {
        ++g_Calls;
        Managed::RaiseInvalidOperation("extract failed");
    }
};

const Managed::Class* Target()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("InvokeTests.dll");
        return static_cast<const Managed::Class*>(Managed::DefineClass<InvokeTarget>(image, "Tests", "InvokeTarget")
                                                      .StaticMethod("Boom", &InvokeTarget::Boom)
                                                      .StaticMethod("Yes", &InvokeTarget::Yes)
                                                      .StaticMethod("Sum", &InvokeTarget::Sum)
                                                      .StaticMethod("FailingExtract", &InvokeTarget::FailingExtract));
    }();
    return c;
}
} // namespace

TEST(ScriptingArguments, CopiesKeepValuesAndPointAtTheirOwnSlots)
{
    ScriptingArguments a;
    a.AddInt(7);
    a.AddFloat(2.5f);
    a.AddBoolean(true);
    int32_t value = 3;
    a.AddStruct(&value);
    ScriptingArguments b(a);
    ASSERT_EQ(b.count, 4);
    EXPECT_EQ(b.arguments[0], &b.values[0]);
    EXPECT_EQ(b.arguments[1], &b.values[1]);
    EXPECT_EQ(b.arguments[2], &b.values[2]);
    EXPECT_EQ(b.arguments[3], &value);
    EXPECT_EQ(*static_cast<int32_t*>(b.arguments[0]), 7);
    EXPECT_EQ(*static_cast<float*>(b.arguments[1]), 2.5f);
    EXPECT_TRUE(*static_cast<bool*>(b.arguments[2]));
    b = b; // self-assignment changes nothing
    EXPECT_EQ(b.arguments[0], &b.values[0]);
    EXPECT_EQ(b.types[1], kArgFloat);
}

TEST(ScriptingArguments, AThirteenthArgumentIsRefusedWithAnError)
{
    ScriptingLogCapture log;
    ScriptingArguments a;
    for (int i = 0; i < 13; ++i)
        a.AddInt(i);
    EXPECT_EQ(a.count, 12);
    EXPECT_TRUE(log.Contains("Too many arguments"));
}

TEST(ScriptingInvocation, ResultsAndTypedConversions)
{
    ScriptingInvocation sum(Target(), "Sum");
    sum.arguments.AddInt(40);
    sum.arguments.AddFloat(2.0f);
    ObjectPtr e = nullptr;
    EXPECT_EQ(sum.InvokeInt(&e), 42);
    EXPECT_EQ(e, nullptr);
    ScriptingInvocation yes(Target(), "Yes");
    EXPECT_TRUE(yes.InvokeBoolean(&e));

    ScriptingLogCapture log;
    ScriptingInvocation missing(static_cast<MethodPtr>(nullptr));
    EXPECT_EQ(missing.InvokeChecked(&e), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function because it was null"));
    // Wrong argument count: the checked form does not call.
    EXPECT_EQ(ScriptingInvocation(Target(), "Sum").InvokeChecked(&e), nullptr);
}

TEST(ScriptingInvocation, AnExceptionGoesToTheSlotAndIsLoggedOnlyWhenAsked)
{
    for (bool logIt : {true, false})
    {
        ScriptingLogCapture log;
        ScriptingInvocation boom(Target(), "Boom");
        boom.logException = logIt;
        ObjectPtr e = nullptr;
        EXPECT_FALSE(boom.InvokeBoolean(&e));
        EXPECT_EQ(ExceptionClassName(e), "System.InvalidOperationException");
        EXPECT_EQ(log.Messages().empty(), !logIt);
    }
}

TEST(ScriptingGCHandle, HoldersOfNullStrongAndWeakObjects)
{
    ScriptingGCHandle h;
    ScriptingGCHandleAcquire(h, nullptr, kGCHandleStrongCached);
    EXPECT_EQ(h.handle, -1);
    EXPECT_EQ(h.cachedObject, nullptr);
    uint32_t live = Managed::GetLiveHandleCount();
    ScriptingGCHandleRelease(h);
    EXPECT_EQ(h.weakness, kGCHandleNone);
    EXPECT_EQ(Managed::GetLiveHandleCount(), live);

    ObjectPtr o = ScriptingObjectNew(Target());
    ScriptingGCHandleAcquireStrong(h, o);
    EXPECT_EQ(h.cachedObject, o);
    EXPECT_EQ(ScriptingGCHandleTarget(h), o);
    ScriptingGCHandle w;
    ScriptingGCHandleAcquireWeak(w, o);
    EXPECT_EQ(w.cachedObject, nullptr);
    EXPECT_EQ(ScriptingGCHandleTarget(w), o);
    ScriptingGCHandleRelease(h);
    ScriptingGCHandleRelease(w);
    EXPECT_EQ(Managed::GetLiveHandleCount(), live);

    // A bare handle value handed out earlier is freed through a holder made from it; the destructor
    // form frees without touching the holder.
    ScriptingGCHandle pinned;
    ScriptingGCHandleAcquireStrong(pinned, o);
    ScriptingGCHandle bare = ScriptingGCHandleFromValue(ScriptingGCHandleValue(pinned));
    EXPECT_EQ(bare.weakness, kGCHandleNone);
    EXPECT_EQ(bare.cachedObject, nullptr);
    EXPECT_EQ(ScriptingGCHandleTarget(bare), o);
    ScriptingGCHandleReleaseWithoutReset(bare);
    EXPECT_EQ(bare.handle, pinned.handle);
    EXPECT_EQ(Managed::GetLiveHandleCount(), live);
}

TEST(ScriptingExceptions, CreatedExceptionsCarryClassAndCutMessages)
{
    EXPECT_EQ(ExceptionClassName(CreateVivovException("Tag: %s is not defined.", "Foo")), "VivovEngine.VivovException");
    EXPECT_EQ(ExceptionMessage(CreateVivovException("Tag: %s is not defined.", "Foo")), "Tag: Foo is not defined.");
    EXPECT_EQ(ExceptionClassName(CreateIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", 5, 3)),
              "System.IndexOutOfRangeException");
    std::string longText(6000, 'x');
    EXPECT_EQ(ExceptionMessage(CreateArgumentException("%s", longText.c_str())).size(), 5119u);
    ObjectPtr e = CatchScriptException([] { RaiseScriptingException(nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
}

TEST(ExceptionText, AFailingExtractionIsReportedOnceAndDoesNotRecurse)
{
    // A script manager must exist for the extraction to ask the script side; the core table is
    // built before it takes slot 5 (this manager has no assemblies of its own).
    GetCoreScriptingClasses();
    Object* manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    void* saved = core.entries[kCore_StackTraceUtility_ExtractStringFromExceptionInternal];
    core.entries[kCore_StackTraceUtility_ExtractStringFromExceptionInternal] =
        const_cast<Managed::Method*>(FindScriptingMethodByName(Target(), "FailingExtract", -1));

    g_Calls = 0;
    {
        ScriptingLogCapture log;
        LogScriptingException(CreateInvalidOperationException("first"), 0);
        EXPECT_EQ(log.Count("Couldn't extract exception string from exception (another exception of class "
                            "'InvalidOperationException' was thrown while processing the stack trace)"),
                  1u);
        // The exception of the failed extraction is logged once, by its own text: the script side
        // is not asked again for it.
        EXPECT_EQ(g_Calls, 1);
        EXPECT_EQ(log.Count("extract failed"), 1u);
    }
    core.entries[kCore_StackTraceUtility_ExtractStringFromExceptionInternal] = saved;

    // With the working helper the record holds the message, and the fixed file and line.
    ScriptExceptionInfo info;
    ExtractScriptExceptionInfo(CreateInvalidOperationException("second"), info);
    EXPECT_NE(std::string(info.message.c_str()).find("second"), std::string::npos);
    EXPECT_STREQ(info.file.c_str(), "currently not available");
    EXPECT_EQ(info.line, -1);

    SetManagerInContext(ManagerContext::kMonoManager, nullptr);
    DeleteObject(manager);
    GetCoreScriptingClasses();
}

TEST(ScriptingInvocation, TypedFormsAcceptNoExceptionSlot)
{
    ScriptingLogCapture log;
    EXPECT_FALSE(ScriptingInvocation(Target(), "Boom").InvokeBoolean(nullptr));
    EXPECT_EQ(ScriptingInvocation(Target(), "Boom").InvokeInt(nullptr), 0);
    EXPECT_TRUE(ScriptingInvocation(Target(), "Yes").InvokeBoolean(nullptr));
}

// ---- log messages forwarded to the script-side log callback ------------------------------------

#include <thread>

#include "Runtime/Scripting/ApplicationSupport.h"
#include "Runtime/Scripting/InternalCallBodies.h"

namespace
{
std::vector<std::string> g_Forwarded;
bool g_LogHandlerThrows = false;

class LogReceiver : public Managed::ManagedObject
{
public:
    static void OnLog(Managed::String* message, Managed::String* trace, int32_t type, bool mainThread)
    {
        g_Forwarded.push_back(Managed::ToUTF8(message) + "|" + Managed::ToUTF8(trace) + "|" + std::to_string(type) + "|" +
                              (mainThread ? "main" : "other"));
        if (g_LogHandlerThrows)
            Managed::RaiseInvalidOperation("log handler failed");
    }
};

const Managed::Method* LogReceiverMethod()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("LogReceiverTests.dll");
        return static_cast<const Managed::Class*>(
            Managed::DefineClass<LogReceiver>(image, "Tests", "LogReceiver").StaticMethod("OnLog", &LogReceiver::OnLog));
    }();
    return FindScriptingMethodByName(c, "OnLog", -1);
}

// Puts a script manager in its slot and the test receiver in place of the script log callback.
struct LogForwardingFixture
{
    Object* manager = nullptr;
    void* saved = nullptr;
    LogForwardingFixture()
    {
        GetCoreScriptingClasses();
        manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        CoreScriptingClasses& core = GetCoreScriptingClasses();
        saved = core.entries[kCore_Application_CallLogCallback];
        core.entries[kCore_Application_CallLogCallback] = const_cast<Managed::Method*>(LogReceiverMethod());
        g_Forwarded.clear();
        g_LogHandlerThrows = false;
        Application_Bindings::SetLogCallbackDefined(true);
    }
    ~LogForwardingFixture()
    {
        Application_Bindings::SetLogCallbackDefined(false);
        GetCoreScriptingClasses().entries[kCore_Application_CallLogCallback] = saved;
        SetManagerInContext(ManagerContext::kMonoManager, nullptr);
        DeleteObject(manager);
        g_LogHandlerThrows = false;
    }
};
} // namespace

TEST(LogForwarding, MessagesReachTheScriptCallbackOnlyOnAttachedThreads)
{
    LogForwardingFixture fixture;
    {
        ScriptingLogCapture log;
        DebugStringToFile("hello", "", 0, kLog);
        DebugStringToFile("bad", "", 0, kError);
    }
    EXPECT_EQ(g_Forwarded, (std::vector<std::string>{"hello||3|main", "bad||0|main"}));

    // A thread that never attached to the script runtime logs without reaching the script side.
    g_Forwarded.clear();
    LogEntryData entry;
    entry.message = "from a worker";
    std::thread([&] { ForwardLogMessageToScript(entry, LogType_Log, false); }).join();
    EXPECT_TRUE(g_Forwarded.empty());

    // Without a script manager nothing is forwarded either.
    SetManagerInContext(ManagerContext::kMonoManager, nullptr);
    ForwardLogMessageToScript(entry, LogType_Log, true);
    EXPECT_TRUE(g_Forwarded.empty());
    SetManagerInContext(ManagerContext::kMonoManager, fixture.manager);
}

TEST(LogForwarding, AThrowingHandlerIsLoggedOnceAndNotForwardedBackToIt)
{
    LogForwardingFixture fixture;
    g_LogHandlerThrows = true;
    ScriptingLogCapture log;
    DebugStringToFile("trigger", "", 0, kLog);
    // The handler saw the message once; its exception was logged without being sent to it again.
    EXPECT_EQ(g_Forwarded, (std::vector<std::string>{"trigger||3|main"}));
    EXPECT_EQ(log.Count("log handler failed"), 1u);
    EXPECT_EQ(log.Count("trigger"), 1u);
}

// ---- engine-to-script invokers ------------------------------------------------------------------

namespace
{
class QuitAsker : public Managed::ManagedObject
{
public:
    static bool Refuses()
    {
        ++g_Calls;
        Managed::RaiseInvalidOperation("quit question failed");
        return true;
    }
};

const Managed::Method* QuitAskerMethod()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("QuitAskerTests.dll");
        return static_cast<const Managed::Class*>(
            Managed::DefineClass<QuitAsker>(image, "Tests", "QuitAsker").StaticMethod("Refuses", &QuitAsker::Refuses));
    }();
    return FindScriptingMethodByName(c, "Refuses", -1);
}
} // namespace

TEST(CoreInvokers, ASlotReceivesTheExceptionSilentlyWithoutOneItIsLoggedAndTheAnswerIsFalse)
{
    // With a script manager, logged exceptions carry their message.
    GetCoreScriptingClasses();
    Object* manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    void* saved = core.entries[kCore_Application_Internal_ApplicationWantsToQuit];
    core.entries[kCore_Application_Internal_ApplicationWantsToQuit] = const_cast<Managed::Method*>(QuitAskerMethod());
    g_Calls = 0;
    {
        ScriptingLogCapture log;
        ObjectPtr exception = nullptr;
        EXPECT_FALSE(Internal_ApplicationWantsToQuit(&exception));
        EXPECT_NE(ExceptionMessage(exception).find("quit question failed"), std::string::npos);
        EXPECT_EQ(log.Count("quit question failed"), 0u);
    }
    {
        ScriptingLogCapture log;
        EXPECT_FALSE(Internal_ApplicationWantsToQuit(nullptr));
        EXPECT_EQ(log.Count("quit question failed"), 1u);
    }
    EXPECT_EQ(g_Calls, 2);
    core.entries[kCore_Application_Internal_ApplicationWantsToQuit] = saved;
    SetManagerInContext(ManagerContext::kMonoManager, nullptr);
    DeleteObject(manager);
}
