#include "Runtime/Graphics/Renderer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
constexpr const char* kInvalidSortingLayerError =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

int32_t g_ParentHierarchySystem = -1;
int32_t g_IdentityTransformID = 0;
void (*g_SortingChangedHook)(Renderer&) = nullptr;
// Game object instance ID -> number of its renderers in the scene.
std::unordered_map<int32_t, int32_t> g_RenderersPerGameObject;
RendererStreamingHooks g_StreamingHooks;

void AddProbeAnchor(int32_t id)
{
    if (ReflectionProbeAnchorManager* manager = GetReflectionProbeAnchorManager())
        manager->AddAnchor(id);
}

void RemoveProbeAnchor(int32_t id)
{
    if (ReflectionProbeAnchorManager* manager = GetReflectionProbeAnchorManager())
        manager->RemoveAnchor(id);
}

void SetParentHierarchyInterest(GameObject& go, bool interested)
{
    if (g_ParentHierarchySystem < 0)
        return;
    Transform* transform = go.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, g_ParentHierarchySystem, interested);
}

// Re-parented transforms: the renderers on them find their sorting group again.
void OnRendererParentChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->owner[accesses[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObject() : nullptr;
        if (go == nullptr)
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Vivov::Component* component = go->GetComponentPtrAtIndex(c);
            if (component == nullptr || !component->IsDerivedFrom(TypeOf<Renderer>()))
                continue;
            Renderer* renderer = static_cast<Renderer*>(component);
            for (int item = 0; item < renderer->GetSortingGroupItemCount(); ++item)
                renderer->SetSortingGroupID(item, kSortingGroupIDNone);
        }
    }
}

// A game object moved to a scene with another culling mask: the scene entries of the renderers of
// its hierarchy take the new mask.
void RewriteSceneCullingMasks(Transform& transform)
{
    GameObject* go = transform.GetGameObject();
    if (go != nullptr)
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Vivov::Component* component = go->GetComponentPtrAtIndex(c);
            if (component == nullptr || !component->IsDerivedFrom(TypeOf<Renderer>()))
                continue;
            Renderer* renderer = static_cast<Renderer*>(component);
            if (renderer->IsInScene())
                GetRendererRegistry().GetNode(renderer->GetSceneHandle()).m_SceneCullingMask = renderer->GetRendererSceneCullingMask();
        }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            RewriteSceneCullingMasks(*child);
}

void OnSceneMaskChanged(GameObject* go)
{
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        RewriteSceneCullingMasks(*transform);
}

void OnRendererLayersChanged(Object* receiver, int, MessageArgument&)
{
    Renderer* renderer = static_cast<Renderer*>(receiver);
    if (renderer->IsInScene())
        GetRendererRegistry().GetNode(renderer->GetSceneHandle()).m_Layer = renderer->GetLayer();
}
} // namespace

void SetRendererSortingChangedHook(void (*hook)(Renderer& renderer))
{
    g_SortingChangedHook = hook;
}

// ---- construction ----

Renderer::Renderer(int rendererType, MemLabelId label) : Vivov::Component(label), BaseRenderer(rendererType), m_Materials(label)
{
    // Motion vectors, reflection probes and light probes all default to mode 1.
    uint32_t flags = GetRendererFlags();
    flags &= ~((3u << kRendererMotionVectorsShift) | (3u << kRendererReflectionProbeShift) | (7u << kRendererLightProbeShift));
    flags |= (1u << kRendererMotionVectorsShift) | (1u << kRendererReflectionProbeShift) | (1u << kRendererLightProbeShift);
    SetRendererFlags(flags);
}

Renderer::~Renderer()
{
    // Normally gone already (CleanupBeforeDestroy); never leave a dangling scene entry.
    if (IsInScene())
        RemoveFromRendererScene();
    else
        GetRendererRegistry().CancelPendingAdd(this);
    ReleasePropertyBlocks();
}

