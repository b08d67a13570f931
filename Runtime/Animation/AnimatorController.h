#pragma once
// The controller assets an animator plays. RuntimeAnimatorController is the abstract base: it keeps
// the animators that play it and tells them when it changes or goes away. AnimatorController is the
// state-machine controller: its compiled description (layers with their states, the parameters with
// their types and default values), the table that turns identifiers back into text, and the
// state-machine behaviours attached to states with the ranges that say which state owns which.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Animation/MotionUserList.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"

class MonoBehaviour;

// Parameter value types of the compiled description.
enum AnimatorParameterType : uint32_t
{
    kAnimatorParameterFloat = 1,
    kAnimatorParameterInt = 3,
    kAnimatorParameterBool = 4,
    kAnimatorParameterTrigger = 9,
};

// CRC-32 (the zlib form) of the text's bytes; the empty text and null hash to 0.
uint32_t AnimatorStringToHash(const char* text);
uint32_t AnimatorStringToHash(const core::string& text);

struct ControllerStateConstant
{
    uint32_t m_NameID = 0;     // hash of the state's own name
    uint32_t m_FullPathID = 0; // hash of "<layer>.<state>"
    float m_Speed = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_Speed, "m_Speed");
    }
};

struct ControllerLayerConstant
{
    uint32_t m_Binding = 0; // hash of the layer's name
    uint32_t m_DefaultState = 0;
    float m_DefaultWeight = 1.0f;
    std::vector<ControllerStateConstant> m_StateConstantArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Binding, "m_Binding");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_StateConstantArray, "m_StateConstantArray");
    }
};

struct ControllerValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kAnimatorParameterFloat;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_DefaultFloat, "m_DefaultFloat");
        transfer.Transfer(m_DefaultInt, "m_DefaultInt");
        transfer.Transfer(m_DefaultBool, "m_DefaultBool");
        transfer.Align();
    }
};

// The compiled description the animator runs: layers of states and the parameter list.
struct ControllerConstant
{
    std::vector<ControllerLayerConstant> m_LayerArray;
    std::vector<ControllerValueConstant> m_Values;

    // The index of the parameter with this hash, or -1.
    int32_t FindValue(uint32_t id) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LayerArray, "m_LayerArray");
        transfer.Transfer(m_Values, "m_Values");
    }
};

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

struct StateKeyRange
{
    StateKey first;
    StateRange second;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StateMachineBehaviourVectorDescription
{
    std::vector<StateKeyRange> m_StateMachineBehaviourRanges;
    std::vector<uint32_t> m_StateMachineBehaviourIndices;

    // The range of (state or state-machine id, layer); null when the key has none.
    const StateRange* Find(uint32_t stateID, int32_t layerIndex) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_NATIVE_CLASS(RuntimeAnimatorController, NamedObject, RuntimeAnimatorController)
public:
    explicit RuntimeAnimatorController(MemLabelId label) : NamedObject(label) {}
    ~RuntimeAnimatorController() override = default;

    virtual const ControllerConstant* GetControllerConstant() const = 0;
    // The text of a state, parameter or layer hash; empty when unknown.
    virtual core::string GetNameFromHash(uint32_t hash) const = 0;
    virtual const std::vector<PPtr<MonoBehaviour> >& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourRanges() const = 0;

    // Every animator that plays this controller hears of a change through this list.
    void AddUser(Object* user);
    void RemoveUser(Object* user);
    size_t GetUserCount() const { return m_Users.size(); }
    // Sends `message` (a message name) to every user, over a copy of the list.
    void NotifyControllerUsers(const char* message);
    // Holders of data built from this controller (bindings, playables) hear code 0 when it is rebuilt
    // and code 1 when it goes away.
    MotionUserList& GetUserList() { return m_UserList; }

    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    std::vector<int32_t> m_Users;
    MotionUserList m_UserList;
};

class AnimatorController : public RuntimeAnimatorController
{
    DECLARE_NATIVE_CLASS(AnimatorController, RuntimeAnimatorController, AnimatorController)
public:
    explicit AnimatorController(MemLabelId label) : RuntimeAnimatorController(label) {}
    ~AnimatorController() override = default;

    const ControllerConstant* GetControllerConstant() const override { return &m_Controller; }
    core::string GetNameFromHash(uint32_t hash) const override;
    const std::vector<PPtr<MonoBehaviour> >& GetStateMachineBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourRanges() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }

    // ---- building (the data writer and tests) ----
    // Adds a layer and returns its index; the first state added to it becomes its default state.
    int32_t AddLayer(const char* name);
    // Adds a state to a layer; returns its index in the layer, or -1 for a layer that does not exist.
    int32_t AddState(int32_t layer, const char* name, float speed = 1.0f);
    void SetDefaultState(int32_t layer, int32_t state);
    void AddParameter(const char* name, AnimatorParameterType type, float defaultFloat = 0.0f, int32_t defaultInt = 0,
                      bool defaultBool = false);
    // Attaches a behaviour object to a state of a layer (states attach in the order given).
    void AddStateBehaviour(int32_t layer, const char* stateName, PPtr<MonoBehaviour> behaviour);
    // Tells the animators playing this controller that it changed.
    void NotifyChanged();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Controller, "m_Controller");
        transfer.Transfer(m_TOS, "m_TOS");
        transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
            DropBehaviourRangesOutsideIndices();
    }

private:
    void AddName(const char* text);
    // Ranges read from a file index the behaviour index list; one reaching past it (a damaged start
    // or count) is dropped with an error, so no state message walks outside the list.
    void DropBehaviourRangesOutsideIndices();

    ControllerConstant m_Controller;
    std::map<uint32_t, core::string> m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    std::vector<PPtr<MonoBehaviour> > m_StateMachineBehaviours;
    bool m_MultiThreadedStateMachine = true;
};
