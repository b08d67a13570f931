#pragma once
// Process-wide services of the managed runtime: start-up, allocation on the collector, thread
// attachment, collector statistics, invocation through the single invoke boundary, and the log
// hook through which the runtime reports problems.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/managed/Metadata.h"

namespace Managed
{
// What the host hands the runtime when it starts it. The runtime keeps a copy for the life of the
// process; none of it changes how this runtime runs scripts.
struct RuntimeOptions
{
    // The process command line (argv), copied.
    std::vector<std::string> commandLine;
    std::string configFolder;
    std::string dataFolder;
    // Debugger-agent options; empty means no debugger.
    std::string debuggerAgentOptions;
    // Name of the root domain (the process's set of images).
    std::string rootDomainName;
    // Set after start-up through SetApplicationConfiguration.
    std::string applicationConfiguration;
};

// Starts the collector (thread support on), the "GC Finalizer" thread, and registers the core
// library. Must run on the main thread before any other call; later calls do nothing (their
// options are not taken either). The first form starts with empty options.
void InitializeRuntime();
void InitializeRuntime(const RuntimeOptions& options);
bool IsRuntimeInitialized();
// The options the runtime was started with (empty before start-up). Main thread.
const RuntimeOptions& GetRuntimeOptions();
void SetApplicationConfiguration(const std::string& configuration);

// ---- log hook ------------------------------------------------------------------------------
enum class LogLevel
{
    Error,
    Warning,
    Info,
};
using LogHandler = void (*)(LogLevel level, const char* message);
// Replaces the handler (null restores the default, which writes to stderr).
void SetLogHandler(LogHandler handler);
void LogMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- allocation ----------------------------------------------------------------------------
// Zeroed memory on the collector; "atomic" memory is never scanned for pointers. Raises
// "System.OutOfMemoryException" when the heap cannot grow.
void* AllocateManagedMemory(size_t size, bool atomic);
// Stamps the header and registers the class's finalizer when it has one.
void FinishManagedObject(ManagedObject* object, const Class* cls);

// Allocates an object of the class without running a managed constructor (the C++ object is
// built with its default member values). Null for classes that cannot be instantiated (abstract,
// interface, no allocator) or when allocation raises.
ManagedObject* AllocateObject(const Class* cls);
// Runs the class's parameterless ".ctor" when it has one. Returns false and fills the exception
// slot (when given) when it raises.
bool RunDefaultConstructor(ManagedObject* object, ManagedObject** exception);
// Boxed copy of a value of a value-type class.
ManagedObject* BoxValue(const Class* cls, const void* value);
// The object when it is an instance of the class (subclass or interface), else null.
ManagedObject* IsInstanceOf(ManagedObject* object, const Class* cls);
// As IsInstanceOf, but a non-null object of another class raises "System.InvalidCastException".
ManagedObject* CastTo(ManagedObject* object, const Class* cls);

// ---- threads -------------------------------------------------------------------------------
// Only attached threads may hold managed pointers or call script code. The thread that ran
// InitializeRuntime is attached.
void AttachCurrentThread();
// Leaves the collector's thread list; the thread must hold no managed pointers afterwards.
void DetachCurrentThread();
bool IsCurrentThreadAttached();
// The runtime's record of the current thread; null when it is not attached.
const void* GetCurrentThreadRecord();
bool IsMainThread();

// Attaches the calling thread for the scope when it is not attached yet; it stays attached.
class ThreadAttachScope
{
public:
    ThreadAttachScope();
    ThreadAttachScope(const ThreadAttachScope&) = delete;
    ThreadAttachScope& operator=(const ThreadAttachScope&) = delete;
};

// ---- collector -----------------------------------------------------------------------------
// Full collection; finalizers then run on the "GC Finalizer" thread.
void CollectGarbage();
// Waits until the finalizers queued so far have run (tests and shut-down).
void WaitForPendingFinalizers();
uint64_t GetHeapSize();
uint64_t GetUsedHeapSize();

// ---- invocation ----------------------------------------------------------------------------
// The single invoke boundary: calls the method with argument pointers (value kinds: address of
// the value; reference kinds: the object; out parameters: address of an object slot). For an
// instance method of a value type the target is the address of the value. A managed exception,
// or any C++ exception, is caught here and put in the slot; the result is then null. An abstract
// or interface method is dispatched to the target's override.
ManagedObject* Invoke(const Method* method, void* target, void** args, ManagedObject** exception);

// The invoke form that converts its arguments: every argument is an object (boxed for value
// parameters, unboxed here; by-reference value parameters receive the box's data). A count other
// than the method's parameter count raises "System.Reflection.TargetParameterCountException";
// an argument of the wrong class raises "System.ArgumentException". Exceptions go to the slot.
ManagedObject* InvokeWithConversion(const Method* method, void* target, ManagedObject** args, int32_t count,
                                    ManagedObject** exception);

// The override of a virtual or interface method for an object's class (the method itself when
// no class on the chain overrides it).
const Method* GetVirtualMethod(const ManagedObject* object, const Method* method);

} // namespace Managed
