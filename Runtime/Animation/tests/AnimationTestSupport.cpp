#include "Runtime/Animation/tests/AnimationTestSupport.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/support/TestStartup.h"

namespace
{
class AnimationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindAnimatorClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
    }
};
::testing::Environment* const g_AnimationEnvironment = ::testing::AddGlobalTestEnvironment(new AnimationEnvironment);
} // namespace

void AnimationTest::SetUp()
{
    TestLog::Open();
}

void AnimationTest::TearDown()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (Object* o = InstanceIDMap::Find(*it))
            DestroyWithoutChecks(o);
    m_Objects.clear();
    TestLog::Close();
}

Animator* AnimationTest::MakeAnimator(const char* name)
{
    const char* names[] = {"Transform", "Animator", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, names);
    m_Objects.push_back(go->GetInstanceID());
    return go->QueryComponent<Animator>();
}

AnimatorController* AnimationTest::MakeController(const char* name)
{
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->Reset();
    controller->AwakeAfterLoad(0);
    controller->SetName(name);
    m_Objects.push_back(controller->GetInstanceID());
    return controller;
}

void AnimationTest::DestroyAnimatorObject(Animator* animator)
{
    DestroyWithoutChecks(animator->GetGameObject());
}
