// vivov: own unit
// Engine-side bodies of the culling group's internal calls: making a group, its spheres, bands,
// reference point and target camera, disposal, and the finaliser of a group that was never
// disposed. The group's change batches reach the script object through the group's static
// "SendEvents" method.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threads/Thread.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/DeviceBodies.h"
#include "scripting/engine/Light.h"

namespace VivovEngine
{
namespace
{
using Scripting::ObjectPtr;

static_assert(sizeof(BoundingSphere) == sizeof(CullingSphere), "script spheres are read as culling spheres");
static_assert(sizeof(CullingGroupEvent) == sizeof(CullingStateChange), "script events are read as state changes");

::CullingGroup* Native(ObjectPtr self)
{
    auto* group = static_cast<VivovEngine::CullingGroup*>(Managed::CheckNotNull(self));
    if (group->m_Ptr == nullptr)
        Managed::RaiseNullReference("(null)");
    return static_cast<::CullingGroup*>(group->m_Ptr);
}

// The group's own handle on its script object: weak, so that an undisposed group can be finalised.
void ReleaseScriptHandle(::CullingGroup& group)
{
    ScriptingGCHandle holder = ScriptingGCHandleFromValue(group.GetScriptHandle());
    ScriptingGCHandleRelease(holder);
}

void* Init(ObjectPtr self)
{
    if (GetCullingGroupRegistryPtr() == nullptr)
        InitializeCullingGroupRegistry();
    ScriptingGCHandle holder;
    ScriptingGCHandleAcquireWeak(holder, self);
    ::CullingGroup* group = new ::CullingGroup(ScriptingGCHandleValue(holder));
    group->SetRegistered(true);
    return group;
}

void DisposeInternal(ObjectPtr self)
{
    auto* script = static_cast<VivovEngine::CullingGroup*>(Managed::CheckNotNull(self));
    auto* group = static_cast<::CullingGroup*>(script->m_Ptr);
    script->m_Ptr = nullptr;
    if (group == nullptr)
        return;
    ReleaseScriptHandle(*group);
    delete group;
}

// The collector may run finalisers on its own thread: the registry belongs to the main thread,
// so the group is destroyed there, before the next evaluation.
void FinalizerFailure(ObjectPtr self)
{
    auto* script = static_cast<VivovEngine::CullingGroup*>(self);
    auto* group = script != nullptr ? static_cast<::CullingGroup*>(script->m_Ptr) : nullptr;
    if (group == nullptr)
        return;
    script->m_Ptr = nullptr;
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
    ReleaseScriptHandle(*group);
    CullingGroupRegistry* registry = GetCullingGroupRegistryPtr();
    if (Thread::IsMainThread() || registry == nullptr)
        delete group;
    else
        registry->QueueDestroy(group);
}

void SetBoundingSpheres(ObjectPtr self, Managed::ArrayOf<BoundingSphere> spheres)
{
    ::CullingGroup* group = Native(self);
    if (spheres == nullptr)
    {
        group->SetBoundingSpheres(nullptr, 0);
        return;
    }
    group->SetBoundingSpheres(reinterpret_cast<const CullingSphere*>(spheres->GetData()), spheres->GetLength());
}

void SetBoundingSphereCount(ObjectPtr self, int32_t count)
{
    if (count < 0)
        Managed::RaiseArgument("Invalid sphere count");
    Native(self)->SetBoundingSphereCount(count);
}

void SetBoundingDistances(ObjectPtr self, Managed::ArrayOf<float> distances)
{
    ::CullingGroup* group = Native(self);
    if (distances == nullptr)
        group->SetBoundingDistances(nullptr, 0);
    else
        group->SetBoundingDistances(reinterpret_cast<const float*>(distances->GetData()), distances->GetLength());
}

void SetReferencePoint(ObjectPtr self, const Vector3f* point)
{
    ::CullingGroup* group = Native(self);
    group->SetReferenceTransform(0);
    group->SetReferencePoint(*point);
}

void SetTargetCamera(ObjectPtr self, ObjectPtr camera)
{
    Native(self)->SetTargetCamera(camera != nullptr ? GetInstanceIDFromScriptingWrapper(camera) : 0);
}

// One batch to the group's script object (also an empty one).
void DeliverEvents(int64_t scriptHandle, const CullingStateChange* changes, int count)
{
    if (!Managed::IsRuntimeInitialized())
        return;
    ObjectPtr target = ScriptingGCHandleResolveTarget(scriptHandle);
    Scripting::MethodPtr send = GetCoreScriptingClasses().GetMethod(kCore_CullingGroup_SendEvents);
    if (target == nullptr || send == nullptr)
        return;
    ScriptingInvocation invocation(send);
    invocation.arguments.AddObject(target);
    invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(changes));
    invocation.arguments.AddInt(count);
    invocation.Invoke();
}

template<class F>
void AddCall(const char* name, F function)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterCullingGroupInternalCalls()
{
    AddCall("VivovEngine.CullingGroup::Init", &Init);
    AddCall("VivovEngine.CullingGroup::DisposeInternal", &DisposeInternal);
    AddCall("VivovEngine.CullingGroup::FinalizerFailure", &FinalizerFailure);
    AddCall("VivovEngine.CullingGroup::SetBoundingSpheres", &SetBoundingSpheres);
    AddCall("VivovEngine.CullingGroup::SetBoundingSphereCount", &SetBoundingSphereCount);
    AddCall("VivovEngine.CullingGroup::SetBoundingDistances", &SetBoundingDistances);
    AddCall("VivovEngine.CullingGroup::SetDistanceReferencePoint_InternalVector3_Injected", &SetReferencePoint);
    AddCall("VivovEngine.CullingGroup::set_targetCamera", &SetTargetCamera);
    SetCullingGroupEventSink(&DeliverEvents);
}
} // namespace VivovEngine
