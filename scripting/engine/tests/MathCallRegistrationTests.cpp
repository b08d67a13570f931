// The value-type math and the shared random generator of the script API run on the bridge table's
// bodies: nothing in this library registers a second body over them. The renderer, light, skybox
// and gizmo calls get engine bodies in place of the table's placeholders.

#include <gtest/gtest.h>

#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/InternalCalls.h"

TEST(MathCalls, ResolveToTheBridgeTableBodies)
{
    const char* names[] = {
        "VivovEngine.Bounds::Contains_Injected",
        "VivovEngine.Matrix4x4::GetLossyScale_Injected",
        "VivovEngine.Matrix4x4::TRS_Injected",
        "VivovEngine.Matrix4x4::Ortho_Injected",
        "VivovEngine.Vector3::Slerp_Injected",
        "VivovEngine.Vector3::RotateTowards_Injected",
        "VivovEngine.Quaternion::FromToRotation_Injected",
        "VivovEngine.Quaternion::Inverse_Injected",
        "VivovEngine.Quaternion::Slerp_Injected",
        "VivovEngine.Quaternion::SlerpUnclamped_Injected",
        "VivovEngine.Quaternion::Lerp_Injected",
        "VivovEngine.Quaternion::Internal_FromEulerRad_Injected",
        "VivovEngine.Quaternion::Internal_ToEulerRad_Injected",
        "VivovEngine.Quaternion::AngleAxis_Injected",
        "VivovEngine.Quaternion::LookRotation_Injected",
        "VivovEngine.Mathf::NextPowerOfTwo",
        "VivovEngine.Mathf::GammaToLinearSpace",
        "VivovEngine.Mathf::LinearToGammaSpace",
        "VivovEngine.Mathf::PerlinNoise",
        "VivovEngine.Random::InitState",
        "VivovEngine.Random::Range",
        "VivovEngine.Random::RandomRangeInt",
        "VivovEngine.Random::get_value",
        "VivovEngine.Random::GetRandomUnitCircle",
        "VivovEngine.Random::get_onUnitSphere_Injected",
    };
    for (const char* name : names)
    {
        const InternalCallRow* row = FindInternalCallRow(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->pendingArea, nullptr) << name;
        EXPECT_EQ(Managed::ResolveInternalCall(name), row->function) << name;
    }
}

TEST(RendererFamilyCalls, SkyboxAndGizmoCallsHaveEngineBodies)
{
    const char* names[] = {
        "VivovEngine.Skybox::get_material",         "VivovEngine.Skybox::set_material",
        "VivovEngine.Gizmos::DrawLine_Injected",    "VivovEngine.Gizmos::DrawWireSphere_Injected",
        "VivovEngine.Gizmos::DrawSphere_Injected",  "VivovEngine.Gizmos::DrawWireCube_Injected",
        "VivovEngine.Gizmos::DrawCube_Injected",    "VivovEngine.Gizmos::DrawIcon_Injected",
        "VivovEngine.Gizmos::set_color_Injected",   "VivovEngine.Gizmos::set_matrix_Injected",
        "VivovEngine.Renderer::set_sortingOrder",
        "VivovEngine.Light::set_range",
        "VivovEngine.CullingGroup::DisposeInternal", "VivovEngine.CullingGroup::FinalizerFailure",
        "VivovEngine.GUILayer::HitTest_Injected", "VivovEngine.GUITexture::set_texture", "VivovEngine.Graphics::Internal_DrawTexture",
    };
    for (const char* name : names)
    {
        // The bridge table's placeholder raises "not available yet"; the engine's body replaces it.
        const InternalCallRow* row = FindInternalCallRow(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_NE(Managed::ResolveInternalCall(name), row->function) << name;
    }
}
