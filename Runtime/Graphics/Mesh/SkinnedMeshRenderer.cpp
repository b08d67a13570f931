#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/BaseClasses/MessageHandler.h"

namespace
{
SkinningPoseEvaluation g_PoseEvaluation = nullptr;
SkinnedAnimatorAccess g_AnimatorAccess;

// The bone cache's request for renderers whose bones come from the animator: a skinning command
// writing into the cache's output.
void* PrepareBoneMatrixRequest(SkinnedRendererData* data, Matrix4x4f* out, uint32_t count)
{
    SkinnedMeshRenderer* renderer = SkinnedMeshRenderer::FromBoneCacheData(data);
    return renderer != nullptr ? renderer->CreateSkinningCommand(out, count, false, 0) : nullptr;
}

void RunBoneMatrixRequest(void* request)
{
    SkinningCommand* command = static_cast<SkinningCommand*>(request);
    if (g_PoseEvaluation != nullptr)
        g_PoseEvaluation(*command);
    SkinningCommand::Destroy(command);
}
} // namespace

// ---- skinning command ----

void SkinningCommand::SetSkinMatrices(Matrix4x4f* destination)
{
    if ((reinterpret_cast<uintptr_t>(destination) & 15u) != 0)
        ErrorString("Skin matrices must be 16-byte aligned");
    skinMatrices = destination;
}

void SkinningCommand::Destroy(SkinningCommand* command)
{
    if (command == nullptr)
        return;
    if (command->geometry != nullptr)
        command->geometry->Release();
    VIVOV_DELETE(command, kMemTempJobAlloc);
}

void SetSkinnedAnimatorAccess(const SkinnedAnimatorAccess& access)
{
    g_AnimatorAccess = access;
}

const SkinnedAnimatorAccess& GetSkinnedAnimatorAccess()
{
    return g_AnimatorAccess;
}

void SetSkinningPoseEvaluation(SkinningPoseEvaluation evaluation)
{
    g_PoseEvaluation = evaluation;
}

SkinningPoseEvaluation GetSkinningPoseEvaluation()
{
    return g_PoseEvaluation;
}

// ---- manager ----

bool SkinnedMeshManager::ComputeSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f* bindPoses, Matrix4x4f* out, uint32_t count)
{
    if (bindPoses == nullptr || count == 0)
        return false;
    // Skinned vertices come out in the root bone's space.
    Transform* root = renderer.GetRootBoneTransform();
    Matrix4x4f rootMatrix;
    if (root != nullptr)
        rootMatrix = root->GetWorldToLocalMatrix();
    else
        rootMatrix.SetIdentity();
    return m_BoneCache.GetSkinMatrices(&renderer.GetBoneCacheData(), rootMatrix, bindPoses, out, count);
}

void SkinnedMeshManager::AnimatorUnbound(SkinnedMeshRenderer& renderer)
{
    m_BoneCache.RemoveRenderer(&renderer.GetBoneCacheData());
    ++m_UnboundCount;
}

SkinnedMeshManager& GetSkinnedMeshManager()
{
    static SkinnedMeshManager manager;
    return manager;
}

// ---- renderer ----

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label) : Renderer(kRendererSkinnedMesh, label)
{
    m_BoneCacheEntry.owner = this;
    UpdateLocalBounds();
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    UnbindAnimator();
    SkinPose::Release(m_CachedPose);
}

SkinnedMeshRenderer* SkinnedMeshRenderer::Create(GameObject& gameObject)
{
    void* memory = MallocWithLabel(sizeof(SkinnedMeshRenderer), kMemBaseObject, 16, "", __LINE__);
    SkinnedMeshRenderer* renderer = new (memory) SkinnedMeshRenderer(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(renderer);
    const int32_t id = renderer->GetInstanceID();
    gameObject.AddComponentInternal(renderer);
    renderer->Reset();
    renderer->ResetWithSmartDefaults();
    MessageArgument argument(&NativeType::Component, renderer);
    gameObject.SendMessageAny(kOnDidAddComponent, argument);
    if (InstanceIDMap::Find(id) != renderer)
        return nullptr;
    renderer->AwakeAfterLoad(4);
    return InstanceIDMap::Find(id) == renderer ? renderer : nullptr;
}

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    UnbindAnimator();
    GetSkinnedMeshManager().GetBoneCache().RemoveRenderer(&GetBoneCacheData());
    SkinPose::Release(m_CachedPose);
    m_CachedPose = nullptr;
    m_CachedMesh = nullptr;
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateLocalBounds();
}

