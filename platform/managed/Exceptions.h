#pragma once
// Managed exceptions and script stack traces. A managed exception travels through C++ code as
// one small C++ exception type, ManagedThrow, and is caught at the invoke boundary (Invoke in
// Runtime.h), so that it never reaches engine code. Each thread keeps a stack of script frames
// from which the stack-trace text of an exception is taken when it is raised.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/managed/ManagedObject.h"

namespace Managed
{
class Class;
class Image;
class Method;

// "System.Exception" and its subclasses.
class Exception : public ManagedObject
{
public:
    // The message shown to users; subclasses may extend it (ArgumentException adds the parameter).
    virtual String* GetMessage();
    String* GetRawMessage() const { return m_Message; }
    void SetMessage(String* message) { m_Message = message; }
    Exception* GetInnerException() const { return m_InnerException; }
    void SetInnerException(Exception* inner) { m_InnerException = inner; }
    String* GetStackTrace() const { return m_StackTrace; }
    void SetStackTrace(String* trace) { m_StackTrace = trace; }
    int32_t GetHResult() const { return m_HResult; }
    void SetHResult(int32_t hr) { m_HResult = hr; }
    String* ToString() override;

private:
    String* m_Message = nullptr;
    Exception* m_InnerException = nullptr;
    String* m_StackTrace = nullptr;
    int32_t m_HResult = static_cast<int32_t>(0x80131500);
};

// "System.ArgumentException" and its subclasses carry a parameter name.
class ArgumentException : public Exception
{
public:
    using Super = Exception;
    String* GetMessage() override;
    String* GetParamName() const { return m_ParamName; }
    void SetParamName(String* name) { m_ParamName = name; }

private:
    String* m_ParamName = nullptr;
};

// The C++ carrier of a raised managed exception. It keeps the exception alive through a strong
// GC handle, because C++ exception objects live outside the collected heap.
class ManagedThrow
{
public:
    explicit ManagedThrow(Exception* exception);
    ManagedThrow(const ManagedThrow& other);
    ManagedThrow& operator=(const ManagedThrow&) = delete;
    ~ManagedThrow();
    Exception* GetException() const;

private:
    uint32_t m_Handle;
};

// Raises the exception: records the current script stack trace in it when it has none yet, then
// throws ManagedThrow. Never returns.
[[noreturn]] void Raise(Exception* exception);
[[noreturn]] void Raise(ManagedObject* exception);

// New exception object of the class (image, namespace, name) with the message; null when the
// class is missing or does not derive from "System.Exception".
Exception* CreateException(const Image* image, const char* nameSpace, const char* name, const char* message);
// Core-library exception ("System", "ArgumentException", ...) with a printf-formatted message
// (cut to 5119 bytes).
Exception* CreateCorlibException(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
Exception* CreateCorlibExceptionV(const char* nameSpace, const char* name, const char* format, va_list args);
// "System.ArgumentNullException" whose parameter name is the text.
Exception* CreateArgumentNullException(const char* paramName);
Exception* CreateArgumentException(const char* message, const char* paramName);

[[noreturn]] void RaiseNullReference(const char* message);
[[noreturn]] void RaiseArgumentNull(const char* paramName);
[[noreturn]] void RaiseArgument(const char* message, const char* paramName = nullptr);
[[noreturn]] void RaiseArgumentOutOfRange(const char* paramName, const char* message = nullptr);
[[noreturn]] void RaiseInvalidOperation(const char* message);
[[noreturn]] void RaiseInvalidCast(const Class* from, const Class* to);
[[noreturn]] void RaiseMissingMethod(const char* name);
[[noreturn]] void RaiseNotSupported(const char* message = nullptr);
[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseKeyNotFound();
[[noreturn]] void RaiseCorlib(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Returns the pointer, or raises "System.NullReferenceException" with the message "(null)".
template<class T>
T* CheckNotNull(T* p)
{
    if (p == nullptr)
        RaiseNullReference("(null)");
    return p;
}

// Logs an exception nobody caught ("Unhandled exception: ..." with its stack trace).
void ReportUnhandledException(ManagedObject* exception);
// "Class: message" for logs; empty for null.
std::string DescribeException(ManagedObject* exception);

// ---- script frames -------------------------------------------------------------------------
// One frame of the per-thread script stack: a registered method, or a fixed text for C++ script
// code that is not called through the invoke boundary.
struct ScriptFrameRecord
{
    const Method* method;
    const char* text;
};

// Pushes a frame for its lifetime. Invoke pushes one per call; script code may add its own.
class ScriptFrame
{
public:
    explicit ScriptFrame(const Method* method);
    explicit ScriptFrame(const char* text);
    ScriptFrame(const ScriptFrame&) = delete;
    ScriptFrame& operator=(const ScriptFrame&) = delete;
    ~ScriptFrame();
};

// Frames of the calling thread, innermost first.
std::vector<ScriptFrameRecord> GetScriptFrames();
int32_t GetScriptFrameDepth();
// One "Namespace.Class:Method(Params)" line per frame, innermost first, each ending in "\n".
std::string GetScriptStackTrace();

} // namespace Managed
