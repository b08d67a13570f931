#include "Runtime/2D/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRendering.h"
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/Camera/RenderLoops/InstancedFill.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
std::vector<SpriteRenderData*> g_NineSliceList;

void EnterNineSliceList(SpriteRenderData* rd)
{
    if (std::find(g_NineSliceList.begin(), g_NineSliceList.end(), rd) != g_NineSliceList.end())
        WarningString("Attempt to insert 9Slice RenderData twice");
    g_NineSliceList.push_back(rd);
}

void LeaveNineSliceList(SpriteRenderData* rd)
{
    auto it = std::find(g_NineSliceList.begin(), g_NineSliceList.end(), rd);
    if (it == g_NineSliceList.end())
        return;
    *it = g_NineSliceList.back();
    g_NineSliceList.pop_back();
}

Vector2f SpriteSizeInUnits(const Sprite& s)
{
    const float ppu = s.GetPixelsToUnits();
    if (!(ppu > 0.0f))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(s.GetRect().width / ppu, s.GetRect().height / ppu);
}

bool IsFiniteBounds(const AABB& b)
{
    return std::isfinite(b.m_Center.x) && std::isfinite(b.m_Center.y) && std::isfinite(b.m_Center.z) && std::isfinite(b.m_Extent.x) &&
           std::isfinite(b.m_Extent.y) && std::isfinite(b.m_Extent.z);
}

void UpdateSpriteTransform(const RendererUpdateJob& job, Renderer& renderer, uint64_t)
{
    renderer.UpdateTransformInfo(job.updateCount);
    // Sprites never take the mirrored-winding path of the transform type.
    renderer.GetRendererData().transformType &= ~4u;
}
} // namespace

SpriteRenderer::SpriteRenderer(MemLabelId label) : Renderer(kRendererTypeSprite, label)
{
    SetFlagBits(kRendererShadowCastingShift, 3, 0);
    SetReceiveShadows(false);
    m_RenderData = VIVOV_NEW(SpriteRenderData, label);
    EnterNineSliceList(m_RenderData);
}

SpriteRenderer::~SpriteRenderer()
{
    if (m_RenderData != nullptr)
    {
        LeaveNineSliceList(m_RenderData);
        VIVOV_DELETE(m_RenderData, GetMemoryLabel());
        m_RenderData = nullptr;
    }
    if (m_NineSliceJob.geometry != nullptr)
    {
        m_NineSliceJob.geometry->Release();
        m_NineSliceJob.geometry = nullptr;
    }
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    if (m_CachedSprite != nullptr)
        m_CachedSprite->RemoveUser(this);
    m_CachedSprite = nullptr;
    Super::CleanupBeforeDestroy();
    // A running fill job holds its own geometry reference: the fence is forgotten, not waited for.
    m_NineSliceFence = JobFence();
    if (m_RenderData != nullptr)
    {
        LeaveNineSliceList(m_RenderData);
        VIVOV_DELETE(m_RenderData, GetMemoryLabel());
        m_RenderData = nullptr;
    }
}

void SpriteRenderer::OnSpriteDestroyed(Sprite&)
{
    m_CachedSprite = nullptr;
}

void SpriteRenderer::OnSpriteChanged(Sprite&)
{
    RefreshSprite();
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_MaskInteraction = 0;
    m_Size = Vector2f(1.0f, 1.0f);
    m_DrawMode = 0;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = 0;
    m_PreviousDrawMode = 0;
}

void SpriteRenderer::ResetWithSmartDefaults()
{
    Super::ResetWithSmartDefaults();
    SetMaterialCount(1);
    // No render pipeline: the graphics settings' 2D default material.
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    SetMaterial(settings != nullptr ? settings->DefaultSpriteMaterialID(false) : 0, 0);
    SetDrawMode(0);
    if (Sprite* s = m_Sprite)
        m_Size = SpriteSizeInUnits(*s);
    m_SpriteSortPoint = 0;
}

void SpriteRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (GetMaterialCount() != 1)
        SetMaterialCount(1);
}

void SpriteRenderer::BoundsChanged(const AABB& bounds)
{
    SetLocalBounds(bounds);
    MarkTransformDirty();
}

