// Script logging: the default logger, its filter and the handler that talks to the engine.

#include "scripting/engine/Debug.h"

#include "platform/managed/GCHandle.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
namespace
{
constexpr const char* kNullMessageText = "null";
constexpr const char* kMessageFormat = "{0}";

bool IsFormattableValue(Managed::ManagedObject* o)
{
    const Managed::Class* c = o->GetClass();
    if (c == nullptr || !c->IsValueType() || c->IsEnum())
        return false;
    switch (c->GetTypeCode())
    {
    case Managed::kTypeI1:
    case Managed::kTypeU1:
    case Managed::kTypeI2:
    case Managed::kTypeU2:
    case Managed::kTypeI4:
    case Managed::kTypeU4:
    case Managed::kTypeI8:
    case Managed::kTypeU8:
    case Managed::kTypeR4:
    case Managed::kTypeR8:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---- DebugLogHandler ----------------------------------------------------------------------------

void DebugLogHandler::Internal_Log(LogType level, Managed::String* msg, Object* obj)
{
    Bound<"VivovEngine.DebugLogHandler::Internal_Log(VivovEngine.LogType,System.String,VivovEngine.Object)",
          void (*)(int32_t, Managed::String*, Managed::ManagedObject*)>()(static_cast<int32_t>(level), msg, obj);
}

void DebugLogHandler::Internal_LogException(Managed::Exception* exception, Object* obj)
{
    Bound<"VivovEngine.DebugLogHandler::Internal_LogException(System.Exception,VivovEngine.Object)",
          void (*)(Managed::ManagedObject*, Managed::ManagedObject*)>()(exception, obj);
}

void DebugLogHandler::LogFormat(LogType logType, Object* context, Managed::String* format,
                                Managed::ArrayOf<Managed::ManagedObject*> args)
{
    Internal_Log(logType, Managed::StringOps::Format(format, args), context);
}

void DebugLogHandler::LogException(Managed::Exception* exception, Object* context)
{
    if (exception == nullptr)
        Managed::RaiseArgumentNull("exception");
    Internal_LogException(exception, context);
}

// ---- ScriptLogger -------------------------------------------------------------------------------

bool ScriptLogger::AcceptsLogType(LogType logType) const
{
    if (!enabled)
        return false;
    if (logType == LogType::Exception)
        return true;
    if (filterType == LogType::Exception)
        return false;
    return static_cast<int32_t>(logType) <= static_cast<int32_t>(filterType);
}

Managed::String* ScriptLogger::MessageText(Managed::ManagedObject* message)
{
    if (message == nullptr)
        return Managed::String::New(kNullMessageText);
    if (IsFormattableValue(message))
        return Managed::StringOps::FormatValue(message, std::u16string_view());
    return message->ToString();
}

ILogMessageHandler* ScriptLogger::GetHandler() const
{
    if (handler == nullptr)
        Managed::RaiseNullReference();
    return handler;
}

void ScriptLogger::Log(LogType logType, Managed::ManagedObject* message)
{
    Log(logType, message, nullptr);
}

void ScriptLogger::Log(LogType logType, Managed::ManagedObject* message, Object* context)
{
    if (!AcceptsLogType(logType))
        return;
    auto args = Managed::ArrayOf<Managed::ManagedObject*>::New(1);
    args->GetUnchecked(0) = MessageText(message);
    GetHandler()->LogFormat(logType, context, Managed::String::New(kMessageFormat), args);
}

void ScriptLogger::LogFormat(LogType logType, Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args)
{
    if (AcceptsLogType(logType))
        GetHandler()->LogFormat(logType, nullptr, format, args);
}

void ScriptLogger::LogFormat(LogType logType, Object* context, Managed::String* format,
                             Managed::ArrayOf<Managed::ManagedObject*> args)
{
    if (AcceptsLogType(logType))
        GetHandler()->LogFormat(logType, context, format, args);
}

void ScriptLogger::LogException(Managed::Exception* exception, Object* context)
{
    if (enabled)
        GetHandler()->LogException(exception, context);
}

// ---- Debug --------------------------------------------------------------------------------------

ScriptLogger* Debug::defaultLogger()
{
    // Made once, thread-safely; the strong handle keeps it for the rest of the process.
    static ScriptLogger* s_Logger = [] {
        ScriptLogger* logger = Managed::New<ScriptLogger>(Managed::New<DebugLogHandler>());
        Managed::NewStrongHandle(logger);
        return logger;
    }();
    return s_Logger;
}

void Debug::Log(Managed::ManagedObject* message) { defaultLogger()->Log(LogType::Log, message); }
void Debug::Log(Managed::ManagedObject* message, Object* context) { defaultLogger()->Log(LogType::Log, message, context); }
void Debug::LogWarning(Managed::ManagedObject* message) { defaultLogger()->Log(LogType::Warning, message); }
void Debug::LogWarning(Managed::ManagedObject* message, Object* context)
{
    defaultLogger()->Log(LogType::Warning, message, context);
}
void Debug::LogError(Managed::ManagedObject* message) { defaultLogger()->Log(LogType::Error, message); }
void Debug::LogError(Managed::ManagedObject* message, Object* context)
{
    defaultLogger()->Log(LogType::Error, message, context);
}
void Debug::LogAssertMessage(Managed::ManagedObject* message) { defaultLogger()->Log(LogType::Assert, message); }

void Debug::LogErrorFormat(Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args)
{
    defaultLogger()->LogFormat(LogType::Error, format, args);
}

void Debug::LogErrorFormat(Object* context, Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args)
{
    static_cast<ILogMessageHandler*>(defaultLogger())->LogFormat(LogType::Error, context, format, args);
}

void Debug::LogWarningFormat(Object* context, Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args)
{
    static_cast<ILogMessageHandler*>(defaultLogger())->LogFormat(LogType::Warning, context, format, args);
}

void Debug::LogException(Managed::Exception* exception) { defaultLogger()->LogException(exception, nullptr); }
void Debug::LogException(Managed::Exception* exception, Object* context)
{
    defaultLogger()->LogException(exception, context);
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    Bound<"VivovEngine.Debug::DrawLine_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&,VivovEngine.Color&,System.Single,System.Boolean)",
          void (*)(Vector3*, Vector3*, Color*, float, bool)>()(&start, &end, &color, duration, depthTest);
}

void Debug::Break()
{
    Bound<"VivovEngine.Debug::Break()", void (*)()>()();
}

bool Debug::isDebugBuild()
{
    return Bound<"VivovEngine.Debug::get_isDebugBuild()", bool (*)()>()();
}

} // namespace VivovEngine
