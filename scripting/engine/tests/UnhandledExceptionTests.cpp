// vivov: own unit (its file-scope names clash with other test files in a batch)
// The console writer and the handler of script exceptions that escaped every handler.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/UnhandledExceptionHandler.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
constexpr const char* kTrapName = "VivovEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler";

// A log handler that records the exceptions it is given, in order.
std::vector<Managed::Exception*> g_LoggedExceptions;
class RecordingLogHandler : public ILogMessageHandler
{
public:
    void LogFormat(LogType, VivovEngine::Object*, Managed::String*, Managed::ArrayOf<Managed::ManagedObject*>) override {}
    void LogException(Managed::Exception* exception, VivovEngine::Object*) override
    {
        g_LoggedExceptions.push_back(exception);
    }
};

void RegisterTestClasses()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::DefineClass<RecordingLogHandler>(Managed::CreateImage("EngineApiTests.dll"), "EngineApiTests",
                                              "RecordingLogHandler");
}

struct TrapCall
{
    std::string type, message, trace;
    bool typeIsNull = false;
};
std::vector<TrapCall> g_TrapCalls;
void RecordTrap(Managed::String* type, Managed::String* message, Managed::String* trace)
{
    g_TrapCalls.push_back({Managed::ToUTF8(type), Managed::ToUTF8(message), Managed::ToUTF8(trace), type == nullptr});
}

Managed::Exception* MakeException(const char* name, const char* message, Managed::Exception* inner)
{
    Managed::Exception* e = Managed::CreateCorlibException("System", name, "%s", message);
    e->SetInnerException(inner);
    e->SetStackTrace(Managed::String::New(std::string("at ") + name));
    return e;
}

// Replaces the engine's trap with a recorder for the test's lifetime.
class UnhandledExceptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestClasses();
        m_Trap = Managed::ResolveInternalCall(kTrapName);
        Managed::AddInternalCall(kTrapName, reinterpret_cast<const void*>(&RecordTrap));
        g_TrapCalls.clear();
        g_LoggedExceptions.clear();
    }
    void TearDown() override { Managed::AddInternalCall(kTrapName, m_Trap); }

    Managed::InternalCallFn m_Trap = nullptr;
};
} // namespace

TEST_F(UnhandledExceptionTest, ChainIsLoggedOutermostFirstThenHandedToTheEngine)
{
    Managed::Exception* inner = MakeException("InvalidOperationException", "innermost", nullptr);
    Managed::Exception* middle = MakeException("ArgumentException", "middle", inner);
    Managed::Exception* outer = MakeException("NotSupportedException", "outer", middle);

    UnhandledExceptionHandler::RegisterUECatcher();
    int32_t subscribers = AppDomainEvents::GetUnhandledExceptionHandlerCount();
    ASSERT_GE(subscribers, 1);

    ScriptLogger* logger = Debug::defaultLogger();
    ILogMessageHandler* engineHandler = logger->handler;
    logger->handler = Managed::New<RecordingLogHandler>();
    AppDomainEvents::RaiseUnhandledException(outer, true);
    logger->handler = engineHandler;

    ASSERT_EQ(g_LoggedExceptions.size(), static_cast<size_t>(3 * subscribers));
    EXPECT_EQ(g_LoggedExceptions[0], outer);
    EXPECT_EQ(g_LoggedExceptions[1], middle);
    EXPECT_EQ(g_LoggedExceptions[2], inner);
    ASSERT_EQ(g_TrapCalls.size(), static_cast<size_t>(subscribers));
    EXPECT_EQ(g_TrapCalls[0].type, "NotSupportedException");
    EXPECT_EQ(g_TrapCalls[0].message, "outer");
    EXPECT_EQ(g_TrapCalls[0].trace, "at NotSupportedException");

    // Through the engine's own handler each exception becomes one script-exception entry.
    EngineApiLogCapture capture;
    UnhandledExceptionHandler::LogExceptionChain(outer);
    ASSERT_EQ(capture.Entries().size(), 3u);
    for (const CapturedLogEntry& e : capture.Entries())
        EXPECT_EQ(e.mode, 0x420100u);
}

TEST_F(UnhandledExceptionTest, RegisteringAgainSubscribesTheSameDelegateAgain)
{
    UnhandledExceptionHandler::RegisterUECatcher();
    int32_t before = AppDomainEvents::GetUnhandledExceptionHandlerCount();
    UnhandledExceptionHandler::RegisterUECatcher();
    EXPECT_EQ(AppDomainEvents::GetUnhandledExceptionHandlerCount(), before + 1);
}

TEST_F(UnhandledExceptionTest, NonExceptionObjectsReachTheEngineAsThreeNulls)
{
    UnhandledExceptionHandler::OnUnhandledException(nullptr, UnhandledExceptionEventArgs::Create(nullptr, true));
    UnhandledExceptionHandler::OnUnhandledException(nullptr,
                                                    UnhandledExceptionEventArgs::Create(Managed::String::New("x"), true));
    ASSERT_EQ(g_TrapCalls.size(), 2u);
    EXPECT_TRUE(g_TrapCalls[0].typeIsNull);
    EXPECT_TRUE(g_TrapCalls[1].typeIsNull);
    Managed::Exception* e = CatchScriptException([] { UnhandledExceptionHandler::OnUnhandledException(nullptr, nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    EXPECT_TRUE(g_TrapCalls.size() == 2u);
}

TEST(UnhandledExceptionTrap, StopsTheProcessOnTheMainThreadOnly)
{
    auto trap = reinterpret_cast<void (*)(Managed::String*, Managed::String*, Managed::String*)>(
        const_cast<void*>(Managed::ResolveInternalCall(kTrapName)));
    ASSERT_NE(trap, nullptr);
    std::thread worker([&] {
        Managed::ThreadAttachScope attach;
        trap(Managed::String::New("E"), Managed::String::New("off the main thread"), nullptr);
    });
    worker.join();
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(trap(Managed::String::New("E"), Managed::String::New("on the main thread"), nullptr), "");
}

TEST(ConsoleWriter, EveryWriteIsOnePrintAndNullWritesNothing)
{
    VivovLogWriter::InstallAsConsoleOutput();
    VivovLogWriter* writer = VivovLogWriter::GetConsoleOutput();
    ASSERT_NE(writer, nullptr);
    EngineApiLogCapture capture;
    writer->Write(Managed::String::New("abc"));
    writer->Write(Managed::String::New("\n"));
    writer->Write(static_cast<Managed::String*>(nullptr));
    VivovLogWriter::WriteText(nullptr);
    writer->Write(u'Z');
    auto chars = Managed::ArrayOf<char16_t>::New(4);
    const char16_t text[] = u"wxyz";
    for (int i = 0; i < 4; ++i)
        chars->GetUnchecked(i) = text[i];
    writer->Write(chars, 1, 2);
    EXPECT_EQ(capture.ConsolePrints(), (std::vector<std::string>{"abc", "\n", "Z", "xy"}));
    EXPECT_TRUE(capture.Entries().empty());
    Managed::Exception* e = CatchScriptException([&] { writer->Write(chars, 3, 2); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(capture.ConsolePrints().size(), 4u);
}
