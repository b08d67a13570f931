#pragma once
// Stand-ins for the behaviour, delayed-call, destruction, cloning, query and rect-transform tests:
// behaviours bound to class-table entries derived from Behaviour that record their calls, a camera,
// and a controllable delayed-call clock. Their classes are bound before the test environment
// registers the class table.

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"

// Every call the stand-in behaviours hear, as "<name>:<Update|FixedUpdate|LateUpdate>".
std::vector<std::string>& BehaviourCalls();
// Called after every stand-in behaviour's awakening (tests may destroy things here).
extern std::function<void(Behaviour* behaviour, int32_t mode)> g_OnBehaviourAwake;
// Called from every stand-in behaviour's destruction notice.
extern std::function<void(Behaviour* behaviour)> g_OnBehaviourWillBeDestroyed;

template<TypeRecord* Record>
class RecordingBehaviour : public Behaviour
{
public:
    explicit RecordingBehaviour(MemLabelId label) : Behaviour(label), updateNode(this), fixedNode(this), lateNode(this) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetTypeVirtual() const override { return Record; }

    void AddToManager() override
    {
        ++addCount;
        GetBehaviourManager().EnterBehaviour(updateNode, executionOrder);
        GetFixedBehaviourManager().EnterBehaviour(fixedNode, executionOrder);
        GetLateBehaviourManager().EnterBehaviour(lateNode, executionOrder);
    }
    void RemoveFromManager() override
    {
        ++removeCount;
        updateNode.Unlink();
        fixedNode.Unlink();
        lateNode.Unlink();
    }
    void AwakeAfterLoad(int32_t mode) override
    {
        Behaviour::AwakeAfterLoad(mode);
        if (g_OnBehaviourAwake)
            g_OnBehaviourAwake(this, mode);
    }
    void WillBeDestroyed() override
    {
        if (g_OnBehaviourWillBeDestroyed)
            g_OnBehaviourWillBeDestroyed(this);
    }
    void Update() override { Record1("Update"); }
    void FixedUpdate() override { Record1("FixedUpdate"); }
    void LateUpdate() override { Record1("LateUpdate"); }

    int32_t executionOrder = 0;
    // An object reference (instance ID) that cloning copies and remaps.
    int32_t targetID = 0;
    int addCount = 0;
    int removeCount = 0;
    std::function<void()> onUpdate;
    IntrusiveListNode updateNode;
    IntrusiveListNode fixedNode;
    IntrusiveListNode lateNode;

private:
    void Record1(const char* what)
    {
        BehaviourCalls().push_back(std::string(GetName()) + ":" + what);
        if (onUpdate)
            onUpdate();
    }
};

typedef RecordingBehaviour<&NativeType::Skybox> TestSkybox;
typedef RecordingBehaviour<&NativeType::FlareLayer> TestFlareLayer;
typedef RecordingBehaviour<&NativeType::Camera> TestCamera;

// Messages heard by the stand-in FlareLayer behaviours: "<game object>:OnRectTransformDimensionsChange"
// or "<game object>:OnRectTransformRemoved".
std::vector<std::string>& RectMessages();
// Called after each recorded rect message (receivers may destroy objects here).
extern std::function<void(Object* receiver)> g_OnRectMessage;

// A delayed-call manager in context slot 8 for the fixture's lifetime, and a clock the test sets.
class DelayedCallFixtureClock
{
public:
    DelayedCallFixtureClock();
    ~DelayedCallFixtureClock();
    DelayedCallManager& Manager() { return *m_Manager; }
    static DelayedCallClocks& Clocks();
    // Sets all three clocks and the frame count.
    static void Set(double time, int64_t frame);

private:
    DelayedCallManager* m_Manager;
};
