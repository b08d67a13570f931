#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/NativeTypes.h"

namespace
{
class FakeAssetBundleModule : public IAssetBundle
{
public:
    bool IsAssetBundleType(const TypeRecord* type) const override { return type == &NativeType::AssetBundle; }
};

class FakePhysicsModule : public IPhysics
{
public:
    void SetCapsuleColliderHeight(Object*, float height) override { lastHeight = height; }
    float lastHeight = 0;
};
} // namespace

TEST(ModuleInterfaces, SlotsStartEmptyAndFollowModuleStartAndCleanup)
{
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIAssetBundle(), nullptr);
    EXPECT_EQ(GetIIMGUI(), nullptr);
    EXPECT_EQ(GetIAnimation(), nullptr);
    EXPECT_EQ(GetVRDevice(), nullptr);

    FakeAssetBundleModule bundles;
    FakePhysicsModule physics;
    SetIAssetBundle(&bundles);
    SetIPhysics(&physics);
    ASSERT_NE(GetIAssetBundle(), nullptr);
    EXPECT_TRUE(GetIAssetBundle()->IsAssetBundleType(&NativeType::AssetBundle));
    EXPECT_FALSE(GetIAssetBundle()->IsAssetBundleType(&NativeType::Mesh));
    GetIPhysics()->SetCapsuleColliderHeight(nullptr, 2.0f);
    EXPECT_EQ(physics.lastHeight, 2.0f);

    SetIAssetBundle(nullptr);
    SetIPhysics(nullptr);
    EXPECT_EQ(GetIAssetBundle(), nullptr);
    EXPECT_EQ(GetIPhysics(), nullptr);
}
