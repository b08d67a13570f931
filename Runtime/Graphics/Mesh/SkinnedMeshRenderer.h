#pragma once
// SkinnedMeshRenderer: the renderer (type 2) of meshes deformed by bones and blend shapes, built as
// far as skinning preparation reads it: its mesh, root bone, bones, quality and blend-shape weights,
// the skin pose it prepares for a skinning job, and its binding to the skeleton of the Animator on
// its game object or above it, through which skinning commands map the mesh's bones onto the
// animated hierarchy. The engine's class list has no entry for it, so it has no class record and no
// stored form: code creates it on a game object (Create) and it reports the Renderer class.

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Rendering/SkinnedBoneCache.h"
#include "Runtime/Transform/TransformHierarchy.h"

class Mesh;
class SkinnedMeshRenderer;
struct MeshGeometry;

// What a skinned renderer asks of the Animator it binds to: the skeleton index of a bone name hash
// and the mapping of an array of hashes (each false when a hash names no node). The animation module
// installs them; without them nothing binds. The animator announces through its object events
// (code 3) that it tears its bindings down.
struct SkinnedAnimatorAccess
{
    bool (*getSkeletonIndex)(Vivov::Component& animator, uint32_t boneNameHash, uint16_t& index) = nullptr;
    bool (*mapBoneHashes)(Vivov::Component& animator, const uint32_t* boneNameHashes, size_t count, uint16_t* indices) = nullptr;
};
inline constexpr int32_t kAnimatorUnbindEvent = 3;
void SetSkinnedAnimatorAccess(const SkinnedAnimatorAccess& access);
const SkinnedAnimatorAccess& GetSkinnedAnimatorAccess();

// What a skinning job needs to pose the renderer's bones from the animator's skeleton.
struct SkinningCommand
{
    Vivov::Component* animator = nullptr; // the bound Animator
    const uint16_t* boneMapping = nullptr; // one skeleton index per bone of the mesh
    uint16_t rootBoneIndex = 0;
    uint32_t count = 0;
    MeshGeometry* geometry = nullptr; // referenced when the caller asked for it
    int32_t value = 0;
    TransformAccess animatorTransform; // hierarchy and index of the animator's transform
    uint8_t flag = 1;
    Matrix4x4f* skinMatrices = nullptr;

    // Stores the destination; one that is not 16-byte aligned is reported (and kept).
    void SetSkinMatrices(Matrix4x4f* destination);
    // Drops the geometry reference and frees the command (none is accepted).
    static void Destroy(SkinningCommand* command);
};

// The animation module's pose evaluation that fills a command's skin matrices; null without one,
// and then no skinning command is made.
typedef void (*SkinningPoseEvaluation)(SkinningCommand& command);
void SetSkinningPoseEvaluation(SkinningPoseEvaluation evaluation);
SkinningPoseEvaluation GetSkinningPoseEvaluation();

// The process-wide helper of skinned renderers: skin matrices from a renderer's bones (through the
// bone cache, or the animator's skeleton for renderers without a bone list), the blend-shape scratch
// object lent to poses, and the notice that a renderer let go of its animator.
class SkinnedMeshManager
{
public:
    SkinnedBoneCache& GetBoneCache() { return m_BoneCache; }
    void* GetBlendShapeScratch() { return &m_BlendShapeScratch; }
    // Root matrix x bone world matrix x bind pose for each bone; false leaves `out` untouched.
    bool ComputeSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f* bindPoses, Matrix4x4f* out, uint32_t count);
    // The renderer's cached bone description described the old binding: it goes.
    void AnimatorUnbound(SkinnedMeshRenderer& renderer);
    uint32_t GetUnboundCount() const { return m_UnboundCount; }

private:
    SkinnedBoneCache m_BoneCache;
    dynamic_array<float> m_BlendShapeScratch{kMemTempJobAlloc};
    uint32_t m_UnboundCount = 0;
};
SkinnedMeshManager& GetSkinnedMeshManager();

class SkinnedMeshRenderer : public Renderer
{
public:
    typedef Renderer Super;

