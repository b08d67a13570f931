#include "Modules/SpriteMask/SpriteMask.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRendering.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
int32_t g_MaskMaterialID = 0;
const DeviceStencilState* g_IncrementState = nullptr;
const DeviceStencilState* g_DecrementState = nullptr;

const DeviceStencilState* MakeMaskState(uint8_t passOperation)
{
    GfxStencilState s;
    s.stencilEnable = 1;
    s.readMask = 0xFF;
    s.writeMask = 0xFF;
    s.stencilFuncFront = s.stencilFuncBack = 8;
    s.stencilPassOpFront = s.stencilPassOpBack = passOperation;
    return GetGfxDevice().CreateStencilState(s);
}

void CreateMaskStates()
{
    if (!IsGfxDevice())
        return;
    if (g_IncrementState == nullptr)
        g_IncrementState = MakeMaskState(3);
    if (g_DecrementState == nullptr)
        g_DecrementState = MakeMaskState(4);
}

uint32_t KeyOf(int16_t layer, int16_t order)
{
    return MakeSortingKey(layer, order);
}

void FillMaskNode(SpriteMask& mask, RenderNode& node, const RenderNodeFillArgs& args, int item)
{
    Sprite* sprite = mask.GetCachedSprite();
    SpriteRenderData& rd = sprite->GetRenderData();
    SpriteMaskNodeData* d = nullptr;
    if (args.queue != nullptr)
    {
        d = args.queue->GetFrameAllocator().AllocateArray<SpriteMaskNodeData>(1);
        new (d) SpriteMaskNodeData();
    }
    else
    {
        d = VIVOV_NEW(SpriteMaskNodeData, kMemRenderer);
        d->ownedByHeap = true;
    }
    d->deviceBuffers = &rd.AcquireDeviceBuffers();
    d->geometry = &rd.AcquireGeometry();
    d->increment = item == 0;
    if (mask.GetSpriteSortPoint() == 1)
    {
        node.localBounds = sprite->GetBounds(false, false, true);
        TransformAABB(node.localBounds, node.localToWorld, node.worldBounds);
    }
    const SpriteMaskSortingItem& s = mask.GetSortingItem(item);
    node.sortingKey = s.sortKey;
    node.sortingGroupWord = s.groupWord;
    node.customData = d;
    node.drawCallback = &DrawMaskNode;
    node.batchCallback = nullptr;
    node.cleanupCallback = &ReleaseMaskNode;
    node.batchFlags = 0;
}

void UpdateMaskTransform(const RendererUpdateJob& job, Renderer& renderer, uint64_t)
{
    renderer.UpdateTransformInfo(job.updateCount);
}
} // namespace

SpriteMask::SpriteMask(MemLabelId label) : Renderer(kRendererTypeSpriteMask, label)
{
}

SpriteMask::~SpriteMask() = default;

void SpriteMask::CleanupBeforeDestroy()
{
    if (m_CachedSprite != nullptr)
        m_CachedSprite->RemoveUser(this);
    m_CachedSprite = nullptr;
    Super::CleanupBeforeDestroy();
}

void SpriteMask::OnSpriteDestroyed(Sprite&)
{
    m_CachedSprite = nullptr;
}

void SpriteMask::OnSpriteChanged(Sprite&)
{
    UpdateMaterialProperties();
    ResolveSprite(true);
}

uint32_t SpriteMask::GetSortingGroupID(int item) const
{
    return m_SortingItems[item & 1].groupWord >> 12;
}

void SpriteMask::SetSortingGroupID(int item, uint32_t id)
{
    uint32_t& w = m_SortingItems[item & 1].groupWord;
    w = (w & 0xFFFu) | ((id & 0xFFFFFu) << 12);
}

uint32_t SpriteMask::GetSortingGroupOrder(int item) const
{
    return m_SortingItems[item & 1].groupWord & 0xFFFu;
}

