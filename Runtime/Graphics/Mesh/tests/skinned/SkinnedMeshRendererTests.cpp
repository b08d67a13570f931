// Skinned renderers on game objects: binding the mesh's bones to the skeleton of the animator above
// (a stand-in animator class answers the skeleton queries from a list of node hashes), letting go
// when the animator tears its bindings down, skinning commands, and skin poses with matrices from
// the renderer's bones.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Hash.h"
#include "tests/support/TestStartup.h"

namespace
{
// The animator: a skeleton of node hashes; TearDown raises the unbind event as the real one does.
class FakeAnimator : public Behaviour
{
    DECLARE_NATIVE_CLASS(FakeAnimator, Behaviour, Animator)
public:
    explicit FakeAnimator(MemLabelId label) : Behaviour(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void CleanupBeforeDestroy() override
    {
        TearDown();
        Super::CleanupBeforeDestroy();
    }
    void TearDown() { Object::InvokeEvent(this, kAnimatorUnbindEvent); }
    void SetSkeleton(std::vector<uint32_t> nodes)
    {
        TearDown();
        skeleton = std::move(nodes);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    std::vector<uint32_t> skeleton;
};

bool SkeletonIndex(Vivov::Component& animator, uint32_t hash, uint16_t& index)
{
    const std::vector<uint32_t>& nodes = static_cast<FakeAnimator&>(animator).skeleton;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == hash)
        {
            index = static_cast<uint16_t>(i);
            return true;
        }
    return false;
}

bool MapBones(Vivov::Component& animator, const uint32_t* hashes, size_t count, uint16_t* indices)
{
    for (size_t i = 0; i < count; ++i)
        if (!SkeletonIndex(animator, hashes[i], indices[i]))
            return false;
    return true;
}

class SkinnedEnvironment : public ::testing::Environment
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
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindMeshClasses();
            BindMeshComponentClasses();
            NativeClassBinding animator;
            animator.factory = &ProduceNativeObject<FakeAnimator>;
            animator.size = sizeof(FakeAnimator);
            BindNativeClass(NativeType::Animator, animator);
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        SkinnedAnimatorAccess access;
        access.getSkeletonIndex = &SkeletonIndex;
        access.mapBoneHashes = &MapBones;
        SetSkinnedAnimatorAccess(access);
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new SkinnedEnvironment);

uint32_t Crc(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}

// Bone name hashes of the test mesh.
constexpr uint32_t kArm = 0xA0A0u;
constexpr uint32_t kHand = 0xB0B0u;

std::vector<SkinningCommand*> g_Evaluated;
void RecordEvaluation(SkinningCommand& command)
{
    g_Evaluated.push_back(&command);
}

class SkinnedRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        SetSkinningPoseEvaluation(nullptr);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        GetRendererRegistry().ApplyPendingChanges();
        TestLog::Close();
    }
    GameObject* MakeObject(const char* name, Transform* parent = nullptr, bool animator = false)
    {
        const char* withAnimator[] = {"Transform", "Animator", nullptr};
        const char* plain[] = {"Transform", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, animator ? withAnimator : plain);
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent, false);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    // One triangle weighted to bones 0 and 1, with the given bone name hashes and one identity bind
    // pose per bind-pose slot.
    Mesh* MakeMesh(std::vector<uint32_t> boneHashes, size_t bindPoses, uint32_t rootBoneHash = 0)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        m_Objects.push_back(mesh->GetInstanceID());
        const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(p, 3);
        const uint32_t tri[3] = {0, 1, 2};
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles, 0, 0);
        BoneWeights4 w[3];
        for (BoneWeights4& b : w)
        {
            b.weight[0] = 0.5f, b.weight[1] = 0.5f;
            b.boneIndex[0] = 0, b.boneIndex[1] = 1;
        }
        mesh->SetBoneWeights(w, 3);
        Matrix4x4f identity;
        identity.SetIdentity();
        mesh->GetBindPosesForWriting().resize_initialized(bindPoses, identity);
        mesh->GetBoneNameHashes().assign(boneHashes.data(), boneHashes.data() + boneHashes.size());
        mesh->SetRootBoneNameHash(rootBoneHash);
        return mesh;
    }
    // "Rig" (animator with the skeleton) above "Body" (the skinned renderer).
    struct Rig
    {
        FakeAnimator* animator;
        SkinnedMeshRenderer* renderer;
        Mesh* mesh;
    };
    Rig MakeRig(std::vector<uint32_t> skeleton, std::vector<uint32_t> boneHashes, size_t bindPoses)
    {
        GameObject* top = MakeObject("Rig", nullptr, true);
        GameObject* body = MakeObject("Body", top->QueryComponent<Transform>());
        Rig rig;
        rig.animator = top->QueryComponent<FakeAnimator>();
        rig.animator->SetSkeleton(std::move(skeleton));
        rig.mesh = MakeMesh(std::move(boneHashes), bindPoses);
        rig.renderer = SkinnedMeshRenderer::Create(*body);
        rig.renderer->SetMesh(rig.mesh->GetInstanceID());
        return rig;
    }

    std::vector<int32_t> m_Objects;
};
} // namespace

