#pragma once
// The shared fixture of the 2D physics tests: a message recorder component, the settings the test
// environment installs, and a test base that builds game objects in a fresh default scene.

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include <algorithm>
#include <functional>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/ObjectTransferRegistration.h"
#include "tests/support/TestStartup.h"

namespace physics2d_test
{
// Records the 2D messages its game object receives.
class MessageRecorder : public Behaviour
{
public:
    explicit MessageRecorder(MemLabelId label) : Behaviour(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Skybox; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Skybox; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    std::vector<std::string> messages;
    std::vector<Object*> arguments;
    std::function<void(const std::string&)> onMessage;
};

inline void Record(Object* receiver, int messageID, MessageArgument& argument)
{
    auto* r = static_cast<MessageRecorder*>(receiver);
    const char* name = "";
    for (MessageIdentifier* id : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D, &kOnTriggerEnter2D,
                                  &kOnTriggerStay2D, &kOnTriggerExit2D, &kOnJointBreak2D})
        if (id->messageID == messageID)
            name = id->messageName;
    r->messages.push_back(name);
    r->arguments.push_back(argument.type == &NativeType::Collider2D || argument.type == &NativeType::Joint2D ? static_cast<Object*>(argument.data.pointer) : nullptr);
    if (r->onMessage)
        r->onMessage(name);
}

inline Physics2DSettings* g_Settings = nullptr;


inline PhysicsManager2D& Manager()
{
    return *GetPhysicsManager2D();
}

// A fresh default scene for every test.
class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        g_Settings->Reset();
        Manager().Unregister();
        Manager().Register();
    }
    void TearDown() override
    {
        // Roots only: children go with their parents.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if ((*it)->QueryComponent<Transform>()->GetParent() == nullptr)
                DestroyWithoutChecks(*it);
        m_Objects.clear();
        TestLog::Close();
    }

    GameObject* Make(const char* name, std::initializer_list<const char*> classes, Vector3f position = Vector3f(0, 0, 0))
    {
        std::vector<const char*> names = {"Transform"};
        names.insert(names.end(), classes.begin(), classes.end());
        names.push_back(nullptr);
        GameObject* go = CreateNamedGameObject(name, names.data());
        go->QueryComponent<Transform>()->SetPosition(position);
        Manager().SyncTransforms();
        m_Objects.push_back(go);
        return go;
    }
    PhysicsScene2D* Scene() { return Manager().GetDefaultPhysicsScene(); }
    void Step(int n = 1, float dt = 0.02f)
    {
        for (int i = 0; i < n; ++i)
            Manager().Simulate(Scene(), dt);
    }
    static Vector3f Pos(GameObject* go) { return go->QueryComponent<Transform>()->GetPosition(); }

    std::vector<GameObject*> m_Objects;
};
} // namespace physics2d_test
