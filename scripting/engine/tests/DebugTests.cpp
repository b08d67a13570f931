// vivov: own unit (its file-scope names clash with other test files in a batch)
// Script logging: the path of a message to the engine's log entry, the type filter, message texts.

#include <gtest/gtest.h>

#include <thread>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
constexpr uint32_t kModeError = 0x100 | 0x4000;
constexpr uint32_t kModeAssert = 0x200000 | 0x4000;
constexpr uint32_t kModeWarning = 0x200 | 0x4000;
constexpr uint32_t kModeLog = 0x400 | 0x4000;
constexpr uint32_t kModeException = 0x20000 | 0x4000;

Managed::String* Text(const char* s)
{
    return Managed::String::New(s);
}
} // namespace

TEST(DebugLog, MessageWithContextReachesTheLogEntryWithModeBitsAndInstanceID)
{
    WrappedEngineObject context;
    EngineApiLogCapture capture;
    Debug::Log(Text("hello"), context.wrapper);
    ASSERT_EQ(capture.Entries().size(), 1u);
    const CapturedLogEntry& e = capture.Entries()[0];
    EXPECT_EQ(e.message, "hello");
    EXPECT_EQ(e.mode, kModeLog);
    EXPECT_EQ(e.instanceID, context.native->GetInstanceID());
    EXPECT_NE(e.instanceID, 0);
    EXPECT_EQ(e.file, "./Runtime/Export/Debug.bindings.h");
    EXPECT_EQ(e.line, 45);
}

TEST(DebugLog, EachFormMapsToItsLogType)
{
    WrappedEngineObject context;
    struct Row
    {
        const char* what;
        void (*log)(Managed::ManagedObject*, VivovEngine::Object*);
        uint32_t mode;
        bool withContext;
    };
    const Row rows[] = {
        {"Log", [](Managed::ManagedObject* m, VivovEngine::Object*) { Debug::Log(m); }, kModeLog, false},
        {"Log+context", [](Managed::ManagedObject* m, VivovEngine::Object* c) { Debug::Log(m, c); }, kModeLog, true},
        {"LogWarning", [](Managed::ManagedObject* m, VivovEngine::Object*) { Debug::LogWarning(m); }, kModeWarning, false},
        {"LogWarning+context", [](Managed::ManagedObject* m, VivovEngine::Object* c) { Debug::LogWarning(m, c); }, kModeWarning, true},
        {"LogError", [](Managed::ManagedObject* m, VivovEngine::Object*) { Debug::LogError(m); }, kModeError, false},
        {"LogError+context", [](Managed::ManagedObject* m, VivovEngine::Object* c) { Debug::LogError(m, c); }, kModeError, true},
        {"LogAssertMessage", [](Managed::ManagedObject* m, VivovEngine::Object*) { Debug::LogAssertMessage(m); }, kModeAssert, false},
    };
    for (const Row& r : rows)
    {
        EngineApiLogCapture capture;
        r.log(Text("m"), context.wrapper);
        ASSERT_EQ(capture.Entries().size(), 1u) << r.what;
        EXPECT_EQ(capture.Entries()[0].mode, r.mode) << r.what;
        EXPECT_EQ(capture.Entries()[0].instanceID, r.withContext ? context.native->GetInstanceID() : 0) << r.what;
    }
}

TEST(DebugLog, ContextIsAttachedOnlyOnTheMainThreadAndOnlyWhileAlive)
{
    WrappedEngineObject context;
    {
        EngineApiLogCapture capture;
        std::thread worker([&] {
            Managed::ThreadAttachScope attach;
            Debug::Log(Text("from a worker"), context.wrapper);
        });
        worker.join();
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].instanceID, 0);
    }
    context.DestroyNative();
    EngineApiLogCapture capture;
    Debug::LogError(Text("dead context"), context.wrapper);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].instanceID, 0);
}

TEST(DebugLog, MessageTextOfNullFormattableAndOtherObjects)
{
    struct Row
    {
        Managed::ManagedObject* message;
        const char* text;
    };
    const Row rows[] = {
        {nullptr, "null"},
        {Managed::Box(1.5f), "1.5"},
        {Managed::Box(int32_t(-42)), "-42"},
        {Managed::Box(2.25), "2.25"},
        {Text("plain"), "plain"},
        // Value types format through their own ToString.
        {Managed::Box(Vector3(1, 2, 3)), "(1.0, 2.0, 3.0)"},
        {Managed::Box(Color(1, 0.5f, 0, 1)), "RGBA(1.000, 0.500, 0.000, 1.000)"},
        {Managed::Box(Vector2Int(4, -5)), "(4, -5)"},
    };
    for (const Row& r : rows)
    {
        EngineApiLogCapture capture;
        Debug::Log(r.message);
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, r.text);
    }
}

TEST(DebugIsDebugBuild, AnswersThePlayersQuery)
{
    DebugBindings::SetIsDebugBuildQuery(nullptr);
    EXPECT_FALSE(Debug::isDebugBuild());
    DebugBindings::SetIsDebugBuildQuery([] { return true; });
    EXPECT_TRUE(Debug::isDebugBuild());
    DebugBindings::SetIsDebugBuildQuery([] { return false; });
    EXPECT_FALSE(Debug::isDebugBuild());
    DebugBindings::SetIsDebugBuildQuery(nullptr);
}

