#include "Runtime/Animation/AnimatorController.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Word.h"

uint32_t AnimatorStringToHash(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    return ComputeCRC32(text, std::strlen(text));
}

uint32_t AnimatorStringToHash(const core::string& text)
{
    return text.empty() ? 0 : ComputeCRC32(text.data(), text.size());
}

int32_t ControllerConstant::FindValue(uint32_t id) const
{
    for (size_t i = 0; i < m_Values.size(); ++i)
        if (m_Values[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

const StateRange* StateMachineBehaviourVectorDescription::Find(uint32_t stateID, int32_t layerIndex) const
{
    for (const StateKeyRange& r : m_StateMachineBehaviourRanges)
        if (r.first.m_StateID == stateID && r.first.m_LayerIndex == layerIndex)
            return &r.second;
    return nullptr;
}

// ---- RuntimeAnimatorController ----

void RuntimeAnimatorController::AddUser(Object* user)
{
    const int32_t id = user->GetInstanceID();
    if (std::find(m_Users.begin(), m_Users.end(), id) == m_Users.end())
        m_Users.push_back(id);
}

void RuntimeAnimatorController::RemoveUser(Object* user)
{
    m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), user->GetInstanceID()), m_Users.end());
}

void RuntimeAnimatorController::NotifyControllerUsers(const char* message)
{
    (void)message;
    // Over a copy: a user that lets go of the controller leaves the list meanwhile.
    const std::vector<int32_t> users = m_Users;
    for (int32_t id : users)
    {
        Object* o = Object::IDToPointerMaybeThreaded(id, false);
        if (o != nullptr && o->IsDerivedFrom(TypeOf<Animator>()))
            static_cast<Animator*>(o)->OnDidModifyAnimatorController();
    }
}

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    NotifyControllerUsers("OnDidModifyAnimatorController");
    m_Users.clear();
    m_UserList.ReleaseUsers();
    Super::CleanupBeforeDestroy();
}

// ---- AnimatorController ----

core::string AnimatorController::GetNameFromHash(uint32_t hash) const
{
    auto it = m_TOS.find(hash);
    return it != m_TOS.end() ? it->second : core::string();
}

void AnimatorController::DropBehaviourRangesOutsideIndices()
{
    StateMachineBehaviourVectorDescription& d = m_StateMachineBehaviourVectorDescription;
    const uint64_t indices = d.m_StateMachineBehaviourIndices.size();
    const size_t before = d.m_StateMachineBehaviourRanges.size();
    d.m_StateMachineBehaviourRanges.erase(std::remove_if(d.m_StateMachineBehaviourRanges.begin(), d.m_StateMachineBehaviourRanges.end(),
                                                         [indices](const StateKeyRange& r) {
                                                             return uint64_t(r.second.m_StartIndex) + r.second.m_Count > indices;
                                                         }),
                                          d.m_StateMachineBehaviourRanges.end());
    if (const size_t dropped = before - d.m_StateMachineBehaviourRanges.size())
        ErrorStringObject(FormatString("Animator controller '%s' has %u state behaviour ranges outside its behaviour list; they are dropped",
                                       GetName(), static_cast<unsigned>(dropped))
                              .c_str(),
                          GetInstanceID());
}

void AnimatorController::AddName(const char* text)
{
    if (text != nullptr && *text != '\0')
        m_TOS[AnimatorStringToHash(text)] = core::string(text);
}

int32_t AnimatorController::AddLayer(const char* name)
{
    ControllerLayerConstant layer;
    layer.m_Binding = AnimatorStringToHash(name);
    AddName(name);
    m_Controller.m_LayerArray.push_back(layer);
    return static_cast<int32_t>(m_Controller.m_LayerArray.size()) - 1;
}

