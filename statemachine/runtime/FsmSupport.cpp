// The execution stack, the real-time clock and the machine activity log.

#include <cstdio>
#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
using Managed::List;
using Managed::String;

// ---- execution stack ------------------------------------------------------------------------------

int32_t FsmExecutionStack::s_MaxCount = 0;

namespace
{
List<Fsm*>* s_Stack = nullptr;

List<Fsm*>* Stack()
{
    if (s_Stack == nullptr)
        s_Stack = List<Fsm*>::New(256);
    return s_Stack;
}
} // namespace

void FsmExecutionStack::Push(Fsm* machine)
{
    Stack()->Add(machine);
    if (s_MaxCount < Stack()->GetCount())
        s_MaxCount = Stack()->GetCount();
}

Fsm* FsmExecutionStack::Pop()
{
    List<Fsm*>* stack = Stack();
    if (stack->GetCount() == 0)
        Managed::RaiseInvalidOperation("Stack empty.");
    Fsm* top = stack->Get(stack->GetCount() - 1);
    stack->RemoveAt(stack->GetCount() - 1);
    return top;
}

int32_t FsmExecutionStack::get_Count()
{
    return Stack()->GetCount();
}

Fsm* FsmExecutionStack::get_ExecutingFsm()
{
    List<Fsm*>* stack = Stack();
    return stack->GetCount() != 0 ? stack->Get(stack->GetCount() - 1) : nullptr;
}

FsmState* FsmExecutionStack::get_ExecutingState()
{
    Fsm* f = get_ExecutingFsm();
    return f != nullptr ? f->get_ActiveState() : nullptr;
}

String* FsmExecutionStack::get_ExecutingStateName()
{
    Fsm* f = get_ExecutingFsm();
    return f != nullptr ? f->m_ActiveStateName : String::New("[none]");
}

FsmAction* FsmExecutionStack::get_ExecutingAction()
{
    FsmState* s = get_ExecutingState();
    return s != nullptr ? s->m_CurrentAction : nullptr;
}

String* FsmExecutionStack::GetDebugText()
{
    Fsm* f = get_ExecutingFsm();
    std::string machine = f != nullptr ? Managed::ToUTF8(f->get_GuiLabel()) : "[none]";
    return String::New("Executing machine: " + machine + ", state: " + Managed::ToUTF8(get_ExecutingStateName()));
}

// ---- clock ----------------------------------------------------------------------------------------

bool FsmClock::s_Started = false;
float FsmClock::s_Offset = 0.0f;
float FsmClock::s_LastFrameRealtime = 0.0f;
int32_t FsmClock::s_LastFrameNumber = 0;

float FsmClock::get_RealtimeSinceStartup()
{
    float now = VivovEngine::Time::realtimeSinceStartup();
    if (!s_Started)
    {
        s_Offset = now;
        return 0.0f;
    }
    if (now < s_Offset)
        s_Offset = 0.0f;
    return VivovEngine::Time::realtimeSinceStartup() - s_Offset;
}

void FsmClock::UpdateFrame()
{
    float now = VivovEngine::Time::realtimeSinceStartup();
    int32_t frame = VivovEngine::Time::frameCount();
    if (frame == s_LastFrameNumber)
        s_Offset += now - s_LastFrameRealtime;
    s_LastFrameNumber = frame;
    s_LastFrameRealtime = VivovEngine::Time::realtimeSinceStartup();
}

String* FsmClock::FormatTime(float seconds)
{
    // Ticks of 100 ns, shown as minutes:seconds.fraction.
    int64_t ticks = static_cast<int64_t>(seconds * 10000000.0f);
    int64_t totalMs = ticks / 10000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", static_cast<long long>(totalMs / 60000),
                  static_cast<long long>((totalMs / 1000) % 60), static_cast<long long>(totalMs % 1000));
    return String::New(text);
}

// ---- activity log ----------------------------------------------------------------------------------

bool FsmLog::s_LoggingEnabled = true;
bool FsmLog::s_MirrorToConsole = false;
bool FsmLog::s_RecordVariableSnapshots = false;

