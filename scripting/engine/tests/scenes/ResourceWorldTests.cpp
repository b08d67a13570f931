// Resources through the engine API over a resource table of live objects: loads by path and
// script type, folders, the asynchronous request, conversion of object arrays and the unused-asset
// unload on the loading queue.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/tests/scenes/SceneWorldSupport.h"

using Managed::String;
using VivovEngine::Resources;
using ScriptGameObject = VivovEngine::GameObject;
using ScriptTransform = VivovEngine::Transform;

namespace
{
class ResourceWorldTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Manager = static_cast<ResourceManager*>(
            Object::Produce(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kResourceManager, s_Manager);
        s_Ball = Add("props/ball", "Ball");
        s_Box = Add("props/box", "Box");
        s_Cone = Add("props/sub/cone", "Cone");
        Add("propsandmore/other", "Other");
    }
    static ::GameObject* Add(const char* key, const char* name)
    {
        const char* classes[] = {"Transform", nullptr};
        ::GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, classes);
        // Kept across the single-mode scene loads of other tests in this program.
        GetSceneManager().DontDestroyOnLoad(go);
        s_Manager->m_Container.insert({key, PPtr<Object>(go)});
        return go;
    }
    static ScriptGameObject* WrapperOf(::GameObject* go)
    {
        return static_cast<ScriptGameObject*>(Scripting::ScriptingWrapperFor(go));
    }
    static std::string NameOf(VivovEngine::Object* o)
    {
        return o != nullptr ? Managed::ToUTF8(o->name()) : std::string("null");
    }

    static ResourceManager* s_Manager;
    static ::GameObject* s_Ball;
    static ::GameObject* s_Box;
    static ::GameObject* s_Cone;
};
ResourceManager* ResourceWorldTest::s_Manager = nullptr;
::GameObject* ResourceWorldTest::s_Ball = nullptr;
::GameObject* ResourceWorldTest::s_Box = nullptr;
::GameObject* ResourceWorldTest::s_Cone = nullptr;

std::string ExceptionClassOf(const Managed::ManagedThrow& t)
{
    return t.GetException()->GetClass()->GetFullName();
}
} // namespace

TEST_F(ResourceWorldTest, LoadFindsTheAssetByPathAndScriptClass)
{
    SceneWorldLogCapture log;
    EXPECT_EQ(Resources::Load(String::New("Props/Ball")), WrapperOf(s_Ball));
    EXPECT_EQ(Resources::Load<ScriptGameObject>(String::New("props/BOX")), WrapperOf(s_Box));
    // Another class than the one asked for is no match; a path without an asset gives null.
    EXPECT_EQ(Resources::Load<ScriptTransform>(String::New("Props/Ball")), nullptr);
    EXPECT_EQ(Resources::Load(String::New("Props/Nothing")), nullptr);
    EXPECT_EQ(Resources::Load(String::New("Props")), nullptr);
    try
    {
        Resources::Load(nullptr);
        ADD_FAILURE() << "a null path was accepted";
    }
    catch (const Managed::ManagedThrow& t)
    {
        EXPECT_EQ(ExceptionClassOf(t), "System.ArgumentNullException");
    }
}

TEST_F(ResourceWorldTest, LoadAllTakesAFolderAndItsSubfoldersOnly)
{
    SceneWorldLogCapture log;
    Managed::ArrayOf<VivovEngine::Object*> props = Resources::LoadAll(String::New("Props"));
    ASSERT_NE(props, nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < props->GetLength(); ++i)
        names.push_back(NameOf((*props)[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"Ball", "Box", "Cone"}));
    EXPECT_EQ(Resources::LoadAll(String::New("props/sub/"))->GetLength(), 1);
    EXPECT_EQ(Resources::LoadAll(String::New(""))->GetLength(), 4);

    // A folder without assets: an empty array, and an empty array of T for the generic form.
    EXPECT_EQ(Resources::LoadAll(String::New("Empty"))->GetLength(), 0);
    Managed::ArrayOf<ScriptGameObject*> typed = Resources::LoadAll<ScriptGameObject>(String::New("Empty"));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetLength(), 0);
    EXPECT_EQ(Resources::LoadAll<ScriptGameObject>(String::New("Props"))->GetLength(), 3);
}