void SkinnedMeshRenderer::SetMesh(int32_t meshInstanceID)
{
    if (meshInstanceID == m_MeshID)
        return;
    // A binding maps the old mesh's bones.
    UnbindAnimator();
    m_MeshID = meshInstanceID;
    UpdateLocalBounds();
}

Mesh* SkinnedMeshRenderer::GetMesh()
{
    m_CachedMesh = PPtr<Mesh>(m_MeshID);
    return m_CachedMesh;
}

Transform* SkinnedMeshRenderer::GetRootBoneTransform() const
{
    Object* root = m_RootBoneID != 0 ? InstanceIDMap::Find(m_RootBoneID) : nullptr;
    if (root != nullptr && root->IsDerivedFrom(TypeOf<Transform>()))
        return static_cast<Transform*>(root);
    return GetRenderTransform();
}

void SkinnedMeshRenderer::SetBones(const int32_t* transformInstanceIDs, uint32_t count)
{
    GetSkinnedMeshManager().GetBoneCache().RemoveRenderer(&GetBoneCacheData());
    m_Bones.assign(transformInstanceIDs, transformInstanceIDs + count);
}

void SkinnedMeshRenderer::SetBlendShapeWeights(const float* weights, uint32_t count)
{
    m_BlendShapeWeights.assign(weights, weights + count);
}

void SkinnedMeshRenderer::UpdateLocalBounds()
{
    Mesh* mesh = GetMesh();
    SetLocalBounds(mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    MarkTransformDirty();
}

int SkinnedMeshRenderer::GetBoneInfluenceCount(bool allowQualitySettings)
{
    const QualitySettings* quality = allowQualitySettings ? GetQualitySettingsPtr() : nullptr;
    return ::GetBoneInfluenceCount(GetMesh(), m_Quality, quality != nullptr, quality != nullptr ? quality->GetCurrent().blendWeights : 4);
}

int SkinnedMeshRenderer::GetActiveBlendShapeCount()
{
    return ::GetActiveBlendShapeCount(GetMesh(), m_BlendShapeWeights.data(), static_cast<int>(m_BlendShapeWeights.size()));
}

uint32_t SkinnedMeshRenderer::GetBoneCount()
{
    Mesh* mesh = GetMesh();
    return mesh != nullptr ? static_cast<uint32_t>(mesh->GetGeometry().bindPoses.size()) : 0;
}

SkinnedRendererData& SkinnedMeshRenderer::GetBoneCacheData()
{
    m_BoneCacheEntry.bones = m_Bones.data();
    m_BoneCacheEntry.boneListLength = static_cast<uint32_t>(m_Bones.size());
    m_BoneCacheEntry.meshBoneCount = GetBoneCount();
    m_BoneCacheEntry.gameObject = GetGameObject();
    return m_BoneCacheEntry;
}

SkinnedMeshRenderer* SkinnedMeshRenderer::FromBoneCacheData(SkinnedRendererData* data)
{
    return data != nullptr ? static_cast<BoneCacheEntry*>(data)->owner : nullptr;
}

SkinPose* SkinnedMeshRenderer::PrepareSkinPose(SkinnedMeshManager& manager)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return nullptr;
    const QualitySettings* quality = GetQualitySettingsPtr();
    SkinPoseRequest request;
    request.boneCount = GetBoneCount();
    request.quality = m_Quality;
    // Without quality settings the level value does not limit the influences.
    request.levelBlendWeights = quality != nullptr ? quality->GetCurrent().blendWeights : 4;
    request.blendShapeWeights = m_BlendShapeWeights.data();
    request.blendShapeWeightCount = static_cast<int>(m_BlendShapeWeights.size());
    request.rendererInstanceID = GetInstanceID();
    request.reuse = m_AllowPoseReuse ? m_CachedPose : nullptr;
    request.blendShapeScratch = manager.GetBlendShapeScratch();
    SkinPose* pose = ::PrepareSkinPose(*mesh, request);
    if (pose == nullptr)
        return nullptr;
    if (pose->skin != nullptr && pose->boneCount > 0)
    {
        const dynamic_array<Matrix4x4f>& bindPoses = mesh->GetGeometry().bindPoses;
        manager.ComputeSkinMatrices(*this, bindPoses.empty() ? nullptr : bindPoses.data(), pose->boneMatrices,
                                    std::min<uint32_t>(pose->boneCount, static_cast<uint32_t>(bindPoses.size())));
    }
    if (m_AllowPoseReuse && pose != m_CachedPose)
    {
        // The renderer keeps a reference of its own to fill the pose again next time.
        SkinPose::Release(m_CachedPose);
        pose->refCount.fetch_add(1, std::memory_order_relaxed);
        m_CachedPose = pose;
    }
    return pose;
}