namespace
{
List<FsmLog*>* s_Logs = nullptr;
Managed::ArrayOf<FsmLogEntry*> s_Pool = nullptr;
int32_t s_PoolIndex = 0;

List<FsmLog*>* Logs()
{
    if (s_Logs == nullptr)
        s_Logs = List<FsmLog*>::New();
    return s_Logs;
}

Managed::ArrayOf<FsmLogEntry*> Pool()
{
    if (s_Pool == nullptr)
    {
        s_Pool = Managed::ArrayOf<FsmLogEntry*>::New(FsmLog::kMaxSize);
        for (int32_t i = 0; i < FsmLog::kMaxSize; ++i)
            s_Pool->GetUnchecked(i) = Managed::New<FsmLogEntry>();
    }
    return s_Pool;
}

std::string Utf8(String* s)
{
    return Managed::ToUTF8(s);
}
} // namespace

FsmLog* FsmLog::GetLog(Fsm* machine)
{
    if (machine == nullptr)
        return nullptr;
    List<FsmLog*>* logs = Logs();
    for (int32_t i = 0; i < logs->GetCount(); ++i)
        if (logs->Get(i)->m_Fsm == machine)
            return logs->Get(i);
    FsmLog* log = Managed::New<FsmLog>();
    log->m_Fsm = machine;
    log->m_Entries = List<FsmLogEntry*>::New();
    logs->Add(log);
    return log;
}

void FsmLog::ClearLogs()
{
    List<FsmLog*>* logs = Logs();
    for (int32_t i = 0; i < logs->GetCount(); ++i)
        logs->Get(i)->Clear();
}

void FsmLog::Clear()
{
    if (m_Entries != nullptr)
        m_Entries->Clear();
}

void FsmLog::Remove()
{
    Logs()->Remove(this);
    Clear();
    m_Fsm = nullptr;
    m_Entries = nullptr;
}

void FsmLog::RemoveEntry(FsmLogEntry* entry)
{
    if (m_Entries != nullptr)
        m_Entries->Remove(entry);
}

FsmLogEntry* FsmLog::NewEntry(FsmLogEntryKind kind)
{
    FsmLogEntry* entry = Pool()->GetUnchecked(s_PoolIndex);
    if (entry->m_Log != nullptr)
    {
        entry->m_Log->RemoveEntry(entry);
        entry->Reset();
    }
    entry->m_Log = this;
    entry->m_Kind = kind;
    if (++s_PoolIndex >= Pool()->GetLength())
        s_PoolIndex = 0;
    return entry;
}

void FsmLog::AddEntry(FsmLogEntry* entry, bool mirror)
{
    entry->m_Log = this;
    entry->m_Time = FsmClock::get_RealtimeSinceStartup();
    entry->m_FrameCount = VivovEngine::Time::frameCount();
    if (entry->m_Event != nullptr && m_Fsm != nullptr)
    {
        if (FsmEvent::IsCollisionEvent(entry->m_Event))
        {
            entry->m_GameObject = m_Fsm->GetCollisionGameObject();
            entry->m_GameObjectName = m_Fsm->m_CollisionName;
        }
        else if (FsmEvent::IsTriggerEvent(entry->m_Event))
        {
            entry->m_GameObject = m_Fsm->GetTriggerGameObject();
            entry->m_GameObjectName = m_Fsm->m_TriggerName;
        }
        else if (FsmEvent::IsCollision2DEvent(entry->m_Event))
        {
            entry->m_GameObject = m_Fsm->GetCollision2DGameObject();
            entry->m_GameObjectName = m_Fsm->m_Collision2DName;
        }
        else if (FsmEvent::IsTrigger2DEvent(entry->m_Event))
        {
            entry->m_GameObject = m_Fsm->GetTrigger2DGameObject();
            entry->m_GameObjectName = m_Fsm->m_Trigger2DName;
        }
    }
    if (m_Entries == nullptr)
        m_Entries = List<FsmLogEntry*>::New();
    m_Entries->Add(entry);
    auto* context = m_Fsm != nullptr ? static_cast<VivovEngine::Object*>(Managed::IsInstanceOf(
                                           m_Fsm->get_OwnerObject(), Managed::ManagedClassOf<VivovEngine::Object>::Get()))
                                     : nullptr;
    switch (entry->m_Kind)
    {
        case FsmLogEntryKind::Warning:
            VivovEngine::Debug::LogWarning(FormatConsoleText(entry->get_Text()), context);
            break;
        case FsmLogEntryKind::Error:
            VivovEngine::Debug::LogError(FormatConsoleText(entry->get_Text()), context);
            break;
        case FsmLogEntryKind::Transition:
            break;
        default:
            if (s_MirrorToConsole || mirror)
                VivovEngine::Debug::Log(FormatConsoleText(entry->get_Text()), context);
            break;
    }
}