AABB SpriteRenderer::ComputeLocalBounds(int32_t drawMode) const
{
    Sprite* s = m_Sprite;
    if (s == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (drawMode == kSpriteDrawModeSimple)
        return s->GetBounds(m_FlipX, m_FlipY);
    const Vector2f p = s->GetPivot();
    const float sx = m_FlipX ? -1.0f : 1.0f, sy = m_FlipY ? -1.0f : 1.0f;
    const float x0 = -sx * p.x * m_Size.x, x1 = sx * (1.0f - p.x) * m_Size.x;
    const float y0 = -sy * p.y * m_Size.y, y1 = sy * (1.0f - p.y) * m_Size.y;
    const float minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    return AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f), Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

void SpriteRenderer::SetSprite(int32_t instanceID)
{
    if (instanceID == m_Sprite.GetInstanceID())
        return;
    Sprite* previous = m_Sprite;
    PPtr<Sprite> next(instanceID);
    Sprite* incoming = next;
    if (previous == nullptr && incoming != nullptr)
        m_Size = SpriteSizeInUnits(*incoming);
    m_Sprite = next;
    RefreshSprite();
}

void SpriteRenderer::RefreshSprite()
{
    UpdateMaterialProperties();
    ResolveSprite(true);
    RefreshRenderData();
}

void SpriteRenderer::ResolveSprite(bool updateBounds)
{
    Sprite* resolved = m_Sprite;
    if (resolved == m_CachedSprite)
        return;
    if (m_CachedSprite != nullptr)
        m_CachedSprite->RemoveUser(this);
    m_CachedSprite = resolved;
    if (updateBounds)
        BoundsChanged(ComputeLocalBounds(m_DrawMode));
    if (m_CachedSprite != nullptr)
        m_CachedSprite->AddUser(this);
}

void SpriteRenderer::UpdateMaterialProperties()
{
    Sprite* s = m_Sprite;
    if (s == nullptr)
        return;
    static const FastPropertyName kTexelSize("_MainTex_TexelSize");
    static const FastPropertyName kMaskEnabled("_MaskInteractionEnabled");
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    sheet.Reserve(3);
    Texture2D* t = SetSpriteMainTexture(sheet, *s);
    float texel[4] = {0, 0, 0, 0};
    if (t != nullptr)
    {
        t->GetTexelSize(texel[0], texel[1]);
        texel[2] = static_cast<float>(t->GetDataWidth());
        texel[3] = static_cast<float>(t->GetDataHeight());
    }
    sheet.SetVector(kTexelSize, texel);
    sheet.SetFloat(kMaskEnabled, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    sheet.ComputeHashes();
}

bool SpriteRenderer::GetTilingProperty(SpriteTilingProperty& p) const
{
    if (m_DrawMode != 0 && m_CachedSprite == nullptr)
        return false;
    p = SpriteTilingProperty();
    p.drawMode = m_DrawMode;
    if (const Sprite* s = m_CachedSprite)
    {
        const float ppu = s->GetPixelsToUnits();
        const float k = ppu != 0.0f ? 1.0f / ppu : 0.0f;
        const Vector4f& b = s->GetBorder();
        p.border = Vector4f(b.x * k, b.y * k, b.z * k, b.w * k);
        p.pivot = s->GetPivot();
        p.oldSize = SpriteSizeInUnits(*s);
        p.newSize = m_Size;
        p.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
        p.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
    }
    return true;
}

void SpriteRenderer::SendTilingMessage()
{
    SpriteTilingProperty p;
    if (!GetTilingProperty(p))
        return;
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    MessageArgument argument(nullptr, &p);
    go->SendMessageAny(kOnSpriteTilingPropertyChange, argument);
}

void SpriteRenderer::ReplaceRenderData()
{
    m_NineSliceFence.Complete();
    LeaveNineSliceList(m_RenderData);
    VIVOV_DELETE(m_RenderData, GetMemoryLabel());
    m_RenderData = VIVOV_NEW(SpriteRenderData, GetMemoryLabel());
    EnterNineSliceList(m_RenderData);
}

void SpriteRenderer::RefreshRenderData()
{
    Sprite* s = m_CachedSprite;
    if (s != nullptr && (static_cast<Texture2D*>(s->GetRenderData().texture) != nullptr ||
                         (s->GetRenderData().settingsRaw & SpriteRenderData::kSettingsKeepWithoutTexture) != 0))
    {
        m_WasSpriteAssigned = true;
        if (m_DrawMode != kSpriteDrawModeSimple)
        {
            m_RenderData->texture = s->GetRenderData().texture;
            m_RenderData->alphaTexture = s->GetRenderData().alphaTexture;
            // The previous fill writes the geometry until its fence completes.
            m_NineSliceFence.Complete();
            if (m_NineSliceFillPending && m_NineSliceJob.geometry != nullptr)
            {
                m_NineSliceJob.geometry->Release();
                m_NineSliceJob.geometry = nullptr;
            }
            MeshGeometry& g = m_RenderData->AcquireGeometryForWrite();
            m_NineSliceFillPending =
                GenerateNineSliceMesh(g, m_Size, m_DrawMode, m_SpriteTileMode == kSpriteTileModeAdaptive, *s, m_NineSliceJob, m_AdaptiveModeThreshold);
            m_RenderData->InvalidateDeviceBuffers();
        }
        BoundsChanged(ComputeLocalBounds(m_DrawMode));
        SendTilingMessage();
        return;
    }
    m_WasSpriteAssigned = false;
    if (m_RenderData->HasMesh())
        ReplaceRenderData();
    SendTilingMessage();
}

void SpriteRenderer::KeepWorldSize(int32_t newMode)
{
    if (static_cast<Sprite*>(m_Sprite) == nullptr)
        return;
    const AABB current = GetLocalBounds();
    if (!IsFiniteBounds(current))
        return;
    const AABB next = ComputeLocalBounds(newMode);
    Transform* t = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    // A zero extent would make the scale infinite: the scale is then left as it is.
    if (t == nullptr || next.m_Extent.x == 0.0f || next.m_Extent.y == 0.0f)
        return;
    const Vector3f s = t->GetLocalScale();
    t->SetLocalScale(Vector3f(s.x * current.m_Extent.x / next.m_Extent.x, s.y * current.m_Extent.y / next.m_Extent.y, s.z));
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    const int32_t previous = m_DrawMode;
    m_DrawMode = mode;
    if (mode != 0 && m_CachedSprite != nullptr && (m_CachedSprite->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh) != 0)
        WarningString("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, change the Mesh "
                      "Type in the Sprite's import setting to Full Rect");
    (void)previous;
    KeepWorldSize(mode);
    RefreshRenderData();
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    RefreshRenderData();
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    UpdateMaterialProperties();
}

void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    BoundsChanged(ComputeLocalBounds(m_DrawMode));
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    BoundsChanged(ComputeLocalBounds(m_DrawMode));
}

void SpriteRenderer::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateMaterialProperties();
    ResolveSprite(true);
    if ((mode & 7) != 0)
    {
        m_PreviousDrawMode = m_DrawMode;
        m_NineSliceFence.Complete();
    }
    else
    {
        Sprite* s = m_Sprite;
        if (!m_WasSpriteAssigned && s != nullptr)
            m_Size = SpriteSizeInUnits(*s);
        const int32_t remembered = m_PreviousDrawMode;
        m_PreviousDrawMode = m_DrawMode;
        m_NineSliceFence.Complete();
        if (remembered != m_DrawMode)
            KeepWorldSize(m_DrawMode);
    }
    RefreshRenderData();
}

