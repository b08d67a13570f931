// The walks that carry world values into a transform's space, as the transform's setters and
// InverseTransformPoint use them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Transform/TransformHierarchyWalks.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class TransformWalks : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Transform* t : m_Roots)
            DestroyForTest(t);
    }
    Transform* Root(const char* name)
    {
        Transform* t = MakeTransform(name);
        m_Roots.push_back(t);
        return t;
    }
    // Writes a scale into the record as the walks read it (the setter may normalise odd values).
    static void WriteScale(Transform* t, const Vector3f& scale)
    {
        TransformAccess a = t->GetTransformAccess();
        a.hierarchy->trs[a.index].scale = scale;
    }
    std::vector<Transform*> m_Roots;
};
} // namespace

// A parent's vanishing, infinite or invalid scale gives 0 in that component of a world position
// written below it, never an infinity or NaN.
TEST_F(TransformWalks, SetPositionUnderAVanishingScaleStaysFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f scale;
        Vector3f expected;
    };
    const Case cases[] = {
        {Vector3f(2.0f, 0.0f, 0.5f), Vector3f(2.0f, 0.0f, 2.0f)},
        {Vector3f(1e-10f, -1e-10f, -2.0f), Vector3f(0.0f, 0.0f, -0.5f)},
        {Vector3f(inf, 1.0f, -inf), Vector3f(0.0f, 7.0f, 0.0f)},
        {Vector3f(nan, 1.0f, 1.0f), Vector3f(0.0f, 7.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        Transform* p = Root("P");
        Transform* child = MakeTransform("C", p);
        WriteScale(p, c.scale);
        child->SetPosition(Vector3f(4.0f, 7.0f, 1.0f));
        const Vector3f local = child->GetLocalPosition();
        EXPECT_FLOAT_EQ(local.x, c.expected.x);
        EXPECT_FLOAT_EQ(local.y, c.expected.y);
        EXPECT_FLOAT_EQ(local.z, c.expected.z);
        const Vector3f inParent = p->InverseTransformPoint(Vector3f(4.0f, 7.0f, 1.0f));
        EXPECT_FLOAT_EQ(inParent.x, c.expected.x);
        EXPECT_FLOAT_EQ(inParent.y, c.expected.y);
        EXPECT_FLOAT_EQ(inParent.z, c.expected.z);
    }
}

// SetRotation below a mirrored parent stores the mirrored local rotation (normalised).
TEST_F(TransformWalks, SetRotationUnderAMirroredParent)
{
    Transform* p = Root("P");
    Transform* child = MakeTransform("C", p);
    p->SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
    const float n = std::sqrt(0.01f + 0.04f + 0.09f + 0.81f);
    const Quaternionf world(0.1f / n, 0.2f / n, 0.3f / n, 0.9f / n);
    child->SetRotation(world);
    const Quaternionf local = child->GetLocalRotation();
    EXPECT_NEAR(local.x, world.x, 1e-6f);
    EXPECT_NEAR(local.y, -world.y, 1e-6f);
    EXPECT_NEAR(local.z, -world.z, 1e-6f);
    EXPECT_NEAR(local.w, world.w, 1e-6f);
}

// A chain deeper than the walks keep inline: the root's record still applies first and every level
// once.
TEST_F(TransformWalks, DeepChainsApplyEveryLevelFromTheRoot)
{
    Transform* root = Root("R");
    root->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Transform* t = root;
    const int kDepth = 100;
    for (int i = 0; i < kDepth; ++i)
    {
        t = MakeTransform("L", t);
        t->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    }
    // Each level sits one parent unit further along x: 2 world units per level under the root's scale.
    const Vector3f world(2.0f * kDepth + 4.0f, 6.0f, 0.0f);
    ExpectNear(t->InverseTransformPoint(world), Vector3f(2.0f, 3.0f, 0.0f));
    TransformAccess a = t->GetTransformAccess();
    Vector3f p = world;
    InverseTransformPointInHierarchy(*a.hierarchy, static_cast<int32_t>(a.index), p);
    ExpectNear(p, Vector3f(2.0f, 3.0f, 0.0f));

    Transform* leaf = MakeTransform("Leaf", t);
    leaf->SetPosition(world);
    ExpectNear(leaf->GetLocalPosition(), Vector3f(2.0f, 3.0f, 0.0f));
    ExpectNear(leaf->GetPosition(), world, 1e-3f);
}

// The refined reciprocal: exact for powers of two (a unit scale divides by exactly 1), within one
// unit in the last place elsewhere, and 0 where a division would give an infinity or NaN.
TEST_F(TransformWalks, ScaleReciprocalIsExactForPowersOfTwo)
{
    for (float s : {1.0f, 2.0f, 0.5f, -4.0f, 1024.0f, -0.125f})
        EXPECT_EQ(HierarchyScaleReciprocal(s), 1.0f / s) << s;
    for (float s : {3.0f, -7.0f, 0.1f, 1e-9f, 3e37f, 123.456f})
    {
        const float exact = 1.0f / s;
        EXPECT_LE(std::fabs(HierarchyScaleReciprocal(s) - exact), std::fabs(exact) * 1.2e-7f) << s;
    }
    for (float s : {0.0f, -0.0f, 9e-10f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(HierarchyScaleReciprocal(s), 0.0f) << s;

    // A world position written below unscaled parents reads back unchanged.
    Transform* p = Root("P");
    p->SetLocalPosition(Vector3f(0.25f, -3.0f, 8.0f));
    Transform* c = MakeTransform("C", p);
    c->SetPosition(Vector3f(5.1f, 7.3f, -2.9f));
    EXPECT_EQ(c->GetLocalPosition(), Vector3f(5.1f - 0.25f, 7.3f + 3.0f, -2.9f - 8.0f));
}
