#pragma once
// Shared fixtures of the game object and transform tests: stand-in component classes bound to
// entries of the class table, an event journal, a log capture, a scene stand-in and helpers that
// build trees.

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/Transform.h"

// Everything the stand-in components hear, in order ("<game object name>:<event>").
std::vector<std::string>& Journal();

// A component whose class is given by a class-table record; it writes its awakenings and
// deactivations into the journal.
template<TypeRecord* Record>
class TestComponent : public Vivov::Component
{
public:
    explicit TestComponent(MemLabelId label) : Vivov::Component(label) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetTypeVirtual() const override { return Record; }
    void AwakeAfterLoad(int32_t mode) override
    {
        Journal().push_back(std::string(GetName()) + ":" + Record->GetName() + ":awake" + std::to_string(mode));
    }
    void Deactivate(int32_t mode) override
    {
        Journal().push_back(std::string(GetName()) + ":" + Record->GetName() + ":deactivate" + std::to_string(mode));
    }
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    uint32_t supportedMessages = 0;
};

typedef TestComponent<&NativeType::MeshFilter> TestMeshFilter;
typedef TestComponent<&NativeType::BoxCollider> TestBoxCollider;
typedef TestComponent<&NativeType::MeshCollider> TestMeshCollider;
typedef TestComponent<&NativeType::MeshRenderer> TestMeshRenderer;
typedef TestComponent<&NativeType::Rigidbody> TestRigidbody;
typedef TestComponent<&NativeType::Light> TestLight;

// Called by the stand-in components for the messages they handle (kOnLayersChanged,
// kOnTransformParentChanged, kOnBeforeTransformParentChanged, kOnTransformChildrenChanged).
extern std::function<void(Object* receiver, int messageID)> g_OnTestMessage;

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();
};

// A scene stand-in: root lists per scene, installed through the scene hooks while alive.
class TestScenes
{
public:
    TestScenes();
    ~TestScenes();
    Scene* First() { return reinterpret_cast<Scene*>(&m_Roots[0]); }
    Scene* Second() { return reinterpret_cast<Scene*>(&m_Roots[1]); }
    std::vector<Transform*>& Roots(Scene* s) { return *reinterpret_cast<std::vector<Transform*>*>(s); }
    void SetSceneForNewRoots(Scene* s) { m_ForNewRoots = s; }
    std::vector<std::string> sceneChanges;

private:
    std::vector<Transform*> m_Roots[2];
    Scene* m_ForNewRoots = nullptr;
};

// A new active game object named `name` with a transform, under `parent` (null: a root).
GameObject* MakeGameObject(const char* name, Transform* parent = nullptr);
Transform* MakeTransform(const char* name, Transform* parent = nullptr);
// Detaches and deletes a game object, its components and its whole subtree.
void DestroyForTest(GameObject* go);
void DestroyForTest(Transform* t);

// Checks every storage invariant of t's hierarchy; empty when all hold.
std::string CheckHierarchyInvariants(Transform& t);

// Slots of t's storage in chain order from slot 0.
std::vector<Transform*> ChainOrder(Transform& t);