void SpriteRenderer::ScheduleNineSliceFillIfPending()
{
    if (m_NineSliceFillPending && m_NineSliceJob.geometry != nullptr)
        ScheduleNineSliceFill(m_NineSliceFence, m_DrawMode, m_NineSliceJob);
}

bool SpriteRenderer::PrepareGeometry(bool checkOnly)
{
    Sprite* s = m_CachedSprite;
    if (checkOnly)
    {
        if (s == nullptr)
            return false;
        const SpriteRenderData& rd = m_DrawMode == kSpriteDrawModeSimple ? s->GetRenderData() : *m_RenderData;
        // Job threads only read flags here: the nine-slice fill is scheduled on the main thread.
        return !rd.uvDirty && !rd.buffersDirty && !(m_DrawMode != kSpriteDrawModeSimple && m_NineSliceFillPending);
    }
    if (s != nullptr && m_DrawMode != kSpriteDrawModeSimple)
    {
        ScheduleNineSliceFillIfPending();
        if (m_NineSliceFillPending)
            m_NineSliceFence.Complete();
        m_RenderData->uvDirty = false;
        m_RenderData->UpdateDeviceBuffers();
        m_NineSliceFillPending = false;
        return true;
    }
    if (s != nullptr)
        return s->PrepareRenderData(true);
    return true;
}

SpriteRenderData* SpriteRenderer::GetRenderDataForDrawing()
{
    Sprite* s = m_CachedSprite;
    if (s == nullptr)
        return nullptr;
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        m_NineSliceFence.Complete();
        const MeshGeometry& g = m_RenderData->GetGeometry();
        if (g.subMeshes.size() == 1 && !g.indexBuffer.empty())
            return m_RenderData;
    }
    return &s->GetRenderData();
}

int SpriteRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    return AddSpriteRendererNode(*this, nodes, args);
}

size_t GetNineSliceRenderDataCount()
{
    return g_NineSliceList.size();
}

void InvalidateNineSliceRenderData()
{
    for (SpriteRenderData* rd : g_NineSliceList)
        rd->InvalidateDeviceBuffers();
}

