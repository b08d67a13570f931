#include "tests/support/TestStartup.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
std::mutex g_LogMutex;
std::vector<TestLogEntry> g_Entries;
std::vector<std::string> g_Messages;
std::vector<std::string> g_Console;
int g_Depth = 0;
bool g_MainThreadOnly = false;

void CaptureEntry(const LogEntryData& entry)
{
    // Loading and worker threads log too.
    if (g_MainThreadOnly && !CurrentThread::IsMainThread())
        return;
    std::lock_guard<std::mutex> lock(g_LogMutex);
    if (g_Depth <= 0)
        return;
    g_Entries.push_back(TestLogEntry{entry.message, entry.instanceID, entry.mode,
                                     entry.exceptionClass != nullptr ? entry.exceptionClass : "",
                                     entry.file != nullptr ? entry.file : "", entry.line});
    g_Messages.emplace_back(entry.message);
}

bool SilentConsole(int32_t, const char* format, va_list args)
{
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_Console.push_back(buffer);
    return false;
}
} // namespace

void StartTestEngine(const TestStartup& startup)
{
    if (startup.setMainThread)
        CurrentThread::SetMainThread();
    if (startup.captureLog)
        SetLogEntryHook(&CaptureEntry);
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    for (void (*f)() : startup.staticInitializers)
        f();
    StaticInitCallbacks::ExecuteInitializations();
    if (startup.jobWorkers > 0)
        CreateJobQueue("Job", "Worker", startup.jobWorkers);
    if (startup.beforeBindings)
        startup.beforeBindings();

    BindBaseClasses();
    if (startup.bindClasses)
        startup.bindClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    if (startup.messages)
        GetMessageHandler().Initialize(&NativeType::Object);
    if (startup.managerContext)
        ManagerContext::Initialize();
    if (startup.staticInitialize)
        GetTypeRegistry().CallStaticInitialize();
    if (startup.afterStaticInitialize)
        startup.afterStaticInitialize();
    if (startup.buildMessageSupportTable)
        GetMessageHandler().BuildSupportTable();
}

void CreateTestTagManager()
{
    Object* tags = Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    tags->Reset();
    SetManagerInContext(ManagerContext::kTagManager, tags);
}

namespace TestLog
{
void SetMainThreadOnly(bool mainThreadOnly)
{
    g_MainThreadOnly = mainThreadOnly;
}

void Open()
{
    if (g_Depth++ == 0)
    {
        Clear();
        SetConsoleHook(&SilentConsole);
    }
}

void Close()
{
    if (--g_Depth == 0)
        SetConsoleHook(nullptr);
}

const std::vector<TestLogEntry>& Entries()
{
    return g_Entries;
}

const std::vector<std::string>& Messages()
{
    return g_Messages;
}

const std::vector<std::string>& ConsoleLines()
{
    return g_Console;
}

size_t Count(const std::string& text)
{
    size_t n = 0;
    for (const std::string& m : g_Messages)
        if (m.find(text) != std::string::npos)
            ++n;
    return n;
}

void Clear()
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_Entries.clear();
    g_Messages.clear();
    g_Console.clear();
}
} // namespace TestLog
