#include "Runtime/Misc/scripting/RuntimeInitializeScriptRunner.h"

#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/Metadata.h"

static Scripting::ClassPtr FindInEveryAssembly(const char* nameSpace, const char* className)
{
    if (MonoManager* manager = GetMonoManager())
    {
        for (uint32_t i = 0; i < manager->GetAssemblyCount(); ++i)
            if (Scripting::ImagePtr image = manager->GetAssemblyImage(i))
                if (Scripting::ClassPtr found = image->FindClass(nameSpace, className))
                    return found;
        return nullptr;
    }
    for (const Managed::Image* image : Managed::GetImages())
        if (Scripting::ClassPtr found = image->FindClass(nameSpace, className))
            return found;
    return nullptr;
}

bool RunRuntimeInitializeMethod(const char* assembly, const char* nameSpace, const char* className,
                                const char* methodName)
{
    Scripting::ClassPtr klass = FindScriptingClass(assembly, nameSpace, className);
    if (klass == nullptr)
        klass = FindInEveryAssembly(nameSpace, className);
    if (klass == nullptr)
        return false;
    Scripting::MethodPtr method = FindScriptingMethodByName(klass, methodName, -1);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(method);
    invocation.logException = true;
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

void InstallRuntimeInitializeScriptRunner()
{
    SetRuntimeInitializeMethodRunner(&RunRuntimeInitializeMethod);
}