void Renderer::CleanupBeforeDestroy()
{
    if (IsInScene())
        RemoveFromRendererScene();
    else
        GetRendererRegistry().CancelPendingAdd(this);
    Super::CleanupBeforeDestroy();
}

void Renderer::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsInScene() && m_RegisteredProbeAnchor != m_ProbeAnchor.GetInstanceID())
    {
        RemoveProbeAnchor(m_RegisteredProbeAnchor);
        AddProbeAnchor(m_ProbeAnchor.GetInstanceID());
        m_RegisteredProbeAnchor = m_ProbeAnchor.GetInstanceID();
    }
    RefreshSceneEntry();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    StaticBatchInfo& info = m_Data.block.staticBatchInfo;
    info.subMeshCount = static_cast<uint16_t>(std::min<size_t>(m_Materials.size() & 0xFFFF, info.subMeshCount));
}

void Renderer::ResetWithSmartDefaults()
{
    Super::ResetWithSmartDefaults();
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    if (IsInScene())
        FillRegistryNodeFromRenderer(GetRendererRegistry().GetNode(m_SceneHandle), *this);
}

void Renderer::Deactivate(int32_t mode)
{
    Super::Deactivate(mode);
    if (IsInScene())
        RemoveFromRendererScene();
    else
        GetRendererRegistry().CancelPendingAdd(this);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    UpdateSceneRegistration();
}

void Renderer::SetSceneFlag(uint8_t flag)
{
    m_SceneFlag = flag;
    UpdateSceneRegistration();
}

uint32_t Renderer::GetLayer() const
{
    return GetGameObject() != nullptr ? GetGameObject()->GetLayer() : 0;
}

bool Renderer::HandlesOnWillRenderObject() const
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !kOnWillRenderObject.HasOption(MessageIdentifier::kSendToScripts) || kOnWillRenderObject.messageID < 0 ||
        kOnWillRenderObject.messageID >= 32)
        return false;
    return (go->GetSupportedMessages() & (1u << kOnWillRenderObject.messageID)) != 0;
}

// ---- scene registration ----

void Renderer::UpdateSceneRegistration()
{
    GameObject* go = GetGameObject();
    if (m_Enabled != 0 && m_SceneFlag != 0 && go != nullptr)
    {
        const bool active = go->IsActive();
        if (active && !IsInScene())
            AddToRendererScene();
        else if (!active && IsInScene())
            RemoveFromRendererScene();
        return;
    }
    if (IsInScene())
        RemoveFromRendererScene();
    else
        GetRendererRegistry().CancelPendingAdd(this);
}

void Renderer::AddToRendererScene()
{
    // While culling runs the registry queues the renderer; SceneEntryAdded then runs when the
    // addition is applied.
    AddToScene();
}

void Renderer::SceneEntryAdded()
{
    RendererRegistryNode& entry = GetRendererRegistry().GetNode(m_SceneHandle);
    // Bit 28, shadow casting mode and the occludee byte were written by the registry from the
    // renderer; no LOD groups in this player, so LOD data index, group and mask are 0.
    entry.m_LodDataIndex = 0;
    entry.m_LodMask = 0;
    entry.m_Flags &= ~RendererRegistryNode::kLodGroupMask;
    entry.m_Layer = GetLayer();
    m_TransformUpdateFrame = -1;
    GetRendererUpdateRegistry().AddRenderer(*this);
    if (GameObject* go = GetGameObject())
        if (++g_RenderersPerGameObject[go->GetInstanceID()] == 1)
            SetParentHierarchyInterest(*go, true);
    if (g_StreamingHooks.addRenderer != nullptr)
        g_StreamingHooks.addRenderer(*this);
    AddToSceneHook();
    entry.m_SceneCullingMask = GetRendererSceneCullingMask();
}