SkinningCommand* SkinnedMeshRenderer::CreateSkinningCommand(Matrix4x4f* skinMatrices, uint32_t count, bool useGeometry, int32_t value)
{
    SkinningCommand* command = VIVOV_NEW(SkinningCommand, kMemTempJobAlloc);
    if (m_Animator == nullptr)
        BindAnimator();
    if (m_BoneMappingLength == 0 || m_Animator == nullptr || g_PoseEvaluation == nullptr)
    {
        SkinningCommand::Destroy(command);
        return nullptr;
    }
    command->animator = m_Animator;
    command->boneMapping = m_BoneMapping.empty() ? nullptr : m_BoneMapping.data();
    command->rootBoneIndex = m_RootBoneIndex;
    command->count = count;
    Mesh* mesh = GetMesh();
    if (useGeometry && mesh != nullptr)
        command->geometry = &mesh->AcquireGeometry();
    command->value = value;
    if (Transform* transform = m_Animator->GetGameObject() != nullptr ? m_Animator->GetGameObject()->QueryComponent<Transform>() : nullptr)
        command->animatorTransform = transform->GetTransformAccess();
    command->flag = 1;
    command->SetSkinMatrices(skinMatrices);
    return command;
}

// ---- animator binding ----

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object* sender, int32_t eventCode)
{
    (void)sender;
    // Code 3: the animator tore its bindings down. The object going away (2) ends the binding too,
    // so that the renderer never keeps a destroyed animator.
    if (eventCode == kAnimatorUnbindEvent || eventCode == kWillDestroyEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindAnimator();
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    if (m_Animator == nullptr)
        return;
    Object::RemoveEvent(m_Animator, &OnAnimatorEvent, this);
    if (!m_SkinningFence.IsEmpty())
        m_SkinningFence.Complete();
    m_BoneMapping.clear_dealloc();
    m_BoneMappingLength = 0;
    m_Animator = nullptr;
    GetSkinnedMeshManager().AnimatorUnbound(*this);
}

void SkinnedMeshRenderer::BindAnimator()
{
    UnbindAnimator();
    Mesh* mesh = GetMesh();
    GameObject* go = GetGameObject();
    if (mesh == nullptr || go == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (hashes.size() != mesh->GetGeometry().bindPoses.size())
    {
        ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    // Without the animation module's skeleton queries there is no animation system to bind to.
    if (g_AnimatorAccess.getSkeletonIndex == nullptr || g_AnimatorAccess.mapBoneHashes == nullptr)
        return;
    Vivov::Component* animator = FindComponentInParents(*go, &NativeType::Animator);
    if (animator == nullptr)
        return;
    if (!m_SkinningFence.IsEmpty())
        m_SkinningFence.Complete();

    uint16_t rootIndex = 0;
    if (animator->GetGameObject() != go)
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            Transform* own = go->QueryComponent<Transform>();
            Transform* top = animator->GetGameObject() != nullptr ? animator->GetGameObject()->QueryComponent<Transform>() : nullptr;
            if (own != nullptr && top != nullptr)
            {
                const core::string path = Transform::BuildRelativePath(*own, top);
                rootHash = ComputeCRC32(path.c_str(), path.size());
            }
        }
        if (rootHash == 0 || !g_AnimatorAccess.getSkeletonIndex(*animator, rootHash, rootIndex))
            return;
    }
    m_RootBoneIndex = rootIndex;

    m_BoneMapping.resize_uninitialized(hashes.size());
    m_BoneMappingLength = static_cast<uint32_t>(hashes.size());
    if (!g_AnimatorAccess.mapBoneHashes(*animator, hashes.data(), hashes.size(), m_BoneMapping.data()))
        m_BoneMapping.clear_dealloc();

    Object::AddEvent(animator, &OnAnimatorEvent, this);
    m_Animator = animator;
}

// ---- class start-up ----

void SkinnedMeshRenderer::InitializeClass()
{
    GetRendererUpdateRegistry().RegisterType(kRendererSkinnedMesh);
    SetPrepareBoneMatrixRequest(&PrepareBoneMatrixRequest);
    SetBoneMatrixHook(&RunBoneMatrixRequest);
}

void SkinnedMeshRenderer::CleanupClass()
{
    SetPrepareBoneMatrixRequest(nullptr);
    SetBoneMatrixHook(nullptr);
}
