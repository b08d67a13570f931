#pragma once
// The engine start-up that test programs perform once per process, shared by every test program
// of the object model and the layers above it. A program names what it needs (start-up records,
// job workers, class bindings, its own steps between the phases); the phases run in the engine's
// order: start-up records, job queue, class bindings, class registration and type indices,
// messages, manager context, classes' static initialisation, message support table.
// Also a log capture shared by those programs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TestStartup
{
    // Marks the calling thread as the main thread first.
    bool setMainThread = false;
    // Installs the log capture's entry hook before anything can log.
    bool captureLog = true;
    // Start-up records run after the core's and the object registry's (before they execute).
    std::vector<void (*)()> staticInitializers;
    // Job queue workers; 0 makes no job queue.
    int jobWorkers = 0;
    // Runs after the start-up records executed and the job queue exists, before any class binding.
    std::function<void()> beforeBindings;
    // Binds the program's classes (the base classes are bound first).
    std::function<void()> bindClasses;
    // Initialises the message handler over Object after the type indices.
    bool messages = true;
    // Initialises the manager context.
    bool managerContext = true;
    // Runs the classes' static initialisation.
    bool staticInitialize = true;
    // Runs after the classes' static initialisation, before the message support table is built.
    std::function<void()> afterStaticInitialize;
    // Builds the message support table last.
    bool buildMessageSupportTable = false;
};

// Runs the start-up; call it once, from a test environment's SetUp.
void StartTestEngine(const TestStartup& startup);

// Creates the tag manager (its class must be bound), resets it and puts it into the manager context.
void CreateTestTagManager();

// One captured log entry.
struct TestLogEntry
{
    std::string message;
    int32_t instanceID = 0;
    uint32_t mode = 0;
    std::string exceptionClass;
    std::string file;
    int32_t line = 0;
};

// Collects log entries while at least one capture is open (nested captures share one list, cleared
// when the outermost opens). Console output is silenced meanwhile; its lines are kept.
namespace TestLog
{
// Captures entries of the main thread only (others are dropped).
void SetMainThreadOnly(bool mainThreadOnly);
void Open();
void Close();
const std::vector<TestLogEntry>& Entries();
const std::vector<std::string>& Messages();
const std::vector<std::string>& ConsoleLines();
size_t Count(const std::string& text);
void Clear();
} // namespace TestLog
