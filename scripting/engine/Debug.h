#pragma once
// Script logging: Debug forwards every message to one default ScriptLogger, which drops what its
// enable flag and type filter reject and hands the rest to a DebugLogHandler; the handler formats
// the text and passes it to the engine through two internal calls. Debug also offers line drawing,
// a break request and the debug-build flag, each one internal call.

#include <cstdint>

#include "platform/managed/Exceptions.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Object.h"

namespace VivovEngine
{
// Lower numbers are more severe; Exception stands apart.
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// "VivovEngine.ILogMessageHandler".
class ILogMessageHandler : public Managed::ManagedObject
{
public:
    virtual void LogFormat(LogType logType, Object* context, Managed::String* format,
                           Managed::ArrayOf<Managed::ManagedObject*> args) = 0;
    virtual void LogException(Managed::Exception* exception, Object* context) = 0;
};

// "VivovEngine.IScriptLogger": the message forms; the message is any object.
class IScriptLogger : public ILogMessageHandler
{
public:
    virtual void Log(LogType logType, Managed::ManagedObject* message) = 0;
    virtual void Log(LogType logType, Managed::ManagedObject* message, Object* context) = 0;
    virtual void LogFormat(LogType logType, Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args) = 0;
    using ILogMessageHandler::LogFormat;
};

// Formats and hands messages to the engine; stateless.
class DebugLogHandler : public ILogMessageHandler
{
public:
    // text = composite formatting of format with args, then the engine's log call.
    void LogFormat(LogType logType, Object* context, Managed::String* format,
                   Managed::ArrayOf<Managed::ManagedObject*> args) override;
    // A null exception raises ArgumentNullException.
    void LogException(Managed::Exception* exception, Object* context) override;

    static void Internal_Log(LogType level, Managed::String* msg, Object* obj);
    static void Internal_LogException(Managed::Exception* exception, Object* obj);
};

class ScriptLogger : public IScriptLogger
{
public:
    ScriptLogger() = default;
    // Enabled, filter 3 (plain messages and everything more severe).
    explicit ScriptLogger(ILogMessageHandler* logHandler) : handler(logHandler) {}

    // false when disabled; exceptions always pass; otherwise the filter is not 4 and the type is at
    // most the filter.
    bool AcceptsLogType(LogType logType) const;
    // A null message gives a fixed text, a formattable value its invariant text, anything else its
    // own text.
    static Managed::String* MessageText(Managed::ManagedObject* message);

    void Log(LogType logType, Managed::ManagedObject* message) override;
    void Log(LogType logType, Managed::ManagedObject* message, Object* context) override;
    void LogFormat(LogType logType, Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args) override;
    void LogFormat(LogType logType, Object* context, Managed::String* format,
                   Managed::ArrayOf<Managed::ManagedObject*> args) override;
    // Obeys only the enable flag, never the type filter.
    void LogException(Managed::Exception* exception, Object* context) override;

    ILogMessageHandler* handler = nullptr;
    bool enabled = true;
    LogType filterType = LogType::Log;

private:
    ILogMessageHandler* GetHandler() const;
};

struct Debug
{
    // Created on first use over a new DebugLogHandler, and kept for the process.
    static ScriptLogger* defaultLogger();

    static void Log(Managed::ManagedObject* message);
    static void Log(Managed::ManagedObject* message, Object* context);
    static void LogWarning(Managed::ManagedObject* message);
    static void LogWarning(Managed::ManagedObject* message, Object* context);
    static void LogError(Managed::ManagedObject* message);
    static void LogError(Managed::ManagedObject* message, Object* context);
    static void LogAssertMessage(Managed::ManagedObject* message);
    static void LogErrorFormat(Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args);
    static void LogErrorFormat(Object* context, Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args);
    static void LogWarningFormat(Object* context, Managed::String* format,
                                 Managed::ArrayOf<Managed::ManagedObject*> args);
    static void LogException(Managed::Exception* exception);
    static void LogException(Managed::Exception* exception, Object* context);
    // Text forms for C++ callers: the text becomes a script string message.
    static void Log(const char* text) { Log(Managed::String::New(text)); }
    static void LogWarning(const char* text) { LogWarning(Managed::String::New(text)); }
    static void LogError(const char* text) { LogError(Managed::String::New(text)); }

    // White, duration 0, depth test on unless given.
    static void DrawLine(Vector3 start, Vector3 end) { DrawLine(start, end, Color::white(), 0.0f, true); }
    static void DrawLine(Vector3 start, Vector3 end, Color color) { DrawLine(start, end, color, 0.0f, true); }
    static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
    static void DrawLineFromDirection(Vector3 start, Vector3 direction, Color color)
    {
        DrawLineFromDirection(start, direction, color, 0.0f, true);
    }
    static void DrawLineFromDirection(Vector3 start, Vector3 direction, Color color, float duration, bool depthTest)
    {
        DrawLine(start, start + direction, color, duration, depthTest);
    }
    static void Break();
    static bool isDebugBuild();
};

} // namespace VivovEngine
