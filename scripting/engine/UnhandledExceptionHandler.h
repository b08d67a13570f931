#pragma once
// Connections between the script runtime's own error and text channels and the engine: the console
// writer that sends every console write to the engine's console output (one print per write,
// nothing buffered), and the handler of script exceptions that escape every handler (it logs the
// exception chain, outermost first, then hands the exception to the engine, which stops the process
// on the main thread).

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "platform/managed/Exceptions.h"

namespace VivovEngine
{
// The console writer. C++ callers write through these three forms; every other writing form of a
// text writer reaches the engine through them.
class VivovLogWriter : public Managed::ManagedObject
{
public:
    // Creates a writer and makes it the console's standard output.
    static void InstallAsConsoleOutput();
    // The installed writer, null before InstallAsConsoleOutput.
    static VivovLogWriter* GetConsoleOutput();
    // Null text does nothing.
    static void WriteText(Managed::String* text);
    static void WriteStringToVivovLogImpl(Managed::String* text);

    void Write(char16_t value);
    // Null text does nothing.
    void Write(Managed::String* value);
    // count characters from index; outside the array raises ArgumentOutOfRangeException.
    void Write(Managed::ArrayOf<char16_t> buffer, int32_t index, int32_t count);
};

// The arguments of the runtime's unhandled-exception event.
class UnhandledExceptionEventArgs : public Managed::ManagedObject
{
public:
    Managed::ManagedObject* ExceptionObject() const { return m_Exception; }
    bool IsTerminating() const { return m_IsTerminating; }
    static UnhandledExceptionEventArgs* Create(Managed::ManagedObject* exception, bool isTerminating);

    Managed::ManagedObject* m_Exception = nullptr;
    bool m_IsTerminating = true;
};

using UnhandledExceptionEventHandler = Managed::DelegateOf<void(Managed::ManagedObject*, UnhandledExceptionEventArgs*)>;

// The unhandled-exception event of the current application domain. The managed layer has no domain
// of its own, so the event lives here: whoever catches an exception at the top of a thread raises it.
struct AppDomainEvents
{
    static void AddUnhandledException(UnhandledExceptionEventHandler* handler);
    static void RemoveUnhandledException(UnhandledExceptionEventHandler* handler);
    // Invokes every subscriber with (null sender, the arguments); no subscriber does nothing.
    static void RaiseUnhandledException(Managed::ManagedObject* exception, bool isTerminating);
    // Subscribers in call order (tests).
    static int32_t GetUnhandledExceptionHandlerCount();
};

struct UnhandledExceptionHandler
{
    // Subscribes OnUnhandledException; the delegate is made once and reused.
    static void RegisterUECatcher();
    static void OnUnhandledException(Managed::ManagedObject* sender, UnhandledExceptionEventArgs* args);
    // One exception entry per exception, outermost first.
    static void LogExceptionChain(Managed::Exception* exception);
    static void iOSNativeUnhandledExceptionHandler(Managed::String* managedExceptionType, Managed::String* managedExceptionMessage,
                                                   Managed::String* managedExceptionStack);
};

} // namespace VivovEngine
