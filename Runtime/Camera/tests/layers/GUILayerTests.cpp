// The legacy screen-space GUI: element rectangles and hit tests, the layer's registry queue and
// draw order, and the GUI texture draw (pixel snapping, quad or nine-slice geometry, errors).

#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITextureDrawing.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using namespace layers_test;

namespace
{
class GUITest : public LayersTest
{
protected:
    void SetUp() override
    {
        LayersTest::SetUp();
        mapper = static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(mapper);
        mapper->AddShader(LoadShader("Internal-GUITexture.json"), "Hidden/Internal-GUITexture");
        mapper->AddShader(LoadShader("Internal-GUIRoundedRect.json"), "Hidden/Internal-GUIRoundedRect");
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(texture);
        texture->Reset();
        texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, 1);
        assets.push_back(texture);
        ResetGUIMappingState();
        GetGUIElementRegistryPtr()->ApplyPendingChanges();
    }
    void TearDown() override
    {
        ForgetGUITextureShaders();
        ResetGUIMappingState();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DeleteObject(mapper);
        LayersTest::TearDown();
        GetGUIElementRegistryPtr()->ApplyPendingChanges();
    }
    // A GUI texture on a new game object with the transform's position and scale.
    GUITexture* MakeElement(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1), uint32_t layer = 0)
    {
        const char* names[] = {"Transform", "GUITexture", nullptr};
        GameObject* go = CreateNamedGameObject("Element", names);
        go->SetLayer(layer);
        go->QueryComponent<Transform>()->SetLocalPosition(position);
        go->QueryComponent<Transform>()->SetLocalScale(scale);
        m_Objects.push_back(go);
        return go->QueryComponent<GUITexture>();
    }
    ScriptMapper* mapper = nullptr;
    Texture2D* texture = nullptr;
};
} // namespace

TEST_F(GUITest, ScreenRectFollowsPositionScaleAndInset)
{
    const struct
    {
        Vector3f position, scale;
        Rectf inset, expected;
    } cases[] = {
        {{0.5f, 0.5f, 0}, {1, 1, 1}, {0, 0, 0, 0}, {0, 0, 640, 480}},
        {{0.5f, 0.5f, 0}, {1, 1, 1}, {-10, -10, 20, 20}, {-10, -10, 660, 500}},
        {{0.25f, 0.5f, 0}, {0.5f, 0.5f, 1}, {0, 0, 0, 0}, {0, 120, 320, 240}},
        {{0.5f, 0.5f, 0}, {0, 0, 1}, {-8, -8, 16, 16}, {312, 232, 16, 16}},
    };
    for (const auto& c : cases)
    {
        GUITexture* t = MakeElement(c.position, c.scale);
        t->SetPixelInset(c.inset);
        const Rectf r = t->GetScreenRect(Rectf(100, 50, 640, 480));
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.width, c.expected.width);
        EXPECT_FLOAT_EQ(r.height, c.expected.height);
    }
}

TEST_F(GUITest, HitTestIncludesTheLeftAndBottomEdgesOnly)
{
    GUITexture* t = MakeElement(Vector3f(0.5f, 0.5f, 0));
    const Rectf camera(0, 0, 640, 480);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Vector2f point;
        bool hit;
    } cases[] = {{{0, 0}, true}, {{639.9f, 479.9f}, true}, {{640, 10}, false}, {{10, 480}, false}, {{-0.1f, 10}, false}, {{nan, 10}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(t->HitTest(c.point, camera), c.hit) << c.point.x << ", " << c.point.y;
}

TEST_F(GUITest, TheLayerHitsTheGreatestZAndSkipsLayerTwo)
{
    Camera* camera = MakeCamera();
    AddComponent(*camera->GetGameObject(), "GUILayer", nullptr);
    GUILayer* layer = camera->QueryComponent<GUILayer>();
    ASSERT_NE(layer, nullptr);
    GUITexture* low = MakeElement(Vector3f(0.5f, 0.5f, 1));
    GUITexture* high = MakeElement(Vector3f(0.5f, 0.5f, 2));
    GUITexture* ignored = MakeElement(Vector3f(0.5f, 0.5f, 5), Vector3f(1, 1, 1), 2);
    (void)ignored;
    // Elements join at the next draw.
    EXPECT_EQ(layer->HitTest(Vector2f(400, 300)), nullptr);
    GetGUIElementRegistryPtr()->ApplyPendingChanges();
    EXPECT_EQ(layer->HitTest(Vector2f(400, 300)), high);
    EXPECT_EQ(layer->HitTest(Vector2f(900, 300)), nullptr);
    // Equal z: the lower instance ID wins.
    high->GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 1));
    EXPECT_EQ(layer->HitTest(Vector2f(400, 300)), low->GetInstanceID() < high->GetInstanceID() ? low : high);
}