TEST(DebugLog, FormattedFormsFormatTheirArguments)
{
    EngineApiLogCapture capture;
    auto args = Managed::ArrayOf<Managed::ManagedObject*>::New(2);
    args->GetUnchecked(0) = Managed::Box(int32_t(3));
    args->GetUnchecked(1) = Text("apples");
    Debug::LogWarningFormat(nullptr, Text("{0} {1}"), args);
    Debug::LogErrorFormat(Text("{1}:{0}"), args);
    ASSERT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(capture.Entries()[0].message, "3 apples");
    EXPECT_EQ(capture.Entries()[0].mode, kModeWarning);
    EXPECT_EQ(capture.Entries()[1].message, "apples:3");
    EXPECT_EQ(capture.Entries()[1].mode, kModeError);
    // A null format is the class library's formatting error; nothing is logged.
    Managed::Exception* e = CatchScriptException([&] { Debug::LogErrorFormat(nullptr, args); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    EXPECT_EQ(capture.Entries().size(), 2u);
}

TEST(ScriptLoggerFilter, TypesPassedByEachFilter)
{
    // Bit i set: log type i passes.
    struct Row
    {
        LogType filter;
        bool enabled;
        uint32_t passed;
    };
    const Row rows[] = {
        {LogType::Error, true, 0b10001},  {LogType::Assert, true, 0b10011}, {LogType::Warning, true, 0b10111},
        {LogType::Log, true, 0b11111},    {LogType::Exception, true, 0b10000}, {LogType::Log, false, 0b00000},
    };
    const uint32_t modes[] = {kModeError, kModeAssert, kModeWarning, kModeLog, kModeException};
    for (const Row& r : rows)
    {
        ScriptLogger* logger = Managed::New<ScriptLogger>(Managed::New<DebugLogHandler>());
        logger->filterType = r.filter;
        logger->enabled = r.enabled;
        for (int32_t type = 0; type < 5; ++type)
        {
            bool expected = (r.passed >> type) & 1u;
            EXPECT_EQ(logger->AcceptsLogType(static_cast<LogType>(type)), expected)
                << "filter " << static_cast<int>(r.filter) << " type " << type;
            EngineApiLogCapture capture;
            logger->Log(static_cast<LogType>(type), Text("x"));
            logger->LogFormat(static_cast<LogType>(type), Text("{0}"), Managed::ArrayOf<Managed::ManagedObject*>::New(1));
            ASSERT_EQ(capture.Entries().size(), expected ? 2u : 0u);
            if (expected)
            {
                EXPECT_EQ(capture.Entries()[0].mode, modes[type]);
            }
        }
    }
}

TEST(ScriptLoggerFilter, ExceptionsObeyOnlyTheEnableFlag)
{
    ScriptLogger* logger = Managed::New<ScriptLogger>(Managed::New<DebugLogHandler>());
    logger->filterType = LogType::Error;
    Managed::Exception* boom = Managed::CreateCorlibException("System", "InvalidOperationException", "boom");
    {
        EngineApiLogCapture capture;
        logger->LogException(boom, nullptr);
        ASSERT_EQ(capture.Entries().size(), 1u);
        // The engine's script-exception entry.
        EXPECT_EQ(capture.Entries()[0].mode, 0x420100u);
    }
    logger->enabled = false;
    {
        EngineApiLogCapture capture;
        logger->LogException(boom, nullptr);
        // Disabled: even a null exception is dropped before the handler could refuse it.
        logger->LogException(nullptr, nullptr);
        EXPECT_TRUE(capture.Entries().empty());
    }
    Managed::Exception* e = CatchScriptException([] { Debug::LogException(nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    // A logger without a handler fails when a message reaches it, not when it is filtered out.
    ScriptLogger* orphan = Managed::New<ScriptLogger>(static_cast<ILogMessageHandler*>(nullptr));
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { orphan->Log(LogType::Log, Text("x")); })),
              "System.NullReferenceException");
    orphan->enabled = false;
    EXPECT_EQ(CatchScriptException([&] { orphan->Log(LogType::Log, Text("x")); }), nullptr);
}

namespace
{
struct DrawLineCall
{
    Vector3 start, end;
    Color color;
    float duration;
    bool depthTest;
};
std::vector<DrawLineCall> g_DrawLines;
void RecordDrawLine(Vector3* start, Vector3* end, Color* color, float duration, bool depthTest)
{
    g_DrawLines.push_back({*start, *end, *color, duration, depthTest});
}
} // namespace

TEST(DebugDrawLine, DefaultsAndDirectionForm)
{
    Managed::AddInternalCall("VivovEngine.Debug::DrawLine_Injected", reinterpret_cast<const void*>(&RecordDrawLine));
    g_DrawLines.clear();
    Debug::DrawLine(Vector3(1, 2, 3), Vector3(4, 5, 6));
    Debug::DrawLine(Vector3(0, 0, 0), Vector3(1, 0, 0), Color::red());
    Debug::DrawLineFromDirection(Vector3(1, 1, 1), Vector3(0, 2, 0), Color::blue(), 3.0f, false);
    ASSERT_EQ(g_DrawLines.size(), 3u);
    EXPECT_TRUE(g_DrawLines[0].start.Equals(Vector3(1, 2, 3)));
    EXPECT_TRUE(g_DrawLines[0].end.Equals(Vector3(4, 5, 6)));
    EXPECT_TRUE(g_DrawLines[0].color.Equals(Color(1, 1, 1, 1)));
    EXPECT_EQ(g_DrawLines[0].duration, 0.0f);
    EXPECT_TRUE(g_DrawLines[0].depthTest);
    EXPECT_TRUE(g_DrawLines[1].color.Equals(Color::red()));
    EXPECT_TRUE(g_DrawLines[2].end.Equals(Vector3(1, 3, 1)));
    EXPECT_EQ(g_DrawLines[2].duration, 3.0f);
    EXPECT_FALSE(g_DrawLines[2].depthTest);
}