void SpriteMask::SetSortingGroupOrder(int item, uint32_t order)
{
    uint32_t& w = m_SortingItems[item & 1].groupWord;
    w = (w & ~0xFFFu) | (order & 0xFFFu);
}

uint64_t SpriteMask::GetSortingKey(int item) const
{
    const SpriteMaskSortingItem& s = m_SortingItems[item & 1];
    return (static_cast<uint64_t>(s.groupWord) << 32) | s.sortKey;
}

void SpriteMask::SetSortingGroupItem(int item, uint64_t key)
{
    SpriteMaskSortingItem& s = m_SortingItems[item & 1];
    s.sortKey = static_cast<uint32_t>(key);
    s.groupWord = static_cast<uint32_t>(key >> 32);
}

void SpriteMask::RestoreRangeInvariant()
{
    m_BackSortingLayer = std::min(m_BackSortingLayer, m_FrontSortingLayer);
    if (m_BackSortingLayer == m_FrontSortingLayer)
        m_BackSortingOrder = std::min(m_BackSortingOrder, m_FrontSortingOrder);
}

void SpriteMask::UpdateSortingKey()
{
    Super::UpdateSortingKey();
    RestoreRangeInvariant();
    if (m_IsCustomRangeActive)
    {
        m_SortingItems[0].sortKey = KeyOf(m_BackSortingLayer, m_BackSortingOrder);
        m_SortingItems[1].sortKey = KeyOf(m_FrontSortingLayer, m_FrontSortingOrder);
    }
    else
    {
        m_SortingItems[0].sortKey = 0;
        m_SortingItems[1].sortKey = 0xFFFFFFFFu;
    }
    if (GetSortingGroupID(0) != kSortingGroupNone || GetSortingGroupID(1) != kSortingGroupNone)
        SortingGroup::OnRendererSortingChanged(*this, *this);
}

void SpriteMask::SetMaskSortingLayerID(int end, int32_t uniqueID)
{
    if (!::IsSortingLayerUniqueIDValid(static_cast<uint32_t>(uniqueID)))
    {
        ErrorString(FormatString("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : "
                                 "%d Node : %d",
                                 uniqueID, end == 0 ? 0 : 1)
                        .c_str());
        return;
    }
    const int16_t value = static_cast<int16_t>(::GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(uniqueID)));
    (end == 0 ? m_BackSortingLayer : m_FrontSortingLayer) = value;
    RestoreRangeInvariant();
    UpdateSortingKey();
}

int32_t SpriteMask::GetMaskSortingLayerID(int end) const
{
    return static_cast<int32_t>(::GetSortingLayerUniqueIDFromValue(end == 0 ? m_BackSortingLayer : m_FrontSortingLayer));
}

void SpriteMask::SetMaskSortingOrder(int end, int16_t order)
{
    int16_t& stored = end == 0 ? m_BackSortingOrder : m_FrontSortingOrder;
    if (stored == order)
        return;
    stored = order;
    RestoreRangeInvariant();
    UpdateSortingKey();
}

void SpriteMask::SetCustomRangeActive(bool active)
{
    if (active == m_IsCustomRangeActive)
        return;
    m_IsCustomRangeActive = active;
    UpdateSortingKey();
}

void SpriteMask::SetAlphaCutoff(float cutoff)
{
    if (std::fabs(m_MaskAlphaCutoff - cutoff) <= 1e-6f)
        return;
    m_MaskAlphaCutoff = std::clamp(cutoff, 0.0f, 1.0f);
    UpdateMaterialProperties();
}

void SpriteMask::SetSprite(int32_t instanceID)
{
    if (instanceID == m_Sprite.GetInstanceID())
        return;
    m_Sprite = PPtr<Sprite>(instanceID);
    ResolveSprite(true);
    UpdateMaterialProperties();
}

void SpriteMask::UpdateMaterialProperties()
{
    Sprite* s = m_Sprite;
    if (s == nullptr)
        return;
    static const FastPropertyName kCutoff("_Cutoff");
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    sheet.Reserve(2);
    SetSpriteMainTexture(sheet, *s);
    sheet.SetFloat(kCutoff, m_MaskAlphaCutoff);
    sheet.ComputeHashes();
}

