#include "Runtime/2D/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteOutlineMesh.h"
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

namespace
{
// A texture counts as readable when it keeps its pixels on the CPU.
bool HasReadablePixels(const Texture2D* texture)
{
    return texture != nullptr && texture->GetImageData() != nullptr;
}
} // namespace

void Sprite::Initialize(Texture2D* texture, const SpriteRect& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType, const Vector4f& border,
                        bool isPolygon, float pixelsToUnits, float detail, const std::vector<std::vector<Vector2f> >* physicsShapes,
                        bool generateFallbackPhysicsShape, const std::vector<std::vector<Vector2f> >* customOutline)
{
    const bool hasCustomOutline = customOutline != nullptr && !customOutline->empty();
    bool tightMesh = meshType == 1;
    if (tightMesh && !hasCustomOutline && (rect.width < 32.0f || rect.height < 32.0f))
        tightMesh = false;
    const bool readable = HasReadablePixels(texture);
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
    if (isPolygon || (tightMesh && readable))
    {
        float bounds[4] = {0.0f, 0.0f, rect.width, rect.height};
        m_RD.GenerateOutlineMesh(m_Rect, m_Offset, static_cast<int32_t>(std::min<uint32_t>(extrude, 32u)), bounds, customOutline, m_PixelsToUnits,
                                 detail);
        m_RD.textureRect = SpriteRect{bounds[0] + m_Rect.x, bounds[1] + m_Rect.y, bounds[2], bounds[3]};
        m_RD.settingsRaw |= SpriteRenderData::kSettingsTightMesh;
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = m_Rect;
        m_RD.settingsRaw = (m_RD.settingsRaw & ~SpriteRenderData::kSettingsTightMesh) | (tightMesh ? SpriteRenderData::kSettingsTightMesh : 0u);
    }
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
    {
        m_PhysicsShape.clear();
        if (readable || isPolygon)
            GeneratePhysicsShape(200, true, m_PhysicsShape, 0, 0.25f);
    }
}

void Sprite::GeneratePhysicsShape(int32_t alphaTolerance, bool holeDetection, std::vector<std::vector<Vector2f> >& outlines, int32_t extrude,
                                  float detail) const
{
    outlines.clear();
    if (m_IsPolygon)
    {
        const MeshGeometry& g = m_RD.GetGeometry();
        const VertexData& v = g.vertexData;
        const uint8_t* positions = v.GetChannelDataPtr(kShaderChannelVertex);
        if (positions == nullptr || g.indexFormat != kIndexFormat16)
            return;
        std::vector<Vector2f> loop;
        GenerateMeshOutline(reinterpret_cast<const uint16_t*>(g.indexBuffer.data()), static_cast<uint32_t>(g.indexBuffer.size() / 2), positions,
                            v.GetChannelStride(kShaderChannelVertex), v.GetVertexCount(), loop);
        if (!loop.empty())
            outlines.push_back(std::move(loop));
        return;
    }
    if (!(m_PixelsToUnits > 0.0f))
        return;
    SpriteOutlineRequest request;
    request.texture = m_RD.texture;
    request.rect = m_Rect;
    request.pivotOffset = m_Offset;
    request.alphaTolerance = alphaTolerance;
    request.detectHoles = holeDetection;
    request.extrude = extrude < 0 ? static_cast<int32_t>(std::min<uint32_t>(m_Extrude, 32u)) : extrude;
    request.simplifyMethod = 1;
    request.pixelsPerUnit = m_PixelsToUnits;
    request.detail = detail;
    GenerateSpriteOutline(request, &outlines, nullptr, nullptr, nullptr);
    for (std::vector<Vector2f>& path : outlines)
        for (Vector2f& p : path)
            p = Vector2f(p.x / m_PixelsToUnits, p.y / m_PixelsToUnits);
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
// The fields of a script List`1 after the object header: items, count, version. Lists of any
// element type share this layout, so they are reached through it.
struct ScriptListFields
{
    Scripting::ArrayPtr items;
    int32_t size;
    int32_t version;
};
static_assert(sizeof(Managed::ManagedObject) == 16, "list fields start after the header");

void GetPhysicsShapeImpl(ObjectPtr sprite, int32_t index, ObjectPtr list)
{
    Sprite* s = Self(sprite);
    const std::vector<std::vector<Vector2f> >& shapes = s->GetPhysicsShapes();
    const int32_t count = static_cast<int32_t>(shapes.size());
    if (index < 0 || index >= count)
        RaiseCorlibException("System", "IndexOutOfRangeException", "Index (%d) is out of bounds (0-%d)", index, count - 1);
    // A null list is the caller's to report, after this returns.
    if (list == nullptr)
        return;
    const std::vector<Vector2f>& shape = shapes[static_cast<size_t>(index)];
    ScriptListFields* l = reinterpret_cast<ScriptListFields*>(reinterpret_cast<char*>(list) + sizeof(Managed::ManagedObject));
    const uint32_t points = static_cast<uint32_t>(shape.size());
    if (l->items == nullptr || GetScriptingArrayLength(l->items) < points)
        l->items = ScriptingArrayNew(GetCoreScriptingClasses().GetClass(kCore_Vector2), sizeof(Vector2f), points);
    if (points != 0)
        std::memcpy(ScriptingArrayElementPtr(l->items, 0, sizeof(Vector2f)), shape.data(), size_t(points) * sizeof(Vector2f));
    l->size = static_cast<int32_t>(points);
    ++l->version;
}

void OverridePhysicsShapeCount(ObjectPtr sprite, int32_t count) { Self(sprite)->OverridePhysicsShapeCount(count); }

void OverridePhysicsShape(ObjectPtr sprite, Scripting::ArrayPtr points, int32_t index)
{
    Sprite* s = Self(sprite);
    if (points == nullptr)
        RaiseScriptingException(CreateArgumentNullException("physicsShape"));
    const uint32_t length = GetScriptingArrayLength(points);
    if (length < 3)
        RaiseArgumentException("Physics Shape at %d has less than 3 vertices (%d).", index, static_cast<int>(length));
    {
        std::vector<Vector2f> copy(length);
        std::memcpy(copy.data(), ScriptingArrayElementPtr(points, 0, sizeof(Vector2f)), size_t(length) * sizeof(Vector2f));
        s->OverridePhysicsShape(copy, index);
    }
}

// Sprite.Create: the script side has checked the rectangle and the scale.
ObjectPtr CreateSpriteInjected(ObjectPtr texture, const SpriteRect* rect, const Vector2f* pivot, float pixelsPerUnit, uint32_t extrude,
                               int32_t meshType, const Vector4f* border, bool generateFallbackPhysicsShape)
{
    if (rect == nullptr || pivot == nullptr || border == nullptr)
        RaiseNullException();
    Texture2D* t = dynamic_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->Initialize(t, *rect, *pivot, extrude, meshType, *border, false, pixelsPerUnit, -1.0f, nullptr, generateFallbackPhysicsShape);
    sprite->AwakeAfterLoad(4);
    return Scripting::ScriptingWrapperFor(sprite);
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
    SPRITE_ICALL("GetPhysicsShapeImpl", GetPhysicsShapeImpl);
    SPRITE_ICALL("OverridePhysicsShapeCount", OverridePhysicsShapeCount);
    SPRITE_ICALL("OverridePhysicsShape", OverridePhysicsShape);
    SPRITE_ICALL("CreateSprite_Injected", CreateSpriteInjected);
#undef SPRITE_ICALL
    RegisterSpriteAtlasInternalCalls();
    RegisterSpriteRendererInternalCalls();
    RegisterSortingGroupInternalCalls();
}
