#include "Runtime/2D/Sprite.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureStreamingHooks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/Corlib.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

// ---- ids and atlases ----

namespace
{
Mutex g_IDLock;
std::vector<uint32_t> g_FreeIDs;
uint32_t g_NextID = 1;

void OnSpriteDeviceCleanup(GfxDevice*)
{
    ReleaseSpriteStencilStates();
}
} // namespace

uint32_t SpriteIDGenerator::Allocate()
{
    Mutex::AutoLock lock(g_IDLock);
    if (!g_FreeIDs.empty())
    {
        const uint32_t id = g_FreeIDs.back();
        g_FreeIDs.pop_back();
        return id;
    }
    return (g_NextID++) & 0xFFFFFFu;
}

void SpriteIDGenerator::Free(uint32_t id)
{
    Mutex::AutoLock lock(g_IDLock);
    g_FreeIDs.push_back(id);
}

// ---- Sprite ----

Sprite::Sprite(MemLabelId label)
    : NamedObject(label)
{
}

void Sprite::Initialize(Texture2D* texture, const SpriteRect& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType, const Vector4f& border,
                        bool isPolygon, float pixelsToUnits, float detail, const std::vector<std::vector<Vector2f> >* physicsShapes,
                        bool generateFallbackPhysicsShape)
{
    (void)detail;
    m_Rect = rect;
    m_Pivot = pivot;
    m_Offset = Vector2f(rect.width * (pivot.x - 0.5f), rect.height * (pivot.y - 0.5f));
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture;
    {
        MeshGeometry& g = m_RD.AcquireGeometryForWrite();
        g.subMeshes.clear();
        g.Release();
    }
    // The outline mesh is not generated in this build: every sprite gets the full-rectangle quad.
    m_RD.GenerateQuadMesh(m_Rect, m_Offset, m_PixelsToUnits);
    m_RD.textureRect = m_Rect;
    m_RD.settingsRaw = (m_RD.settingsRaw & ~SpriteRenderData::kSettingsTightMesh) | ((meshType & 1) != 0 ? SpriteRenderData::kSettingsTightMesh : 0u);
    if (meshType == 1 && (rect.width < 32.0f || rect.height < 32.0f))
        m_RD.settingsRaw &= ~SpriteRenderData::kSettingsTightMesh;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - m_Rect.x, m_RD.textureRect.y - m_Rect.y);
    if (physicsShapes != nullptr && !physicsShapes->empty() && m_PixelsToUnits > 0.0f)
    {
        m_PhysicsShape = *physicsShapes;
        for (std::vector<Vector2f>& shape : m_PhysicsShape)
            for (Vector2f& v : shape)
                v = Vector2f((v.x - m_Offset.x) / m_PixelsToUnits, (v.y - m_Offset.y) / m_PixelsToUnits);
        return;
    }
    if (generateFallbackPhysicsShape)
        m_PhysicsShape.clear();
}

void Sprite::OverridePhysicsShapeCount(int32_t count)
{
    m_PhysicsShape.clear();
    m_PhysicsShape.resize(static_cast<size_t>(std::max(count, 0)));
}

void Sprite::OverridePhysicsShape(const std::vector<Vector2f>& vertices, int32_t index)
{
    const int32_t count = static_cast<int32_t>(m_PhysicsShape.size());
    // A negative index is refused as well as one past the end.
    if (index < 0 || index >= count)
    {
        ErrorStringObject(FormatString("Index (%d) is out of bounds (0-%d).", index, count - 1).c_str(), GetInstanceID());
        return;
    }
    if (vertices.size() < 3)
    {
        ErrorStringObject(FormatString("Physics Shape at %d has less than 3 vertices (%d).", index, static_cast<int>(vertices.size())).c_str(),
                          GetInstanceID());
        return;
    }
    if (!(m_PixelsToUnits > 0.0f))
        return;
    std::vector<Vector2f>& shape = m_PhysicsShape[static_cast<size_t>(index)];
    shape.clear();
    for (const Vector2f& v : vertices)
        shape.push_back(Vector2f((v.x - m_Rect.width * m_Pivot.x) / m_PixelsToUnits, (v.y - m_Rect.height * m_Pivot.y) / m_PixelsToUnits));
}