TEST_F(GUITest, EnablingAndDisablingBeforeADrawLeavesTheElementOut)
{
    GUITexture* t = MakeElement(Vector3f(0.5f, 0.5f, 0));
    GetGUIElementRegistryPtr()->ApplyPendingChanges();
    EXPECT_EQ(GetGUIElementRegistryPtr()->GetElements().count(t->GetInstanceID()), 1u);
    t->SetEnabled(false);
    t->SetEnabled(true);
    t->SetEnabled(false);
    GetGUIElementRegistryPtr()->ApplyPendingChanges();
    EXPECT_EQ(GetGUIElementRegistryPtr()->GetElements().count(t->GetInstanceID()), 0u);
}

TEST_F(GUITest, TheCameraDrawsItsLayerWithOneNineSliceChunkPerElement)
{
    Camera* camera = MakeCamera();
    AddComponent(*camera->GetGameObject(), "GUILayer", nullptr);
    GUITexture* t = MakeElement(Vector3f(0.5f, 0.5f, 0));
    t->SetTexture(texture);
    t->SetBorders(2, 2, 2, 2);
    MakeElement(Vector3f(0.5f, 0.5f, 1)); // no texture: draws nothing
    RenderCameraGUILayer(*camera, *GetPassStateContextPtr());
    const std::vector<RecordedDraw> draws = TakeDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].range.indexCount, 54u);
    EXPECT_EQ(draws[0].range.vertexCount, 16u);
    // Without a layer component nothing is drawn.
    Camera* bare = MakeCamera("Bare");
    RenderCameraGUILayer(*bare, *GetPassStateContextPtr());
    EXPECT_TRUE(TakeDraws().empty());
}

TEST(GUISnapping, HalfPixelsRoundDownAndNoTargetSizeTurnsSnappingOff)
{
    ResetGUIMappingState();
    EXPECT_EQ(SnapGUIPointToPixels(Vector2f(0.013f, 0.2f)), Vector2f(0.013f, 0.2f));
    SetGUIPixelSize(Vector2f(100, 100));
    const struct
    {
        float x, pixel;
    } cases[] = {{0.0f, 50}, {0.01f, 50}, {0.012f, 51}, {-1.0f, 0}};
    for (const auto& c : cases)
    {
        Vector2f pixel;
        const Vector2f snapped = SnapGUIPointToPixels(Vector2f(c.x, 0), &pixel);
        EXPECT_FLOAT_EQ(pixel.x, c.pixel) << c.x;
        EXPECT_NEAR(snapped.x, c.pixel / 50.0f - 1.0f, 1e-6f) << c.x;
    }
    ResetGUIMappingState();
}

TEST_F(GUITest, DrawTextureGivesAQuadOrANineSliceAndReportsErrors)
{
    const struct
    {
        int left, right, top, bottom;
        uint32_t vertices, indices;
    } cases[] = {{0, 0, 0, 0, 4, 6}, {1, 0, 0, 0, 16, 54}, {0, 0, 0, 3, 16, 54}};
    for (const auto& c : cases)
    {
        DrawGUITexture(Rectf(10, 10, 100, 50), texture, c.left, c.right, c.top, c.bottom, 0xFFFFFFFFu);
        const std::vector<RecordedDraw> draws = TakeDraws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].range.vertexCount, c.vertices);
        EXPECT_EQ(draws[0].range.indexCount, c.indices);
    }
    DrawGUITexture(Rectf(0, 0, 1, 1), nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(TestLog::Count("DrawGUITexture: texture is null"), 1u);
    const float zero[4] = {0, 0, 0, 0};
    DrawGUITexture(Rectf(0, 0, 1, 1), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 0xFFFFFFFFu, zero, zero, nullptr, 3);
    EXPECT_EQ(TestLog::Count("Invalid pass number (3) for Graphics.DrawTexture. Material=Hidden/Internal-GUITexture, npasses=1"), 1u);
    EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(GUITest, RoundedRectPropertiesClampRadiiAndBorders)
{
    ShaderPropertySheet sheet(kMemShader);
    const float noBorders[4] = {0, 0, 0, 0}, radii[4] = {100, -5, 10, 30};
    SetRoundedRectProperties(sheet, Rectf(0, 0, 40, 60), noBorders, radii);
    float rect[4], corners[4], borders[4];
    auto get = [&](const char* name, float out[4]) { sheet.GetVectorAt(sheet.FindIndex(FastPropertyName(name), kShaderPropVector), out); };
    get("_Rect", rect);
    get("_CornerRadiuses", corners);
    get("_BorderWidths", borders);
    EXPECT_EQ(std::vector<float>(corners, corners + 4), (std::vector<float>{20, 0, 10, 20}));
    EXPECT_EQ(std::vector<float>(borders, borders + 4), (std::vector<float>{40, 60, 40, 60}));
    EXPECT_FLOAT_EQ(rect[2], 40.0f);
    const float widths[4] = {50, -1, 2, 70};
    SetRoundedRectProperties(sheet, Rectf(0, 0, 40, 60), widths, radii);
    get("_BorderWidths", borders);
    EXPECT_EQ(std::vector<float>(borders, borders + 4), (std::vector<float>{20, 0, 2, 40}));
}