TEST_F(SkinnedRendererTest, BindingMapsTheBonesAndEndsWithTheAnimatorsTeardown)
{
    // Skeleton: an unrelated node, the body's path from the rig, then the two bones.
    Rig rig = MakeRig({7, Crc("Body"), kArm, kHand}, {kHand, kArm}, 2);
    SkinnedMeshRenderer& r = *rig.renderer;
    EXPECT_EQ(r.GetRendererType(), kRendererSkinnedMesh);
    r.BindAnimator();
    ASSERT_EQ(r.GetBoundAnimator(), rig.animator);
    EXPECT_EQ(r.GetRootBoneIndex(), 1);
    ASSERT_EQ(r.GetBoneMappingLength(), 2u);
    ASSERT_EQ(r.GetBoneMapping().size(), 2u);
    EXPECT_EQ(r.GetBoneMapping()[0], 3);
    EXPECT_EQ(r.GetBoneMapping()[1], 2);

    // A changed skeleton tears the animator's bindings down (event 3): the renderer lets go.
    const uint32_t unbound = GetSkinnedMeshManager().GetUnboundCount();
    rig.animator->SetSkeleton({Crc("Body"), kArm, kHand});
    EXPECT_EQ(r.GetBoundAnimator(), nullptr);
    EXPECT_EQ(r.GetBoneMappingLength(), 0u);
    EXPECT_TRUE(r.GetBoneMapping().empty());
    EXPECT_EQ(GetSkinnedMeshManager().GetUnboundCount(), unbound + 1);

    // Binding again against the new skeleton; then the animator's object goes away.
    r.BindAnimator();
    ASSERT_EQ(r.GetBoundAnimator(), rig.animator);
    EXPECT_EQ(r.GetRootBoneIndex(), 0);
    EXPECT_EQ(r.GetBoneMapping()[0], 2);
    DestroyWithoutChecks(rig.animator);
    EXPECT_EQ(r.GetBoundAnimator(), nullptr);
}

TEST_F(SkinnedRendererTest, BindingStopsOrKeepsOnlyTheLengthWhereTheSkeletonDoesNotFit)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> skeleton;
        std::vector<uint32_t> bones;
        size_t bindPoses;
        bool bound;
        uint32_t mappingLength;
        bool mappingStored;
        size_t bindposeErrors;
    };
    const Case cases[] = {
        {"all bones found", {Crc("Body"), kArm}, {kArm}, 1, true, 1, true, 0},
        {"a bone missing", {Crc("Body"), kArm}, {kArm, kHand}, 2, true, 2, false, 0},
        {"root not in the skeleton", {kArm, kHand}, {kArm}, 1, false, 0, false, 0},
        {"hashes and bind poses differ", {Crc("Body"), kArm}, {kArm}, 2, false, 0, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestLog::Clear();
        Rig rig = MakeRig(c.skeleton, c.bones, c.bindPoses);
        rig.renderer->BindAnimator();
        EXPECT_EQ(rig.renderer->GetBoundAnimator() != nullptr, c.bound);
        EXPECT_EQ(rig.renderer->GetBoneMappingLength(), c.mappingLength);
        EXPECT_EQ(!rig.renderer->GetBoneMapping().empty(), c.mappingStored);
        EXPECT_EQ(TestLog::Count("Bones do not match bindpose."), c.bindposeErrors);
    }

    // No animator anywhere above: nothing is bound.
    GameObject* alone = MakeObject("Alone");
    SkinnedMeshRenderer* r = SkinnedMeshRenderer::Create(*alone);
    r->SetMesh(MakeMesh({kArm}, 1)->GetInstanceID());
    r->BindAnimator();
    EXPECT_EQ(r->GetBoundAnimator(), nullptr);

    // The animator on the renderer's own object gives root index 0 without any lookup; the mesh's
    // own root bone hash is used instead of the path when it has one.
    GameObject* self = MakeObject("Self", nullptr, true);
    self->QueryComponent<FakeAnimator>()->SetSkeleton({kHand, kArm});
    SkinnedMeshRenderer* own = SkinnedMeshRenderer::Create(*self);
    own->SetMesh(MakeMesh({kArm}, 1)->GetInstanceID());
    own->BindAnimator();
    EXPECT_EQ(own->GetBoundAnimator(), self->QueryComponent<FakeAnimator>());
    EXPECT_EQ(own->GetRootBoneIndex(), 0);
    Rig hashed = MakeRig({kArm, kHand}, {kArm}, 1);
    hashed.mesh->SetRootBoneNameHash(kHand);
    hashed.renderer->BindAnimator();
    EXPECT_EQ(hashed.renderer->GetRootBoneIndex(), 1);

    // Without the animation module's skeleton queries nothing binds.
    const SkinnedAnimatorAccess saved = GetSkinnedAnimatorAccess();
    SetSkinnedAnimatorAccess(SkinnedAnimatorAccess());
    hashed.renderer->BindAnimator();
    EXPECT_EQ(hashed.renderer->GetBoundAnimator(), nullptr);
    SetSkinnedAnimatorAccess(saved);

    // A bound renderer destroyed first leaves nothing behind on the animator.
    hashed.renderer->BindAnimator();
    ASSERT_NE(hashed.renderer->GetBoundAnimator(), nullptr);
    DestroyWithoutChecks(hashed.renderer);
    hashed.animator->TearDown();
}

