// vivov: own unit (its file-scope names clash with other test files in a batch)
// World-space math, setters and their change flagging.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/tests/TransformTestSupport.h"

namespace
{
const float kPi = 3.14159265358979f;

Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-4f)
{
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(d, 1.0f, eps) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " " << b.w;
}

class TransformMath : public ::testing::Test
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
    std::vector<Transform*> m_Roots;
};
} // namespace

TEST_F(TransformMath, RootWorldValuesAreItsLocalValues)
{
    Transform* r = Root("R");
    r->SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(r->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(r->GetPosition(), Vector3f(1, 2, 3));
}

TEST_F(TransformMath, ScaleThenRotateThenTranslatePerLevel)
{
    Transform* p = Root("P");
    p->SetLocalPosition(Vector3f(1, 0, 0));
    p->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), kPi / 2));
    p->SetLocalScale(Vector3f(2, 2, 2));
    Transform* c = MakeTransform("C", p);
    c->SetLocalPosition(Vector3f(1, 0, 0));
    ExpectNear(c->GetPosition(), Vector3f(1, 2, 0));
    ExpectNear(c->TransformPoint(Vector3f(0, 0, 0)), Vector3f(1, 2, 0));
    ExpectNear(c->GetLocalToWorldMatrix().MultiplyPoint3(Vector3f(0, 1, 0)), c->TransformPoint(Vector3f(0, 1, 0)));
}

TEST_F(TransformMath, MirroredParentsFixUpTheChildRotation)
{
    Transform* p = Root("P");
    p->SetLocalScale(Vector3f(-1, 1, 1));
    Transform* c = MakeTransform("C", p);
    const Quaternionf q = AxisAngle(Normalize(Vector3f(1, 2, 3)), 0.7f);
    c->SetLocalRotation(q);
    const Quaternionf local = c->GetLocalRotation();
    const Quaternionf w = c->GetRotation();
    EXPECT_FLOAT_EQ(w.x, local.x);
    EXPECT_FLOAT_EQ(w.y, -local.y);
    EXPECT_FLOAT_EQ(w.z, -local.z);
    EXPECT_FLOAT_EQ(w.w, local.w);

    p->SetLocalScale(Vector3f(-1, -1, 1));
    const Quaternionf w2 = c->GetRotation();
    EXPECT_FLOAT_EQ(w2.x, -local.x);
    EXPECT_FLOAT_EQ(w2.y, -local.y);
    EXPECT_FLOAT_EQ(w2.z, local.z);
}

TEST_F(TransformMath, LossyScaleAndZeroScaleInverse)
{
    Transform* p = Root("P");
    p->SetLocalScale(Vector3f(0.5f, 1, 1));
    Transform* c = MakeTransform("C", p);
    c->SetLocalScale(Vector3f(2, 3, 4));
    ExpectNear(c->GetWorldScaleLossy(), Vector3f(1, 3, 4), 1e-6f);

    p->SetLocalScale(Vector3f(0, 1, 1));
    const Vector3f local = c->InverseTransformPoint(Vector3f(5, 6, 7));
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_TRUE(std::isfinite(local.y) && std::isfinite(local.z));
    const Matrix4x4f w2l = c->GetWorldToLocalMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(w2l.m_Data[i]));
    EXPECT_EQ(w2l.Get(0, 0), 0.0f);
}

TEST_F(TransformMath, LocalRotationsAreNormalised)
{
    Transform* r = Root("R");
    r->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(r->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    r->SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(r->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(TransformMath, UnchangedValuesFlagAndQueueNothing)
{
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    TransformChangeDispatch::Handle sys = d.RegisterSystem("test", TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation);
    Transform* r = Root("R");
    TransformHierarchy* h = r->GetHierarchyInternal();
    d.SetSystemInterested(*h, r->GetTransformIndexInternal(), sys, true);
    r->SetLocalPosition(Vector3f(1, 2, 3));
    r->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), 0.5f));
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    d.GetChangedTransforms(sys, out);
    ASSERT_EQ(h->pendingSlot, -1) << "only the exempt bit is left";

    r->SetLocalPosition(Vector3f(1, 2, 3));
    const Quaternionf q = r->GetLocalRotation();
    r->SetLocalRotation(q);
    EXPECT_EQ(h->changed[0] & (1ull << sys), 0u);
    EXPECT_EQ(h->pendingSlot, -1);

    r->SetLocalRotation(-q); // the same rotation, another quaternion: a change
    EXPECT_NE(h->changed[0] & (1ull << sys), 0u);
    EXPECT_NE(h->pendingSlot, -1);
    d.GetChangedTransforms(sys, out);
    d.UnregisterSystem(&sys);
}