Vector4f Sprite::GetPadding() const
{
    const SpriteRenderData& rd = m_RD;
    return Vector4f(rd.textureRectOffset.x, rd.textureRectOffset.y, m_Rect.width - (rd.textureRectOffset.x + rd.textureRect.width),
                    m_Rect.height - (rd.textureRectOffset.y + rd.textureRect.height));
}

Vector4f Sprite::GetOuterUVs() const
{
    const Texture2D* t = m_RD.texture;
    if (t == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    float tx = 1.0f, ty = 1.0f;
    t->GetTexelSize(tx, ty);
    const float s = m_RD.downscaleMultiplier;
    const SpriteRect& r = m_RD.textureRect;
    return Vector4f(s * tx * r.x, s * ty * r.y, s * tx * (r.x + r.width), s * ty * (r.y + r.height));
}

Vector4f Sprite::GetInnerUVs() const
{
    const Texture2D* t = m_RD.texture;
    if (t == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    float tx = 1.0f, ty = 1.0f;
    t->GetTexelSize(tx, ty);
    const float s = m_RD.downscaleMultiplier;
    const SpriteRect& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const float x0 = r.x + m_Border.x - o.x;
    const float y0 = r.y + m_Border.y - o.y;
    const float x1 = r.x + r.width - (m_Border.z - (m_Rect.width - (o.x + r.width)));
    const float y1 = r.y + r.height - (m_Border.w - (m_Rect.height - (o.y + r.height)));
    return Vector4f(s * tx * x0, s * ty * y0, s * tx * x1, s * ty * y1);
}

AABB Sprite::GetBounds(bool flipX, bool flipY, bool symmetric) const
{
    // A stored scale of 0 would divide by zero: such a sprite has no extent.
    const float p = m_PixelsToUnits > 0.0f ? m_PixelsToUnits : 0.0f;
    if (p == 0.0f)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.1f));
    const float w = m_Rect.width / p, h = m_Rect.height / p;
    float minX, maxX, minY, maxY;
    if (symmetric)
    {
        const float fx = std::fabs(m_Pivot.x - 0.5f) + 0.5f, fy = std::fabs(m_Pivot.y - 0.5f) + 0.5f;
        minX = -w * fx;
        maxX = w * fx;
        minY = -h * fy;
        maxY = h * fy;
    }
    else
    {
        const float cx = -m_Offset.x / p, cy = -m_Offset.y / p;
        minX = cx - w / 2.0f;
        maxX = cx + w / 2.0f;
        minY = cy - h / 2.0f;
        maxY = cy + h / 2.0f;
    }
    if (flipX)
    {
        const float t = -minX;
        minX = -maxX;
        maxX = t;
    }
    if (flipY)
    {
        const float t = -minY;
        minY = -maxY;
        maxY = t;
    }
    return AABB(Vector3f((minX + maxX) / 2.0f, (minY + maxY) / 2.0f, 0.0f), Vector3f((maxX - minX) / 2.0f, (maxY - minY) / 2.0f, 0.1f));
}

bool Sprite::PrepareRenderData(bool upload)
{
    if (static_cast<Texture2D*>(m_RD.texture) == nullptr && (m_RD.settingsRaw & SpriteRenderData::kSettingsKeepWithoutTexture) == 0)
        return false;
    m_RD.RegenerateUVs(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UpdateDeviceBuffers();
    return true;
}

void Sprite::BindAtlas(bool lookUpByTags)
{
    if (lookUpByTags && static_cast<SpriteAtlas*>(m_SpriteAtlas) == nullptr && !m_AtlasTags.empty())
        m_SpriteAtlas = GetSpriteAtlasManager().FindAtlasForSprite(*this);
    SpriteAtlas* atlas = m_SpriteAtlas;
    if (atlas == nullptr)
        return;
    const SpriteAtlasData* entry = atlas->FindSpriteAtlasData(*this);
    if (entry == nullptr)
        return;
    m_RD.texture = entry->texture;
    m_RD.alphaTexture = entry->alphaTexture;
    m_RD.textureRect = entry->textureRect;
    m_RD.textureRectOffset = entry->textureRectOffset;
    m_RD.atlasRectOffset = entry->atlasRectOffset;
    m_RD.uvTransform = entry->uvTransform;
    m_RD.downscaleMultiplier = entry->downscaleMultiplier;
    m_RD.settingsRaw = entry->settingsRaw;
    MarkRenderDataDirty();
}

void Sprite::SetSpriteAtlas(SpriteAtlas* atlas)
{
    m_SpriteAtlas = atlas;
    BindAtlas(false);
    for (SpriteUser* user : std::vector<SpriteUser*>(m_Users))
        user->OnSpriteChanged(*this);
}

void Sprite::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    BindAtlas((mode & 4) == 0);
    if (m_RuntimeID == 0)
        m_RuntimeID = SpriteIDGenerator::Allocate();
}

