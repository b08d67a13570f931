// Stack-trace text: frame lines, exception chains and the project-folder rewrite.

#include "scripting/engine/StackTraceUtility.h"

#include <mutex>

#include "platform/managed/Corlib.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Text.h"

namespace VivovEngine
{
namespace
{
constexpr const char* kNamespaceSeparator = ".";
constexpr const char* kMemberSeparator = ":";
constexpr const char* kParameterOpener = "(";
constexpr const char* kParameterSeparator = ", ";
constexpr const char* kCloser = ")";
constexpr const char* kFileOpener = " (at ";
constexpr const char* kLineEnd = "\n";
constexpr const char* kPathSearch = "\\";
constexpr const char* kPathReplacement = "/";
constexpr const char* kTypeMessageSeparator = ": ";
constexpr const char* kRethrowPrefix = "Raised again as ";

// Frames of the logging plumbing never show a file: the location a reader wants is the caller's.
struct SuppressionRule
{
    const char* method; // null: any method
    const char* className;
    const char* nameSpace;
};
constexpr SuppressionRule kSuppressionRules[] = {
    {nullptr, "Debug", "VivovEngine"},
    {nullptr, "ScriptLogger", "VivovEngine"},
    {nullptr, "DebugLogHandler", "VivovEngine"},
    {nullptr, "AssertionChecks", "VivovEngine.Assertions"},
    {"CallLogCallback", "Application", "VivovEngine"},
};

std::mutex g_FolderMutex;
uint32_t g_FolderHandle = 0xFFFFFFFFu;

std::string ReplaceAll(std::string text, const std::string& search, const std::string& replacement)
{
    if (search.empty())
        return text;
    for (size_t p = text.find(search); p != std::string::npos; p = text.find(search, p + replacement.size()))
        text.replace(p, search.size(), replacement);
    return text;
}

bool IsSuppressed(const Managed::Method* method, const Managed::Class* klass)
{
    for (const SuppressionRule& rule : kSuppressionRules)
    {
        if (rule.method != nullptr && method->GetName() != rule.method)
            continue;
        if (klass->GetName() == rule.className && klass->GetNamespace() == rule.nameSpace)
            return true;
    }
    return false;
}

std::string ParameterTypeName(const Managed::TypeDesc& type)
{
    const Managed::Class* c = type.GetClass();
    std::string name = c != nullptr ? c->GetName() : std::string("Object");
    if (type.IsByRef())
        name += "&";
    return name;
}

bool IsException(Managed::ManagedObject* o)
{
    const Managed::Class* exceptionClass = Managed::GetCorlibClasses().exception;
    return o != nullptr && o->GetClass() != nullptr && o->GetClass()->IsSubclassOf(exceptionClass, false);
}
} // namespace

Managed::String* StackTraceUtility::GetProjectFolder()
{
    std::lock_guard<std::mutex> lock(g_FolderMutex);
    if (g_FolderHandle == 0xFFFFFFFFu)
        return Managed::String::Empty();
    return static_cast<Managed::String*>(Managed::GetHandleTarget(g_FolderHandle));
}

void StackTraceUtility::SetProjectFolder(Managed::String* folder)
{
    Managed::String* stored = folder;
    if (folder != nullptr && folder->GetLength() > 0)
        stored = Managed::String::New(ReplaceAll(Managed::ToUTF8(folder), kPathSearch, kPathReplacement));
    std::lock_guard<std::mutex> lock(g_FolderMutex);
    if (g_FolderHandle != 0xFFFFFFFFu)
        Managed::FreeHandle(g_FolderHandle);
    g_FolderHandle = stored != nullptr ? Managed::NewStrongHandle(stored) : 0xFFFFFFFFu;
}

Managed::String* StackTraceUtility::FormatStackFrames(const std::vector<StackFrameInfo>& frames)
{
    Managed::String* folderString = GetProjectFolder();
    std::string folder = Managed::ToUTF8(folderString);
    std::string text;
    text.reserve(255);
    for (const StackFrameInfo& frame : frames)
    {
        const Managed::Method* method = frame.method;
        if (method == nullptr)
            continue;
        const Managed::Class* klass = method->GetDeclaringClass();
        if (klass == nullptr)
            continue;
        if (!klass->GetNamespace().empty())
        {
            text += klass->GetNamespace();
            text += kNamespaceSeparator;
        }
        text += klass->GetName();
        text += kMemberSeparator;
        text += method->GetName();
        text += kParameterOpener;
        for (int32_t i = 0; i < method->GetParamCount(); ++i)
        {
            if (i > 0)
                text += kParameterSeparator;
            text += ParameterTypeName(method->GetParamType(i));
        }
        text += kCloser;
        if (!frame.fileName.empty() && !IsSuppressed(method, klass))
        {
            text += kFileOpener;
            std::string fileName = frame.fileName;
            if (!folder.empty())
            {
                std::string rewritten = ReplaceAll(fileName, kPathSearch, kPathReplacement);
                if (rewritten.compare(0, folder.size(), folder) == 0)
                    fileName = fileName.substr(folder.size());
            }
            text += fileName;
            text += kMemberSeparator;
            text += std::to_string(frame.line);
            text += kCloser;
        }
        text += kLineEnd;
    }
    return Managed::String::New(text);
}

std::vector<StackFrameInfo> StackTraceUtility::CaptureFrames(const char* skipMethodName)
{
    std::vector<Managed::ScriptFrameRecord> records = Managed::GetScriptFrames();
    std::vector<StackFrameInfo> frames;
    frames.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        const Managed::Method* m = records[i].method;
        if (i == 0 && m != nullptr && skipMethodName != nullptr && m->GetName() == skipMethodName &&
            m->GetDeclaringClass() != nullptr && m->GetDeclaringClass()->GetName() == "StackTraceUtility")
            continue;
        frames.push_back({m, std::string(), 0});
    }
    return frames;
}

