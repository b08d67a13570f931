// The sky's geometry tables, its projection, and the skybox component's stored form.

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "serialization/SerializationTypes.h"

#include <cmath>

using namespace camera_test;

TEST(SkyboxGeometry, SphereIsUnitTrianglesRefinedTowardsTheHorizon)
{
    std::vector<Vector3f> v;
    BuildSkyboxSphereVertices(v);
    ASSERT_EQ(0u, v.size() % 3);
    // Three uniform passes give 512 triangles; the horizon passes only add.
    EXPECT_GT(v.size() / 3, 512u);
    size_t nearHorizon = 0, nearPole = 0;
    for (const Vector3f& p : v)
    {
        EXPECT_NEAR(1.0f, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-5f);
        (std::fabs(p.y) < 0.25f ? nearHorizon : nearPole) += 1;
    }
    // Refinement packs vertices around y = 0.
    EXPECT_GT(nearHorizon, nearPole / 2);
    std::vector<Vector3f> again;
    BuildSkyboxSphereVertices(again);
    EXPECT_EQ(v.size(), again.size());
}

TEST(SkyboxGeometry, CubeFacesAndFaceOrientations)
{
    const SkyboxCubeVertex (&cube)[36] = GetSkyboxCubeVertices();
    struct Corner
    {
        int vertex;
        float x, y, z, u, v;
    };
    // Each face is corners (0,1,2) then (0,2,3): vertex 3 repeats corner 0, vertex 5 is corner 3.
    const Corner corners[] = {
        {0, -1, 1, 1, 0, 1},    {1, 1, 1, 1, 1, 1},      {5, -1, -1, 1, 0, 0},   {6, 1, 1, -1, 0, 1},
        {12, 1, 1, 1, 0, 1},    {21, -1, 1, -1, 0, 1},   {26, 1, 1, 1, 1, 0},    {35, -1, -1, -1, 0, 0},
    };
    for (const Corner& c : corners)
    {
        const SkyboxCubeVertex& v = cube[c.vertex];
        EXPECT_EQ((std::vector<float>{c.x, c.y, c.z, c.u, c.v}), (std::vector<float>{v.x, v.y, v.z, v.u, v.v})) << "vertex " << c.vertex;
        EXPECT_EQ(0xFFFFFFFFu, v.color);
    }
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(cube[f * 6].x, cube[f * 6 + 3].x);

    const Vector3f (&o)[6][3] = GetCubemapFaceOrientations();
    EXPECT_EQ(Vector3f(0, 0, -1), o[0][0]);
    EXPECT_EQ(Vector3f(-1, 0, 0), o[0][2]);
    EXPECT_EQ(Vector3f(0, 0, 1), o[2][1]);
    EXPECT_EQ(Vector3f(0, -1, 0), o[3][2]);
    EXPECT_EQ(Vector3f(0, 0, -1), o[5][2]);
}

TEST_F(CameraTest, SkyProjectionHasAnInfiniteFarPlaneAndIgnoresOrthographicSize)
{
    Camera* camera = MakeCamera();
    camera->SetNear(0.5f);
    const float nearSky = camera->GetNear() * 0.01f;
    const float eps = 1e-6f;
    const Matrix4x4f perspective = CalculateSkyboxProjection(*camera, nearSky, 1.0f);
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().Get(0, 0), perspective.Get(0, 0));
    EXPECT_FLOAT_EQ(eps - 1.0f, perspective.Get(2, 2));
    EXPECT_FLOAT_EQ(-1.0f, perspective.Get(3, 2));
    EXPECT_FLOAT_EQ(nearSky * (eps - 2.0f), perspective.Get(2, 3));

    camera->SetOrthographic(true);
    camera->SetOrthographicSize(7.0f);
    const Matrix4x4f ortho = CalculateSkyboxProjection(*camera, nearSky, 1.0f);
    // The identity with the three depth elements replaced: about 90 degrees at aspect 1 for the far
    // sky, whatever the orthographic size.
    EXPECT_FLOAT_EQ(1.0f, ortho.Get(0, 0));
    EXPECT_FLOAT_EQ(1.0f, ortho.Get(1, 1));
    EXPECT_FLOAT_EQ(1.0f, ortho.Get(3, 3));
    EXPECT_FLOAT_EQ(-1.0f, ortho.Get(3, 2));
    EXPECT_FLOAT_EQ(eps - 1.0f, ortho.Get(2, 2));
}

TEST_F(CameraTest, SkyboxStoresItsMaterialReferenceAndDefaultsToNone)
{
    const char* names[] = {"Transform", "Camera", "Skybox", nullptr};
    GameObject* go = CreateNamedGameObject("Sky", names);
    m_Objects.push_back(go);
    Skybox* sky = go->QueryComponent<Skybox>();
    ASSERT_NE(nullptr, sky);
    EXPECT_EQ(0, sky->GetMaterialInstanceID());
    EXPECT_TRUE(sky->GetEnabled());
    EXPECT_EQ(nullptr, sky->GetMaterial());
    // A reference to an object that does not exist reads as none.
    sky->SetMaterialInstanceID(123456);
    EXPECT_EQ(nullptr, sky->GetMaterial());
    sky->SetMaterialInstanceID(0);
    EXPECT_EQ(nullptr, sky->GetMaterial());
}

// The sky's sun is lit like any pass light: in the shaders' colour space (gamma here), not the linear
// final colour, and shining along its backward axis.
TEST_F(CameraTest, TheSkySunTakesTheLightsShaderColourAndDirection)
{
    GfxDevice* previous = GetGfxDevicePtr();
    GfxDevice device(kMemGfxDevice);
    SetGfxDevice(&device);
    Camera* camera = MakeCamera();
    Light* sun = MakeLight("Sun");
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(0.9f, 0.3f, 0.2f, 1.0f));
    SetSkyMainLight(*camera);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const LightSettingsBlock& data = *sun->GetSharedLightData();
    EXPECT_FLOAT_EQ(data.m_ShaderData.words[9], values.vectors[kShaderVecMainLightColor0].y);
    EXPECT_GT(std::fabs(data.m_FinalColor.g - values.vectors[kShaderVecMainLightColor0].y), 0.1f);
    EXPECT_FLOAT_EQ(-1.0f, values.vectors[kShaderVecWorldSpaceLightPos0].z);
    SetGfxDevice(previous);
}
