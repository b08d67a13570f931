#include "Runtime/Camera/BaseRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/FrameAllocator.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const char* const kRendererTypeNames[kRendererTypeCount] = {
    "Unknown",       "MeshRenderer",           "SkinnedMeshRenderer", "SpriteRenderer", "TilemapRenderer",
    "TrailRenderer", "LineRenderer",           "ParticleSystemRenderer", "BillboardRenderer", "VFXRenderer",
    "SpriteMask",    "SpriteShapeRenderer",    "IntermediateRenderer",   "QuadTreeBatchedNodeRenderer",
};

// Cast shadows 1, receive shadows, motion vectors 1, dynamic occludee.
constexpr uint32_t kBaseRendererDefaultFlags = (1u << kRendererShadowCastingShift) | kRendererReceiveShadowsBit |
                                               (1u << kRendererMotionVectorsShift) | kRendererDynamicOccludeeBit;

constexpr int kMaxTypeCallbacks = 128;
struct TypeCallbackList
{
    struct Entry
    {
        RendererTypeCallback callback = nullptr;
        void* userData = nullptr;
        bool removed = false;
    };
    Entry entries[kMaxTypeCallbacks];
    int count = 0;
    bool running = false;
};
TypeCallbackList g_TypeCallbacks[kRendererTypeCount];
} // namespace

const char* GetRendererTypeName(int type)
{
    return type >= 0 && type < kRendererTypeCount ? kRendererTypeNames[type] : "Unknown";
}

// ---- construction ----

BaseRenderer::BaseRenderer(int rendererType)
{
    m_Data.worldMatrix.SetIdentity();
    m_Data.previousWorldMatrix.SetIdentity();
    m_Data.block.rendererFlags = (static_cast<uint32_t>(rendererType) & kRendererTypeIndexMask) | kBaseRendererDefaultFlags;
}

BaseRenderer::~BaseRenderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

// ---- sorting ----

void BaseRenderer::SetSortingGroupID(int, uint32_t id)
{
    m_Data.block.sortingGroupItem = (m_Data.block.sortingGroupItem & 0xFFFu) | ((id & kSortingGroupIDNone) << 12);
}

void BaseRenderer::SetSortingGroupOrder(int, uint32_t order)
{
    m_Data.block.sortingGroupItem = (m_Data.block.sortingGroupItem & ~0xFFFu) | (order & 0xFFFu);
}

uint64_t BaseRenderer::GetSortingKey(int) const
{
    return static_cast<uint64_t>(m_Data.block.sortingKey) | (static_cast<uint64_t>(m_Data.block.sortingGroupItem) << 32);
}

void BaseRenderer::SetSortingGroupItem(int, uint64_t key)
{
    m_Data.block.sortingKey = static_cast<uint32_t>(key);
    m_Data.block.sortingGroupItem = static_cast<uint32_t>(key >> 32);
}

// ---- scene registration ----

void BaseRenderer::SendOnWillRenderObject()
{
    if (GameObject* go = GetRendererGameObject())
    {
        MessageArgument argument;
        go->SendMessageAny(kOnWillRenderObject, argument);
    }
}

void BaseRenderer::AddToScene()
{
    RendererRegistry& registry = GetRendererRegistry();
    const SceneHandle handle = registry.AddRenderer(this);
    if (handle == kInvalidSceneHandle)
        return;
    m_SceneHandle = handle;
    FillRegistryNodeFromRenderer(registry.GetNode(handle), *this);
    registry.GetBoundsOf(handle) = GetRendererWorldBounds();
    SceneEntryAdded();
}

void BaseRenderer::RemoveFromScene()
{
    RendererRegistry& registry = GetRendererRegistry();
    if (m_SceneHandle == kInvalidSceneHandle)
    {
        registry.CancelPendingAdd(this);
        return;
    }
    const SceneHandle handle = m_SceneHandle;
    registry.RemoveRenderer(handle);
    // A deferred removal keeps the handle until it is applied.
    if (!registry.IsLocked())
        m_SceneHandle = kInvalidSceneHandle;
}

void BaseRenderer::UpdateSceneBounds()
{
    if (m_SceneHandle != kInvalidSceneHandle)
        GetRendererRegistry().GetBoundsOf(m_SceneHandle) = GetRendererWorldBounds();
}

// ---- type callbacks ----