uint64_t Renderer::GetRendererSceneCullingMask() const
{
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    RuntimeScene* scene = transform != nullptr ? static_cast<RuntimeScene*>(transform->GetScene()) : nullptr;
    if (scene == nullptr)
        if (RuntimeSceneManager* manager = GetSceneManagerPtr())
            scene = manager->GetActiveScene();
    return scene != nullptr ? scene->GetSceneMask() : ~0ull;
}

RendererStreamingHooks& GetRendererStreamingHooks()
{
    return g_StreamingHooks;
}

void Renderer::RemoveFromRendererScene()
{
    if (m_TextureStreamingIndex >= 0 && g_StreamingHooks.removeRenderer != nullptr)
        g_StreamingHooks.removeRenderer(*this);
    m_TextureStreamingIndex = -1;
    GetRendererUpdateRegistry().RemoveRenderer(*this);
    const bool hadEntry = IsInScene();
    const bool wasVisible = (GetRendererFlags() & kRendererVisibleBit) != 0;
    RemoveFromScene();
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible && hadEntry)
        BecameInvisibleRenderer();
    if (GameObject* go = GetGameObject())
    {
        auto it = g_RenderersPerGameObject.find(go->GetInstanceID());
        if (it != g_RenderersPerGameObject.end() && --it->second <= 0)
        {
            SetParentHierarchyInterest(*go, false);
            g_RenderersPerGameObject.erase(it);
        }
    }
    RemoveFromSceneHook();
}

void Renderer::AddToSceneHook()
{
    AddProbeAnchor(m_ProbeAnchor.GetInstanceID());
    m_RegisteredProbeAnchor = m_ProbeAnchor.GetInstanceID();
}

void Renderer::RemoveFromSceneHook()
{
    RemoveProbeAnchor(m_RegisteredProbeAnchor);
}

void Renderer::RefreshSceneEntry()
{
    UpdateSceneRegistration();
    UpdateSortingKey();
    if (IsInScene())
        FillRegistryNodeFromRenderer(GetRendererRegistry().GetNode(m_SceneHandle), *this);
}

void Renderer::BecameVisibleRenderer()
{
    SetRendererFlags(GetRendererFlags() | kRendererVisibleBit);
    Object::InvokeEvent(this, 0);
    MessageArgument argument;
    SendMessageAny(kOnBecameVisible, argument);
}

void Renderer::BecameInvisibleRenderer()
{
    SetRendererFlags(GetRendererFlags() & ~kRendererVisibleBit);
    MessageArgument argument;
    SendMessageAny(kOnBecameInvisible, argument);
    Object::InvokeEvent(this, 1);
}

// ---- materials ----

int32_t Renderer::GetMaterialID(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Materials.size() ? m_Materials[static_cast<size_t>(index)].GetInstanceID() : 0;
}

void Renderer::SetMaterial(int32_t instanceID, int index)
{
    m_Materials[static_cast<size_t>(index)] = PPtr<Material>(instanceID);
}

Material* Renderer::GetMaterial(int index) const
{
    Object* o = PPtrDereference(GetMaterialID(index));
    return o != nullptr && o->IsDerivedFrom(TypeOf<Material>()) ? static_cast<Material*>(o) : nullptr;
}

void Renderer::SetMaterialCount(int count)
{
    count = std::max(count, 0);
    const size_t n = static_cast<size_t>(count);
    if (m_Materials.size() == n)
        return;
    m_Materials.resize_initialized(n, PPtr<Material>());
    if (!m_PerMaterialProperties.empty() && m_PerMaterialProperties.size() != n)
    {
        for (size_t i = n; i < m_PerMaterialProperties.size(); ++i)
            if (m_PerMaterialProperties[i] != nullptr)
                m_PerMaterialProperties[i]->Release();
        m_PerMaterialProperties.resize_initialized(n, nullptr);
    }
    StaticBatchInfo& info = m_Data.block.staticBatchInfo;
    info.subMeshCount = std::min(static_cast<uint16_t>(n), info.subMeshCount);
    MarkTransformDirty();
}