void SpriteMask::ResolveSprite(bool updateBounds)
{
    Sprite* resolved = m_Sprite;
    if (resolved == m_CachedSprite)
        return;
    if (m_CachedSprite != nullptr)
        m_CachedSprite->RemoveUser(this);
    m_CachedSprite = resolved;
    if (updateBounds)
    {
        SetLocalBounds(resolved != nullptr ? resolved->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        MarkTransformDirty();
    }
    if (m_CachedSprite != nullptr)
        m_CachedSprite->AddUser(this);
}

void SpriteMask::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 0x20) != 0)
        return;
    UpdateMaterialProperties();
    ResolveSprite(true);
}

void SpriteMask::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaskAlphaCutoff = std::clamp(m_MaskAlphaCutoff, 0.0f, 1.0f);
    RestoreRangeInvariant();
}

void SpriteMask::Reset()
{
    Super::Reset();
    m_CachedSprite = nullptr;
    m_Sprite = PPtr<Sprite>();
    m_MaskAlphaCutoff = 0.2f;
}

void SpriteMask::ResetWithSmartDefaults()
{
    Super::ResetWithSmartDefaults();
    SetMaterialCount(1);
    SetMaterial(g_MaskMaterialID, 0);
    if (m_IsCustomRangeActive)
    {
        m_IsCustomRangeActive = false;
        UpdateSortingKey();
    }
    const int32_t defaultLayer = static_cast<int32_t>(::GetSortingLayerUniqueIDFromName(core::string("Default")));
    for (int end = 0; end < 2; ++end)
    {
        SetMaskSortingLayerID(end, defaultLayer);
        SetMaskSortingOrder(end, 0);
    }
    m_SpriteSortPoint = 0;
}

int SpriteMask::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    if (m_CachedSprite == nullptr)
        return -1;
    m_CachedSprite->PrepareRenderData(true);
    const int index = Renderer::AddAsRenderNode(nodes, args);
    FillMaskNode(*this, nodes[index], args, 1);
    return index;
}

void PrepareSpriteMaskNodes(RenderNodeCursor& cursor)
{
    int p = cursor.m_Position;
    for (; p < cursor.m_End; ++p)
    {
        BaseRenderer* base = cursor.RendererAt(p);
        if (base == nullptr || base->GetRendererType() != kRendererTypeSpriteMask)
            break;
        SpriteMask& mask = static_cast<SpriteMask&>(*base);
        if (mask.GetCachedSprite() == nullptr)
            continue;
        mask.GetCachedSprite()->PrepareRenderData(true);
        // The mask's second node needs a slot of its own.
        ReserveExtraMainThreadNode(cursor);
        RenderNodeFillArgs args;
        args.queue = cursor.queue;
        for (int item = 0; item < 2; ++item)
        {
            args.outIndex = cursor.m_OutIndex;
            const int index = mask.Renderer::AddAsRenderNode(cursor.nodes, args);
            if (args.queue != nullptr)
                mask.FillRenderNodeMaterials(args.queue, cursor.nodes[index]);
            BaseRenderer::ClearRenderNodeProbeUsage(cursor.nodes[index]);
            FillMaskNode(mask, cursor.nodes[index], args, item);
            cursor.m_OutIndex = index + 1;
        }
    }
    cursor.m_Position = p;
}

namespace
{
// Masks are prepared on the main thread only: the job hands every one over.
void PrepareSpriteMaskNodesJob(RenderNodeCursor& cursor)
{
    int p = cursor.m_Position;
    for (; p < cursor.m_End; ++p)
    {
        BaseRenderer* base = cursor.RendererAt(p);
        if (base == nullptr || base->GetRendererType() != kRendererTypeSpriteMask)
            break;
        cursor.m_Deferred.push_back({cursor.m_List, p});
    }
    cursor.m_Position = p;
}
} // namespace