bool RegisterRendererTypeCallback(int type, RendererTypeCallback callback, void* userData)
{
    if (type < 0 || type >= kRendererTypeCount || callback == nullptr)
        return false;
    TypeCallbackList& list = g_TypeCallbacks[type];
    if (list.count >= kMaxTypeCallbacks)
    {
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    list.entries[list.count++] = TypeCallbackList::Entry{callback, userData, false};
    return true;
}

namespace
{
void CompactTypeCallbacks(TypeCallbackList& list)
{
    int out = 0;
    for (int i = 0; i < list.count; ++i)
        if (!list.entries[i].removed)
            list.entries[out++] = list.entries[i];
    list.count = out;
}
} // namespace

void UnregisterRendererTypeCallback(int type, RendererTypeCallback callback, void* userData)
{
    if (type < 0 || type >= kRendererTypeCount)
        return;
    TypeCallbackList& list = g_TypeCallbacks[type];
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].callback == callback && list.entries[i].userData == userData && !list.entries[i].removed)
        {
            list.entries[i].removed = true;
            break;
        }
    // While the list runs, the entry is only marked; the run removes it afterwards.
    if (!list.running)
        CompactTypeCallbacks(list);
}

void BaseRenderer::InvokeTypeCallbacks()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    TypeCallbackList& list = g_TypeCallbacks[GetRendererType()];
    if (list.count == 0)
        return;
    BaseRenderer* self = this;
    list.running = true;
    for (int i = 0; i < list.count; ++i)
        if (!list.entries[i].removed)
            list.entries[i].callback(list.entries[i].userData, &self, 1, camera);
    CompactTypeCallbacks(list);
    list.running = false;
}

// ---- render node fill ----

ShaderPropertySheet* RenderNode::GetSheetForSubset(int subset) const
{
    if (!multipleSheets)
        return customProperties;
    const int index = subset - static_cast<int>(firstSubset);
    if (sheets == nullptr || index < 0 || index >= sheetCount)
        return nullptr;
    return sheets[index].sheet;
}

void ReleaseRenderNodeReferences(RenderNode& node)
{
    if (node.customProperties != nullptr)
        node.customProperties->Release();
    node.customProperties = nullptr;
    if (node.sheets != nullptr)
        for (int i = 0; i < node.sheetCount; ++i)
            if (node.sheets[i].sheet != nullptr)
                node.sheets[i].sheet->Release();
    node.sheets = nullptr;
    node.sheetCount = 0;
    node.multipleSheets = false;
    if (node.materials != nullptr)
        for (int i = 0; i < node.materialCount; ++i)
            if (node.materials[i].shared != nullptr)
                node.materials[i].shared->Release();
    node.materials = nullptr;
}

int BaseRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    RenderNode& node = nodes[args.outIndex];
    FillRenderNodeCommon(node, args.lodFade);
    FillRenderNodePropertySheets(&m_CustomProperties, 1, args.queue, node);
    return args.outIndex;
}

void BaseRenderer::FillRenderNodeCommon(RenderNode& node, float lodFade) const
{
    node = RenderNode();
    node.localToWorld = m_Data.worldMatrix;
    node.previousWorldMatrix = m_Data.previousWorldMatrix;
    node.worldBounds = m_Data.worldBounds;
    node.localBounds = m_Data.localBounds;
    node.transformType = static_cast<int32_t>(m_Data.transformType);
    node.transformChangeFrame = m_Data.transformChangeFrame;
    // The data block from the static batch info to the renderer priority.
    const RendererNodeBlock& b = m_Data.block;
    node.staticBatchFirstSubMesh = b.staticBatchInfo.firstSubMesh;
    node.staticBatchSubMeshCount = b.staticBatchInfo.subMeshCount;
    node.sortingKey = b.sortingKey;
    node.sortingGroupWord = b.sortingGroupItem;
    node.lightmapST[0] = b.lightmapST.x;
    node.lightmapST[1] = b.lightmapST.y;
    node.lightmapST[2] = b.lightmapST.z;
    node.lightmapST[3] = b.lightmapST.w;
    node.dynamicLightmapST[0] = b.lightmapSTDynamic.x;
    node.dynamicLightmapST[1] = b.lightmapSTDynamic.y;
    node.dynamicLightmapST[2] = b.lightmapSTDynamic.z;
    node.dynamicLightmapST[3] = b.lightmapSTDynamic.w;
    node.lightmapIndex = b.lightmapIndex;
    node.dynamicLightmapIndex = b.lightmapIndexDynamic;
    node.rendererFlags = b.rendererFlags;
    node.renderingLayerMask = b.renderingLayerMask;
    node.rendererPriority = b.rendererPriority;
    node.lightProbeUsage = static_cast<int32_t>((b.rendererFlags >> kRendererLightProbeShift) & 7u);
    node.reflectionProbeUsage = static_cast<int32_t>((b.rendererFlags >> kRendererReflectionProbeShift) & 3u);
    node.receiveShadows = (b.rendererFlags & kRendererReceiveShadowsBit) != 0;
    node.layer = GetRendererLayer();
    node.lodFade = lodFade;
    node.rendererType = GetRendererType();
    node.renderer = const_cast<BaseRenderer*>(this);
    node.lightProbeProxyVolumeIndex = -1;
    node.probeIndices[0] = node.probeIndices[1] = 0xFFFF;
}