Material* Renderer::AcquireInstantiatedMaterial(int index, bool flag)
{
    Material* instance = nullptr;
    if (index >= 0 && index < GetMaterialCount())
    {
        Material* stored = GetMaterial(index);
        instance = Material::InstantiateForRenderer(stored, this, flag);
        if (instance == stored)
            return instance;
    }
    else
    {
        instance = Material::InstantiateForRenderer(nullptr, this, flag);
    }
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    SetMaterial(instance != nullptr ? instance->GetInstanceID() : 0, index);
    return instance;
}

// ---- property sheets ----

ShaderPropertySheet& Renderer::GetOrCreateCustomProperties()
{
    return *MakePropertySheetUnique(m_CustomProperties);
}

void Renderer::SetCustomProperties(const ShaderPropertySheet& sheet)
{
    if (m_CustomProperties != nullptr && m_CustomProperties->GetContentHash() == sheet.GetContentHash() &&
        m_CustomProperties->GetLayoutHash() == sheet.GetLayoutHash())
        return;
    ShaderPropertySheet& own = GetOrCreateCustomProperties();
    own = sheet;
}

void Renderer::ClearCustomProperties()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

void Renderer::ReleasePropertyBlocks()
{
    ClearCustomProperties();
    for (ShaderPropertySheet* sheet : m_PerMaterialProperties)
        if (sheet != nullptr)
            sheet->Release();
    m_PerMaterialProperties.clear();
}

// ---- static batching and transforms ----

void Renderer::SetStaticBatchInfo(uint16_t first, uint16_t count)
{
    m_Data.block.staticBatchInfo.firstSubMesh = first;
    m_Data.block.staticBatchInfo.subMeshCount = count;
}

void Renderer::ClearStaticBatchInfo()
{
    m_Data.block.staticBatchInfo = StaticBatchInfo();
    MarkTransformDirty();
}

Transform* Renderer::GetIdentityTransform()
{
    Object* o = InstanceIDMap::Find(g_IdentityTransformID);
    return o != nullptr && o->IsDerivedFrom(TypeOf<Transform>()) ? static_cast<Transform*>(o) : nullptr;
}

Transform* Renderer::GetRenderTransform() const
{
    if (m_Data.block.staticBatchInfo.subMeshCount == 0)
        return GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    Object* root = InstanceIDMap::Find(m_StaticBatchRoot.GetInstanceID());
    if (root != nullptr && root->IsDerivedFrom(TypeOf<Transform>()))
        return static_cast<Transform*>(root);
    return GetIdentityTransform();
}

Matrix4x4f Renderer::GetRenderMatrix() const
{
    Transform* transform = GetRenderTransform();
    Matrix4x4f m;
    if (transform == nullptr)
        return m.SetIdentity();
    return transform->GetLocalToWorldMatrix();
}

const RendererData& Renderer::GetTransformInfo()
{
    if (IsInScene())
        GetRendererUpdateRegistry().UpdateRenderer(*this);
    return m_Data;
}

AABB Renderer::GetWorldBounds()
{
    return GetTransformInfo().worldBounds;
}

AABB Renderer::GetLocalBounds()
{
    return GetTransformInfo().localBounds;
}

void Renderer::MarkTransformDirty()
{
    if (IsInScene())
        GetRendererUpdateRegistry().MarkDirty(*this);
}