Managed::String* StackTraceUtility::ExtractStackTrace()
{
    return FormatStackFrames(CaptureFrames("ExtractStackTrace"));
}

void StackTraceUtility::ExtractStringFromExceptionInternal(Managed::ManagedObject* exceptionObject,
                                                           Managed::String** message, Managed::String** stackTrace)
{
    if (exceptionObject == nullptr)
        Managed::RaiseArgument("ExtractStringFromExceptionInternal called with a null exception");
    if (!IsException(exceptionObject))
        Managed::RaiseArgument("ExtractStringFromExceptionInternal called with an object that is not an exception");

    std::u16string messageText;
    std::u16string trace;
    const std::u16string lineEnd = Managed::UTF8ToUTF16(kLineEnd);
    for (auto* current = static_cast<Managed::Exception*>(exceptionObject); current != nullptr;
         current = current->GetInnerException())
    {
        Managed::String* ownTrace = current->GetStackTrace();
        std::u16string t = ownTrace != nullptr ? std::u16string(ownTrace->View()) : std::u16string();
        if (!trace.empty())
            t = t + lineEnd + trace;

        std::u16string text = Managed::UTF8ToUTF16(current->GetClass()->GetName());
        Managed::String* ownMessage = current->GetMessage();
        if (ownMessage == nullptr)
            ownMessage = Managed::String::Empty();
        if (Managed::StringOps::Trim(ownMessage)->GetLength() > 0)
            text = text + Managed::UTF8ToUTF16(kTypeMessageSeparator) + std::u16string(ownMessage->View());
        messageText = text;

        if (current->GetInnerException() != nullptr)
            t = Managed::UTF8ToUTF16(kRethrowPrefix) + text + lineEnd + t;
        trace = t;
    }

    Managed::String* frames = FormatStackFrames(CaptureFrames("ExtractStringFromExceptionInternal"));
    std::u16string result = trace + lineEnd + std::u16string(frames->View());
    if (message != nullptr)
        *message = Managed::String::NewUTF16(messageText);
    if (stackTrace != nullptr)
        *stackTrace = Managed::String::NewUTF16(result);
}

} // namespace VivovEngine
