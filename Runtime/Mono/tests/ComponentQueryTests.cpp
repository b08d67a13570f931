#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Corlib.h"

namespace
{
class QueryBase : public EngineObjectWrapper
{
};
class QueryDerived : public QueryBase
{
public:
    using Super = QueryBase;
};

const Managed::Class* Marker()
{
    static const Managed::Class* c = Managed::DefineInterface(Managed::CreateImage("VivovGame.dll"), "Tests", "IMarker");
    return c;
}

const Managed::Class* BaseClass()
{
    static const Managed::Class* c = DefineTestScript<QueryBase>("QueryBase").Get();
    return c;
}

const Managed::Class* DerivedClass()
{
    static const Managed::Class* c = DefineTestScript<QueryDerived>("QueryDerived", BaseClass()).Implements(Marker()).Get();
    return c;
}

Scripting::ObjectPtr TypeOfClass(const Managed::Class* c)
{
    return c->GetTypeObject();
}

ComponentQuery Query(GameObject* go, const Managed::Class* c)
{
    ComponentQuery q;
    q.gameObject = go;
    q.type = TypeOfClass(c);
    q.includeInactive = 1;
    q.arrayOfRequestedType = 1;
    return q;
}

class ComponentQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeGameObject("QRoot");
        child = MakeGameObject("QChild");
        grandChild = MakeGameObject("QGrandChild");
        child->QueryTransform()->SetParent(root->QueryTransform());
        grandChild->QueryTransform()->SetParent(child->QueryTransform());
        derived = AddScript(*grandChild, DerivedClass());
        base = AddScript(*root, BaseClass());
    }
    void TearDown() override { Destroy(root); }
    ScriptFrameFixture frames;
    GameObject* root;
    GameObject* child;
    GameObject* grandChild;
    MonoBehaviour* derived;
    MonoBehaviour* base;
};
} // namespace

TEST_F(ComponentQueryTest, KindsAndDirections)
{
    Scripting::ObjectPtr exception = nullptr;
    ComponentQuery q = Query(root, BaseClass());
    // All script components of the base class, downwards; the transforms never match.
    q.recursive = 1;
    Scripting::ArrayPtr all = static_cast<Scripting::ArrayPtr>(QueryComponentsByType(q, &exception));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(all), 2u);

    q = Query(root, Marker());
    q.recursive = 1;
    q.single = 1;
    EXPECT_EQ(QueryComponentsByType(q, &exception), derived->GetInstance());

    const Managed::Class* transformClass = FindScriptClass("VivovEngine.dll", "VivovEngine", "Transform");
    ASSERT_NE(transformClass, nullptr);
    q = Query(grandChild, transformClass);
    q.recursive = 1;
    q.reverse = 1;
    all = static_cast<Scripting::ArrayPtr>(QueryComponentsByType(q, &exception));
    EXPECT_EQ(GetScriptingArrayLength(all), 3u);
    EXPECT_EQ(GetComponentByTypeFastPath(*root, TypeOfClass(transformClass)), Scripting::ScriptingWrapperFor(root->QueryTransform()));

    ComponentQuery nullType = Query(root, BaseClass());
    nullType.type = nullptr;
    EXPECT_EQ(QueryComponentsByType(nullType, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "ArgumentException");
}

TEST_F(ComponentQueryTest, InactiveObjects)
{
    Scripting::ObjectPtr exception = nullptr;
    child->Deactivate(0);
    child->SetIsActiveInternal(true);
    root->Deactivate(0);
    // Children: the starting object is searched whatever its state, children by their own flag.
    ComponentQuery q = Query(root, DerivedClass());
    q.recursive = 1;
    q.single = 1;
    q.includeInactive = 0;
    EXPECT_EQ(QueryComponentsByType(q, &exception), derived->GetInstance());
    // Parents: only game objects active in the hierarchy.
    q = Query(grandChild, BaseClass());
    q.recursive = 1;
    q.single = 1;
    q.reverse = 1;
    q.includeInactive = 0;
    EXPECT_EQ(QueryComponentsByType(q, &exception), nullptr);
    root->Activate();
}

TEST_F(ComponentQueryTest, FillsAScriptList)
{
    auto* list = Managed::List<Managed::ManagedObject*>::New(8);
    Managed::Array* items = list->GetItemsArray();
    ComponentQuery q = Query(root, BaseClass());
    q.recursive = 1;
    q.resultList = list;
    Scripting::ObjectPtr exception = nullptr;
    EXPECT_EQ(QueryComponentsByType(q, &exception), nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItemsArray().Get(), items);

    std::vector<Object*> many(12, root->QueryTransform());
    FillScriptListWithComponents(list, BaseClass(), many);
    EXPECT_EQ(list->GetCount(), 12);
    EXPECT_EQ(list->GetItemsArray()->GetLength(), 12);
}
