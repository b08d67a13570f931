// The console writer and the unhandled-exception handler.

#include "scripting/engine/UnhandledExceptionHandler.h"

#include <atomic>
#include <mutex>

#include "platform/managed/Corlib.h"
#include "platform/managed/GCHandle.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"

namespace VivovEngine
{
namespace
{
std::atomic<uint32_t> g_ConsoleOutputHandle{0xFFFFFFFFu};
// The event's delegate and the cached catcher, each kept by a strong handle.
std::atomic<uint32_t> g_UnhandledEventHandle{0xFFFFFFFFu};
std::atomic<uint32_t> g_CatcherHandle{0xFFFFFFFFu};

Managed::ManagedObject* HandleTarget(const std::atomic<uint32_t>& handle)
{
    uint32_t h = handle.load();
    return h == 0xFFFFFFFFu ? nullptr : Managed::GetHandleTarget(h);
}

// Replaces the object a handle slot keeps, with the compare-and-exchange rule of script events.
void StoreInHandle(std::atomic<uint32_t>& slot, Managed::ManagedObject* object)
{
    uint32_t fresh = object != nullptr ? Managed::NewStrongHandle(object) : 0xFFFFFFFFu;
    uint32_t old = slot.exchange(fresh);
    if (old != 0xFFFFFFFFu)
        Managed::FreeHandle(old);
}

// Adding and removing subscribers from several threads must not lose one another's change.
std::mutex g_UnhandledEventMutex;

UnhandledExceptionEventHandler* CurrentUnhandledEvent()
{
    return static_cast<UnhandledExceptionEventHandler*>(HandleTarget(g_UnhandledEventHandle));
}
} // namespace

// ---- VivovLogWriter -----------------------------------------------------------------------------

void VivovLogWriter::InstallAsConsoleOutput()
{
    StoreInHandle(g_ConsoleOutputHandle, Managed::New<VivovLogWriter>());
}

VivovLogWriter* VivovLogWriter::GetConsoleOutput()
{
    return static_cast<VivovLogWriter*>(HandleTarget(g_ConsoleOutputHandle));
}

void VivovLogWriter::WriteText(Managed::String* text)
{
    if (text != nullptr)
        WriteStringToVivovLogImpl(text);
}

void VivovLogWriter::WriteStringToVivovLogImpl(Managed::String* text)
{
    Bound<"VivovEngine.VivovLogWriter::WriteStringToVivovLogImpl(System.String)", void (*)(Managed::String*)>()(text);
}

void VivovLogWriter::Write(char16_t value)
{
    WriteStringToVivovLogImpl(Managed::String::NewUTF16(&value, 1));
}

void VivovLogWriter::Write(Managed::String* value)
{
    if (value != nullptr)
        WriteStringToVivovLogImpl(value);
}

void VivovLogWriter::Write(Managed::ArrayOf<char16_t> buffer, int32_t index, int32_t count)
{
    if (buffer == nullptr)
        Managed::RaiseArgumentNull("value");
    if (index < 0)
        Managed::RaiseArgumentOutOfRange("startIndex");
    if (count < 0)
        Managed::RaiseArgumentOutOfRange("length");
    if (index > buffer->GetLength() - count)
        Managed::RaiseArgumentOutOfRange("startIndex");
    WriteStringToVivovLogImpl(Managed::String::NewUTF16(buffer->begin() + index, count));
}

// ---- the unhandled-exception event --------------------------------------------------------------

UnhandledExceptionEventArgs* UnhandledExceptionEventArgs::Create(Managed::ManagedObject* exception, bool isTerminating)
{
    auto* args = Managed::New<UnhandledExceptionEventArgs>();
    args->m_Exception = exception;
    args->m_IsTerminating = isTerminating;
    return args;
}

void AppDomainEvents::AddUnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(g_UnhandledEventMutex);
    UnhandledExceptionEventHandler* current = CurrentUnhandledEvent();
    StoreInHandle(g_UnhandledEventHandle, Managed::CombineDelegates(current, handler));
}

void AppDomainEvents::RemoveUnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(g_UnhandledEventMutex);
    UnhandledExceptionEventHandler* current = CurrentUnhandledEvent();
    StoreInHandle(g_UnhandledEventHandle, Managed::RemoveDelegate(current, handler));
}

void AppDomainEvents::RaiseUnhandledException(Managed::ManagedObject* exception, bool isTerminating)
{
    if (UnhandledExceptionEventHandler* handler = CurrentUnhandledEvent())
        handler->Invoke(nullptr, UnhandledExceptionEventArgs::Create(exception, isTerminating));
}

int32_t AppDomainEvents::GetUnhandledExceptionHandlerCount()
{
    UnhandledExceptionEventHandler* handler = CurrentUnhandledEvent();
    return handler != nullptr ? handler->GetInvocationCount() : 0;
}

// ---- UnhandledExceptionHandler ------------------------------------------------------------------

void UnhandledExceptionHandler::RegisterUECatcher()
{
    auto* catcher = static_cast<UnhandledExceptionEventHandler*>(HandleTarget(g_CatcherHandle));
    if (catcher == nullptr)
    {
        catcher = UnhandledExceptionEventHandler::Create(&OnUnhandledException);
        StoreInHandle(g_CatcherHandle, catcher);
    }
    AppDomainEvents::AddUnhandledException(catcher);
}

void UnhandledExceptionHandler::OnUnhandledException(Managed::ManagedObject* sender, UnhandledExceptionEventArgs* args)
{
    (void)sender;
    if (args == nullptr)
        Managed::RaiseNullReference();
    Managed::ManagedObject* e = args->ExceptionObject();
    const Managed::Class* exceptionClass = Managed::GetCorlibClasses().exception;
    if (e != nullptr && e->GetClass() != nullptr && e->GetClass()->IsSubclassOf(exceptionClass, false))
    {
        auto* exception = static_cast<Managed::Exception*>(e);
        LogExceptionChain(exception);
        iOSNativeUnhandledExceptionHandler(Managed::String::New(exception->GetClass()->GetName()), exception->GetMessage(),
                                           exception->GetStackTrace());
        return;
    }
    iOSNativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
}

void UnhandledExceptionHandler::LogExceptionChain(Managed::Exception* exception)
{
    for (Managed::Exception* e = exception;;)
    {
        Debug::LogException(e);
        if (e == nullptr || e->GetInnerException() == nullptr)
            break;
        e = e->GetInnerException();
    }
}

void UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(Managed::String* managedExceptionType,
                                                                   Managed::String* managedExceptionMessage,
                                                                   Managed::String* managedExceptionStack)
{
    Bound<"VivovEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)",
          void (*)(Managed::String*, Managed::String*, Managed::String*)>()(managedExceptionType, managedExceptionMessage,
                                                                           managedExceptionStack);
}

} // namespace VivovEngine
