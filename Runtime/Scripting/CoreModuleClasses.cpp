#include "Runtime/Scripting/CoreModuleClasses.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptStackTrace.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Managed;

namespace
{
// ---- the helpers the bridge calls ----------------------------------------------------------------

String* ExtractStackTrace()
{
    std::string trace = GetScriptStackTrace();
    return String::New(trace);
}

void ExtractStringFromExceptionInternal(ManagedObject* exception, String** message, String** stackTrace)
{
    if (message != nullptr)
        *message = nullptr;
    if (stackTrace != nullptr)
        *stackTrace = nullptr;
    if (exception == nullptr)
        RaiseArgumentNull("exception");
    std::string text = DescribeException(exception);
    if (message != nullptr)
        *message = String::New(text);
    if (stackTrace != nullptr && GetCorlibClasses().exception != nullptr &&
        exception->GetClass()->IsSubclassOf(GetCorlibClasses().exception))
        *stackTrace = static_cast<Exception*>(exception)->GetStackTrace();
}

std::string g_ScriptProjectFolder;

void SetProjectFolder(String* folder)
{
    g_ScriptProjectFolder = ToUTF8(folder);
}

// Attribute questions: classes registered here carry none of the component attributes.
ManagedObject* GetRequiredComponents(ManagedObject* type)
{
    (void)type;
    return nullptr;
}

ManagedObject* GetParentTypeDisallowingMultipleInclusion(ManagedObject* type)
{
    (void)type;
    return nullptr;
}

int32_t GetDefaultExecutionOrderFor(ManagedObject* type)
{
    (void)type;
    return 0;
}

// The body of a required script method whose engine area is not built yet.
void EmptyScriptMethod()
{
}

bool IsEngineObjectClass(const char* name)
{
    static const char* const kNames[] = {"Component", "Behaviour", "MonoBehaviour", "Transform", "GameObject", "Mesh",
                                         "ScriptableObject", "FailedToLoadScriptObject", "PlayableAsset"};
    for (const char* n : kNames)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

const Class* ParentFor(const Image* image, const char* nameSpace, const char* name)
{
    const CorlibClasses& corlib = GetCorlibClasses();
    if (std::strcmp(nameSpace, "VivovEngine") == 0)
    {
        if (std::strcmp(name, "VivovException") == 0)
            return corlib.exception;
        if (std::strcmp(name, "MonoBehaviour") == 0)
        {
            if (const Class* b = image->FindClass("VivovEngine", "Behaviour"))
                return b;
            return image->FindClass("VivovEngine", "Component");
        }
        if (std::strcmp(name, "Transform") == 0 || std::strcmp(name, "Behaviour") == 0)
            return image->FindClass("VivovEngine", "Component");
        if (std::strcmp(name, "PlayableAsset") == 0)
            return image->FindClass("VivovEngine", "ScriptableObject");
        if (IsEngineObjectClass(name))
            return image->FindClass("VivovEngine", "Object");
    }
    size_t len = std::strlen(name);
    if (len > 9 && std::strcmp(name + len - 9, "Attribute") == 0)
        return corlib.attribute;
    return corlib.object;
}

// The class of an entry, made when missing. Nested entries ("Outer/Inner") make the outer class
// first.
const Class* EnsureClass(Image* image, const char* nameSpace, const char* className)
{
    std::string name(className);
    size_t slash = name.find('/');
    std::string outerName = name.substr(0, slash);
    const Class* outer = image->FindClass(nameSpace, outerName);
    if (outer == nullptr)
    {
        // Names outlive the registration: the class keeps its own copies.
        outer = DefineStubClass(image, nameSpace, outerName.c_str(), ParentFor(image, nameSpace, outerName.c_str()));
    }
    if (slash == std::string::npos)
        return outer;
    std::string innerName = name.substr(slash + 1);
    if (const Class* inner = outer->GetNestedClass(innerName))
        return inner;
    Class* inner = ClassAccess::NewClassIn(outer, innerName.c_str());
    ClassAccess::SetParent(inner, GetCorlibClasses().object);
    return inner;
}

template<class F>
void EnsureStaticMethod(const Class* klass, const char* name, F f)
{
    for (const Method* m : klass->GetMethods())
        if (m->GetName() == name)
            return;
    Detail::AddCallable(const_cast<Class*>(klass), name, f, kMethodPublic | kMethodStatic);
}
} // namespace

void RegisterCoreModuleClasses()
{
    InitializeRuntime();
    Image* image = CreateImage(kCoreModuleAssembly);

    if (image->FindClass("VivovEngine", "Object") == nullptr)
    {
        DefineClass<EngineObjectWrapper>(image, "VivovEngine", "Object")
            .Field("m_CachedPtr", &EngineObjectWrapper::m_CachedPtr, kFieldPrivate);
    }
    // The script value of a curve key: seven 32-bit fields, the same bytes as the engine's key.
    if (image->FindClass("VivovEngine", "Keyframe") == nullptr)
    {
        static_assert(sizeof(KeyframeFloat) == 28, "a curve key crosses the bridge as 28 bytes");
        DefineValueType<KeyframeFloat>(image, "VivovEngine", "Keyframe")
            .Field("m_Time", &KeyframeFloat::time)
            .Field("m_Value", &KeyframeFloat::value)
            .Field("m_InTangent", &KeyframeFloat::inSlope)
            .Field("m_OutTangent", &KeyframeFloat::outSlope)
            .Field("m_WeightedMode", &KeyframeFloat::weightedMode)
            .Field("m_InWeight", &KeyframeFloat::inWeight)
            .Field("m_OutWeight", &KeyframeFloat::outWeight);
    }
    // Bases first, so that stub classes below find their parents.
    static const char* const kBases[] = {"Component", "Behaviour", "ScriptableObject"};
    for (const char* base : kBases)
        EnsureClass(image, "VivovEngine", base);

    const Class* stackTrace = EnsureClass(image, "VivovEngine", "StackTraceUtility");
    EnsureStaticMethod(stackTrace, "ExtractStackTrace", &ExtractStackTrace);
    EnsureStaticMethod(stackTrace, "ExtractStringFromExceptionInternal", &ExtractStringFromExceptionInternal);
    EnsureStaticMethod(stackTrace, "SetProjectFolder", &SetProjectFolder);
    const Class* attributes = EnsureClass(image, "VivovEngine", "AttributeHelperEngine");
    EnsureStaticMethod(attributes, "GetRequiredComponents", &GetRequiredComponents);
    EnsureStaticMethod(attributes, "GetParentTypeDisallowingMultipleInclusion", &GetParentTypeDisallowingMultipleInclusion);
    EnsureStaticMethod(attributes, "GetDefaultExecutionOrderFor", &GetDefaultExecutionOrderFor);

    const ScriptingClassEntryDesc* descs = GetCoreScriptingClassDescs();
    for (uint32_t i = 0; i < kCoreScriptingClassCount; ++i)
    {
        const ScriptingClassEntryDesc& d = descs[i];
        if (d.kind == RequiredClass)
            EnsureClass(image, d.nameSpace, d.className);
        else if (d.kind == RequiredMethod)
            EnsureStaticMethod(EnsureClass(image, d.nameSpace, d.className), d.methodName, &EmptyScriptMethod);
    }

    // The alias answers for the engine modules registered so far as well ("VivovEngine.<Name>Module.dll").
    if (OpenAssembly("VivovEngine.dll") == nullptr)
    {
        std::vector<const Image*> modules{image};
        for (const Image* other : GetImages())
        {
            const std::string& name = other->GetName();
            if (other != image && name.rfind("VivovEngine.", 0) == 0 && name.size() > 10 &&
                name.compare(name.size() - 10, 10, "Module.dll") == 0)
                modules.push_back(other);
        }
        CreateAliasImage("VivovEngine.dll", modules);
    }
}