TEST_F(SkinnedRendererTest, SkinningCommandCarriesTheBindingOrIsRefused)
{
    Rig rig = MakeRig({Crc("Body"), kArm, kHand}, {kArm, kHand}, 2);
    alignas(16) Matrix4x4f matrices[3];
    // No pose evaluation in the animation module: no command (the binding is made all the same).
    EXPECT_EQ(rig.renderer->CreateSkinningCommand(matrices, 2, false, 0), nullptr);
    EXPECT_EQ(rig.renderer->GetBoundAnimator(), rig.animator);

    SetSkinningPoseEvaluation(&RecordEvaluation);
    rig.renderer->UnbindAnimator();
    MeshGeometry* geometry = const_cast<MeshGeometry*>(&rig.mesh->GetGeometry());
    const int32_t refs = geometry->GetRefCount();
    SkinningCommand* command = rig.renderer->CreateSkinningCommand(matrices, 2, true, 5);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->animator, rig.animator);
    ASSERT_NE(command->boneMapping, nullptr);
    EXPECT_EQ(command->boneMapping[1], 2);
    EXPECT_EQ(command->rootBoneIndex, 0);
    EXPECT_EQ(command->count, 2u);
    EXPECT_EQ(command->value, 5);
    EXPECT_EQ(command->flag, 1);
    EXPECT_EQ(command->geometry, geometry);
    EXPECT_EQ(geometry->GetRefCount(), refs + 1);
    EXPECT_EQ(command->animatorTransform.hierarchy, rig.animator->GetGameObject()->QueryComponent<Transform>()->GetTransformAccess().hierarchy);
    EXPECT_EQ(command->skinMatrices, matrices);
    EXPECT_EQ(TestLog::Count("Skin matrices must be 16-byte aligned"), 0u);
    // A destination off the 16-byte grid is reported and kept.
    Matrix4x4f* odd = reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(matrices) + 4);
    command->SetSkinMatrices(odd);
    EXPECT_EQ(command->skinMatrices, odd);
    EXPECT_EQ(TestLog::Count("Skin matrices must be 16-byte aligned"), 1u);
    SkinningCommand::Destroy(command);
    EXPECT_EQ(geometry->GetRefCount(), refs);

    // Without a bone list the bone cache asks the animator through a command.
    g_Evaluated.clear();
    EXPECT_TRUE(GetSkinnedMeshManager().GetBoneCache().GetBoneWorldMatrices(&rig.renderer->GetBoneCacheData(), matrices, 2));
    EXPECT_EQ(g_Evaluated.size(), 1u);
}

TEST_F(SkinnedRendererTest, SkinPoseTakesTheBoneMatricesAndIsReusedWhenAllowed)
{
    GameObject* body = MakeObject("Body");
    GameObject* boneA = MakeObject("A");
    GameObject* boneB = MakeObject("B");
    boneA->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
    boneB->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 2, 0));
    SkinnedMeshRenderer* r = SkinnedMeshRenderer::Create(*body);
    EXPECT_EQ(r->PrepareSkinPose(GetSkinnedMeshManager()), nullptr); // no mesh
    r->SetMesh(MakeMesh({kArm, kHand}, 2)->GetInstanceID());
    const int32_t bones[2] = {boneA->QueryComponent<Transform>()->GetInstanceID(), boneB->QueryComponent<Transform>()->GetInstanceID()};
    r->SetBones(bones, 2);
    EXPECT_EQ(r->GetBoneCount(), 2u);
    r->SetQuality(1);
    EXPECT_EQ(r->GetBoneInfluenceCount(true), 1);

    SkinPose* pose = r->PrepareSkinPose(GetSkinnedMeshManager());
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->boneInfluenceCount, 1u);
    // Identity bind poses and the renderer at the origin: each matrix is its bone's world matrix.
    EXPECT_FLOAT_EQ(pose->boneMatrices[0].Get(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(pose->boneMatrices[1].Get(1, 3), 2.0f);
    SkinPose::Release(pose);

    r->SetAllowPoseReuse(true);
    SkinPose* first = r->PrepareSkinPose(GetSkinnedMeshManager());
    SkinPose::Release(first);
    SkinPose* second = r->PrepareSkinPose(GetSkinnedMeshManager());
    EXPECT_EQ(second, first);
    EXPECT_EQ(r->GetCachedPose(), first);
    SkinPose::Release(second);
}
