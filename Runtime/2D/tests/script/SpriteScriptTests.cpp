// Sprites as scripts reach them: a managed listener of the atlas requests registers the atlas the
// engine asked for, which binds the sprites waiting for its tag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Sprite.h"
#include "tests/support/TestStartup.h"

namespace
{
class SpriteScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindTagManagerClass();
            BindInputManagerClass();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindTextureClasses();
            BindSpriteClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        VivovEngine::RegisterEngineApiClasses();
        RegisterMonoScriptClasses();
        const char* argv[] = {"sprite_script_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterSpriteInternalCalls();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new SpriteScriptEnvironment);

template<class T>
T* MakeScriptTestObject()
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    return t;
}

// What the managed listener was asked for, and the atlas it answers with.
std::vector<std::string> g_Requested;
SpriteAtlas* g_Answer = nullptr;

void OnAtlasRequested(Managed::String* tag, VivovEngine::U2D::SpriteAtlasManager::AtlasAction* registerAtlas)
{
    g_Requested.push_back(Managed::ToUTF8(tag));
    if (g_Answer != nullptr)
        registerAtlas->Invoke(static_cast<VivovEngine::U2D::SpriteAtlas*>(Scripting::ScriptingWrapperFor(g_Answer)));
}
} // namespace

TEST(SpriteAtlasScripts, ListenerRegistersTheRequestedAtlas)
{
    using VivovEngine::U2D::SpriteAtlasManager;
    GetSpriteAtlasManager().Clear();
    SpriteRenderDataKey key;
    key.first.data[0] = 77;
    key.second = 3;

    SpriteAtlas* atlas = MakeScriptTestObject<SpriteAtlas>();
    atlas->SetTag(core::string("props"));
    SpriteAtlasData record;
    record.textureRect = SpriteRect{4, 4, 8, 8};
    record.downscaleMultiplier = 1.0f;
    atlas->GetRenderDataMap().insert(key, record);

    Sprite* sprite = MakeScriptTestObject<Sprite>();
    sprite->GetAtlasTags().push_back(core::string("props"));
    sprite->SetRenderDataKey(key);
    sprite->AwakeAfterLoad(0);
    EXPECT_EQ(sprite->GetSpriteAtlas(), nullptr);

    SpriteAtlasManager::atlasRequested = SpriteAtlasManager::RequestAction::Create(&OnAtlasRequested);
    g_Answer = atlas;
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(g_Requested, std::vector<std::string>{"props"});
    EXPECT_EQ(sprite->GetSpriteAtlas(), atlas);
    EXPECT_EQ(sprite->GetRenderData().textureRect.x, 4.0f);
    EXPECT_TRUE(GetSpriteAtlasManager().GetRequestedTags().empty());
    EXPECT_TRUE(static_cast<VivovEngine::U2D::SpriteAtlas*>(Scripting::ScriptingWrapperFor(atlas))->CanBindTo(
        static_cast<VivovEngine::Sprite*>(Scripting::ScriptingWrapperFor(sprite))));

    SpriteAtlasManager::atlasRequested = nullptr;
    g_Answer = nullptr;
    GetSpriteAtlasManager().Clear();
    DeleteObject(sprite);
    DeleteObject(atlas);
}
