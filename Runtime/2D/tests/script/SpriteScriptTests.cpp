// Sprites as scripts reach them: a managed listener of the atlas requests registers the atlas the
// engine asked for, which binds the sprites waiting for its tag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/SpriteRendering.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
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
#include "scripting/engine/Bindings.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Texture.h"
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
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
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
            BindMeshClasses();
            BindRendererClasses();
            BindSpriteClasses();
            BindSpriteRendererClasses();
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

TEST(SpriteRendererScripts, ScriptChangesReachTheNextNodes)
{
    Texture2D* texture = MakeScriptTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32));
    Sprite* first = MakeScriptTestObject<Sprite>();
    first->Initialize(texture, SpriteRect{0, 0, 8, 8}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(0, 0, 0, 0), false, 8.0f, -1.0f, nullptr, false);
    Sprite* second = MakeScriptTestObject<Sprite>();
    second->Initialize(texture, SpriteRect{0, 0, 4, 8}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(0, 0, 0, 0), false, 8.0f, -1.0f, nullptr, false);
    const char* names[] = {"Transform", "SpriteRenderer", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("hero", true, 0, names);
    SpriteRenderer* native = go->QueryComponent<SpriteRenderer>();
    native->SetSprite(first->GetInstanceID());

    // What a script behaviour does through the script API.
    auto* script = static_cast<VivovEngine::SpriteRenderer*>(Scripting::ScriptingWrapperFor(native));
    ASSERT_NE(script, nullptr);
    script->set_sprite(static_cast<VivovEngine::Sprite*>(Scripting::ScriptingWrapperFor(second)));
    script->set_color(VivovEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    script->set_flipX(true);
    script->set_sortingOrder(7);

    EXPECT_EQ(native->GetSprite(), second);
    EXPECT_EQ(script->sprite(), static_cast<VivovEngine::Sprite*>(Scripting::ScriptingWrapperFor(second)));
    EXPECT_TRUE(script->flipX());
    EXPECT_EQ(native->GetSortingOrder(), 7);
    // The legacy geometry arrays of the sprite.
    auto* scriptSprite = static_cast<VivovEngine::Sprite*>(Scripting::ScriptingWrapperFor(second));
    Managed::ArrayOf<VivovEngine::Vector2> vertices = scriptSprite->vertices();
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->GetLength(), 4);
    EXPECT_FLOAT_EQ((*vertices)[0].x, -0.25f);
    EXPECT_FLOAT_EQ((*vertices)[0].y, 0.5f);
    Managed::ArrayOf<uint16_t> triangles = scriptSprite->triangles();
    ASSERT_EQ(triangles->GetLength(), 6);
    EXPECT_EQ((*triangles)[5], 3);
    Managed::ArrayOf<VivovEngine::Vector2> uvs = scriptSprite->uv();
    EXPECT_FLOAT_EQ((*uvs)[3].x, 0.5f);
    // The next frame's node carries the changes.
    RenderNodeQueue queue;
    queue.GetNodeStorage().resize(1);
    RenderNodeFillArgs args;
    args.queue = &queue;
    ASSERT_EQ(AddSpriteRendererNode(*native, queue.GetNodeStorage().data(), args), 0);
    queue.SetPreparedCount(1);
    const SpriteNodeData& d = *static_cast<const SpriteNodeData*>(queue.GetNode(0).customData);
    EXPECT_EQ(d.color.g, 0.0f);
    EXPECT_TRUE(d.flipX);
    EXPECT_EQ(d.geometry, &second->GetRenderData().GetGeometry());
    EXPECT_EQ(queue.GetNode(0).sortingKey, 0x80008007u);
    queue.Clear(false);
    DestroyWithoutChecks(go);
    DeleteObject(first);
    DeleteObject(second);
    DeleteObject(texture);
}

namespace
{
template<class F>
std::string ScriptExceptionClass(F&& f)
{
    try
    {
        f();
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException()->GetClass()->GetFullName();
    }
    return std::string();
}
} // namespace

