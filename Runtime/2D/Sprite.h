#pragma once
// Sprite: the asset that cuts a rectangle out of a Texture2D and gives it a pivot, a 9-slice border,
// a pixels-to-units scale, a render mesh, optional physics outlines and bones. Renderers, masks, UI
// and 2D colliders read it and register as its users; a sprite packed into an atlas takes its
// texture and rectangles from the atlas at load.

#include <cstdint>
#include <vector>

#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/CoreString.h"

class Sprite;

// Observers of a sprite (renderers, masks, colliders).
class SpriteUser
{
public:
    virtual void OnSpriteDestroyed(Sprite& sprite) = 0;
    virtual void OnSpriteChanged(Sprite& sprite) = 0;
    virtual ~SpriteUser() = default;
};

struct SpriteBone
{
    core::string name;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float length = 0.0f;
    int32_t parentId = -1;

    static const char* GetTypeString() { return "SpriteBone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(length, "length");
        transfer.Transfer(parentId, "parentId");
    }
};

class Sprite : public NamedObject
{
    DECLARE_NATIVE_CLASS(Sprite, NamedObject, Sprite)
public:
    explicit Sprite(MemLabelId label);
    ~Sprite() override = default;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;

    // Builds the sprite at run time. meshType 1 asks for a tight mesh around the opaque pixels
    // (kept only from 32 x 32 up unless customOutline gives the paths, in pixels from the
    // rectangle's centre); it needs a texture that keeps its pixels, or a polygon sprite. Without
    // given physics shapes, generateFallbackPhysicsShape traces them from the texture.
    void Initialize(Texture2D* texture, const SpriteRect& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType, const Vector4f& border,
                    bool isPolygon, float pixelsToUnits, float detail, const std::vector<std::vector<Vector2f> >* physicsShapes,
                    bool generateFallbackPhysicsShape, const std::vector<std::vector<Vector2f> >* customOutline = nullptr);

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    SpriteAtlas* GetSpriteAtlas() const { return m_SpriteAtlas; }
    void SetSpriteAtlas(SpriteAtlas* atlas);

    Vector4f GetPadding() const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    AABB GetBounds(bool flipX = false, bool flipY = false, bool symmetric = false) const;

    bool PrepareRenderData(bool upload);
    bool IsRenderDataReady() const { return m_RD.HasMesh() && !m_RD.uvDirty && !m_RD.buffersDirty; }
    void MarkRenderDataDirty()
    {
        m_RD.uvDirty = true;
        m_RD.buffersDirty = true;
    }

    // Outlines for physics in units from the pivot: a polygon sprite's from its mesh boundary, any
    // other sprite's traced from the texture inside its rectangle. extrude < 0 means the sprite's.
    void GeneratePhysicsShape(int32_t alphaTolerance, bool holeDetection, std::vector<std::vector<Vector2f> >& outlines, int32_t extrude,
                              float detail) const;
    void OverridePhysicsShapeCount(int32_t count);
    void OverridePhysicsShape(const std::vector<Vector2f>& vertices, int32_t index);
    bool CanOverridePhysicsShape(bool strict) const { return !strict || (m_RD.settingsRaw & SpriteRenderData::kSettingsTightMesh) != 0; }
    const std::vector<std::vector<Vector2f> >& GetPhysicsShapes() const { return m_PhysicsShape; }

    void AddUser(SpriteUser* user);
    void RemoveUser(SpriteUser* user);

    const SpriteRect& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    uint32_t GetRuntimeID() const { return m_RuntimeID; }
    std::vector<core::string>& GetAtlasTags() { return m_AtlasTags; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void BindAtlas(bool lookUpByTags);

    SpriteRect m_Rect;
    Vector2f m_Offset{0.0f, 0.0f};
    Vector4f m_Border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Pivot{0.0f, 0.0f};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    std::vector<SpriteUser*> m_Users;
    SpriteRenderDataKey m_RenderDataKey;
    std::vector<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    std::vector<std::vector<Vector2f> > m_PhysicsShape;
    std::vector<SpriteBone> m_Bones;
    uint32_t m_RuntimeID = 0;
};

// 24-bit runtime IDs of sprites; freed IDs are reused, most recently freed first.
namespace SpriteIDGenerator
{
uint32_t Allocate();
void Free(uint32_t id);
} // namespace SpriteIDGenerator

// Binds the sprite and atlas classes; call before RegisterAllClasses.
void BindSpriteClasses();
// Binds the sprite renderer and the sorting group (their renderer base must be bound too).
void BindSpriteRendererClasses();
// The player's registration of the sprite module (classes, sprite refresh after texture reloads).
void RegisterSpriteModule();
// The sprite's script calls (geometry queries, rectangles, texture, physics-shape count).
void RegisterSpriteInternalCalls();

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RenderDataKey, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    transfer.Transfer(m_SpriteAtlas, "m_SpriteAtlas");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    transfer.Align();
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        if constexpr (requires { transfer.GetFlags(); })
            if (transfer.GetFlags() == 0x4000)
                MarkRenderDataDirty();
    }
}