void Renderer::UpdateTransformInfo(uint32_t updateCount)
{
    Transform* transform = GetRenderTransform();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    uint32_t transformType = 0;
    if (transform != nullptr)
    {
        matrix = transform->GetLocalToWorldMatrix();
        transformType = transform->GetWorldScaleClass();
    }
    m_Data.transformType = transformType;
    if (static_cast<int32_t>(updateCount) != m_TransformUpdateFrame)
    {
        m_Data.previousWorldMatrix = m_TransformUpdateFrame == -1 ? matrix : m_Data.worldMatrix;
        m_Data.transformChangeFrame = updateCount;
        m_TransformUpdateFrame = static_cast<int32_t>(updateCount);
    }
    m_Data.worldMatrix = matrix;
    const AABB& local = m_Data.localBounds;
    Vector3f center = matrix.MultiplyPoint3(local.m_Center);
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(matrix.Get(row, 0)) * local.m_Extent.x + std::fabs(matrix.Get(row, 1)) * local.m_Extent.y +
                      std::fabs(matrix.Get(row, 2)) * local.m_Extent.z;
    m_Data.worldBounds = AABB(center, extent);
    UpdateSceneBounds();
}

// ---- render node ----

int Renderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    RenderNode& node = nodes[args.outIndex];
    FillRenderNodeCommon(node, args.lodFade);
    FillRenderNodeRendererParts(node, args);
    return args.outIndex;
}

void Renderer::FillRenderNodeRendererParts(RenderNode& node, const RenderNodeFillArgs& args)
{
    // Property sheets: the renderer-wide one, or one per material (the material's own, else the
    // renderer-wide one).
    if (m_PerMaterialProperties.empty())
    {
        FillRenderNodePropertySheets(&m_CustomProperties, 1, args.queue, node);
    }
    else
    {
        const size_t count = m_PerMaterialProperties.size();
        constexpr size_t kStackSheets = 249;
        ShaderPropertySheet* stackSheets[kStackSheets];
        dynamic_array<ShaderPropertySheet*> heapSheets(kMemTempAlloc);
        ShaderPropertySheet** sheets = stackSheets;
        if (count > kStackSheets)
        {
            heapSheets.resize_uninitialized(count);
            sheets = heapSheets.data();
        }
        for (size_t i = 0; i < count; ++i)
            sheets[i] = m_PerMaterialProperties[i] != nullptr ? m_PerMaterialProperties[i] : m_CustomProperties;
        FillRenderNodePropertySheets(sheets, static_cast<int>(count), args.queue, node);
    }
    node.lodMask = 0;
    node.instanceID = GetInstanceID();

    // Light probes: without probe data the tetrahedron is -1; usage 2 without a proxy volume
    // falls back to 1; usage 3 passes the cached tetrahedron on.
    const uint32_t usage = GetLightProbeUsage();
    Vector3f samplePosition = m_Data.worldBounds.m_Center;
    Object* anchor = InstanceIDMap::Find(m_ProbeAnchor.GetInstanceID());
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    if (anchor != nullptr && anchors != nullptr && anchor->IsDerivedFrom(TypeOf<Transform>()) &&
        anchors->HasAnchor(*static_cast<Transform*>(anchor)))
        samplePosition = anchors->GetAnchorPosition(*static_cast<Transform*>(anchor));
    node.probeSamplePosition = samplePosition;
    if (usage == 1 || usage == 2 || usage == 4)
    {
        m_LightProbeTetrahedron = -1;
        node.lightProbeTetrahedron = -1;
        if (usage == 2 && node.lightProbeProxyVolumeIndex == -1)
        {
            node.rendererFlags = (node.rendererFlags & ~(7u << kRendererLightProbeShift)) | (1u << kRendererLightProbeShift);
            node.lightProbeUsage = 1;
        }
    }
    else if (usage == 3)
    {
        node.lightProbeTetrahedron = m_LightProbeTetrahedron;
    }
    FillRenderNodeMaterials(args.queue, node);
}

// ---- sorting ----

bool Renderer::SetSortingLayerID(int32_t id)
{
    TagManager& tags = GetTagManager();
    if (!tags.IsSortingLayerUniqueIDValid(static_cast<uint32_t>(id)))
    {
        ErrorStringObject(kInvalidSortingLayerError, GetInstanceID());
        return false;
    }
    m_SortingLayer = static_cast<int16_t>(tags.GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(id)));
    UpdateSortingKey();
    return true;
}

