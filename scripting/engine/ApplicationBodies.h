#pragma once
// Engine-side bodies of the application, scene, asynchronous-operation and resource calls, and the
// hooks through which the player's events reach the script side. Registered by
// RegisterEngineApiInternalCalls.

class AsyncOperation;

namespace Managed
{
class Class;
class ManagedObject;
} // namespace Managed

namespace VivovEngine
{
// Opens a link for Application.OpenURL (the host's side: it checks the link and never runs a
// shell). Without a handler the link is logged as not opened.
using ApplicationOpenURLHandler = void (*)(const char* url);
void SetApplicationOpenURLHandler(ApplicationOpenURLHandler handler);

// A script wrapper of an engine operation of the class given (null: VivovEngine.AsyncOperation). The
// wrapper takes over the caller's reference on the operation; null for a null operation.
Managed::ManagedObject* WrapEngineOperation(::AsyncOperation* op, const Managed::Class* wrapperClass);

void RegisterApplicationInternalCalls();
void RegisterSceneInternalCalls();
void RegisterResourceInternalCalls();
} // namespace VivovEngine