void DrawMaskNode(const RenderNodeQueue& queue, int index, int shaderChannels, int subset)
{
    const RenderNode& node = queue.GetNode(static_cast<size_t>(index));
    const SpriteMaskNodeData& d = *static_cast<const SpriteMaskNodeData*>(node.customData);
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    if (!FillSpriteDrawBuffers(*d.geometry, *d.deviceBuffers, static_cast<uint32_t>(shaderChannels), buffers, range))
        return;
    GfxDevice& device = GetGfxDevice();
    ApplyNodePropertyOverrides(device, node, subset);
    CreateMaskStates();
    device.SetStencilState(d.increment ? g_IncrementState : g_DecrementState, 0);
    DrawBuffersRange r;
    r.topology = range.topology;
    r.firstIndexByte = range.firstByte;
    r.indexCount = range.indexCount;
    r.baseVertex = range.baseVertex;
    r.firstVertex = range.firstVertex;
    r.vertexCount = range.vertexCount;
    VertexStreamSource streams[kVertexStreamCount];
    for (uint32_t s = 0; s < buffers.streamCount; ++s)
        streams[s] = {buffers.streams[s].buffer, buffers.streams[s].stride};
    device.DrawBuffers(buffers.indexBuffer, 2, streams, static_cast<int>(buffers.streamCount), &r, 1, buffers.declaration);
}

void ReleaseMaskNode(RenderNodeQueue& queue, int index)
{
    RenderNode& node = queue.GetNode(static_cast<size_t>(index));
    SpriteMaskNodeData* d = static_cast<SpriteMaskNodeData*>(node.customData);
    if (d == nullptr)
        return;
    ReleaseNodeGeometry(d->geometry, d->deviceBuffers);
    if (d->ownedByHeap)
        VIVOV_DELETE(d, kMemRenderer);
    node.customData = nullptr;
}

int32_t GetSpriteMaskMaterialID()
{
    return g_MaskMaterialID;
}

void CreateSpriteMaskMaterialAndStates()
{
    CreateMaskStates();
    if (g_MaskMaterialID != 0)
        return;
    Shader* shader = ScriptMapper::FindShader("Sprites/Mask");
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    if (shader == nullptr)
        return;
    if (Material* m = Material::CreateMaterial(shader, 61))
        g_MaskMaterialID = m->GetInstanceID();
}

namespace
{
void OnMaskDeviceCleanup(GfxDevice*)
{
    g_IncrementState = nullptr;
    g_DecrementState = nullptr;
}
} // namespace

void SpriteMask::InitializeClass()
{
    GetRendererUpdateRegistry().RegisterType(kRendererTypeSpriteMask, &UpdateMaskTransform);
    RegisterRenderNodeCallbacks(kRendererTypeSpriteMask, &PrepareSpriteMaskNodes, &PrepareSpriteMaskNodesJob);
}

void SpriteMask::CleanupClass()
{
    RegisterRenderNodeCallbacks(kRendererTypeSpriteMask, nullptr, nullptr);
    g_MaskMaterialID = 0;
}

void BindSpriteMaskClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<SpriteMask>;
    binding.size = sizeof(SpriteMask);
    binding.callbacks.staticInitialize = &SpriteMask::InitializeClass;
    binding.callbacks.cleanup = &SpriteMask::CleanupClass;
    BindNativeClass(NativeType::SpriteMask, binding);
    RegisterObjectTransfer<SpriteMask>();
    CallbackArray<>& graphicsStarted = GetGlobalCallbacks().initializedEngineGraphics;
    if (!graphicsStarted.IsRegistered(&CreateSpriteMaskMaterialAndStates))
        graphicsStarted.Register(&CreateSpriteMaskMaterialAndStates);
    CallbackArray<GfxDevice*>& cleanup = GetGfxDeviceCleanupCallbacks();
    if (!cleanup.IsRegistered(&OnMaskDeviceCleanup))
        cleanup.Register(&OnMaskDeviceCleanup);
}