int32_t Renderer::GetSortingLayerID() const
{
    return static_cast<int32_t>(GetTagManager().GetSortingLayerUniqueIDFromValue(m_SortingLayer));
}

void Renderer::SetSortingLayerName(const core::string& name)
{
    SetSortingLayerID(static_cast<int32_t>(GetTagManager().GetSortingLayerUniqueIDFromName(name)));
}

core::string Renderer::GetSortingLayerName() const
{
    return GetTagManager().GetSortingLayerNameFromValue(m_SortingLayer);
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (m_SortingOrder == order)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

void Renderer::UpdateSortingKey()
{
    ++m_SortingKeyUpdates;
    m_Data.block.sortingKey = MakeSortingKey(m_SortingLayer, m_SortingOrder);
    if (GetSortingGroupID(0) != kSortingGroupIDNone && g_SortingChangedHook != nullptr)
        g_SortingChangedHook(*this);
}

// ---- flag-word settings ----

void Renderer::SetFlagBits(uint32_t shift, uint32_t mask, uint32_t value)
{
    SetRendererFlags((GetRendererFlags() & ~(mask << shift)) | ((value & mask) << shift));
}

void Renderer::SetShadowCastingMode(int mode)
{
    SetFlagBits(kRendererShadowCastingShift, 3u, static_cast<uint32_t>(mode));
    if (IsInScene())
    {
        RendererRegistryNode& entry = GetRendererRegistry().GetNode(m_SceneHandle);
        entry.m_Flags = (entry.m_Flags & ~(3u << RendererRegistryNode::kShadowCastingShift)) |
                        ((static_cast<uint32_t>(mode) & 3u) << RendererRegistryNode::kShadowCastingShift);
    }
}

void Renderer::SetReceiveShadows(bool on)
{
    SetFlagBits(8, 1u, on ? 1u : 0u);
}

void Renderer::SetDynamicOccludee(bool on)
{
    SetFlagBits(18, 1u, on ? 1u : 0u);
    if (IsInScene())
        GetRendererRegistry().GetNode(m_SceneHandle).m_RendererFlag = on ? 1 : 0;
}

void Renderer::SetProbeAnchor(int32_t instanceID)
{
    if (IsInScene())
    {
        RemoveProbeAnchor(m_RegisteredProbeAnchor);
        AddProbeAnchor(instanceID);
    }
    m_ProbeAnchor = PPtr<Transform>(instanceID);
    m_RegisteredProbeAnchor = instanceID;
}

// ---- class set-up ----

int Renderer::GetParentHierarchySystem()
{
    return g_ParentHierarchySystem;
}

void Renderer::InitializeClass()
{
    GetMessageHandler().SetMessageHandler(&NativeType::Renderer, kOnLayersChanged, &OnRendererLayersChanged, nullptr);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        g_ParentHierarchySystem =
            dispatch->RegisterSystem("Renderer::kSystemParentHierarchy", TransformHierarchyChangeDispatch::kParentChanged, &OnRendererParentChanged);
    GetSceneManagerCallbacks().sceneMaskChanged.Register(&OnSceneMaskChanged);
}

void Renderer::PostInitializeClass()
{
    const char* names[] = {"Transform", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("InternalIdentityTransform", true, 125, names);
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    g_IdentityTransformID = transform != nullptr ? transform->GetInstanceID() : 0;
}

void Renderer::CleanupClass()
{
    g_IdentityTransformID = 0;
    if (g_ParentHierarchySystem >= 0)
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->UnregisterSystem(&g_ParentHierarchySystem);
    g_ParentHierarchySystem = -1;
    GetSceneManagerCallbacks().sceneMaskChanged.Unregister(&OnSceneMaskChanged);
    g_RenderersPerGameObject.clear();
    GetRendererUpdateRegistry().UnregisterAllTypes();
}