String* FsmLog::FormatConsoleText(String* text)
{
    std::string line = m_Fsm != nullptr ? Utf8(m_Fsm->get_GuiLabel()) : "[none]";
    if (FsmState* state = FsmExecutionStack::get_ExecutingState())
    {
        line += " : " + Utf8(state->m_Name);
        if (FsmAction* action = FsmExecutionStack::get_ExecutingAction())
            line += Utf8(action->m_Name);
    }
    line += " : " + Utf8(text);
    return String::New(line);
}

void FsmLog::LogEvent(FsmEvent* event, FsmState* state)
{
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::Event);
    e->m_State = state;
    e->m_SentByState = Fsm::get_EventData()->m_SentByState;
    e->m_Action = Fsm::get_EventData()->m_SentByAction;
    e->m_Event = event;
    AddEntry(e, false);
}

void FsmLog::LogSendEvent(FsmState* state, FsmEvent* event, FsmEventTarget* target)
{
    if (state == nullptr || event == nullptr || event->m_IsSystemEvent)
        return;
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::SendEvent);
    e->m_State = state;
    e->m_Event = event;
    e->m_EventTarget = Managed::New<FsmEventTarget>(target);
    AddEntry(e, false);
}

void FsmLog::LogExitState(FsmState* state)
{
    if (state == nullptr)
        return;
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::ExitState);
    e->m_State = state;
    e->m_StateTime = FsmClock::get_RealtimeSinceStartup() - state->m_RealStartTime;
    if (s_RecordVariableSnapshots && state->m_Fsm != nullptr && state->m_Fsm->m_LogVariableSnapshots &&
        !StateKitFSM::s_ApplicationQuitting)
    {
        e->m_FsmVariablesCopy = Managed::New<FsmVariables>(state->m_Fsm->m_Variables);
        e->m_GlobalVariablesCopy = Managed::New<FsmVariables>(FsmVariables::get_GlobalVariables());
    }
    AddEntry(e, false);
}

void FsmLog::LogEnterState(FsmState* state)
{
    if (state == nullptr)
        return;
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::EnterState);
    e->m_State = state;
    if (s_RecordVariableSnapshots && state->m_Fsm != nullptr && state->m_Fsm->m_LogVariableSnapshots)
    {
        e->m_FsmVariablesCopy = Managed::New<FsmVariables>(state->m_Fsm->m_Variables);
        e->m_GlobalVariablesCopy = Managed::New<FsmVariables>(FsmVariables::get_GlobalVariables());
    }
    AddEntry(e, false);
}

void FsmLog::LogTransition(FsmState* state, FsmTransition* transition)
{
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::Transition);
    e->m_State = state;
    e->m_Transition = transition;
    AddEntry(e, false);
}

void FsmLog::LogBreak()
{
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::Break);
    e->m_State = FsmExecutionStack::get_ExecutingState();
    VivovEngine::Debug::Log(("Break: " + Utf8(FormatConsoleText(String::New("Breakpoint")))).c_str());
    AddEntry(e, false);
}

void FsmLog::LogAction(FsmLogEntryKind kind, String* text, bool mirror)
{
    FsmAction* action = FsmExecutionStack::get_ExecutingAction();
    if (action == nullptr)
    {
        if (kind == FsmLogEntryKind::Error)
            VivovEngine::Debug::LogError(text);
        else if (kind == FsmLogEntryKind::Warning)
            VivovEngine::Debug::LogWarning(text);
        else
            VivovEngine::Debug::Log(text);
        return;
    }
    FsmLogEntry* e = NewEntry(kind);
    e->m_State = FsmExecutionStack::get_ExecutingState();
    e->m_Action = action;
    std::string typeName = action->GetClass()->GetFullName();
    size_t dot = typeName.rfind('.');
    if (dot != std::string::npos)
        typeName = typeName.substr(dot + 1);
    e->m_Text = String::New(typeName + " : " + Utf8(text));
    AddEntry(e, mirror);
}

