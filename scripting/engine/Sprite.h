#pragma once
// The 2D picture classes: VivovEngine.Sprite (a rectangle of a texture with a pivot, a mesh and
// physics outlines), VivovEngine.SpriteRenderer, VivovEngine.Sprites.DataUtility (texture
// coordinates for the UI package) and the atlas pair VivovEngine.U2D.SpriteAtlas /
// SpriteAtlasManager, through which the engine asks scripts for atlases by tag.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Texture2D;

class Sprite : public Object
{
public:
    using Super = Object;

    static constexpr float kDefaultPixelsPerUnit = 100.0f;
    static constexpr int32_t kDefaultMeshType = 1;

    // Null for a null (or destroyed) texture; ArgumentException for a rect outside the texture
    // or pixels per unit not above 0.
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                          int32_t meshType, Vector4 border, bool generateFallbackPhysicsShape);
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                          int32_t meshType, Vector4 border)
    {
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, false);
    }
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType)
    {
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, Vector4::zero(), false);
    }
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude)
    {
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, kDefaultMeshType);
    }
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
    {
        return Create(texture, rect, pivot, pixelsPerUnit, 0, kDefaultMeshType);
    }
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot)
    {
        return Create(texture, rect, pivot, kDefaultPixelsPerUnit, 0, kDefaultMeshType);
    }

    Bounds bounds();
    Rect rect();
    Vector4 border();
    Vector2 pivot();
    Texture2D* texture();
    float pixelsPerUnit();
    Texture2D* associatedAlphaSplitTexture();
    Managed::ArrayOf<Vector2> vertices();
    Managed::ArrayOf<uint16_t> triangles();
    Managed::ArrayOf<Vector2> uv();
    bool packed();
    int32_t packingMode();
    // (0, 0, 0, 0) for a packed sprite whose packing mode is not 1.
    Rect textureRect();
    Vector4 GetInnerUVs();
    Vector4 GetOuterUVs();
    Vector4 GetPadding();
    int32_t GetPhysicsShapeCount();
    // Fills the list with outline `shapeIdx`; IndexOutOfRangeException outside 0..count-1.
    int32_t GetPhysicsShape(int32_t shapeIdx, Managed::List<Vector2>* physicsShape);
    static void OverridePhysicsShapeCount(Sprite* sprite, int32_t count);
    static void OverridePhysicsShape(Sprite* sprite, Managed::ArrayOf<Vector2> physicsShape, int32_t idx);
};

class SpriteRenderer : public Renderer
{
public:
    using Super = Renderer;
    Sprite* sprite();
    void set_sprite(Sprite* value);
    int32_t drawMode();
    void set_drawMode(int32_t value);
    Vector2 size();
    void set_size(Vector2 value);
    Color color();
    void set_color(Color value);
    int32_t maskInteraction();
    void set_maskInteraction(int32_t value);
    bool flipX();
    void set_flipX(bool value);
    bool flipY();
    void set_flipY(bool value);
};

namespace Sprites
{
// Null sprites raise NullReferenceException.
struct DataUtility
{
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    static Vector4 GetPadding(Sprite* sprite);
    static Vector2 GetMinSize(Sprite* sprite);
};
} // namespace Sprites

namespace U2D
{
class SpriteAtlas : public Object
{
public:
    using Super = Object;
    bool CanBindTo(Sprite* sprite);
};

class SpriteAtlasManager
{
public:
    using AtlasAction = Managed::DelegateOf<void(SpriteAtlas*)>;
    using RequestAction = Managed::DelegateOf<void(Managed::String*, AtlasAction*)>;

    static RequestAction* atlasRequested;
    static AtlasAction* atlasRegistered;
    static AtlasAction* s_RegisterDelegate;

    static void add_atlasRegistered(AtlasAction* handler);
    static void remove_atlasRegistered(AtlasAction* handler);
    // Engine-called: false when nobody listens (nothing is created then).
    static bool RequestAtlas(Managed::String* tag);
    static void PostRegisteredAtlas(SpriteAtlas* spriteAtlas);
    static void Register(SpriteAtlas* spriteAtlas);
};
} // namespace U2D

void RegisterSpriteClasses(Managed::Image* image);
} // namespace VivovEngine