TEST(SpriteScripts, CreatedSpritesTraceTheirPhysicsShapesAndTakeOverrides)
{
    using VivovEngine::Rect;
    using VivovEngine::Vector2;
    // A 40 x 40 texture whose middle 20 x 20 pixels are opaque.
    Texture2D* texture = MakeScriptTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(40, 40, kTexFormatRGBA32));
    uint8_t* bytes = texture->GetImageData()->GetImageData(0);
    for (int i = 0; i < 40 * 40; ++i)
        bytes[i * 4 + 3] = (i % 40 >= 10 && i % 40 < 30 && i / 40 >= 10 && i / 40 < 30) ? 255 : 0;
    auto* scriptTexture = static_cast<VivovEngine::Texture2D*>(Scripting::ScriptingWrapperFor(texture));
    // The engine half of Sprite.Create (the script half's texture checks need the texture calls).
    Rect rect(0, 0, 40, 40);
    Vector2 pivot(0.5f, 0.5f);
    VivovEngine::Vector4 border = VivovEngine::Vector4::zero();
    VivovEngine::Sprite* sprite =
        VivovEngine::Bound<"VivovEngine.Sprite::CreateSprite_Injected(VivovEngine.Texture2D,VivovEngine.Rect&,VivovEngine.Vector2&,System.Single,System."
                           "UInt32,VivovEngine.SpriteMeshType,VivovEngine.Vector4&,System.Boolean)",
                           VivovEngine::Sprite* (*)(VivovEngine::Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, VivovEngine::Vector4*, bool)>()(
            scriptTexture, &rect, &pivot, 10.0f, 0, 1, &border, true);
    ASSERT_NE(sprite, nullptr);
    Sprite* native = static_cast<Sprite*>(GetCachedPtrFromScriptingWrapper(reinterpret_cast<Scripting::ObjectPtr>(sprite)));
    ASSERT_NE(native, nullptr);
    EXPECT_NE(native->GetRuntimeID(), 0u);
    EXPECT_NE(native->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh, 0u);
    ASSERT_EQ(sprite->GetPhysicsShapeCount(), 1);

    // Read into a list, whose array grows to the shape and whose count follows it.
    auto* list = Managed::List<Vector2>::New();
    const int32_t points = sprite->GetPhysicsShape(0, list);
    EXPECT_EQ(points, static_cast<int32_t>(native->GetPhysicsShapes()[0].size()));
    EXPECT_EQ(list->GetCount(), points);
    EXPECT_FLOAT_EQ((*list)[0].x, native->GetPhysicsShapes()[0][0].x);

    // Overrides take pixels from the rectangle's corner; two points are refused with the shapes
    // unchanged.
    VivovEngine::Sprite::OverridePhysicsShapeCount(sprite, 1);
    auto two = Managed::ArrayOf<Vector2>::New(2);
    EXPECT_EQ(ScriptExceptionClass([&] { VivovEngine::Sprite::OverridePhysicsShape(sprite, two, 0); }), "System.ArgumentException");
    EXPECT_TRUE(native->GetPhysicsShapes()[0].empty());
    auto square = Managed::ArrayOf<Vector2>::New(4);
    (*square)[0] = Vector2(0, 0);
    (*square)[1] = Vector2(40, 0);
    (*square)[2] = Vector2(40, 40);
    (*square)[3] = Vector2(0, 40);
    VivovEngine::Sprite::OverridePhysicsShape(sprite, square, 0);
    EXPECT_EQ(sprite->GetPhysicsShape(0, list), 4);
    EXPECT_FLOAT_EQ((*list)[0].x, -2.0f);
    EXPECT_FLOAT_EQ((*list)[2].y, 2.0f);
    // The engine side checks the index too (the script side's check is skipped here).
    EXPECT_EQ(ScriptExceptionClass([&] {
                  VivovEngine::Bound<"VivovEngine.Sprite::GetPhysicsShapeImpl(VivovEngine.Sprite,System.Int32,System.Collections.Generic.List`1<VivovEngine.Vector2>)",
                        void (*)(VivovEngine::Sprite*, int32_t, Managed::List<Vector2>*)>()(sprite, 1, list);
              }),
              "System.IndexOutOfRangeException");
    DeleteObject(native);
    DeleteObject(texture);
}
