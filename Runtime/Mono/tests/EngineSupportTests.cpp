// Object dereference, the hierarchy walks and the light cookie-size
// change.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"
#include "Runtime/Mono/LightCookieSize.h"
#include "Runtime/Mono/MonoBindings.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "platform/managed/Exceptions.h"

namespace
{
const float kNaN = std::nanf("");

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A root transform alone in its hierarchy with the given local values.
struct RootTransform
{
    GameObject* go;
    Transform* t;
    RootTransform(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        go = MakeGameObject("WalkRoot");
        t = go->QueryTransform();
        t->SetLocalPosition(position);
        t->SetLocalRotation(rotation);
        t->SetLocalScale(scale);
    }
    ~RootTransform() { Destroy(go); }
    TransformAccess Access() { return t->GetTransformAccess(); }
};
} // namespace

TEST(ObjectDereference, EmptyDestroyedAndLiveIDs)
{
    EXPECT_EQ(PPtrDereference(0), nullptr);
    GameObject* go = MakeGameObject("Referenced");
    const int32_t id = go->GetInstanceID();
    EXPECT_EQ(PPtrDereference(id), go);
    EXPECT_EQ(PPtr<GameObject>(id).Dereference(), go);
    Destroy(go);
    // A destroyed run-time object (negative ID) is gone without any load attempt.
    ASSERT_LT(id, 0);
    EXPECT_EQ(PPtrDereference(id), nullptr);
}

TEST(HierarchyWalks, PointAtTheRootDividesTheScaleSafely)
{
    struct Case
    {
        Vector3f scale;
        Vector3f expected;
    };
    const Case cases[] = {
        {Vector3f(2.0f, 0.0f, 0.5f), Vector3f(2.0f, 0.0f, 2.0f)},
        {Vector3f(1e-10f, -1e-10f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)},
        {Vector3f(-2.0f, 1.0f, 1.0f), Vector3f(-2.0f, 7.0f, 1.0f)},
        {Vector3f(1e-9f, 1.0f, 1.0f), Vector3f(4e9f, 7.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        RootTransform root(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), c.scale);
        TransformAccess a = root.Access();
        Vector3f p(4.0f, 7.0f, 1.0f);
        InverseTransformPointInHierarchy(*a.hierarchy, static_cast<int32_t>(a.index), p);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.z, c.expected.z);
        EXPECT_FALSE(std::isinf(p.x) || std::isnan(p.x));
    }
    EXPECT_EQ(HierarchyScaleReciprocal(0.0f), 0.0f);
    EXPECT_EQ(HierarchyScaleReciprocal(kNaN), 0.0f);
    EXPECT_EQ(HierarchyScaleReciprocal(INFINITY), 0.0f);
    EXPECT_FLOAT_EQ(HierarchyScaleReciprocal(3e37f), 1.0f / 3e37f);
    EXPECT_FLOAT_EQ(HierarchyScaleReciprocal(-4.0f), -0.25f);
}