void FsmLog::LogMessage(FsmLogEntryKind kind, String* text)
{
    FsmLogEntry* e = NewEntry(kind);
    e->m_State = FsmExecutionStack::get_ExecutingState();
    e->m_Text = text;
    AddEntry(e, false);
}

void FsmLog::LogStart(FsmState* state)
{
    FsmLogEntry* e = NewEntry(FsmLogEntryKind::Start);
    e->m_State = state;
    AddEntry(e, false);
}

void FsmLog::LogStop()
{
    AddEntry(NewEntry(FsmLogEntryKind::Stop), false);
}

Fsm* FsmLogEntry::get_Fsm() const
{
    return m_Log != nullptr ? m_Log->m_Fsm : nullptr;
}

String* FsmLogEntry::get_Text()
{
    if (m_Text != nullptr)
        return m_Text;
    auto stateName = [this] { return m_State != nullptr ? Utf8(m_State->m_Name) : std::string("[none]"); };
    auto eventName = [this] { return m_Event != nullptr ? Utf8(m_Event->m_Name) : std::string("[none]"); };
    switch (m_Kind)
    {
        case FsmLogEntryKind::Event: m_Text = String::New("EVENT: " + eventName()); break;
        case FsmLogEntryKind::ExitState:
        {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(m_StateTime));
            m_Text = String::New("EXIT: " + stateName() + " [" + seconds + "s]");
            break;
        }
        case FsmLogEntryKind::EnterState: m_Text = String::New("ENTER: " + stateName()); break;
        case FsmLogEntryKind::Break: m_Text = String::New("BREAK: " + stateName()); break;
        case FsmLogEntryKind::SendEvent: m_Text = String::New("SEND EVENT: " + eventName()); break;
        case FsmLogEntryKind::Start: m_Text = String::New("START"); break;
        case FsmLogEntryKind::Stop: m_Text = String::New("STOP"); break;
        case FsmLogEntryKind::Info:
        case FsmLogEntryKind::Warning:
        case FsmLogEntryKind::Error:
        case FsmLogEntryKind::Transition: break;
        default: Managed::RaiseArgumentOutOfRange("kind");
    }
    return m_Text;
}

String* FsmLogEntry::get_TextWithTimecode()
{
    if (m_TextWithTimecode == nullptr)
        m_TextWithTimecode = String::New(Utf8(FsmClock::FormatTime(m_Time)) + " " + Utf8(get_Text()));
    return m_TextWithTimecode;
}

int32_t FsmLogEntry::GetIndex() const
{
    if (m_Log == nullptr || m_Log->m_Entries == nullptr)
        return -1;
    for (int32_t i = 0; i < m_Log->m_Entries->GetCount(); ++i)
        if (m_Log->m_Entries->Get(i) == this)
            return i;
    return -1;
}

void FsmLogEntry::Reset()
{
    m_Log = nullptr;
    m_State = nullptr;
    m_SentByState = nullptr;
    m_Action = nullptr;
    m_Event = nullptr;
    m_Transition = nullptr;
    m_EventTarget = nullptr;
    m_Time = 0.0f;
    m_StateTime = 0.0f;
    m_FrameCount = 0;
    m_FsmVariablesCopy = nullptr;
    m_GlobalVariablesCopy = nullptr;
    m_GameObject = nullptr;
    m_GameObjectName = nullptr;
    m_GameObjectIcon = nullptr;
    m_Text = nullptr;
    m_Text2 = nullptr;
    m_TextWithTimecode = nullptr;
}

void FsmLogEntry::DebugLog()
{
    std::string owner = "[none]";
    std::string machine = "[none]";
    if (m_SentByState != nullptr && m_SentByState->m_Fsm != nullptr)
    {
        owner = Utf8(m_SentByState->m_Fsm->get_OwnerName());
        machine = Utf8(m_SentByState->m_Fsm->m_Name);
    }
    std::string action = m_Action != nullptr ? Utf8(m_Action->m_Name) : "[none]";
    VivovEngine::Debug::Log(("Sent by: " + owner + " : " + machine + " : " + action).c_str());
}

} // namespace StateKit