void Sprite::CleanupBeforeDestroy()
{
    std::vector<SpriteUser*> users;
    users.swap(m_Users);
    for (SpriteUser* user : users)
        user->OnSpriteDestroyed(*this);
    if (m_RuntimeID != 0)
        SpriteIDGenerator::Free(m_RuntimeID);
    m_RuntimeID = 0;
    Super::CleanupBeforeDestroy();
}

void Sprite::AddUser(SpriteUser* user)
{
    if (std::find(m_Users.begin(), m_Users.end(), user) == m_Users.end())
        m_Users.push_back(user);
}

void Sprite::RemoveUser(SpriteUser* user)
{
    m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), user), m_Users.end());
}

void BindSpriteClasses()
{
    NativeClassBinding sprite;
    sprite.factory = &ProduceNativeObject<Sprite>;
    sprite.size = sizeof(Sprite);
    BindNativeClass(NativeType::Sprite, sprite);
    RegisterObjectTransfer<Sprite>();
    BindSpriteAtlasClass();
    SetSpriteRefreshFunc(&InvalidateAllSpriteRenderData);
    // The mask-interaction stencil states live with the device.
    CallbackArray<>& graphicsStarted = GetGlobalCallbacks().initializedEngineGraphics;
    if (!graphicsStarted.IsRegistered(&CreateSpriteStencilStates))
        graphicsStarted.Register(&CreateSpriteStencilStates);
    CallbackArray<GfxDevice*>& cleanup = GetGfxDeviceCleanupCallbacks();
    if (!cleanup.IsRegistered(&OnSpriteDeviceCleanup))
        cleanup.Register(&OnSpriteDeviceCleanup);
}

void BindSpriteRendererClasses()
{
    BindSpriteRendererClass();
    BindSortingGroupClass();
}

void RegisterSpriteModule()
{
    AddPlayerModuleClassBinder(&BindSpriteClasses);
    AddPlayerModuleClassBinder(&BindSpriteRendererClasses);
    InstallSpriteAtlasManagerUpdate();
}

// ---- script calls ----