TEST(HierarchyWalks, PointAndRotationThroughAncestorsMatchTheTransform)
{
    GameObject* a = MakeGameObject("WalkA");
    GameObject* b = MakeGameObject("WalkB");
    GameObject* c = MakeGameObject("WalkC");
    Transform* ta = a->QueryTransform();
    Transform* tb = b->QueryTransform();
    Transform* tc = c->QueryTransform();
    tb->SetParent(ta);
    tc->SetParent(tb);
    ta->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ta->SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    ta->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    tb->SetLocalPosition(Vector3f(-1.0f, 0.5f, 0.0f));
    tb->SetLocalRotation(Quaternionf(0.25881904f, 0.0f, 0.0f, 0.96592583f));
    tb->SetLocalScale(Vector3f(1.0f, 3.0f, 0.5f));
    tc->SetLocalPosition(Vector3f(0.0f, 0.0f, 4.0f));

    const Vector3f world(5.0f, -2.0f, 7.0f);
    TransformAccess access = tc->GetTransformAccess();
    Vector3f p = world;
    InverseTransformPointInHierarchy(*access.hierarchy, static_cast<int32_t>(access.index), p);
    ExpectNear(p, tc->InverseTransformPoint(world), 1e-4f);

    // A transform's own world rotation comes back as the identity (positive scales).
    Quaternionf q = tc->GetRotation();
    InverseTransformRotationInHierarchy(access, q);
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
    EXPECT_NEAR(q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(q.y, 0.0f, 1e-5f);
    EXPECT_NEAR(q.z, 0.0f, 1e-5f);
    Destroy(a);
}

TEST(HierarchyWalks, RotationMirrorsByTheScaleSigns)
{
    struct Case
    {
        Vector3f scale;
        Quaternionf expected;
    };
    const Quaternionf q(0.1f, 0.2f, 0.3f, 0.9f);
    const Case cases[] = {
        {Vector3f(-1.0f, 1.0f, 1.0f), Quaternionf(0.1f, -0.2f, -0.3f, 0.9f)},
        {Vector3f(-1.0f, -1.0f, 1.0f), Quaternionf(-0.1f, -0.2f, 0.3f, 0.9f)},
        {Vector3f(-1.0f, -1.0f, -1.0f), q},
        {Vector3f(1.0f, -0.0f, 1.0f), Quaternionf(-0.1f, 0.2f, -0.3f, 0.9f)},
        {Vector3f(1.0f, 1.0f, 1.0f), q},
    };
    for (const Case& c : cases)
    {
        RootTransform root(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), c.scale);
        // The transform's setter may fold the sign of a zero; write the record as the walk reads it.
        TransformAccess a = root.Access();
        a.hierarchy->trs[a.index].scale = c.scale;
        Quaternionf r = q;
        InverseTransformRotationInHierarchy(a, r);
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.z, c.expected.z);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
    }
}

namespace
{
// Lights that share one data record copy-on-write, and a log of the steps.
struct LightData
{
    int refCount = 1;
    float cookieSize = 10.0f;
};

struct FakeLight : LightCookieSizeTarget
{
    LightData* data;
    std::vector<std::string>* steps;
    bool hasCookie = false;
    FakeLight(LightData* d, std::vector<std::string>* s) : data(d), steps(s) { ++data->refCount; }
    void UnshareLightData() override
    {
        steps->push_back("unshare");
        if (data->refCount > 1)
        {
            --data->refCount;
            data = new LightData(*data);
            data->refCount = 1;
        }
    }
    void StoreCookieSize(float size) override
    {
        steps->push_back("store");
        data->cookieSize = size;
    }
    void CheckConsistency() override
    {
        steps->push_back("check");
        data->cookieSize = ClampCookieSize(data->cookieSize);
    }
    void NotifyLightChanged() override { steps->push_back("notify"); }
    void RefreshDerivedState() override
    {
        steps->push_back("refresh");
        hasCookie = data->cookieSize > 0.0f;
    }
};
} // namespace

TEST(LightCookieSize, StepsInOrderClampAndCopyOnWrite)
{
    LightData shared;
    std::vector<std::string> steps;
    FakeLight a(&shared, &steps);
    FakeLight b(&shared, &steps);
    SetLightCookieSize(a, -5.0f);
    EXPECT_EQ(steps, (std::vector<std::string>{"unshare", "store", "check", "notify", "refresh"}));
    EXPECT_EQ(a.data->cookieSize, 0.0f);
    EXPECT_FALSE(a.hasCookie);
    // The other light keeps the shared value.
    EXPECT_EQ(b.data, &shared);
    EXPECT_EQ(shared.cookieSize, 10.0f);
    SetLightCookieSize(b, 3.5f);
    EXPECT_EQ(b.data->cookieSize, 3.5f);
    EXPECT_TRUE(b.hasCookie);
    delete a.data;
    if (b.data != &shared)
        delete b.data;
}
