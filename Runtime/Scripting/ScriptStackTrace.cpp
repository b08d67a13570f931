#include "Runtime/Scripting/ScriptStackTrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Exceptions.h"

using namespace Scripting;

namespace
{
// Depth of exception-text extraction on this thread; a nested extraction (an exception raised
// while extracting another one is being logged) does not call the script side again.
thread_local int t_ExtractDepth = 0;

bool g_HasProjectFolderOverride = false;
std::string g_ProjectFolderOverride;

std::string ProjectFolder()
{
    std::string folder;
    if (g_HasProjectFolderOverride)
        folder = g_ProjectFolderOverride;
    else
    {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr)
            folder = buffer;
    }
    if (!folder.empty())
        folder += "/";
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return folder;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void EraseAll(std::string& s, const std::string& what)
{
    if (what.empty())
        return;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p))
        s.erase(p, what.size());
}

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}


void StackTraceProvider(const LogEntryData& entry, StackTraceSink* sink)
{
    core::string processed(kMemString);
    core::string raw(kMemString);
    int32_t line = entry.line;
    ExtractScriptStackTraceForLog(entry.message, processed, raw, entry.file, &line, entry.mode);
    StackTraceSinkSetTraces(sink, processed.c_str(), raw.c_str());
}
} // namespace

bool IsInternalStackFrame(const char* line)
{
    static const char* const kPrefixes[] = {"VivovEditor.", "VivovEngine.", "System.", "VivovScript.Lang.", "Boo.Lang."};
    for (const char* p : kPrefixes)
        if (std::strncmp(line, p, std::strlen(p)) == 0)
            return true;
    return false;
}

void SetScriptStackTraceProjectFolder(const char* folder)
{
    g_HasProjectFolderOverride = folder != nullptr;
    g_ProjectFolderOverride = folder != nullptr ? folder : "";
}

void ProcessScriptStackTrace(const char* raw, core::string& out)
{
    std::string text(raw != nullptr ? raw : "");
    std::string folder = ProjectFolder();
    std::vector<std::string> lines;
    for (size_t start = 0;;)
    {
        size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::string result;
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i)
    {
        std::string line = Trim(lines[i]);
        if (line.empty())
            continue;
        if (StartsWith(line, "in (unmanaged)"))
            continue;
        if (StartsWith(line, "VivovEditor.EditorGUIUtility:RenderGameViewCameras"))
            break;
        if (i + 1 < n && IsInternalStackFrame(line.c_str()))
        {
            if (IsInternalStackFrame(Trim(lines[i + 1]).c_str()))
                continue;
            size_t at = line.find(" (at");
            if (at != std::string::npos)
                line.erase(at);
        }
        if (line.find("(wrapper managed-to-native)") != std::string::npos ||
            line.find("(wrapper delegate-invoke)") != std::string::npos ||
            line.find("at <0x00000> <unknown method>") != std::string::npos)
            continue;
        if (line.front() == '[' && line.back() == ']')
            continue;
        if (StartsWith(line, "at "))
            line.erase(0, 3);
        size_t bracket = line.find("[0x");
        if (bracket != std::string::npos)
        {
            size_t close = line.find(']', bracket);
            if (close != std::string::npos)
                line.erase(bracket, close - bracket + 1);
        }
        EraseAll(line, "  in <filename unknown>:0");
        for (char& c : line)
            if (c == '\\')
                c = '/';
        EraseAll(line, folder);
        size_t in = line.rfind("  in ");
        if (in != std::string::npos)
        {
            line.erase(in, 5);
            line.insert(in, " (at ");
            line += ")";
        }
        result += line;
        result += "\n";
    }
    out.assign(result.c_str(), result.size());
}

void ExtractScriptExceptionInfo(ObjectPtr exception, ScriptExceptionInfo& info)
{
    ObjectPtr message = nullptr;
    ObjectPtr trace = nullptr;
    MonoManager* manager = GetMonoManager();
    MethodPtr method = manager != nullptr && !manager->IsShuttingDown()
                           ? GetCoreScriptingClasses().GetMethod(kCore_StackTraceUtility_ExtractStringFromExceptionInternal)
                           : nullptr;
    if (method != nullptr && t_ExtractDepth == 0)
    {
        ScriptingInvocation invocation(method);
        invocation.arguments.AddObject(exception);
        invocation.arguments.AddOutArgument(&message);
        invocation.arguments.AddOutArgument(&trace);
        ObjectPtr raised = nullptr;
        ++t_ExtractDepth;
        invocation.Invoke(&raised);
        --t_ExtractDepth;
        if (raised != nullptr)
        {
            std::string text = std::string("Couldn't extract exception string from exception (another exception of class '") +
                               GetScriptingExceptionClassName(raised) + "' was thrown while processing the stack trace)";
            DebugStringToFile(text.c_str(), "", 0, kError);
            return;
        }
    }
    else if (t_ExtractDepth > 0 && exception != nullptr)
    {
        // Nested failure: keep at least what the exception says of itself.
        std::string text = Managed::DescribeException(exception);
        info.message.assign(text.c_str(), text.size());
    }
    if (message != nullptr)
        info.message = ScriptingStringToCoreString(static_cast<StringPtr>(message));
    core::string raw(kMemString);
    if (trace != nullptr)
        raw = ScriptingStringToCoreString(static_cast<StringPtr>(trace));
    ProcessScriptStackTrace(raw.c_str(), info.stackTrace);
    info.rawStackTrace = raw;
    info.errorNumber = 0;
    info.file = core::string("currently not available", kMemString);
    info.line = -1;
}

void ExtractScriptStackTraceForLog(const char* message, core::string& processed, core::string& raw, const char* file,
                                   int32_t* line, uint32_t mode)
{
    (void)message;
    if (mode & kDontExtractStacktrace)
        return;
    if (!IsCurrentThreadAttachedToScripting())
        return;
    ClassPtr klass = FindScriptClass("VivovEngine.dll", "VivovEngine", "StackTraceUtility");
    MethodPtr method = klass != nullptr ? FindScriptingMethodByName(klass, "ExtractStackTrace", 0) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.logException = false;
    ObjectPtr exception = nullptr;
    ObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        PrintConsole("Failed to extract script stacktrace from Log message\n");
        return;
    }
    raw = ScriptingStringToCoreString(static_cast<StringPtr>(result));
    if (raw.empty())
        return;
    if (!(mode & kMayIgnoreLineNumber))
    {
        std::string text = std::string(raw.c_str()) + "\n[" + (file != nullptr ? file : "") + " line " +
                           std::to_string(line != nullptr ? *line : 0) + "]";
        raw.assign(text.c_str(), text.size());
    }
    ProcessScriptStackTrace(raw.c_str(), processed);
}

void InstallScriptStackTraceHook()
{
    SetStackTraceProvider(&StackTraceProvider);
}

void RemoveScriptStackTraceHook()
{
    SetStackTraceProvider(nullptr);
}
