#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/SkinnedBoneCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
bool SilentConsole(int32_t, const char*, va_list)
{
    return false;
}

// Object model start-up: classes, type indices, messages, the transform dispatchers and a job queue.
class ObjectModelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetConsoleHook(&SilentConsole);
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterMessageStaticInit();
        RegisterTransformDispatchStaticInit();
        RegisterTransformAccessRegistryStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        CreateJobQueue("Job", "Worker", 2);
        BindBaseClasses();
        BindGameObjectClasses();
        BindTransformClasses();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        GetMessageHandler().Initialize(&NativeType::Object);
        ManagerContext::Initialize();
        GetTypeRegistry().CallStaticInitialize();
        GetMessageHandler().BuildSupportTable();
    }
    void TearDown() override { DestroyJobQueue(); }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

Transform* MakeTransform(const char* name, Transform* parent)
{
    const char* names[] = {"Transform", nullptr};
    GameObject* go = CreateNamedGameObject(name, names);
    Transform* t = go->QueryComponent<Transform>();
    if (parent != nullptr)
        t->SetParent(parent, Transform::kLocalPositionStays);
    return t;
}

void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-4f) << what << " element " << i;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// A chain root -> b1 -> b2 -> ... with rotations, scales and offsets, described for the cache.
struct Rig
{
    std::vector<Transform*> nodes; // nodes[0] is the root
    std::vector<int32_t> boneIds;  // every node but the root
    SkinnedRendererData renderer;

    explicit Rig(uint32_t count)
    {
        nodes.push_back(MakeTransform("Root", nullptr));
        for (uint32_t i = 1; i < count; ++i)
        {
            Transform* t = MakeTransform("Bone", nodes[i - 1]);
            t->SetLocalPosition(Vector3f(0.5f * i, 1.0f, -0.25f * i));
            t->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.6f, 0.8f), 0.1f * i));
            t->SetLocalScale(Vector3f(1.0f, 1.0f + 0.01f * i, 0.99f));
            nodes.push_back(t);
            boneIds.push_back(t->GetInstanceID());
        }
        renderer.bones = boneIds.data();
        renderer.boneListLength = static_cast<uint32_t>(boneIds.size());
        renderer.meshBoneCount = renderer.boneListLength;
        renderer.gameObject = nodes[0]->GetGameObject();
    }

    SkinnedBoneCache::Description* Describe() const
    {
        const uint32_t n = static_cast<uint32_t>(nodes.size());
        SkinnedBoneCache::Description* d = SkinnedBoneCache::CreateDescription(n, n - 1);
        d->changed = true;
        d->rootKey = nodes[0]->GetGameObject()->GetInstanceID();
        d->hierarchy = nodes[0]->GetTransformAccess().hierarchy;
        for (uint32_t k = 0; k < n; ++k)
        {
            d->parents[k] = k == 0 ? -1 : static_cast<int32_t>(k - 1);
            d->storageSlots[k] = nodes[k]->GetTransformAccess().index;
            if (k > 0)
                d->boneNodes[k - 1] = k;
        }
        return d;
    }
};
}

TEST(SkinnedBoneCache, CachedMatricesMatchTheTransforms)
{
    Rig rig(6);
    SkinnedBoneCache cache;
    cache.AddSlot(&rig.renderer, rig.Describe());
    ASSERT_EQ(rig.renderer.cacheSlot, 0);

    std::vector<Matrix4x4f> cached(5), looked(5);
    EXPECT_TRUE(cache.GetBoneWorldMatrices(&rig.renderer, cached.data(), 5)); // the changed flag
    cache.SetSlotInvalid(rig.renderer.cacheSlot, true);
    EXPECT_TRUE(cache.GetBoneWorldMatrices(&rig.renderer, looked.data(), 5));
    for (int i = 0; i < 5; ++i)
        ExpectMatrixNear(cached[i], looked[i], "bone");

    // Skin matrices: root x bone x bind pose on both paths.
    Matrix4x4f root = Identity();
    root[12] = 3.0f;
    root[0] = 2.0f;
    std::vector<Matrix4x4f> bind(5, Identity());
    bind[2][13] = -1.5f;
    std::vector<Matrix4x4f> skinFallback(5), skinCached(5);
    EXPECT_TRUE(cache.GetSkinMatrices(&rig.renderer, root, bind.data(), skinFallback.data(), 5));
    cache.SetSlotInvalid(rig.renderer.cacheSlot, false);
    EXPECT_TRUE(cache.GetSkinMatrices(&rig.renderer, root, bind.data(), skinCached.data(), 5));
    for (int i = 0; i < 5; ++i)
        ExpectMatrixNear(skinCached[i], skinFallback[i], "skin");

    // More bones asked for than described.
    std::vector<Matrix4x4f> six(6);
    EXPECT_FALSE(cache.GetBoneWorldMatrices(&rig.renderer, six.data(), 6));
}

TEST(SkinnedBoneCache, ScratchSpaceFromStackUpTo31Nodes)
{
    SkinnedBoneCache cache;
    Rig small(31), big(32);
    cache.AddSlot(&small.renderer, small.Describe());
    cache.AddSlot(&big.renderer, big.Describe());
    std::vector<Matrix4x4f> out(31);
    const uint64_t before = SkinnedBoneCache::GetHeapScratchCount();
    cache.GetBoneWorldMatrices(&small.renderer, out.data(), 30);
    EXPECT_EQ(SkinnedBoneCache::GetHeapScratchCount(), before);
    cache.GetBoneWorldMatrices(&big.renderer, out.data(), 31);
    EXPECT_EQ(SkinnedBoneCache::GetHeapScratchCount(), before + 1);
}