TEST_F(TransformMath, SettersFlagTheRowsOfTheirKinds)
{
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    TransformChangeDispatch::Handle pos = d.RegisterSystem("pos", TransformChangeDispatch::kPosition);
    TransformChangeDispatch::Handle local = d.RegisterSystem("local", TransformChangeDispatch::kLocal);
    TransformChangeDispatch::Handle scale = d.RegisterSystem("scale", TransformChangeDispatch::kScale);
    Transform* p = Root("P");
    Transform* c = MakeTransform("C", p);
    TransformHierarchy* h = p->GetHierarchyInternal();
    for (TransformChangeDispatch::Handle s : {pos, local, scale})
        for (uint32_t i = 0; i < 2; ++i)
            d.SetSystemInterested(*h, i, s, true);
    const uint64_t P = 1ull << pos, L = 1ull << local, S = 1ull << scale;
    const uint32_t cs = c->GetTransformIndexInternal();

    p->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(h->changed[0] & (P | L | S), L | S);
    EXPECT_EQ(h->changed[cs] & (P | L | S), P | S);
    for (uint32_t i = 0; i < 2; ++i)
        h->changed[i] = 0;
    p->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), 1.0f));
    EXPECT_EQ(h->changed[0] & (P | L | S), L);
    EXPECT_EQ(h->changed[cs] & (P | L | S), P);
    for (uint32_t i = 0; i < 2; ++i)
        h->changed[i] = 0;
    c->SetLocalPositionExcluding(Vector3f(3, 0, 0), P);
    EXPECT_EQ(h->changed[cs] & (P | L | S), L);

    dynamic_array<TransformAccess> out(kMemTempAlloc);
    d.GetChangedTransforms(pos, out);
    d.UnregisterSystem(&pos);
    d.UnregisterSystem(&local);
    d.UnregisterSystem(&scale);
}

TEST_F(TransformMath, DirectionsIgnoreOwnScaleButNotTheParentsSign)
{
    Transform* p = Root("P");
    Transform* c = MakeTransform("C", p);
    c->SetLocalScale(Vector3f(-3, 2, 5));
    ExpectNear(c->TransformDirection(Vector3f(1, 0, 0)), Vector3f(1, 0, 0), 1e-6f);
    p->SetLocalScale(Vector3f(-2, 1, 1));
    ExpectNear(c->TransformDirection(Vector3f(1, 0, 0)), Vector3f(-1, 0, 0), 1e-6f);
    ExpectNear(c->InverseTransformDirection(Vector3f(-1, 0, 0)), Vector3f(1, 0, 0), 1e-6f);
}

TEST_F(TransformMath, RotateAroundAndLookAtDegenerateInputs)
{
    Transform* r = Root("R");
    const Quaternionf q = AxisAngle(Normalize(Vector3f(0, 1, 1)), 0.3f);
    r->SetLocalRotation(q);
    const Quaternionf before = r->GetLocalRotation();
    r->RotateAround(Vector3f(0, 0, 0), 1.0f);
    ExpectSameRotation(r->GetLocalRotation(), before, 1e-6f);
    r->LookAt(r->GetPosition(), Vector3f(0, 1, 0));
    ExpectSameRotation(r->GetLocalRotation(), before, 1e-6f);

    r->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    r->RotateAround(Vector3f(0, 2, 0), kPi / 2);
    ExpectNear(r->TransformDirection(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-3f);
    r->LookAt(Vector3f(0, 0, -5), Vector3f(0, 1, 0));
    ExpectNear(r->TransformDirection(Vector3f(0, 0, 1)), Vector3f(0, 0, -1), 1e-4f);
}

// Random trees: every world query agrees with the matrices, and every world setter round-trips.
TEST_F(TransformMath, WorldQueriesAndSettersAgreeOnRandomTrees)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_real_distribution<float> s(0.5f, 2.0f);
    for (int tree = 0; tree < 20; ++tree)
    {
        Transform* r = Root("R");
        Transform* t = r;
        for (int depth = 0; depth < 4; ++depth)
        {
            t->SetLocalPosition(Vector3f(u(rng) * 3, u(rng) * 3, u(rng) * 3));
            t->SetLocalRotation(AxisAngle(Normalize(Vector3f(u(rng), u(rng), u(rng) + 2.0f)), u(rng) * 3));
            const float k = s(rng);
            t->SetLocalScale(tree % 2 == 0 ? Vector3f(k, k, k) : Vector3f(k, k, tree % 4 == 1 ? -k : k));
            t = MakeTransform("x", t);
        }
        const Vector3f point(u(rng), u(rng), u(rng));
        const Matrix4x4f l2w = t->GetLocalToWorldMatrix();
        const Matrix4x4f w2l = t->GetWorldToLocalMatrix();
        ExpectNear(l2w.MultiplyPoint3(point), t->TransformPoint(point), 1e-3f);
        ExpectNear(w2l.MultiplyPoint3(t->TransformPoint(point)), point, 1e-3f);
        ExpectNear(t->InverseTransformPoint(t->TransformPoint(point)), point, 1e-3f);
        ExpectNear(t->GetPosition(), l2w.GetPosition(), 1e-4f);

        const Vector3f target(u(rng) * 5, u(rng) * 5, u(rng) * 5);
        const Quaternionf rotation = AxisAngle(Normalize(Vector3f(u(rng), 1.0f, u(rng))), u(rng) * 2);
        t->SetPosition(target);
        ExpectNear(t->GetPosition(), target, 1e-3f);
        if (tree % 4 != 1) // a mirrored chain cannot take every world rotation exactly
        {
            t->SetRotation(rotation);
            ExpectSameRotation(t->GetRotation(), rotation, 1e-3f);
            t->SetPositionAndRotation(-target, Conjugate(rotation));
            ExpectNear(t->GetPosition(), -target, 1e-3f);
            ExpectSameRotation(t->GetRotation(), Conjugate(rotation), 1e-3f);
        }
    }
}