int32_t AnimatorController::AddState(int32_t layer, const char* name, float speed)
{
    if (layer < 0 || static_cast<size_t>(layer) >= m_Controller.m_LayerArray.size())
        return -1;
    ControllerLayerConstant& l = m_Controller.m_LayerArray[layer];
    core::string fullPath = GetNameFromHash(l.m_Binding);
    fullPath += ".";
    fullPath += name;
    ControllerStateConstant state;
    state.m_NameID = AnimatorStringToHash(name);
    state.m_FullPathID = AnimatorStringToHash(fullPath);
    state.m_Speed = speed;
    AddName(name);
    AddName(fullPath.c_str());
    l.m_StateConstantArray.push_back(state);
    return static_cast<int32_t>(l.m_StateConstantArray.size()) - 1;
}

void AnimatorController::SetDefaultState(int32_t layer, int32_t state)
{
    if (layer >= 0 && static_cast<size_t>(layer) < m_Controller.m_LayerArray.size())
        m_Controller.m_LayerArray[layer].m_DefaultState = static_cast<uint32_t>(state);
}

void AnimatorController::AddParameter(const char* name, AnimatorParameterType type, float defaultFloat, int32_t defaultInt, bool defaultBool)
{
    ControllerValueConstant v;
    v.m_ID = AnimatorStringToHash(name);
    v.m_Type = type;
    v.m_DefaultFloat = defaultFloat;
    v.m_DefaultInt = defaultInt;
    v.m_DefaultBool = defaultBool;
    AddName(name);
    m_Controller.m_Values.push_back(v);
}

void AnimatorController::AddStateBehaviour(int32_t layer, const char* stateName, PPtr<MonoBehaviour> behaviour)
{
    if (layer < 0 || static_cast<size_t>(layer) >= m_Controller.m_LayerArray.size())
        return;
    const uint32_t nameID = AnimatorStringToHash(stateName);
    uint32_t stateID = 0;
    for (const ControllerStateConstant& s : m_Controller.m_LayerArray[layer].m_StateConstantArray)
        if (s.m_NameID == nameID)
            stateID = s.m_FullPathID;
    if (stateID == 0)
        return;
    // The behaviour list keeps one entry per object; ranges index into it.
    auto found = std::find(m_StateMachineBehaviours.begin(), m_StateMachineBehaviours.end(), behaviour);
    const uint32_t behaviourIndex = static_cast<uint32_t>(found - m_StateMachineBehaviours.begin());
    if (found == m_StateMachineBehaviours.end())
        m_StateMachineBehaviours.push_back(behaviour);

    // Ranges stay contiguous: the state's run is rebuilt at the end of the index list.
    StateMachineBehaviourVectorDescription& d = m_StateMachineBehaviourVectorDescription;
    std::vector<uint32_t> run;
    StateKeyRange* entry = nullptr;
    for (StateKeyRange& r : d.m_StateMachineBehaviourRanges)
        if (r.first.m_StateID == stateID && r.first.m_LayerIndex == layer)
            entry = &r;
    if (entry != nullptr)
        run.assign(d.m_StateMachineBehaviourIndices.begin() + entry->second.m_StartIndex,
                   d.m_StateMachineBehaviourIndices.begin() + entry->second.m_StartIndex + entry->second.m_Count);
    else
    {
        d.m_StateMachineBehaviourRanges.push_back(StateKeyRange{StateKey{stateID, layer}, StateRange{}});
        entry = &d.m_StateMachineBehaviourRanges.back();
    }
    run.push_back(behaviourIndex);
    entry->second.m_StartIndex = static_cast<uint32_t>(d.m_StateMachineBehaviourIndices.size());
    entry->second.m_Count = static_cast<uint32_t>(run.size());
    d.m_StateMachineBehaviourIndices.insert(d.m_StateMachineBehaviourIndices.end(), run.begin(), run.end());
}

void AnimatorController::NotifyChanged()
{
    GetUserList().NotifyUsers(MotionUserRecord::kDataCleared);
    NotifyControllerUsers("OnDidModifyAnimatorController");
}