TEST(SkinnedBoneCache, FallbackWritesIdentityForMissingBones)
{
    Rig rig(3);
    std::vector<int32_t> ids = {rig.boneIds[0], 987654321, rig.boneIds[1]};
    rig.renderer.bones = ids.data();
    rig.renderer.boneListLength = 3;
    SkinnedBoneCache cache;
    std::vector<Matrix4x4f> out(3);
    out[1][0] = 5.0f;
    EXPECT_TRUE(cache.GetBoneWorldMatrices(&rig.renderer, out.data(), 3));
    ExpectMatrixNear(out[1], Identity(), "missing bone");
    ExpectMatrixNear(out[2], rig.nodes[2]->GetLocalToWorldMatrix(), "found bone");

    std::vector<int32_t> none = {987654321, 987654323};
    rig.renderer.bones = none.data();
    rig.renderer.boneListLength = 2;
    EXPECT_FALSE(cache.GetBoneWorldMatrices(&rig.renderer, out.data(), 2));
    EXPECT_FALSE(cache.GetBoneWorldMatrices(&rig.renderer, out.data(), 0));
    EXPECT_FALSE(cache.GetBoneWorldMatrices(&rig.renderer, out.data(), 3)); // list too short
}

namespace
{
int g_HookCalls = 0;
bool g_PrepareFails = false;
void* Prepare(SkinnedRendererData*, Matrix4x4f*, uint32_t)
{
    static int record;
    return g_PrepareFails ? nullptr : &record;
}
void Hook(void*)
{
    ++g_HookCalls;
}
}

TEST(SkinnedBoneCache, RenderersWithoutBoneListAskTheAnimationModule)
{
    SkinnedRendererData r;
    r.meshBoneCount = 4;
    SkinnedBoneCache cache;
    Matrix4x4f out[4];
    EXPECT_FALSE(cache.GetBoneWorldMatrices(&r, out, 4)); // no animation module
    SetPrepareBoneMatrixRequest(&Prepare);
    SetBoneMatrixHook(&Hook);
    EXPECT_TRUE(cache.GetBoneWorldMatrices(&r, out, 4));
    EXPECT_EQ(g_HookCalls, 1);
    g_PrepareFails = true;
    EXPECT_FALSE(cache.GetBoneWorldMatrices(&r, out, 4));
    EXPECT_EQ(g_HookCalls, 1);
    SetPrepareBoneMatrixRequest(nullptr);
    SetBoneMatrixHook(nullptr);
}

namespace
{
void IgnoreChanges(const TransformAccess*, uint32_t) {}
}

TEST(SkinnedBoneCache, RemovingSlotsClearsInterestsWhenNoLongerShared)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    SkinnedBoneCache cache;
    cache.rootBoneInterestSystem = dispatch.RegisterSystem("SkinRoot", TransformHierarchyChangeDispatch::kParentChanged, &IgnoreChanges);
    cache.rendererInterestSystem = dispatch.RegisterSystem("SkinRenderer", TransformHierarchyChangeDispatch::kParentChanged, &IgnoreChanges);

    Rig rig(3);
    SkinnedRendererData second = rig.renderer;
    second.gameObject = rig.nodes[1]->GetGameObject();
    cache.AddSlot(&rig.renderer, rig.Describe());
    cache.AddSlot(&second, rig.Describe()); // same root key
    const TransformAccess root = rig.nodes[0]->GetTransformAccess();
    const TransformAccess own = rig.nodes[1]->GetTransformAccess();
    dispatch.SetSystemInterested(*root.hierarchy, root.index, cache.rootBoneInterestSystem, true);
    dispatch.SetSystemInterested(*own.hierarchy, own.index, cache.rendererInterestSystem, true);

    SkinnedRendererData none;
    cache.RemoveRenderer(&none); // slot -1: untouched
    EXPECT_EQ(cache.GetInvalidCount(), 0);

    cache.RemoveRenderer(&second);
    EXPECT_EQ(second.cacheSlot, -1);
    EXPECT_EQ(cache.GetDescription(1), nullptr);
    EXPECT_TRUE(cache.IsSlotInvalid(1));
    EXPECT_TRUE(dispatch.GetSystemInterested(*root.hierarchy, root.index, cache.rootBoneInterestSystem));
    EXPECT_FALSE(dispatch.GetSystemInterested(*own.hierarchy, own.index, cache.rendererInterestSystem));

    cache.RemoveRenderer(&rig.renderer);
    EXPECT_FALSE(dispatch.GetSystemInterested(*root.hierarchy, root.index, cache.rootBoneInterestSystem));
    EXPECT_EQ(cache.GetInvalidCount(), 2);

    // A freed slot is handed out again; the renderer that left it does not read it.
    SkinnedRendererData third = rig.renderer;
    cache.AddSlot(&third, rig.Describe());
    EXPECT_EQ(third.cacheSlot, 0);
    EXPECT_FALSE(cache.IsSlotInvalid(0));
    dispatch.UnregisterSystem(&cache.rootBoneInterestSystem);
    dispatch.UnregisterSystem(&cache.rendererInterestSystem);
}
