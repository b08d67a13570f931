// The value-type math and the shared random generator of the script API run on the bridge table's
// bodies: nothing in this library registers a second body over them.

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
