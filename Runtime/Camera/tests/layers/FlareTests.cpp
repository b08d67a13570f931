// Lens flares: texture layouts, the per-flare geometry, fading over frames, and one draw per run
// of flares sharing a texture.

#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture2D.h"

using namespace layers_test;

TEST(FlareGeometry, ImageRectanglesFollowTheTextureLayout)
{
    const float h = 0.01f;
    const struct
    {
        int layout;
        uint32_t image;
        float rect[4];
    } cases[] = {
        {0, 0, {h, h, 1 - h, 0.5f - h}},
        {0, 3, {h, 0.75f + h, 0.5f - h, 1 - h}},
        {1, 0, {0, 0, 1 - h, 0.5f - h}}, // no inset at the start
        {1, 4, {0.75f + h, 0.5f + h, 1 - h, 0.625f - h}},
        {2, 0, {h, h, 1 - h, 1 - h}},
        {3, 3, {0.5f + h, 0.5f + h, 1 - h, 1 - h}},
        {5, 5, {0.25f + h, 0.25f + h, 0.5f - h, 0.5f - h}},
    };
    for (const auto& c : cases)
    {
        float r[4];
        GetFlareImageRect(c.layout, c.image, h, h, r);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.rect[i], 1e-6f) << "layout " << c.layout << " image " << c.image << " value " << i;
    }
}

TEST(FlareGeometry, ElementsSitOnTheLineThroughTheScreenCentre)
{
    FlareElement elements[3];
    elements[0].m_Position = 0.0f;
    elements[1].m_Position = 1.0f;
    elements[2].m_Position = 2.0f;
    elements[2].m_Rotate = true;
    FlareGeometryInput in;
    in.cameraMatrix = Matrix4x4f::identity;
    in.inverseCameraMatrix = Matrix4x4f::identity;
    in.brightness = 1.0f;
    in.position = Vector3f(2, 1, -10);
    in.elements = elements;
    in.elementCount = 3;
    FlareVertex v[12];
    uint16_t indices[18];
    FillFlareGeometry(in, v, indices, 4);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(indices[17], 4 + 11);
    auto centre = [&](int k) { return (v[4 * k].position + v[4 * k + 2].position) * 0.5f; };
    EXPECT_EQ(centre(0), Vector3f(2, 1, -10));
    EXPECT_EQ(centre(1), Vector3f(0, 0, -10));
    EXPECT_EQ(centre(2), Vector3f(-2, -1, -10));
    // Half size d x size x 0.01 x brightness (zoom): negative depth in front of the camera.
    EXPECT_NEAR(v[0].position.x - 2.0f, 10.0f * 0.5f * 0.01f, 1e-5f);
    // A flare at the screen centre turns rotating elements along (1, 0).
    in.position = Vector3f(0, 0, -10);
    FillFlareGeometry(in, v, indices, 0);
    const float h = -10.0f * 0.5f * 0.01f * 1.4f;
    EXPECT_NEAR(v[8].position.x, -h, 1e-5f);
    EXPECT_NEAR(v[8].position.y, 0.0f, 1e-5f);
}

namespace
{
class FlareTest : public LayersTest
{
protected:
    void SetUp() override
    {
        LayersTest::SetUp();
        settings->SettingsForBuiltinKind(kBuiltinShaderLensFlare).m_Shader = PPtr<Shader>(LoadShader("Internal-Flare.json")->GetInstanceID());
        camera = MakeCamera("Camera");
        AddComponent(*camera->GetGameObject(), "FlareLayer", nullptr);
        GetRenderManager().SetCurrentCamera(camera);
        for (Texture2D*& t : textures)
        {
            t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            Object::AllocateAndAssignInstanceID(t);
            t->Reset();
            t->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1);
            assets.push_back(t);
        }
    }
    void TearDown() override
    {
        for (int32_t s : slots)
            GetFlareManager().DeleteFlare(s);
        GetFlareManager().ForgetMaterial();
        LayersTest::TearDown();
    }
    // A flare with the texture in front of the camera.
    int32_t AddFlare(Texture2D* texture, float x)
    {
        Flare* flare = static_cast<Flare*>(Object::Produce(TypeOf<Flare>(), TypeOf<Flare>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(flare);
        flare->Reset();
        flare->m_FlareTexture = PPtr<Texture>(texture->GetInstanceID());
        assets.push_back(flare);
        const char* names[] = {"Transform", nullptr};
        GameObject* go = CreateNamedGameObject("Light", names);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(x, 0, 10));
        m_Objects.push_back(go);
        const int32_t slot = GetFlareManager().AddFlare(1);
        GetFlareManager().UpdateFlare(slot, flare->GetInstanceID(), go->QueryComponent<Transform>(), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.25f);
        slots.push_back(slot);
        return slot;
    }
    Camera* camera = nullptr;
    Texture2D* textures[2] = {};
    std::vector<int32_t> slots;
};
} // namespace

TEST_F(FlareTest, FadingOutTakesTwiceAsLongAsFadingIn)
{
    const int32_t slot = AddFlare(textures[0], 0.0f);
    ASSERT_TRUE(GetFlareManager().UpdateFades(*camera, 1.0f));
    EXPECT_FLOAT_EQ((*GetFlareManager().GetFades(*camera))[static_cast<size_t>(slot)], 0.25f);
    for (int i = 0; i < 5; ++i)
        GetFlareManager().UpdateFades(*camera, 1.0f);
    EXPECT_FLOAT_EQ((*GetFlareManager().GetFades(*camera))[static_cast<size_t>(slot)], 1.0f);
    // Behind the camera now: 0.125 per frame down.
    m_Objects.back()->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    GetFlareManager().UpdateFades(*camera, 1.0f);
    EXPECT_FLOAT_EQ((*GetFlareManager().GetFades(*camera))[static_cast<size_t>(slot)], 0.875f);
}

TEST_F(FlareTest, EachRunOfOneTextureIsOneDraw)
{
    AddFlare(textures[0], -1.0f);
    AddFlare(textures[1], 0.0f);
    AddFlare(textures[0], 1.0f);
    // The first render fades them in: every flare is visible at once with dt 1 outside play.
    GetFlareManager().RenderFlares(camera->GetWorldToCameraMatrix());
    std::vector<RecordedDraw> draws = TakeDraws();
    ASSERT_EQ(draws.size(), 3u);
    for (const RecordedDraw& d : draws)
        EXPECT_EQ(d.range.indexCount, 6u);
    // A camera without a flare layer sees nothing.
    Camera* other = MakeCamera("Other");
    GetRenderManager().SetCurrentCamera(other);
    GetFlareManager().RenderFlares(other->GetWorldToCameraMatrix());
    EXPECT_TRUE(TakeDraws().empty());
}
