#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Exceptions.h"

namespace
{
class Bound : public EngineObjectWrapper
{
public:
    Managed::ScriptCoroutine Tick()
    {
        for (;;)
        {
            ScriptCalls().push_back("tick");
            co_yield nullptr;
        }
    }
    void Hello() { ScriptCalls().push_back("hello"); }
};

const Managed::Class* BoundClass()
{
    static const Managed::Class* c = DefineTestScript<Bound>("Bound").Method("Tick", &Bound::Tick).Method("Hello", &Bound::Hello).Get();
    return c;
}

template<class F>
bool RaisesNullReferenceFrom(F call)
{
    try
    {
        call();
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException()->GetClass()->GetName() == "NullReferenceException";
    }
    return false;
}

bool RaisesNullReference(Scripting::ObjectPtr self)
{
    try
    {
        MonoBehaviourBindings::IsObjectMonoBehaviour(self);
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException()->GetClass()->GetName() == "NullReferenceException";
    }
    return false;
}
} // namespace

TEST(MonoBindings, RowsAreRegisteredWithBodies)
{
    const char* names[] = {"VivovEngine.MonoBehaviour::StartCoroutineManaged", "VivovEngine.MonoBehaviour::InvokeDelayed",
                           "VivovEngine.GameObject::SendMessage", "VivovEngine.Object::Destroy", "VivovEngine.Coroutine::ReleaseCoroutine",
                           "VivovEngine.Object::DontDestroyOnLoad"};
    for (const char* name : names)
    {
        const InternalCallRow* row = FindInternalCallRow(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->pendingArea, nullptr) << name;
    }
}

TEST(MonoBindings, BehaviourCallsThroughItsWrapper)
{
    ScriptFrameFixture frames;
    GameObject* go = MakeGameObject("Bound");
    MonoBehaviour* b = AddScript(*go, BoundClass());
    Scripting::ObjectPtr self = b->GetInstance();
    ScriptCalls().clear();

    Scripting::ObjectPtr routine = MonoBehaviourBindings::StartCoroutineManaged(self, ScriptingStringNew("Tick"), nullptr);
    ASSERT_NE(routine, nullptr);
    MonoBehaviourBindings::InvokeDelayed(self, ScriptingStringNew("Hello"), 0.0f, 0.0f);
    EXPECT_TRUE(MonoBehaviourBindings::IsInvoking(self, ScriptingStringNew("Hello")));
    frames.Frame();
    // The invoke runs in the fixed pass, before the frame pass resumes the routine.
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"tick", "hello", "tick"}));
    MonoBehaviourBindings::StopCoroutineManaged(self, routine);
    ScriptCalls().clear();
    frames.Frame();
    EXPECT_TRUE(ScriptCalls().empty());

    EXPECT_TRUE(MonoBehaviourBindings::IsObjectMonoBehaviour(self));
    EXPECT_TRUE(MonoBehaviourBindings::GetUseGUILayout(self));
    MonoBehaviourBindings::SetUseGUILayout(self, false);
    EXPECT_FALSE(MonoBehaviourBindings::GetUseGUILayout(self));
    EXPECT_EQ(Managed::ToUTF8(MonoBehaviourBindings::GetScriptClassName(self)), "Bound");

    Scripting::ObjectPtr goWrapper = Scripting::ScriptingWrapperFor(go);
    ASSERT_NE(goWrapper, nullptr);
    GameObjectMessageBindings::SendMessage(goWrapper, ScriptingStringNew("Hello"), nullptr, 1);
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"hello"}));

    Destroy(go);
    EXPECT_TRUE(RaisesNullReference(self));
    // What the handle's finalizer does: forget the record, then release it.
    const intptr_t record = static_cast<CoroutineObject*>(routine)->m_Ptr;
    static_cast<CoroutineObject*>(routine)->m_Ptr = 0;
    ObjectScriptingBindings::ReleaseCoroutine(record);
}