namespace SpriteBindings
{
using Scripting::ObjectPtr;

// The script values written through these pointers have the same layouts.
static_assert(sizeof(AABB) == 24, "a script Bounds is the centre and the extents");
static_assert(sizeof(SpriteRect) == 16, "a script Rect is x, y, width and height");

Sprite* Self(ObjectPtr self) { return GetSelfOrRaise<Sprite>(self); }

void GetBoundsInjected(ObjectPtr self, AABB* out) { *out = Self(self)->GetBounds(); }
void GetRectInjected(ObjectPtr self, SpriteRect* out) { *out = Self(self)->GetRect(); }
void GetTextureRectInjected(ObjectPtr self, SpriteRect* out) { *out = Self(self)->GetRenderData().textureRect; }
void GetBorderInjected(ObjectPtr self, Vector4f* out) { *out = Self(self)->GetBorder(); }
void GetPivotInjected(ObjectPtr self, Vector2f* out) { *out = Self(self)->GetPivot(); }
ObjectPtr GetTexture(ObjectPtr self) { return Scripting::ScriptingWrapperFor(static_cast<Texture2D*>(Self(self)->GetRenderData().texture)); }
ObjectPtr GetAlphaTexture(ObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(static_cast<Texture2D*>(Self(self)->GetRenderData().alphaTexture));
}
float GetPixelsPerUnit(ObjectPtr self) { return Self(self)->GetPixelsToUnits(); }
void GetInnerUVsInjected(ObjectPtr self, Vector4f* out) { *out = Self(self)->GetInnerUVs(); }
void GetOuterUVsInjected(ObjectPtr self, Vector4f* out) { *out = Self(self)->GetOuterUVs(); }
void GetPaddingInjected(ObjectPtr self, Vector4f* out) { *out = Self(self)->GetPadding(); }
int32_t GetPhysicsShapeCount(ObjectPtr self) { return static_cast<int32_t>(Self(self)->GetPhysicsShapes().size()); }
// The legacy geometry accessors: new arrays of the vertex positions (x, y), the 16-bit indices and
// the first texture coordinates (after the render data is prepared).
Scripting::ArrayPtr Vector2Array(const dynamic_array<Vector2f>& values)
{
    Scripting::ClassPtr vector2 = GetCoreScriptingClasses().GetClass(kCore_Vector2);
    Scripting::ArrayPtr array = ScriptingArrayNew(vector2, sizeof(Vector2f), static_cast<uint32_t>(values.size()));
    if (array != nullptr && !values.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(Vector2f)), values.data(), values.size() * sizeof(Vector2f));
    return array;
}
Scripting::ArrayPtr GetVertices(ObjectPtr self)
{
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    Self(self)->GetRenderData().GetPositions(positions);
    return Vector2Array(positions);
}
Scripting::ArrayPtr GetTriangles(ObjectPtr self)
{
    const MeshGeometry& g = Self(self)->GetRenderData().GetGeometry();
    const uint32_t count = static_cast<uint32_t>(g.indexBuffer.size() / 2);
    Scripting::ArrayPtr array = ScriptingArrayNew(Managed::GetCorlibClasses().uint16,
                                                  sizeof(uint16_t), count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(uint16_t)), g.indexBuffer.data(), size_t(count) * 2);
    return array;
}
Scripting::ArrayPtr GetUVs(ObjectPtr self)
{
    Sprite* s = Self(self);
    s->PrepareRenderData(true);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    s->GetRenderData().GetUVs(uvs);
    return Vector2Array(uvs);
}
int32_t GetPacked(ObjectPtr self) { return (Self(self)->GetRenderData().settingsRaw & SpriteRenderData::kSettingsPacked) != 0 ? 1 : 0; }
int32_t GetPackingMode(ObjectPtr self) { return (Self(self)->GetRenderData().settingsRaw & SpriteRenderData::kSettingsPackingMode) != 0 ? 1 : 0; }
} // namespace SpriteBindings

void RegisterSpriteInternalCalls()
{
    using namespace SpriteBindings;
#define SPRITE_ICALL(name, function) AddInternalCall("VivovEngine.Sprite::" name, reinterpret_cast<const void*>(&function))
    SPRITE_ICALL("get_bounds_Injected", GetBoundsInjected);
    SPRITE_ICALL("get_rect_Injected", GetRectInjected);
    SPRITE_ICALL("GetTextureRect_Injected", GetTextureRectInjected);
    SPRITE_ICALL("get_border_Injected", GetBorderInjected);
    SPRITE_ICALL("get_pivot_Injected", GetPivotInjected);
    SPRITE_ICALL("get_texture", GetTexture);
    SPRITE_ICALL("get_associatedAlphaSplitTexture", GetAlphaTexture);
    SPRITE_ICALL("get_pixelsPerUnit", GetPixelsPerUnit);
    SPRITE_ICALL("GetInnerUVs_Injected", GetInnerUVsInjected);
    SPRITE_ICALL("GetOuterUVs_Injected", GetOuterUVsInjected);
    SPRITE_ICALL("GetPadding_Injected", GetPaddingInjected);
    SPRITE_ICALL("GetPhysicsShapeCount", GetPhysicsShapeCount);
    SPRITE_ICALL("GetPacked", GetPacked);
    SPRITE_ICALL("GetPackingMode", GetPackingMode);
    SPRITE_ICALL("get_vertices", GetVertices);
    SPRITE_ICALL("get_triangles", GetTriangles);
    SPRITE_ICALL("get_uv", GetUVs);
#undef SPRITE_ICALL
    RegisterSpriteAtlasInternalCalls();
    RegisterSpriteRendererInternalCalls();
    RegisterSortingGroupInternalCalls();
}