void BaseRenderer::FillRenderNodePropertySheets(ShaderPropertySheet* const* sheets, int count, RenderNodeQueue* queue, RenderNode& node)
{
    if (count <= 1 || queue == nullptr)
    {
        ShaderPropertySheet* sheet = count >= 1 ? sheets[0] : nullptr;
        node.multipleSheets = false;
        node.customProperties = sheet;
        node.customPropertiesHash = 0;
        if (sheet != nullptr)
        {
            sheet->AddRef();
            node.customPropertiesHash = sheet->GetContentHash() & 0x7FFFFFFFu;
        }
        return;
    }
    RenderNodeSheetEntry* entries = queue->GetFrameAllocator().AllocateArray<RenderNodeSheetEntry>(static_cast<size_t>(count));
    uint32_t hash = 0;
    for (int i = 0; i < count; ++i)
    {
        entries[i] = RenderNodeSheetEntry();
        if (ShaderPropertySheet* sheet = sheets[i])
        {
            sheet->AddRef();
            entries[i].sheet = sheet;
            entries[i].contentHash = sheet->GetContentHash();
            entries[i].layoutHash = sheet->GetLayoutHash();
        }
        // Nodes batch only with nodes of the same sheets.
        hash = ((hash << 5) | (hash >> 27)) ^ entries[i].contentHash;
    }
    node.sheets = entries;
    node.sheetCount = count;
    node.multipleSheets = true;
    node.customPropertiesHash = hash & 0x7FFFFFFFu;
}

void BaseRenderer::FillRenderNodeMaterials(RenderNodeQueue* queue, RenderNode& node) const
{
    const int count = GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    if (count < 1 || queue == nullptr)
    {
        node.materialCount = count < 1 ? count : 0;
        return;
    }
    RenderNodeMaterial* entries = queue->AllocateMaterials(count);
    for (int i = 0; i < count; ++i)
    {
        Object* object = PPtrDereference(GetMaterialID(i));
        Material* material = object != nullptr && object->IsDerivedFrom(TypeOf<Material>()) ? static_cast<Material*>(object) : nullptr;
        entries[i].value = -1;
        entries[i].renderQueue = -1;
        if (material != nullptr)
        {
            entries[i].value = material->GetInstanceID();
            entries[i].renderQueue = material->GetCustomRenderQueue();
        }
        else
        {
            material = GetDefaultMaterialForMissing();
        }
        entries[i].shared = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    }
    node.materials = entries;
}

void BaseRenderer::ClearRenderNodeProbeUsage(RenderNode& node)
{
    node.rendererFlags &= ~((3u << kRendererReflectionProbeShift) | (7u << kRendererLightProbeShift));
    node.lightProbeUsage = 0;
    node.reflectionProbeUsage = 0;
    node.probeIndices[0] = node.probeIndices[1] = 0xFFFF;
}

ShaderPropertySheet* MakePropertySheetUnique(ShaderPropertySheet*& slot)
{
    if (slot == nullptr)
    {
        slot = VIVOV_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        return slot;
    }
    if (slot->GetRefCount() == 1)
        return slot;
    ShaderPropertySheet* clone = VIVOV_NEW(ShaderPropertySheet, kMemShader, kMemShader, *slot);
    slot->Release();
    slot = clone;
    return slot;
}

Material* GetDefaultMaterialForMissing()
{
    if (Material* pipeline = GetRenderPipelineDefaultMaterial(0))
        return pipeline;
    return Material::GetBuiltinDefault();
}

// ---- FrameAllocator ----

FrameAllocator::~FrameAllocator()
{
    for (Block& b : m_Blocks)
        ::operator delete(b.base, std::align_val_t(16));
}

void* FrameAllocator::Allocate(size_t size, size_t alignment)
{
    if (size == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (;;)
    {
        if (!m_Blocks.empty())
        {
            Block& b = m_Blocks.back();
            const size_t start = (b.used + alignment - 1) & ~(alignment - 1);
            if (start + size <= b.capacity)
            {
                b.used = start + size;
                m_Used += size;
                std::memset(b.base + start, 0, size);
                return b.base + start;
            }
        }
        Block block;
        block.capacity = std::max(kMinBlockSize, size + alignment);
        block.base = static_cast<uint8_t*>(::operator new(block.capacity, std::align_val_t(16)));
        m_Capacity += block.capacity;
        m_Blocks.push_back(block);
    }
}

void FrameAllocator::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    while (m_Blocks.size() > 1)
    {
        m_Capacity -= m_Blocks.back().capacity;
        ::operator delete(m_Blocks.back().base, std::align_val_t(16));
        m_Blocks.pop_back();
    }
    if (!m_Blocks.empty())
        m_Blocks.front().used = 0;
    m_Used = 0;
}
