// vivov: own unit (its file-scope names clash with other files of a batch)
// Registration of the engine-object classes of the engine API.

#include "scripting/engine/EngineObjects.h"

#include "platform/managed/Registration.h"
#include "scripting/engine/AnimationCurve.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/AttributeHelperEngine.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/DelegateHelpers.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/SynchronizationContext.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/UnsafeUtility.h"
#include "scripting/engine/ViewClasses.h"

using namespace Managed;

namespace VivovEngine
{
namespace
{
void RegisterGameObjects(Image* image)
{
    DefineEnum<SendMessageOptions>(image, "VivovEngine", "SendMessageOptions")
        .Value("RequireReceiver", SendMessageOptions::RequireReceiver)
        .Value("DontRequireReceiver", SendMessageOptions::DontRequireReceiver);
    DefineEnum<Space>(image, "VivovEngine", "Space").Value("World", Space::World).Value("Self", Space::Self);
    using TypeLookup = Component* (Component::*)(ManagedObject*);
    DefineClass<Component>(image, "VivovEngine", "Component")
        .Method("get_transform", &Component::transform)
        .Method("get_gameObject", &Component::gameObject)
        .Method("GetComponent", static_cast<TypeLookup>(&Component::GetComponent))
        .Method("get_tag", &Component::tag)
        .Method("set_tag", &Component::set_tag);
    DefineClass<Behaviour>(image, "VivovEngine", "Behaviour")
        .Method("get_enabled", &Behaviour::enabled)
        .Method("set_enabled", &Behaviour::set_enabled)
        .Method("get_isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
    using SendFn = void (GameObject::*)(String*, ManagedObject*, SendMessageOptions);
    DefineClass<GameObject>(image, "VivovEngine", "GameObject")
        .Method("get_transform", &GameObject::transform)
        .Method("SetActive", &GameObject::SetActive)
        .Method("get_activeSelf", &GameObject::activeSelf)
        .Method("get_activeInHierarchy", &GameObject::activeInHierarchy)
        .Method("SendMessage", static_cast<SendFn>(&GameObject::SendMessage));
    const Class* transform = DefineClass<Transform>(image, "VivovEngine", "Transform")
                                 .Implements(GetCorlibClasses().enumerable)
                                 .Method("get_position", &Transform::position)
                                 .Method("set_position", &Transform::set_position)
                                 .Method("get_childCount", &Transform::childCount)
                                 .Method("GetChild", &Transform::GetChild)
                                 .Method("GetEnumerator", &Transform::GetEnumerator, kMethodPublic | kMethodVirtual)
                                 .Get();
    DefineNestedClass<Transform::Enumerator>(transform, "Enumerator")
        .Implements(GetCorlibClasses().enumerator)
        .Method("MoveNext", &Transform::Enumerator::MoveNext, kMethodPublic | kMethodVirtual)
        .Method("get_Current", &Transform::Enumerator::Current, kMethodPublic | kMethodVirtual)
        .Method("Reset", &Transform::Enumerator::Reset, kMethodPublic | kMethodVirtual);
    DefineStubClass(image, "VivovEngine", "NoAllocHelpers", GetCorlibClasses().object);
}

void RegisterBehaviours(Image* image)
{
    using StartFn = Coroutine* (MonoBehaviour::*)(ManagedObject*);
    using StartByNameFn = Coroutine* (MonoBehaviour::*)(String*, ManagedObject*);
    DefineClass<MonoBehaviour>(image, "VivovEngine", "MonoBehaviour")
        .Method("Invoke", &MonoBehaviour::Invoke)
        .Method("InvokeRepeating", &MonoBehaviour::InvokeRepeating)
        .Method("StartCoroutine", static_cast<StartFn>(&MonoBehaviour::StartCoroutine))
        .Method("StartCoroutine", static_cast<StartByNameFn>(&MonoBehaviour::StartCoroutine))
        .Method("StopAllCoroutines", &MonoBehaviour::StopAllCoroutines)
        .StaticMethod("print", &MonoBehaviour::print);
    DefineClass<YieldInstruction>(image, "VivovEngine", "YieldInstruction");
    DefineClass<WaitForEndOfFrame>(image, "VivovEngine", "WaitForEndOfFrame").Sealed();
    DefineClass<WaitForFixedUpdate>(image, "VivovEngine", "WaitForFixedUpdate");
    DefineClass<WaitForSeconds>(image, "VivovEngine", "WaitForSeconds").Sealed().Field("m_Seconds", &WaitForSeconds::m_Seconds, kFieldFamily);
    DefineClass<Coroutine>(image, "VivovEngine", "Coroutine").Sealed().Field("m_Ptr", &Coroutine::m_Ptr, kFieldFamily).Finalizer(
        &Coroutine::Finalize);
    DefineClass<PollingYieldInstruction>(image, "VivovEngine", "PollingYieldInstruction")
        .Abstract()
        .Implements(GetCorlibClasses().enumerator)
        .Method("MoveNext", &PollingYieldInstruction::MoveNext, kMethodPublic | kMethodVirtual)
        .Method("get_Current", &PollingYieldInstruction::Current, kMethodPublic | kMethodVirtual)
        .Method("Reset", &PollingYieldInstruction::Reset, kMethodPublic | kMethodVirtual)
        .Method("get_stillWaiting", &PollingYieldInstruction::stillWaiting, kMethodPublic | kMethodVirtual);
    DefineClass<WaitForSecondsUnscaled>(image, "VivovEngine", "WaitForSecondsUnscaled")
        .Field("m_WaitTime", &WaitForSecondsUnscaled::m_WaitTime, kFieldPrivate)
        .Field("m_WaitUntilTime", &WaitForSecondsUnscaled::m_WaitUntilTime, kFieldPrivate);
    DefineClass<WaitForCondition>(image, "VivovEngine", "WaitForCondition").Field("m_Predicate", &WaitForCondition::m_Predicate, kFieldPrivate);
    DefineClass<WaitWhileCondition>(image, "VivovEngine", "WaitWhileCondition")
        .Field("m_Predicate", &WaitWhileCondition::m_Predicate, kFieldPrivate);
    Class* setup = DefineStubClass(image, "VivovEngine", "SetupCoroutine", GetCorlibClasses().object);
    Detail::AddCallable(setup, "InvokeMoveNext", &SetupCoroutine::InvokeMoveNext, kMethodPublic | kMethodStatic);
    Detail::AddCallable(setup, "InvokeMember", &SetupCoroutine::InvokeMember, kMethodPublic | kMethodStatic);
}
} // namespace

void RegisterEngineObjectClasses(Image* image)
{
    RegisterGameObjects(image);
    RegisterBehaviours(image);
    EventsRegistration::RegisterEventClasses(image);
    RegisterDelegateHelperClasses(image);
    RegisterSynchronizationContextClasses(image);
    RegisterApplicationClasses(image);
    RegisterSceneManagementClasses(image);
    RegisterResourceClasses(image);
    RegisterCoreTypeClasses(image);
    RegisterUnmanagedArrayClasses(image);
    RegisterAnimationCurveClasses(image);
    RegisterAttributeHelperClasses(image);
    RegisterViewClasses(image);
}


} // namespace VivovEngine
