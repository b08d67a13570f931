// Managed exceptions: creation, raising, default messages, and the per-thread script frames
// that give their stack traces.

#include "platform/managed/Exceptions.h"

#include <cstdio>
#include <cstring>

#include "platform/managed/Corlib.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Runtime.h"

namespace Managed
{
namespace
{
constexpr size_t kMessageBufferSize = 5120;

thread_local std::vector<ScriptFrameRecord> t_Frames;

struct DefaultText
{
    const char* name; // class name in "System" (or another namespace, see below)
    const char* message;
    int32_t hresult;
};

// Default messages and result codes of the core exception classes.
const DefaultText kDefaults[] = {
    {"ArgumentNullException", "Value cannot be null.", static_cast<int32_t>(0x80004003)},
    {"ArgumentOutOfRangeException", "Specified argument was out of the range of valid values.", static_cast<int32_t>(0x80131502)},
    {"ArgumentException", "Value does not fall within the expected range.", static_cast<int32_t>(0x80070057)},
    {"NullReferenceException", "Object reference not set to an instance of an object.", static_cast<int32_t>(0x80004003)},
    {"IndexOutOfRangeException", "Index was outside the bounds of the array.", static_cast<int32_t>(0x80131508)},
    {"InvalidOperationException", "Operation is not valid due to the current state of the object.", static_cast<int32_t>(0x80131509)},
    {"InvalidCastException", "Specified cast is not valid.", static_cast<int32_t>(0x80004002)},
    {"OverflowException", "Arithmetic operation resulted in an overflow.", static_cast<int32_t>(0x80131516)},
    {"DivideByZeroException", "Attempted to divide by zero.", static_cast<int32_t>(0x80020012)},
    {"NotSupportedException", "Specified method is not supported.", static_cast<int32_t>(0x80131515)},
    {"NotImplementedException", "The method or operation is not implemented.", static_cast<int32_t>(0x80004001)},
    {"KeyNotFoundException", "The given key was not present in the dictionary.", static_cast<int32_t>(0x80131577)},
    {"OutOfMemoryException", "Insufficient memory to continue the execution of the program.", static_cast<int32_t>(0x8007000E)},
    {"FormatException", "One of the identified items was in an invalid format.", static_cast<int32_t>(0x80131537)},
    {"MissingMethodException", "Attempted to access a missing method.", static_cast<int32_t>(0x80131513)},
};

const DefaultText* FindDefault(const Class* c)
{
    for (; c; c = c->GetParent())
    {
        for (const DefaultText& d : kDefaults)
        {
            if (c->GetName() == d.name)
                return &d;
        }
    }
    return nullptr;
}
} // namespace

// ---- Exception -----------------------------------------------------------------------------

String* Exception::GetMessage()
{
    if (m_Message)
        return m_Message;
    if (const DefaultText* d = FindDefault(GetClass()))
        return String::New(d->message);
    return String::New("Exception of type '" + GetClass()->GetFullName() + "' was thrown.");
}

String* Exception::ToString()
{
    std::string s = GetClass()->GetFullName();
    String* message = GetMessage();
    if (message && message->GetLength() > 0)
        s += ": " + message->ToUTF8();
    if (m_StackTrace && m_StackTrace->GetLength() > 0)
        s += "\n" + m_StackTrace->ToUTF8();
    return String::New(s);
}

String* ArgumentException::GetMessage()
{
    String* base = Exception::GetMessage();
    if (m_ParamName == nullptr || m_ParamName->GetLength() == 0)
        return base;
    return String::New(ToUTF8(base) + "\nParameter name: " + m_ParamName->ToUTF8());
}

// ---- ManagedThrow --------------------------------------------------------------------------

ManagedThrow::ManagedThrow(Exception* exception) : m_Handle(NewStrongHandle(exception)) {}

ManagedThrow::ManagedThrow(const ManagedThrow& other) : m_Handle(NewStrongHandle(other.GetException())) {}

ManagedThrow::~ManagedThrow()
{
    FreeHandle(m_Handle);
}

Exception* ManagedThrow::GetException() const
{
    return static_cast<Exception*>(GetHandleTarget(m_Handle));
}

void Raise(Exception* exception)
{
    if (exception == nullptr)
        RaiseNullReference();
    if (exception->GetStackTrace() == nullptr)
        exception->SetStackTrace(String::New(GetScriptStackTrace()));
    throw ManagedThrow(exception);
}

void Raise(ManagedObject* exception)
{
    if (exception == nullptr)
        RaiseNullReference();
    const Class* ex = GetCorlibClasses().exception;
    if (!exception->GetClass()->IsSubclassOf(ex, false))
        RaiseInvalidCast(exception->GetClass(), ex);
    Raise(static_cast<Exception*>(exception));
}

// ---- creation ------------------------------------------------------------------------------

Exception* CreateException(const Image* image, const char* nameSpace, const char* name, const char* message)
{
    const Class* cls = image ? image->FindClass(nameSpace ? nameSpace : "", name ? name : "") : nullptr;
    if (cls == nullptr || !cls->IsSubclassOf(GetCorlibClasses().exception, false))
        return nullptr;
    auto* e = static_cast<Exception*>(AllocateObject(cls));
    if (e == nullptr)
        return nullptr;
    if (message)
        e->SetMessage(String::New(message));
    if (const DefaultText* d = FindDefault(cls))
        e->SetHResult(d->hresult);
    return e;
}

Exception* CreateCorlibExceptionV(const char* nameSpace, const char* name, const char* format, va_list args)
{
    char buffer[kMessageBufferSize];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    Exception* e = CreateException(GetCorlibImage(), nameSpace, name, buffer);
    if (e == nullptr)
    {
        // An unknown class name is a programming error of the caller; keep the message.
        LogMessage(LogLevel::Error, "Unknown exception class %s.%s", nameSpace, name);
        e = CreateException(GetCorlibImage(), "System", "Exception", buffer);
    }
    return e;
}

Exception* CreateCorlibException(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Exception* e = CreateCorlibExceptionV(nameSpace, name, format, args);
    va_end(args);
    return e;
}

Exception* CreateArgumentNullException(const char* paramName)
{
    auto* e = static_cast<ArgumentException*>(CreateException(GetCorlibImage(), "System", "ArgumentNullException", nullptr));
    if (paramName)
        e->SetParamName(String::New(paramName));
    return e;
}

Exception* CreateArgumentException(const char* message, const char* paramName)
{
    auto* e = static_cast<ArgumentException*>(CreateException(GetCorlibImage(), "System", "ArgumentException", message));
    if (paramName)
        e->SetParamName(String::New(paramName));
    return e;
}

void RaiseIndexOutOfRange()
{
    Raise(CreateException(GetCorlibImage(), "System", "IndexOutOfRangeException", nullptr));
}

void RaiseNullReference()
{
    Raise(CreateException(GetCorlibImage(), "System", "NullReferenceException", nullptr));
}

void RaiseNullReference(const char* message)
{
    Raise(CreateException(GetCorlibImage(), "System", "NullReferenceException", message));
}

void RaiseArgumentNull(const char* paramName)
{
    Raise(CreateArgumentNullException(paramName));
}

void RaiseArgument(const char* message, const char* paramName)
{
    Raise(CreateArgumentException(message, paramName));
}

void RaiseArgumentOutOfRange(const char* paramName, const char* message)
{
    auto* e = static_cast<ArgumentException*>(
        CreateException(GetCorlibImage(), "System", "ArgumentOutOfRangeException", message));
    if (paramName)
        e->SetParamName(String::New(paramName));
    Raise(e);
}

void RaiseInvalidOperation(const char* message)
{
    Raise(CreateException(GetCorlibImage(), "System", "InvalidOperationException", message));
}

void RaiseInvalidCast(const Class* from, const Class* to)
{
    std::string message = "Unable to cast object of type '" + (from ? from->GetFullName() : std::string("null")) +
                          "' to type '" + (to ? to->GetFullName() : std::string("null")) + "'.";
    Raise(CreateException(GetCorlibImage(), "System", "InvalidCastException", message.c_str()));
}

void RaiseMissingMethod(const char* name)
{
    Raise(CreateException(GetCorlibImage(), "System", "MissingMethodException", name));
}

void RaiseNotSupported(const char* message)
{
    Raise(CreateException(GetCorlibImage(), "System", "NotSupportedException", message));
}

void RaiseOverflow()
{
    Raise(CreateException(GetCorlibImage(), "System", "OverflowException", nullptr));
}

void RaiseKeyNotFound()
{
    Raise(CreateException(GetCorlibImage(), "System.Collections.Generic", "KeyNotFoundException", nullptr));
}

void RaiseCorlib(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Exception* e = CreateCorlibExceptionV(nameSpace, name, format, args);
    va_end(args);
    Raise(e);
}

std::string DescribeException(ManagedObject* exception)
{
    if (exception == nullptr)
        return std::string();
    std::string s = exception->GetClass()->GetFullName();
    if (exception->GetClass()->IsSubclassOf(GetCorlibClasses().exception, false))
    {
        String* message = static_cast<Exception*>(exception)->GetMessage();
        if (message && message->GetLength() > 0)
            s += ": " + message->ToUTF8();
    }
    return s;
}

void ReportUnhandledException(ManagedObject* exception)
{
    std::string trace;
    if (exception && exception->GetClass()->IsSubclassOf(GetCorlibClasses().exception, false))
        trace = ToUTF8(static_cast<Exception*>(exception)->GetStackTrace());
    LogMessage(LogLevel::Error, "Unhandled exception: %s\n%s", DescribeException(exception).c_str(), trace.c_str());
}

// ---- script frames -------------------------------------------------------------------------

ScriptFrame::ScriptFrame(const Method* method)
{
    t_Frames.push_back({method, nullptr});
}

ScriptFrame::ScriptFrame(const char* text)
{
    t_Frames.push_back({nullptr, text});
}

ScriptFrame::~ScriptFrame()
{
    t_Frames.pop_back();
}

std::vector<ScriptFrameRecord> GetScriptFrames()
{
    return std::vector<ScriptFrameRecord>(t_Frames.rbegin(), t_Frames.rend());
}

int32_t GetScriptFrameDepth()
{
    return static_cast<int32_t>(t_Frames.size());
}

std::string GetScriptStackTrace()
{
    std::string s;
    for (auto it = t_Frames.rbegin(); it != t_Frames.rend(); ++it)
    {
        if (it->method)
            s += it->method->GetFrameText();
        else if (it->text)
            s += it->text;
        s.push_back('\n');
    }
    return s;
}

} // namespace Managed
