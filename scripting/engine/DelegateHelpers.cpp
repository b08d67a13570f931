// Delegate creation from method descriptions, for event code.

#include "scripting/engine/DelegateHelpers.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"

using Managed::Class;
using Managed::ManagedObject;
using Managed::Method;

namespace VivovEngine
{
namespace
{
constexpr const char* kBindFailure = "Cannot bind to the target method because its signature is not compatible with that of the delegate type.";

const Class* RequireDelegateClass(ManagedObject* delegateType)
{
    if (delegateType == nullptr)
        Managed::RaiseArgumentNull("type");
    const Class* c = Managed::ClassFromTypeObject(delegateType);
    const Class* delegateBase = Managed::GetCorlibClasses().delegate;
    if (c == nullptr || delegateBase == nullptr || !c->IsSubclassOf(delegateBase, false))
        Managed::RaiseArgument("Type must derive from Delegate.", "type");
    return c;
}

const Method* RequireMethod(ManagedObject* methodInfo)
{
    const Method* method = methodInfo != nullptr ? Managed::MethodFromReflectionObject(methodInfo) : nullptr;
    if (method == nullptr)
        Managed::RaiseArgumentNull("method");
    return method;
}

Managed::Delegate* Bind(const Class* delegateClass, ManagedObject* target, const Method* method)
{
    if (method->IsInstance())
    {
        const Class* owner = method->GetDeclaringClass();
        if (target == nullptr || (owner != nullptr && !target->GetClass()->IsSubclassOf(owner)))
            Managed::RaiseArgument(kBindFailure);
    }
    else if (target != nullptr)
        Managed::RaiseArgument(kBindFailure);
    return Managed::Delegate::CreateForMethod(delegateClass, target, method);
}
} // namespace

Managed::Delegate* DelegateExtensions::CreateDelegate(ManagedObject* methodInfo, ManagedObject* delegateType, ManagedObject* target)
{
    const Method* method = RequireMethod(methodInfo);
    return Bind(RequireDelegateClass(delegateType), target, method);
}

ManagedObject* DelegateExtensions::GetMethodInfo(Managed::Delegate* callback)
{
    if (callback == nullptr)
        Managed::RaiseNullReference();
    const Method* method = callback->GetMethod();
    return method != nullptr ? method->GetReflectionObject() : nullptr;
}

Managed::Delegate* DelegateFactory::CreateDelegate(ManagedObject* delegateType, ManagedObject* methodInfo)
{
    const Class* delegateClass = RequireDelegateClass(delegateType);
    return Bind(delegateClass, nullptr, RequireMethod(methodInfo));
}

void RegisterDelegateHelperClasses(Managed::Image* image)
{
    using namespace Managed;
    Class* extensions = DefineStubClass(image, "VivovEngineInternal", "DelegateExtensions", GetCorlibClasses().object);
    Detail::AddCallable(extensions, "CreateDelegate", &DelegateExtensions::CreateDelegate, kMethodPublic | kMethodStatic);
    Detail::AddCallable(extensions, "GetMethodInfo", &DelegateExtensions::GetMethodInfo, kMethodPublic | kMethodStatic);
    Class* factory = DefineStubClass(image, "VivovEngineInternal", "DelegateFactory", GetCorlibClasses().object);
    Detail::AddCallable(factory, "CreateDelegate", &DelegateFactory::CreateDelegate, kMethodPublic | kMethodStatic);
}

} // namespace VivovEngine
