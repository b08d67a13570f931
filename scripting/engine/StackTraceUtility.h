#pragma once
// Script stack traces and exceptions as the plain text the engine writes into its log and hands
// to log callbacks. The engine finds the three entry points by name ("SetProjectFolder",
// "ExtractStackTrace", "ExtractStringFromExceptionInternal" of "StackTraceUtility").

#include <cstdint>
#include <string>
#include <vector>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Metadata.h"

namespace VivovEngine
{
// One frame of a script stack trace: the method (null for frames the runtime cannot name) and,
// when known, its source file and line.
struct StackFrameInfo
{
    const Managed::Method* method = nullptr;
    std::string fileName;
    int32_t line = 0;
};

struct StackTraceUtility
{
    // Stored with every "\" turned into "/"; file names under it are shown relative to it.
    static void SetProjectFolder(Managed::String* folder);
    // The current script stack, without the frame of this call itself.
    static Managed::String* ExtractStackTrace();
    // message: the innermost exception's "Type: message"; stackTrace: the innermost exception's
    // trace first, each outer exception after it behind the re-throw prefix, then the current stack.
    // A null exception or an object that is not an exception raises ArgumentException.
    static void ExtractStringFromExceptionInternal(Managed::ManagedObject* exception, Managed::String** message,
                                                   Managed::String** stackTrace);
    // One line per frame: "Namespace.Class:Method(ParamType, ...)", then " (at file:line)" when the
    // file is known and no suppression rule matches.
    static Managed::String* FormatStackFrames(const std::vector<StackFrameInfo>& frames);
    // The calling thread's script frames, innermost first, without a leading frame of the method
    // named (when it is innermost).
    static std::vector<StackFrameInfo> CaptureFrames(const char* skipMethodName);

    static Managed::String* GetProjectFolder();
};

} // namespace VivovEngine
