// vivov: own unit (its file-scope names clash with other test files in a batch)
// Stack-trace text: frame lines, suppression, the project folder and exception chains.

#include <gtest/gtest.h>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Text.h"
#include "scripting/engine/StackTraceUtility.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
class GlobalScriptThing : public Managed::ManagedObject
{
public:
    void Run() {}
};

const Managed::Method* GlobalMethod()
{
    static const Managed::Class* s_Class = Managed::DefineClass<GlobalScriptThing>(
        Managed::CreateImage("EngineApiTests.StackTraces.dll"), "", "GlobalScriptThing")
                                               .Method("Run", &GlobalScriptThing::Run)
                                               .Get();
    return s_Class->FindMethod("Run");
}

const Managed::Method* EngineMethod(const char* className, const char* methodName, int32_t params = -1)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    const Managed::Class* klass = image->FindClass("VivovEngine", className);
    return klass != nullptr ? klass->FindMethod(methodName, params) : nullptr;
}

std::string Format(const std::vector<StackFrameInfo>& frames)
{
    return Managed::ToUTF8(StackTraceUtility::FormatStackFrames(frames));
}

Managed::Exception* MakeException(const char* name, const char* message, Managed::Exception* inner)
{
    Managed::Exception* e = Managed::CreateCorlibException("System", name, "%s", message);
    e->SetInnerException(inner);
    e->SetStackTrace(Managed::String::New(std::string("at ") + name));
    return e;
}

class StackTraceText : public ::testing::Test
{
protected:
    void TearDown() override { StackTraceUtility::SetProjectFolder(Managed::String::Empty()); }
};
} // namespace

TEST_F(StackTraceText, FrameLines)
{
    const Managed::Method* equality = EngineMethod("Object", "op_Equality");
    const Managed::Method* instanceID = EngineMethod("Object", "GetInstanceID");
    const Managed::Method* debugLog = EngineMethod("Debug", "Log", 1);
    ASSERT_NE(equality, nullptr);
    ASSERT_NE(instanceID, nullptr);
    ASSERT_NE(debugLog, nullptr);

    EXPECT_EQ(Format({{equality, "", 0}}), "VivovEngine.Object:op_Equality(Object, Object)\n");
    EXPECT_EQ(Format({{instanceID, "Assets/Hero.cs", 12}}), "VivovEngine.Object:GetInstanceID() (at Assets/Hero.cs:12)\n");
    // A method in the global namespace gets no namespace separator.
    EXPECT_EQ(Format({{GlobalMethod(), "", 0}}), "GlobalScriptThing:Run()\n");
    // The logging plumbing never shows a file.
    EXPECT_EQ(Format({{debugLog, "Debug.cs", 3}}), "VivovEngine.Debug:Log(Object)\n");
    // Frames without a method are skipped.
    EXPECT_EQ(Format({{nullptr, "x.cs", 1}, {instanceID, "", 0}}), "VivovEngine.Object:GetInstanceID()\n");
}

TEST_F(StackTraceText, ProjectFolderIsRemovedFromFileNames)
{
    const Managed::Method* m = EngineMethod("Object", "GetInstanceID");
    StackTraceUtility::SetProjectFolder(Managed::String::New("C:\\Work\\Game\\"));
    EXPECT_EQ(Managed::ToUTF8(StackTraceUtility::GetProjectFolder()), "C:/Work/Game/");
    EXPECT_EQ(Format({{m, "C:/Work/Game/Assets/A.cs", 7}}), "VivovEngine.Object:GetInstanceID() (at Assets/A.cs:7)\n");
    // Backslashes in the file name are matched after the rewrite, and the original text is cut.
    EXPECT_EQ(Format({{m, "C:\\Work\\Game\\Assets\\B.cs", 8}}), "VivovEngine.Object:GetInstanceID() (at Assets\\B.cs:8)\n");
    EXPECT_EQ(Format({{m, "/elsewhere/C.cs", 9}}), "VivovEngine.Object:GetInstanceID() (at /elsewhere/C.cs:9)\n");
    StackTraceUtility::SetProjectFolder(nullptr);
    EXPECT_EQ(Format({{m, "C:/Work/Game/Assets/A.cs", 7}}),
              "VivovEngine.Object:GetInstanceID() (at C:/Work/Game/Assets/A.cs:7)\n");
}

TEST_F(StackTraceText, CurrentStackWithoutTheExtractingFrame)
{
    const Managed::Method* m = EngineMethod("Object", "GetInstanceID");
    Managed::ScriptFrame caller(m);
    EXPECT_EQ(Managed::ToUTF8(StackTraceUtility::ExtractStackTrace()), "VivovEngine.Object:GetInstanceID()\n");
    // Called by the engine through the invoke boundary, its own frame is dropped too.
    Scripting::MethodPtr extract = GetCoreScriptingClasses().GetMethod(kCore_StackTraceUtility_ExtractStackTrace);
    ASSERT_NE(extract, nullptr);
    ScriptingInvocation invocation(extract);
    Scripting::ObjectPtr raised = nullptr;
    Scripting::ObjectPtr text = invocation.Invoke(&raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(Managed::ToUTF8(static_cast<Managed::String*>(text)), "VivovEngine.Object:GetInstanceID()\n");
}

TEST_F(StackTraceText, ExceptionChainReportsTheInnermostMessageAndEveryTrace)
{
    Managed::Exception* inner = MakeException("InvalidOperationException", "innermost", nullptr);
    Managed::Exception* middle = MakeException("ArgumentException", "middle", inner);
    Managed::Exception* outer = MakeException("NotSupportedException", "outer", middle);
    Managed::String* message = nullptr;
    Managed::String* trace = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, &message, &trace);
    EXPECT_EQ(Managed::ToUTF8(message), "InvalidOperationException: innermost");
    EXPECT_EQ(Managed::ToUTF8(trace), "at InvalidOperationException\n"
                                      "Raised again as ArgumentException: middle\n"
                                      "at ArgumentException\n"
                                      "Raised again as NotSupportedException: outer\n"
                                      "at NotSupportedException\n");

    // A message of white space reports only the type name.
    Managed::Exception* blank = MakeException("FormatException", " \t", nullptr);
    StackTraceUtility::ExtractStringFromExceptionInternal(blank, &message, &trace);
    EXPECT_EQ(Managed::ToUTF8(message), "FormatException");

    // The engine reaches it by name with two output strings.
    Scripting::MethodPtr method =
        GetCoreScriptingClasses().GetMethod(kCore_StackTraceUtility_ExtractStringFromExceptionInternal);
    ASSERT_NE(method, nullptr);
    Scripting::ObjectPtr outMessage = nullptr;
    Scripting::ObjectPtr outTrace = nullptr;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(middle);
    invocation.arguments.AddOutArgument(&outMessage);
    invocation.arguments.AddOutArgument(&outTrace);
    Scripting::ObjectPtr raised = nullptr;
    invocation.Invoke(&raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(Managed::ToUTF8(static_cast<Managed::String*>(outMessage)), "InvalidOperationException: innermost");

    for (Managed::ManagedObject* bad : {static_cast<Managed::ManagedObject*>(nullptr),
                                        static_cast<Managed::ManagedObject*>(Managed::String::New("not an exception"))})
    {
        Managed::Exception* e =
            CatchScriptException([&] { StackTraceUtility::ExtractStringFromExceptionInternal(bad, &message, &trace); });
        EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    }
}