    explicit SkinnedMeshRenderer(MemLabelId label);
    ~SkinnedMeshRenderer() override;

    // A new renderer on the game object, reset and awake (the component-adding steps of the object
    // model for a class without a record).
    static SkinnedMeshRenderer* Create(GameObject& gameObject);

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    // No node: the deformation job that would make the skinned vertices is not part of this engine.
    int AddAsRenderNode(RenderNode*, const RenderNodeFillArgs&) override { return -1; }

    // ---- fields ----
    void SetMesh(int32_t meshInstanceID);
    int32_t GetMeshID() const { return m_MeshID; }
    // Resolves the mesh instance ID (and caches the result).
    Mesh* GetMesh();
    void SetRootBone(int32_t transformInstanceID) { m_RootBoneID = transformInstanceID; }
    int32_t GetRootBoneID() const { return m_RootBoneID; }
    // The live root bone, else the renderer's render transform.
    Transform* GetRootBoneTransform() const;
    // Instance IDs of the bone transforms (empty: the bones come from the animator's skeleton).
    void SetBones(const int32_t* transformInstanceIDs, uint32_t count);
    const dynamic_array<int32_t>& GetBones() const { return m_Bones; }
    // 0: the quality level decides; else the bone influence count.
    void SetQuality(int32_t quality) { m_Quality = quality; }
    int32_t GetQuality() const { return m_Quality; }
    void SetBlendShapeWeights(const float* weights, uint32_t count);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    void SetAllowPoseReuse(bool allow) { m_AllowPoseReuse = allow; }
    SkinPose* GetCachedPose() const { return m_CachedPose; }
    JobFence& GetSkinningFence() { return m_SkinningFence; }

    // ---- skinning preparation ----
    int GetBoneInfluenceCount(bool allowQualitySettings);
    int GetActiveBlendShapeCount();
    // The bind poses of the mesh (0 without a mesh).
    uint32_t GetBoneCount();
    // A pose for one skinned draw (one reference for the caller), or none.
    SkinPose* PrepareSkinPose(SkinnedMeshManager& manager);
    // A command for the animator's pose evaluation, or none without a binding or an evaluation.
    SkinningCommand* CreateSkinningCommand(Matrix4x4f* skinMatrices, uint32_t count, bool useGeometry, int32_t value);

    // ---- animator binding ----
    void BindAnimator();
    void UnbindAnimator();
    Vivov::Component* GetBoundAnimator() const { return m_Animator; }
    const dynamic_array<uint16_t>& GetBoneMapping() const { return m_BoneMapping; }
    uint32_t GetBoneMappingLength() const { return m_BoneMappingLength; }
    uint16_t GetRootBoneIndex() const { return m_RootBoneIndex; }

    // What the bone cache reads of the renderer (refreshed before each use).
    SkinnedRendererData& GetBoneCacheData();
    static SkinnedMeshRenderer* FromBoneCacheData(SkinnedRendererData* data);

    // Renderer type 2 with the renderer update registry and the bone-matrix requests of the bone
    // cache; run with the mesh renderer's class start-up.
    static void InitializeClass();
    static void CleanupClass();

private:
    static void OnAnimatorEvent(void* userData, Object* sender, int32_t eventCode);
    void UpdateLocalBounds();

    struct BoneCacheEntry : SkinnedRendererData
    {
        SkinnedMeshRenderer* owner = nullptr;
    };

    int32_t m_MeshID = 0;
    Mesh* m_CachedMesh = nullptr;
    int32_t m_RootBoneID = 0;
    dynamic_array<int32_t> m_Bones{kMemRenderer};
    int32_t m_Quality = 0;
    dynamic_array<float> m_BlendShapeWeights{kMemRenderer};
    Vivov::Component* m_Animator = nullptr;
    dynamic_array<uint16_t> m_BoneMapping{kMemRenderer};
    uint32_t m_BoneMappingLength = 0;
    uint16_t m_RootBoneIndex = 0;
    JobFence m_SkinningFence;
    SkinPose* m_CachedPose = nullptr;
    bool m_AllowPoseReuse = false;
    BoneCacheEntry m_BoneCacheEntry;
};