TEST(MonoBindings, ComponentLookupCloneAndRectTransform)
{
    ScriptFrameFixture frames;
    GameObject* parent = MakeGameObject("LookupParent");
    GameObject* go = MakeGameObject("Lookup");
    go->QueryTransform()->SetParent(parent->QueryTransform());
    MonoBehaviour* b = AddScript(*parent, BoundClass());
    Scripting::ObjectPtr self = Scripting::ScriptingWrapperFor(go);
    EXPECT_EQ(ObjectCloneBindings::GetComponent(self, BoundClass()->GetTypeObject()), nullptr);
    EXPECT_EQ(ObjectCloneBindings::GetComponentInParent(self, BoundClass()->GetTypeObject()), b->GetInstance());

    Scripting::ObjectPtr clone = ObjectCloneBindings::CloneSingle(self);
    ASSERT_NE(clone, nullptr);
    GameObject* copy = static_cast<GameObject*>(GetCachedPtrFromScriptingWrapper(clone));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Lookup(Clone)");
    Destroy(copy);

    const char* classes[] = {"RectTransform", nullptr};
    GameObject* ui = CreateNamedGameObject("Panel", classes);
    Scripting::ObjectPtr rect = Scripting::ScriptingWrapperFor(ui->QueryTransform());
    ASSERT_NE(rect, nullptr);
    Vector2f v(0.25f, 0.75f);
    RectTransformBindings::SetAnchorMin(rect, &v);
    Vector2f out;
    RectTransformBindings::GetAnchorMin(rect, &out);
    EXPECT_EQ(out.x, 0.25f);
    EXPECT_EQ(out.y, 0.75f);
    Destroy(ui);
    Destroy(parent);
}

TEST(MonoBindings, DontDestroyOnLoadMovesRootObjectsOnly)
{
    CreateSceneManager();
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.CreateInitialScene();
    GameObject* root = MakeGameObject("Kept");
    GameObject* child = MakeGameObject("KeptChild");
    child->QueryTransform()->SetParent(root->QueryTransform());
    MonoBehaviour* b = AddScript(*root, BoundClass());
    Scene* kept = &scenes.GetDontDestroyOnLoadScene();
    ASSERT_NE(root->QueryTransform()->GetOwnScene(), kept);

    {
        MonoLogCapture log;
        // A child is refused with the scene manager's warning and stays where it is.
        ObjectScriptingBindings::DontDestroyOnLoad(Scripting::ScriptingWrapperFor(child));
        EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
        EXPECT_NE(child->QueryTransform()->GetRoot()->GetOwnScene(), nullptr);
        EXPECT_NE(root->QueryTransform()->GetOwnScene(), kept);
    }
    // A component moves its game object; doing it twice changes nothing.
    ObjectScriptingBindings::DontDestroyOnLoad(b->GetInstance());
    EXPECT_EQ(root->QueryTransform()->GetOwnScene(), kept);
    ObjectScriptingBindings::DontDestroyOnLoad(Scripting::ScriptingWrapperFor(root));
    EXPECT_EQ(root->QueryTransform()->GetOwnScene(), kept);
    EXPECT_EQ(scenes.GetRootCount(scenes.GetDontDestroyOnLoadScene()), 1u);

    // The object is required: null and a destroyed object's wrapper raise the null reference.
    EXPECT_TRUE(RaisesNullReferenceFrom([] { ObjectScriptingBindings::DontDestroyOnLoad(nullptr); }));
    // (Wrappers are unbound at destruction while the script manager exists.)
    Object* manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    GameObject* gone = MakeGameObject("Gone");
    Scripting::ObjectPtr goneWrapper = Scripting::ScriptingWrapperFor(gone);
    Destroy(gone);
    EXPECT_TRUE(RaisesNullReferenceFrom([&] { ObjectScriptingBindings::DontDestroyOnLoad(goneWrapper); }));
    SetManagerInContext(ManagerContext::kMonoManager, nullptr);
    DeleteObject(manager);

    Destroy(root);
    EXPECT_EQ(scenes.GetRootCount(scenes.GetDontDestroyOnLoadScene()), 0u);
    DestroySceneManager();
}
