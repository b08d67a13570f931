// Halos: handles, the visibility and fade rules, the strip geometry, and one draw for every
// visible halo of a camera.

#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <cmath>

using namespace layers_test;

namespace
{
class HaloTest : public LayersTest
{
protected:
    void SetUp() override
    {
        LayersTest::SetUp();
        settings->SettingsForBuiltinKind(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>(LoadShader("Internal-Halo.json")->GetInstanceID());
        camera = MakeCamera("Camera");
        GetRenderManager().SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        for (int32_t h : handles)
            GetHaloManager().RemoveHalo(h);
        LayersTest::TearDown();
    }
    // A halo of size 1 owned by a new transform at the position, on layer bit `layers`.
    int32_t AddHalo(const Vector3f& position, uint32_t layers = 1, float size = 1.0f)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject* go = CreateNamedGameObject("Halo", names);
        go->QueryComponent<Transform>()->SetPosition(position);
        m_Objects.push_back(go);
        const int32_t handle = GetHaloManager().AddHalo(1);
        GetHaloManager().UpdateHalo(handle, go->QueryComponent<Transform>(), 0xFFFFFFFFu, layers, nullptr, size);
        handles.push_back(handle);
        return handle;
    }
    void Render(const CullResults* results = nullptr)
    {
        GetHaloManager().RenderHalos(results, camera->GetWorldToCameraMatrix());
    }
    Camera* camera = nullptr;
    std::vector<int32_t> handles;
};
} // namespace

TEST_F(HaloTest, SixtyFiveVisibleHalosAreOneStripDrawOfAllTheirVertices)
{
    for (int i = 0; i < 65; ++i)
        AddHalo(Vector3f(0.1f * i, 0, 10));
    // Behind the camera, and nearer than its size: culled.
    AddHalo(Vector3f(0, 0, -10));
    AddHalo(Vector3f(0, 0, 0.5f));
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    Render();
    const std::vector<RecordedDraw> draws = TakeDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].range.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(draws[0].range.vertexCount, 65u * 21u);
    EXPECT_EQ(draws[0].indexBuffer, nullptr);
    // The device's matrices come back.
    EXPECT_FLOAT_EQ(device->GetViewMatrix().Get(2, 3), camera->GetWorldToCameraMatrix().Get(2, 3));
    EXPECT_FLOAT_EQ(device->GetViewMatrix().Get(2, 2), camera->GetWorldToCameraMatrix().Get(2, 2));
}

TEST_F(HaloTest, NothingIsDrawnForAnEmptyListAReplacementOrAnotherLayer)
{
    Render();
    EXPECT_TRUE(TakeDraws().empty());
    AddHalo(Vector3f(0, 0, 10), 1u << 5);
    camera->SetCullingMask(~(1u << 5));
    Render();
    EXPECT_TRUE(TakeDraws().empty());
    camera->SetCullingMask(~0u);
    CullResults results;
    results.m_ReplacementShader = static_cast<Shader*>(assets[0]);
    EXPECT_FALSE(GetHaloManager().HasHalosToRender(&results));
    Render(&results);
    EXPECT_TRUE(TakeDraws().empty());
    Render();
    EXPECT_EQ(TakeDraws().size(), 1u);
}

TEST(HaloHandles, NewHandlesFollowTheLastEntry)
{
    HaloManager manager;
    const int32_t a = manager.AddHalo(1);
    EXPECT_EQ(a, 1);
    manager.RemoveHalo(a);
    EXPECT_EQ(manager.AddHalo(1), 1);
    EXPECT_EQ(manager.AddHalo(1), 2);
    const int32_t c = manager.AddHalo(1);
    EXPECT_EQ(c, 3);
    // Removing the last entry gives its handle out again; one in the middle keeps the order.
    manager.RemoveHalo(c);
    EXPECT_EQ(manager.AddHalo(1), 3);
    manager.RemoveHalo(2);
    EXPECT_EQ(manager.GetHalos().size(), 2u);
    EXPECT_EQ(manager.GetHalos()[1].m_Handle, 3);
    EXPECT_EQ(manager.AddHalo(1), 4);
    // An unknown handle changes nothing.
    manager.UpdateHalo(99, nullptr, 0x12345678u, 4, nullptr, 9.0f);
    EXPECT_EQ(manager.GetHalo(1)->m_Color, 0xFF000000u);
    EXPECT_FLOAT_EQ(manager.GetHalo(1)->m_HaloSize, 1.0f);
}

TEST(HaloGeometry, StripCornersFadeAndColourSpace)
{
    HaloGroup group;
    group.count = 1;
    HaloEntry& halo = group.halos[0];
    halo.m_HaloSize = 2.0f;
    halo.m_Color = 0x80FF4020u; // r 0x20, g 0x40, b 0xFF, a 0x80
    struct Case
    {
        float z;
        bool linear;
        uint32_t color;
    } cases[] = {
        {-10.0f, false, 0x80FF4020u}, // two sizes or more in front: unchanged
        {-2.0f, false, 0x00000000u},  // exactly one size in front: x 1/256
        {-3.0f, false, 0x40802010u},  // halfway: x 129/256
        {-10.0f, true, 0x80FF0D04u},  // linear: r, g, b to linear, alpha kept
    };
    for (const Case& c : cases)
    {
        halo.m_ViewPosition = Vector3f(1, 2, c.z);
        HaloVertex v[21];
        FillHaloGroup(group, v, c.linear);
        EXPECT_EQ(v[0].color, c.color) << c.z;
        // C, C, R0, C, R1 ... R7, C, R0, C, C with the centre pulled a third of the size forward.
        EXPECT_EQ(v[0].position, Vector3f(1, 2, c.z + 2.0f * 0.333f));
        EXPECT_EQ(v[2].position, Vector3f(-1, 2, c.z));
        EXPECT_EQ(v[4].position, Vector3f(-1, 0, c.z));
        EXPECT_EQ(v[12].position, Vector3f(3, 4, c.z));
        EXPECT_EQ(v[18].position, v[2].position);
        EXPECT_EQ(v[20].position, v[0].position);
        EXPECT_FLOAT_EQ(v[0].u, 0.5f);
        EXPECT_FLOAT_EQ(v[4].u, 0.0f);
        EXPECT_FLOAT_EQ(v[4].v, 0.0f);
        EXPECT_FLOAT_EQ(v[12].u, 1.0f);
        EXPECT_FLOAT_EQ(v[12].v, 1.0f);
    }
    // World-space billboards face the camera; the centre sits a third of the size behind the rim.
    group.m_WorldSpaceBillboards = true;
    group.cameraPosition = Vector3f(0, 0, 0);
    halo.m_WorldPosition = Vector3f(0, 0, 10);
    HaloVertex v[21];
    FillHaloGroup(group, v, false);
    EXPECT_NEAR(v[0].position.z, 10.0f + 2.0f * 0.333f, 1e-5f);
    EXPECT_NEAR(v[2].position.z, 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[2].position.x), 2.0f, 1e-5f);
}
