#pragma once
// The stateless delegate helpers through which event code turns a method description
// ("System.Reflection.MethodInfo") into a callable delegate, and back.

#include "platform/managed/Delegate.h"

namespace VivovEngine
{
namespace DelegateExtensions
{
// A delegate of the given delegate type calling the method on the target. A null method or type
// raises ArgumentNullException; a type that is no delegate type, an instance method without a
// target of its class, or a static method given a target (closing over a first argument is not
// supported here) raises ArgumentException.
Managed::Delegate* CreateDelegate(Managed::ManagedObject* methodInfo, Managed::ManagedObject* delegateType, Managed::ManagedObject* target);
// The delegate's method description; null for a delegate made from native code without one. A
// null delegate raises NullReferenceException.
Managed::ManagedObject* GetMethodInfo(Managed::Delegate* callback);
} // namespace DelegateExtensions

namespace DelegateFactory
{
// A delegate without a target: only static methods bind.
Managed::Delegate* CreateDelegate(Managed::ManagedObject* delegateType, Managed::ManagedObject* methodInfo);
} // namespace DelegateFactory

void RegisterDelegateHelperClasses(Managed::Image* image);

} // namespace VivovEngine