void SpriteRenderer::InitializeClass()
{
    GetRendererUpdateRegistry().RegisterType(kRendererTypeSprite, &UpdateSpriteTransform);
    RegisterSpriteNodeCallbacks();
    InstallInstancedSpriteAccess();
    InitializeSpriteRendererAnimationBinding();
}

void SpriteRenderer::CleanupClass()
{
    SetInstancedSpriteAccess(InstancedSpriteAccess());
    CleanupSpriteRendererAnimationBinding();
}

void BindSpriteRendererClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<SpriteRenderer>;
    binding.size = sizeof(SpriteRenderer);
    binding.callbacks.staticInitialize = &SpriteRenderer::InitializeClass;
    binding.callbacks.cleanup = &SpriteRenderer::CleanupClass;
    BindNativeClass(NativeType::SpriteRenderer, binding);
    RegisterObjectTransfer<SpriteRenderer>();
}

// ---- script calls ----

namespace
{
using Scripting::ObjectPtr;

SpriteRenderer* SpriteSelf(ObjectPtr self)
{
    return GetSelfOrRaise<SpriteRenderer>(self);
}

int32_t InstanceIDOfWrapper(ObjectPtr object)
{
    Object* native = object != nullptr ? static_cast<Object*>(GetNativePtrFromScriptingWrapper(object)) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

ObjectPtr SpriteRendererGetSprite(ObjectPtr self) { return Scripting::ScriptingWrapperFor(SpriteSelf(self)->GetSprite()); }
void SpriteRendererSetSprite(ObjectPtr self, ObjectPtr sprite) { SpriteSelf(self)->SetSprite(InstanceIDOfWrapper(sprite)); }
int32_t SpriteRendererGetDrawMode(ObjectPtr self) { return SpriteSelf(self)->GetDrawMode(); }
void SpriteRendererSetDrawMode(ObjectPtr self, int32_t mode) { SpriteSelf(self)->SetDrawMode(mode); }
void SpriteRendererGetSize(ObjectPtr self, Vector2f* out) { *out = SpriteSelf(self)->GetSize(); }
void SpriteRendererSetSize(ObjectPtr self, const Vector2f* value) { SpriteSelf(self)->SetSize(*value); }
void SpriteRendererGetColor(ObjectPtr self, ColorRGBAf* out) { *out = SpriteSelf(self)->GetColor(); }
void SpriteRendererSetColor(ObjectPtr self, const ColorRGBAf* value) { SpriteSelf(self)->SetColor(*value); }
int32_t SpriteRendererGetMaskInteraction(ObjectPtr self) { return SpriteSelf(self)->GetMaskInteraction(); }
void SpriteRendererSetMaskInteraction(ObjectPtr self, int32_t v) { SpriteSelf(self)->SetMaskInteraction(v); }
bool SpriteRendererGetFlipX(ObjectPtr self) { return SpriteSelf(self)->GetFlipX(); }
void SpriteRendererSetFlipX(ObjectPtr self, bool v) { SpriteSelf(self)->SetFlipX(v); }
bool SpriteRendererGetFlipY(ObjectPtr self) { return SpriteSelf(self)->GetFlipY(); }
void SpriteRendererSetFlipY(ObjectPtr self, bool v) { SpriteSelf(self)->SetFlipY(v); }
} // namespace

void RegisterSpriteRendererInternalCalls()
{
#define SR_ICALL(name, function) AddInternalCall("VivovEngine.SpriteRenderer::" name, reinterpret_cast<const void*>(&function))
    SR_ICALL("get_sprite", SpriteRendererGetSprite);
    SR_ICALL("set_sprite", SpriteRendererSetSprite);
    SR_ICALL("get_drawMode", SpriteRendererGetDrawMode);
    SR_ICALL("set_drawMode", SpriteRendererSetDrawMode);
    SR_ICALL("get_size_Injected", SpriteRendererGetSize);
    SR_ICALL("set_size_Injected", SpriteRendererSetSize);
    SR_ICALL("get_color_Injected", SpriteRendererGetColor);
    SR_ICALL("set_color_Injected", SpriteRendererSetColor);
    SR_ICALL("get_maskInteraction", SpriteRendererGetMaskInteraction);
    SR_ICALL("set_maskInteraction", SpriteRendererSetMaskInteraction);
    SR_ICALL("get_flipX", SpriteRendererGetFlipX);
    SR_ICALL("set_flipX", SpriteRendererSetFlipX);
    SR_ICALL("get_flipY", SpriteRendererGetFlipY);
    SR_ICALL("set_flipY", SpriteRendererSetFlipY);
#undef SR_ICALL
}