// ---- script calls ----

namespace
{
using Scripting::ObjectPtr;

SpriteMask* MaskSelf(ObjectPtr self)
{
    return GetSelfOrRaise<SpriteMask>(self);
}

int32_t MaskGetFrontLayerID(ObjectPtr s) { return MaskSelf(s)->GetMaskSortingLayerID(1); }
void MaskSetFrontLayerID(ObjectPtr s, int32_t id) { MaskSelf(s)->SetMaskSortingLayerID(1, id); }
int32_t MaskGetFrontOrder(ObjectPtr s) { return MaskSelf(s)->GetMaskSortingOrder(1); }
void MaskSetFrontOrder(ObjectPtr s, int32_t v) { MaskSelf(s)->SetMaskSortingOrder(1, static_cast<int16_t>(v)); }
int32_t MaskGetBackLayerID(ObjectPtr s) { return MaskSelf(s)->GetMaskSortingLayerID(0); }
void MaskSetBackLayerID(ObjectPtr s, int32_t id) { MaskSelf(s)->SetMaskSortingLayerID(0, id); }
int32_t MaskGetBackOrder(ObjectPtr s) { return MaskSelf(s)->GetMaskSortingOrder(0); }
void MaskSetBackOrder(ObjectPtr s, int32_t v) { MaskSelf(s)->SetMaskSortingOrder(0, static_cast<int16_t>(v)); }
float MaskGetAlphaCutoff(ObjectPtr s) { return MaskSelf(s)->GetAlphaCutoff(); }
void MaskSetAlphaCutoff(ObjectPtr s, float v) { MaskSelf(s)->SetAlphaCutoff(v); }
ObjectPtr MaskGetSprite(ObjectPtr s) { return Scripting::ScriptingWrapperFor(MaskSelf(s)->GetSprite()); }
void MaskSetSprite(ObjectPtr s, ObjectPtr sprite)
{
    Object* native = sprite != nullptr ? static_cast<Object*>(GetNativePtrFromScriptingWrapper(sprite)) : nullptr;
    MaskSelf(s)->SetSprite(native != nullptr ? native->GetInstanceID() : 0);
}
bool MaskGetCustomRange(ObjectPtr s) { return MaskSelf(s)->IsCustomRangeActive(); }
void MaskSetCustomRange(ObjectPtr s, bool v) { MaskSelf(s)->SetCustomRangeActive(v); }
} // namespace

void RegisterSpriteMaskInternalCalls()
{
#define MASK_ICALL(name, function) AddInternalCall("VivovEngine.SpriteMask::" name, reinterpret_cast<const void*>(&function))
    MASK_ICALL("get_frontSortingLayerID", MaskGetFrontLayerID);
    MASK_ICALL("set_frontSortingLayerID", MaskSetFrontLayerID);
    MASK_ICALL("get_frontSortingOrder", MaskGetFrontOrder);
    MASK_ICALL("set_frontSortingOrder", MaskSetFrontOrder);
    MASK_ICALL("get_backSortingLayerID", MaskGetBackLayerID);
    MASK_ICALL("set_backSortingLayerID", MaskSetBackLayerID);
    MASK_ICALL("get_backSortingOrder", MaskGetBackOrder);
    MASK_ICALL("set_backSortingOrder", MaskSetBackOrder);
    MASK_ICALL("get_alphaCutoff", MaskGetAlphaCutoff);
    MASK_ICALL("set_alphaCutoff", MaskSetAlphaCutoff);
    MASK_ICALL("get_sprite", MaskGetSprite);
    MASK_ICALL("set_sprite", MaskSetSprite);
    MASK_ICALL("get_isCustomRangeActive", MaskGetCustomRange);
    MASK_ICALL("set_isCustomRangeActive", MaskSetCustomRange);
#undef MASK_ICALL
}

void RegisterSpriteMaskModule()
{
    AddPlayerModuleClassBinder(&BindSpriteMaskClass);
}
