#include "Runtime/Director/PlayableOutput.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

PlayableOutput::PlayableOutput(int32_t kind, PlayableGraph* graph) : m_Graph(graph), m_Kind(kind)
{
}

PlayableOutput::~PlayableOutput()
{
    ClearNotifications();
    for (ScriptingGCHandle& receiver : m_Receivers)
        receiver.Release();
    if (m_HandleNode != nullptr)
        GetGraphScheduler().ReleaseOutputHandle(m_HandleNode);
    m_HandleNode = nullptr;
    m_ReferenceObject.Release();
}

Scripting::ClassPtr PlayableOutput::GetScriptClass() const
{
    return GetCoreScriptingClasses().GetClass(kCore_PlayableOutput);
}

HPlayableOutput PlayableOutput::GetHandle()
{
    return GetGraphScheduler().GetHandle(*this, m_HandleNode);
}

bool PlayableOutput::SetSourceNode(Playable* node)
{
    if (node == nullptr)
    {
        m_Source = kNullPlayableHandle;
        return true;
    }
    if (node->GetKind() != kPlayableKindGeneric && node->GetKind() != GetAcceptedNodeKind())
        return false;
    m_TopologyChanged = 1;
    m_Source = node->GetHandle();
    return true;
}

Playable* PlayableOutput::GetSourceNode() const
{
    return m_Source.Resolve();
}

Playable* PlayableOutput::GetLiveSourceNode() const
{
    Playable* node = m_Source.Resolve();
    return node != nullptr && !node->IsDestroyed() ? node : nullptr;
}

void PlayableOutput::ClearSourceIfGone()
{
    if (GetLiveSourceNode() == nullptr)
        SetSourceNode(nullptr);
}

void PlayableOutput::NotifyTopologyChangeIfNeeded()
{
    if (m_TopologyChanged == 0)
        return;
    OnTopologyChanged();
    m_TopologyChanged = 0;
}

void PlayableOutput::SetReferenceObject(Scripting::ObjectPtr object)
{
    m_ReferenceObject.Release();
    if (object != nullptr)
        m_ReferenceObject.AcquireStrong(object);
}

Scripting::ObjectPtr PlayableOutput::GetReferenceObject() const
{
    return m_ReferenceObject.HasTarget() ? static_cast<Scripting::ObjectPtr>(m_ReferenceObject.Resolve()) : nullptr;
}

void PlayableOutput::QueueNotification(HPlayable origin, Scripting::ObjectPtr notification, Scripting::ObjectPtr context)
{
    Notification entry;
    entry.origin = origin;
    if (notification != nullptr)
        entry.notification.AcquireStrong(notification);
    if (context != nullptr)
        entry.context.AcquireStrong(context);
    m_Notifications.push_back(entry);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kNotificationsPending, true);
}

void PlayableOutput::AddNotificationReceiver(Scripting::ObjectPtr receiver, Scripting::MethodPtr method)
{
    if (receiver == nullptr)
        return;
    ScriptingGCHandle handle;
    handle.AcquireStrong(receiver);
    m_Receivers.push_back(handle);
    m_ReceiverMethods.push_back(method);
}

void PlayableOutput::RemoveReceiver(size_t index)
{
    m_Receivers[index].Release();
    m_Receivers.erase(m_Receivers.begin() + index);
    m_ReceiverMethods.erase(m_ReceiverMethods.begin() + index);
}

void PlayableOutput::ClearNotifications()
{
    for (Notification& entry : m_Notifications)
    {
        entry.notification.Release();
        entry.context.Release();
    }
    m_Notifications.clear();
}

void PlayableOutput::DeliverNotifications()
{
    Scripting::ClassPtr componentClass = GetCoreScriptingClasses().GetClass(kCore_Component);
    for (size_t i = 0; i < m_Receivers.size();)
    {
        Scripting::ObjectPtr receiver = static_cast<Scripting::ObjectPtr>(m_Receivers[i].Resolve());
        if (receiver == nullptr)
        {
            RemoveReceiver(i);
            continue;
        }
        if (componentClass != nullptr && receiver->GetClass()->IsSubclassOf(componentClass, false))
        {
            Vivov::Component* component = dynamic_cast<Vivov::Component*>(GetCachedPtrFromScriptingWrapper(receiver));
            if (component == nullptr)
            {
                RemoveReceiver(i);
                continue;
            }
            GameObject* gameObject = component->GetGameObject();
            if (!component->GetEnabled() || gameObject == nullptr || !gameObject->IsActive())
            {
                ++i;
                continue;
            }
        }
        Scripting::MethodPtr method = m_ReceiverMethods[i];
        for (size_t n = 0; method != nullptr && n < m_Notifications.size(); ++n)
        {
            // Copied: the call may queue further notifications and move the array.
            Notification entry = m_Notifications[n];
            ScriptingInvocation invocation(receiver, method);
            invocation.arguments.AddStruct(&entry.origin);
            invocation.arguments.AddObject(static_cast<Scripting::ObjectPtr>(entry.notification.Resolve()));
            invocation.arguments.AddObject(static_cast<Scripting::ObjectPtr>(entry.context.Resolve()));
            Scripting::ObjectPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
        ++i;
    }
    ClearNotifications();
}

void PlayableOutput::Cleanup()
{
    OnCleanup();
    if (m_HandleNode != nullptr)
        GetGraphScheduler().ReleaseOutputHandle(m_HandleNode);
    m_HandleNode = nullptr;
    m_ReferenceObject.Release();
    ClearNotifications();
    for (ScriptingGCHandle& receiver : m_Receivers)
        receiver.Release();
    m_Receivers.clear();
    m_ReceiverMethods.clear();
}