TEST_F(ResourceWorldTest, ConvertObjectsKeepsNullsAndRaisesAtTheFirstMisfit)
{
    auto objects = Managed::ArrayOf<VivovEngine::Object*>::New(3);
    (*objects)[0] = WrapperOf(s_Ball);
    (*objects)[1] = nullptr;
    (*objects)[2] = WrapperOf(s_Box);
    Managed::ArrayOf<ScriptGameObject*> converted = Resources::ConvertObjects<ScriptGameObject>(objects);
    ASSERT_EQ(converted->GetLength(), 3);
    EXPECT_EQ((*converted)[0], WrapperOf(s_Ball));
    EXPECT_EQ((*converted)[1], nullptr);
    EXPECT_EQ(Resources::ConvertObjects<ScriptGameObject>(nullptr), nullptr);
    try
    {
        Resources::ConvertObjects<ScriptTransform>(objects);
        ADD_FAILURE() << "a game object passed as a transform";
    }
    catch (const Managed::ManagedThrow& t)
    {
        EXPECT_EQ(ExceptionClassOf(t), "System.InvalidCastException");
    }
}

TEST_F(ResourceWorldTest, AsyncRequestKeepsItsPathAndTypeAndCompletesOnTheQueue)
{
    SceneWorldLogCapture log;
    String* path = String::New("Props/Sub/Cone");
    VivovEngine::ResourceRequest* request = Resources::LoadAsync<ScriptGameObject>(path);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_Path, path);
    EXPECT_EQ(request->m_Type, Managed::ManagedClassOf<ScriptGameObject>::Get()->GetTypeObject());
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return request->isDone(); }));
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
    EXPECT_EQ(request->asset(), WrapperOf(s_Cone));

    // A path without an asset still gives a request that keeps what it was asked.
    String* missing = String::New("Props/Missing");
    VivovEngine::ResourceRequest* none = Resources::LoadAsync(missing);
    EXPECT_EQ(none->m_Path, missing);
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return none->isDone(); }));
    EXPECT_EQ(none->asset(), nullptr);
}

TEST_F(ResourceWorldTest, BuiltinResourcesAndUnusedAssetUnload)
{
    SceneWorldLogCapture log;
    EXPECT_EQ(Resources::GetBuiltinResource<ScriptGameObject>(String::New("Missing.fbx")), nullptr);
    EXPECT_EQ(log.Count("The resource Missing.fbx could not be loaded"), 1u);
    try
    {
        Resources::GetBuiltinResource<ScriptGameObject>(String::New(""));
        ADD_FAILURE() << "an empty path was accepted";
    }
    catch (const Managed::ManagedThrow& t)
    {
        EXPECT_EQ(ExceptionClassOf(t), "System.Exception");
        EXPECT_EQ(Managed::ToUTF8(t.GetException()->GetMessage()), "Invalid path");
    }

    VivovEngine::AsyncOperation* unload = Resources::UnloadUnusedAssets();
    ASSERT_NE(unload, nullptr);
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return unload->isDone(); }));
    // Assets the resource table holds survive the collection.
    EXPECT_EQ(Resources::Load(String::New("Props/Ball")), WrapperOf(s_Ball));
}

namespace
{
class WorldSettings : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    int32_t volume = 7;
};

const Managed::Class* WorldSettingsClass()
{
    static const Managed::Class* s_Class =
        Managed::DefineClass<WorldSettings>(Managed::CreateImage("VivovGame.dll"), "ResourceWorld", "WorldSettings")
            .Field("volume", &WorldSettings::volume)
            .Get();
    return s_Class;
}
} // namespace

TEST_F(ResourceWorldTest, ScriptableObjectsAreMadeByTheEngineWithTheirNativeObject)
{
    SceneWorldLogCapture log;
    WorldSettingsClass();
    WorldSettings* settings = VivovEngine::ScriptableObject::CreateInstance<WorldSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(VivovEngine::Object::op_Implicit(settings));
    EXPECT_EQ(settings->GetClass(), WorldSettingsClass());
    EXPECT_EQ(settings->volume, 7);
    EXPECT_EQ(log.Count("must be instantiated using the ScriptableObject.CreateInstance method"), 0u);

    // Made with its script constructor instead: the engine still makes the native object, and says
    // how it should have been made.
    auto* direct = static_cast<WorldSettings*>(Managed::AllocateObject(WorldSettingsClass()));
    Managed::ManagedObject* exception = nullptr;
    ASSERT_TRUE(Managed::RunDefaultConstructor(direct, &exception));
    EXPECT_TRUE(VivovEngine::Object::op_Implicit(direct));
    EXPECT_EQ(log.Count("must be instantiated using the ScriptableObject.CreateInstance method"), 1u);
}
