// Meshes, mesh filters and combining as scripts reach them through the engine API: channel arrays
// by channel number, the readability guard, the index setter's submesh -1, and the filter's views.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Mesh.h"
#include "tests/support/TestStartup.h"

namespace
{
class MeshScriptEnvironment : public ::testing::Environment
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
            BindTagManagerClass();
            BindInputManagerClass();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindRendererClasses();
            BindMeshClasses();
            BindMeshComponentClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        VivovEngine::RegisterEngineApiClasses();
        RegisterMonoScriptClasses();
        const char* argv[] = {"mesh_script_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterMeshComponentInternalCalls();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new MeshScriptEnvironment);

Mesh* NativeOf(VivovEngine::Mesh* mesh)
{
    return static_cast<Mesh*>(GetCachedPtrFromScriptingWrapper(mesh));
}

// A script-made quad: four positions in the xy plane and two triangles.
VivovEngine::Mesh* ScriptQuad()
{
    VivovEngine::Mesh* mesh = VivovEngine::Mesh::Create();
    auto positions = Managed::ArrayOf<VivovEngine::Vector3>::New(4);
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        positions->GetUnchecked(i) = VivovEngine::Vector3(p[i][0], p[i][1], p[i][2]);
    mesh->set_vertices(positions);
    auto triangles = Managed::ArrayOf<int32_t>::New(6);
    const int32_t t[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        triangles->GetUnchecked(i) = t[i];
    mesh->set_triangles(triangles);
    return mesh;
}

struct LogCapture
{
    LogCapture() { TestLog::Open(); }
    ~LogCapture() { TestLog::Close(); }
};
} // namespace

TEST(MeshScripts, ScriptMadeQuadHasItsChannelsAndOneSubmesh)
{
    VivovEngine::Mesh* mesh = ScriptQuad();
    Mesh* native = NativeOf(mesh);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(mesh->vertexCount(), 4);
    EXPECT_EQ(mesh->subMeshCount(), 1);
    EXPECT_EQ(mesh->triangles()->GetLength(), 6);
    EXPECT_FLOAT_EQ(mesh->bounds().m_Center.x, 0.5f);
    // Submesh -1 replaces three submeshes by one holding the new indices.
    native->SetSubMeshCount(3, false);
    auto three = Managed::ArrayOf<int32_t>::New(3);
    three->GetUnchecked(0) = 0, three->GetUnchecked(1) = 1, three->GetUnchecked(2) = 2;
    mesh->SetIndices(three, 0, -1);
    EXPECT_EQ(mesh->subMeshCount(), 1);
    EXPECT_EQ(mesh->GetIndices(0)->GetLength(), 3);
    // Seven triangle indices are refused with the engine's message.
    LogCapture log;
    auto seven = Managed::ArrayOf<int32_t>::New(7);
    mesh->SetIndices(seven, 0, 0);
    EXPECT_EQ(TestLog::Count("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."), 1u);
    EXPECT_EQ(mesh->GetIndices(0)->GetLength(), 3);
    DestroyWithoutChecks(native);
}

TEST(MeshScripts, ChannelArraysConvertByDimensionAndColourType)
{
    VivovEngine::Mesh* mesh = ScriptQuad();
    Mesh* native = NativeOf(mesh);
    // Positions read as two components.
    Scripting::ArrayPtr xy = AllocExtractMeshComponentFromScript(*native, kShaderChannelVertex, 0, 2);
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(xy), 4u);
    EXPECT_EQ(xy->GetElementSize(), 8u);
    const float* v = static_cast<const float*>(ScriptingArrayElementPtr(xy, 2, 8));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(AllocExtractMeshComponentFromScript(*native, kShaderChannelVertex, 0, 5), nullptr);
    // Byte colours read back as floats of value / 255.
    auto colors = Managed::ArrayOf<VivovEngine::Color32>::New(4);
    for (int i = 0; i < 4; ++i)
        std::memcpy(&colors->GetUnchecked(i), "\xff\x33\x00\xff", 4);
    mesh->set_colors32(colors);
    EXPECT_EQ(native->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
    Managed::ArrayOf<VivovEngine::Color> floats = mesh->colors();
    ASSERT_EQ(floats->GetLength(), 4);
    EXPECT_FLOAT_EQ(floats->GetUnchecked(1).g, 0.2f);
    // A texture-coordinate set of three components, then removed by no array.
    auto uvw = Managed::ArrayOf<VivovEngine::Vector3>::New(4);
    mesh->SetUVs(1, uvw);
    EXPECT_EQ(native->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension & 15, 3);
    SetMeshComponentFromArrayFromScript(*native, kShaderChannelTexCoord1, 0, 3, nullptr, 0);
    EXPECT_FALSE(native->HasChannel(kShaderChannelTexCoord1));
    LogCapture log;
    SetMeshComponentFromArrayFromScript(*native, kShaderChannelBlendWeights, 0, 4, nullptr, 0);
    EXPECT_EQ(TestLog::Count("Mesh component setting not implemented"), 1u);
    DestroyWithoutChecks(native);
}

TEST(MeshScripts, UnreadableMeshRefusesChannelAccessByName)
{
    VivovEngine::Mesh* mesh = ScriptQuad();
    Mesh* native = NativeOf(mesh);
    native->SetName("Rock");
    native->SetIsReadable(false);
    LogCapture log;
    EXPECT_EQ(mesh->vertices()->GetLength(), 0);
    EXPECT_EQ(TestLog::Count("Not allowed to access vertices on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)"), 1u);
    mesh->set_normals(nullptr);
    EXPECT_EQ(TestLog::Count("Not allowed to access normals on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)"), 1u);
    DestroyWithoutChecks(native);
}

TEST(MeshScripts, FilterViewsAndCombiningFromScripts)
{
    VivovEngine::Mesh* quad = ScriptQuad();
    Mesh* native = NativeOf(quad);
    native->SetName("Quad");
    const char* names[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("Holder", true, 0, names);
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    auto* scriptFilter = static_cast<VivovEngine::MeshFilter*>(Scripting::ScriptingWrapperFor(filter));
    ASSERT_NE(scriptFilter, nullptr);
    scriptFilter->set_sharedMesh(quad);
    EXPECT_EQ(go->QueryComponent<MeshRenderer>()->GetCachedMesh(), native);
    EXPECT_EQ(scriptFilter->sharedMesh(), quad);
    VivovEngine::Mesh* own = scriptFilter->mesh();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, quad);
    EXPECT_STREQ(NativeOf(own)->GetName(), "Quad Instance");
    EXPECT_EQ(scriptFilter->mesh(), own);

    // Two instances of the quad, the second moved by four along x.
    auto parts = Managed::ArrayOf<VivovEngine::CombineInstance>::New(2);
    parts->GetUnchecked(0) = VivovEngine::CombineInstance();
    parts->GetUnchecked(1) = VivovEngine::CombineInstance();
    parts->GetUnchecked(0).set_mesh(quad);
    parts->GetUnchecked(1).set_mesh(quad);
    VivovEngine::Matrix4x4 moved = VivovEngine::Matrix4x4::identity();
    moved.m03 = 4.0f;
    parts->GetUnchecked(1).set_transform(moved);
    VivovEngine::Mesh* combined = VivovEngine::Mesh::Create();
    combined->CombineMeshes(parts);
    EXPECT_EQ(combined->vertexCount(), 8);
    EXPECT_EQ(combined->triangles()->GetLength(), 12);
    EXPECT_FLOAT_EQ(combined->bounds().m_Center.x, 2.5f);
    DestroyWithoutChecks(go);
    DestroyWithoutChecks(NativeOf(own));
    DestroyWithoutChecks(NativeOf(combined));
    DestroyWithoutChecks(native);
}
