// Sprite creation checks, the packed texture-rect rule, the outline read, the sprite renderer's
// forwards and the atlas request and registration events.

#include "scripting/engine/Sprite.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Texture.h"

using Managed::String;

namespace VivovEngine
{
U2D::SpriteAtlasManager::RequestAction* U2D::SpriteAtlasManager::atlasRequested = nullptr;
U2D::SpriteAtlasManager::AtlasAction* U2D::SpriteAtlasManager::atlasRegistered = nullptr;
U2D::SpriteAtlasManager::AtlasAction* U2D::SpriteAtlasManager::s_RegisterDelegate = nullptr;

namespace
{
template<BindingName Name, class V, class Self>
V GetValue(Self* self)
{
    V result{};
    Bound<Name, void (*)(Self*, V*)>()(self, &result);
    return result;
}
template<BindingName Name, class V, class Self>
void SetValue(Self* self, V value)
{
    Bound<Name, void (*)(Self*, V*)>()(self, &value);
}
template<BindingName Name, class R, class Self>
R Get(Self* self)
{
    return Bound<Name, R (*)(Self*)>()(self);
}
template<BindingName Name, class V, class Self>
void Set(Self* self, V value)
{
    Bound<Name, void (*)(Self*, V)>()(self, value);
}
} // namespace

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                       int32_t meshType, Vector4 border, bool generateFallbackPhysicsShape)
{
    if (Object::CompareEngineObjects(texture, nullptr))
        return nullptr;
    const int32_t textureWidth = texture->width();
    const int32_t textureHeight = texture->height();
    if (rect.x() + rect.width() > static_cast<float>(textureWidth) || rect.y() + rect.height() > static_cast<float>(textureHeight))
    {
        String* message = FormatHelper::Format(
            "Could not create sprite ({0}, {1}, {2}, {3}) from a {4}x{5} texture.",
            {Managed::Box(rect.x()), Managed::Box(rect.y()), Managed::Box(rect.width()), Managed::Box(rect.height()),
             Managed::Box(textureWidth), Managed::Box(textureHeight)});
        Managed::Raise(Managed::CreateArgumentException(Managed::ToUTF8(message).c_str(), nullptr));
    }
    if (pixelsPerUnit <= 0.0f)
        Managed::RaiseArgument("pixelsPerUnit must be set to a positive non-zero value.");
    return Bound<"VivovEngine.Sprite::CreateSprite_Injected(VivovEngine.Texture2D,VivovEngine.Rect&,VivovEngine.Vector2&,System.Single,System.UInt32,VivovEngine.SpriteMeshType,VivovEngine.Vector4&,System.Boolean)",
                 Sprite* (*)(Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, Vector4*, bool)>()(
        texture, &rect, &pivot, pixelsPerUnit, extrude, meshType, &border, generateFallbackPhysicsShape);
}

Bounds Sprite::bounds() { return GetValue<"VivovEngine.Sprite::get_bounds_Injected(VivovEngine.Bounds&)", Bounds>(this); }
Rect Sprite::rect() { return GetValue<"VivovEngine.Sprite::get_rect_Injected(VivovEngine.Rect&)", Rect>(this); }
Vector4 Sprite::border() { return GetValue<"VivovEngine.Sprite::get_border_Injected(VivovEngine.Vector4&)", Vector4>(this); }
Vector2 Sprite::pivot() { return GetValue<"VivovEngine.Sprite::get_pivot_Injected(VivovEngine.Vector2&)", Vector2>(this); }
Texture2D* Sprite::texture() { return Get<"VivovEngine.Sprite::get_texture()", Texture2D*>(this); }
float Sprite::pixelsPerUnit() { return Get<"VivovEngine.Sprite::get_pixelsPerUnit()", float>(this); }
Texture2D* Sprite::associatedAlphaSplitTexture() { return Get<"VivovEngine.Sprite::get_associatedAlphaSplitTexture()", Texture2D*>(this); }
Managed::ArrayOf<Vector2> Sprite::vertices() { return Get<"VivovEngine.Sprite::get_vertices()", Managed::ArrayOf<Vector2>>(this); }
Managed::ArrayOf<uint16_t> Sprite::triangles() { return Get<"VivovEngine.Sprite::get_triangles()", Managed::ArrayOf<uint16_t>>(this); }
Managed::ArrayOf<Vector2> Sprite::uv() { return Get<"VivovEngine.Sprite::get_uv()", Managed::ArrayOf<Vector2>>(this); }
bool Sprite::packed() { return Get<"VivovEngine.Sprite::GetPacked()", int32_t>(this) == 1; }
int32_t Sprite::packingMode() { return Get<"VivovEngine.Sprite::GetPackingMode()", int32_t>(this); }

Rect Sprite::textureRect()
{
    if (packed() && packingMode() != 1)
        return Rect::zero();
    return GetValue<"VivovEngine.Sprite::GetTextureRect_Injected(VivovEngine.Rect&)", Rect>(this);
}

Vector4 Sprite::GetInnerUVs() { return GetValue<"VivovEngine.Sprite::GetInnerUVs_Injected(VivovEngine.Vector4&)", Vector4>(this); }
Vector4 Sprite::GetOuterUVs() { return GetValue<"VivovEngine.Sprite::GetOuterUVs_Injected(VivovEngine.Vector4&)", Vector4>(this); }
Vector4 Sprite::GetPadding() { return GetValue<"VivovEngine.Sprite::GetPadding_Injected(VivovEngine.Vector4&)", Vector4>(this); }
int32_t Sprite::GetPhysicsShapeCount() { return Get<"VivovEngine.Sprite::GetPhysicsShapeCount()", int32_t>(this); }

int32_t Sprite::GetPhysicsShape(int32_t shapeIdx, Managed::List<Vector2>* physicsShape)
{
    const int32_t count = GetPhysicsShapeCount();
    if (shapeIdx < 0 || shapeIdx >= count)
    {
        String* message = FormatHelper::Format("Index({0}) is out of bounds(0 - {1})",
                                               {Managed::Box(shapeIdx), Managed::Box(count - 1)});
        Managed::RaiseCorlib("System", "IndexOutOfRangeException", "%s", Managed::ToUTF8(message).c_str());
    }
    Bound<"VivovEngine.Sprite::GetPhysicsShapeImpl(VivovEngine.Sprite,System.Int32,System.Collections.Generic.List`1<VivovEngine.Vector2>)",
          void (*)(Sprite*, int32_t, Managed::List<Vector2>*)>()(this, shapeIdx, physicsShape);
    return Managed::CheckNotNull(physicsShape)->GetCount();
}

void Sprite::OverridePhysicsShapeCount(Sprite* sprite, int32_t count)
{
    Bound<"VivovEngine.Sprite::OverridePhysicsShapeCount(VivovEngine.Sprite,System.Int32)", void (*)(Sprite*, int32_t)>()(sprite, count);
}

void Sprite::OverridePhysicsShape(Sprite* sprite, Managed::ArrayOf<Vector2> physicsShape, int32_t idx)
{
    Bound<"VivovEngine.Sprite::OverridePhysicsShape(VivovEngine.Sprite,VivovEngine.Vector2[],System.Int32)",
          void (*)(Sprite*, Managed::ArrayOf<Vector2>, int32_t)>()(sprite, physicsShape, idx);
}

// ---- SpriteRenderer ----------------------------------------------------------------------------

Sprite* SpriteRenderer::sprite() { return Get<"VivovEngine.SpriteRenderer::get_sprite()", Sprite*>(this); }
void SpriteRenderer::set_sprite(Sprite* v) { Set<"VivovEngine.SpriteRenderer::set_sprite(VivovEngine.Sprite)">(this, v); }
int32_t SpriteRenderer::drawMode() { return Get<"VivovEngine.SpriteRenderer::get_drawMode()", int32_t>(this); }
void SpriteRenderer::set_drawMode(int32_t v) { Set<"VivovEngine.SpriteRenderer::set_drawMode(VivovEngine.SpriteDrawMode)">(this, v); }
Vector2 SpriteRenderer::size() { return GetValue<"VivovEngine.SpriteRenderer::get_size_Injected(VivovEngine.Vector2&)", Vector2>(this); }
void SpriteRenderer::set_size(Vector2 v) { SetValue<"VivovEngine.SpriteRenderer::set_size_Injected(VivovEngine.Vector2&)">(this, v); }
Color SpriteRenderer::color() { return GetValue<"VivovEngine.SpriteRenderer::get_color_Injected(VivovEngine.Color&)", Color>(this); }
void SpriteRenderer::set_color(Color v) { SetValue<"VivovEngine.SpriteRenderer::set_color_Injected(VivovEngine.Color&)">(this, v); }
int32_t SpriteRenderer::maskInteraction() { return Get<"VivovEngine.SpriteRenderer::get_maskInteraction()", int32_t>(this); }
void SpriteRenderer::set_maskInteraction(int32_t v) { Set<"VivovEngine.SpriteRenderer::set_maskInteraction(VivovEngine.SpriteMaskInteraction)">(this, v); }
bool SpriteRenderer::flipX() { return Get<"VivovEngine.SpriteRenderer::get_flipX()", bool>(this); }
void SpriteRenderer::set_flipX(bool v) { Set<"VivovEngine.SpriteRenderer::set_flipX(System.Boolean)">(this, v); }
bool SpriteRenderer::flipY() { return Get<"VivovEngine.SpriteRenderer::get_flipY()", bool>(this); }
void SpriteRenderer::set_flipY(bool v) { Set<"VivovEngine.SpriteRenderer::set_flipY(System.Boolean)">(this, v); }

// ---- DataUtility -------------------------------------------------------------------------------

Vector4 Sprites::DataUtility::GetInnerUV(Sprite* sprite) { return Managed::CheckNotNull(sprite)->GetInnerUVs(); }
Vector4 Sprites::DataUtility::GetOuterUV(Sprite* sprite) { return Managed::CheckNotNull(sprite)->GetOuterUVs(); }
Vector4 Sprites::DataUtility::GetPadding(Sprite* sprite) { return Managed::CheckNotNull(sprite)->GetPadding(); }
Vector2 Sprites::DataUtility::GetMinSize(Sprite* sprite)
{
    const Vector4 b = Managed::CheckNotNull(sprite)->border();
    return Vector2(b.x + b.z, b.y + b.w);
}

// ---- atlases -----------------------------------------------------------------------------------

bool U2D::SpriteAtlas::CanBindTo(Sprite* sprite)
{
    return Bound<"VivovEngine.U2D.SpriteAtlas::CanBindTo(VivovEngine.Sprite)", bool (*)(SpriteAtlas*, Sprite*)>()(this, sprite);
}

void U2D::SpriteAtlasManager::add_atlasRegistered(AtlasAction* handler)
{
    Managed::EventAdd(atlasRegistered, handler);
}

void U2D::SpriteAtlasManager::remove_atlasRegistered(AtlasAction* handler)
{
    Managed::EventRemove(atlasRegistered, handler);
}

bool U2D::SpriteAtlasManager::RequestAtlas(String* tag)
{
    RequestAction* listener = atlasRequested;
    if (listener == nullptr)
        return false;
    if (s_RegisterDelegate == nullptr)
        s_RegisterDelegate = AtlasAction::Create(&SpriteAtlasManager::Register);
    listener->Invoke(tag, s_RegisterDelegate);
    return true;
}

void U2D::SpriteAtlasManager::PostRegisteredAtlas(SpriteAtlas* spriteAtlas)
{
    if (AtlasAction* handlers = atlasRegistered)
        handlers->Invoke(spriteAtlas);
}

void U2D::SpriteAtlasManager::Register(SpriteAtlas* spriteAtlas)
{
    Bound<"VivovEngine.U2D.SpriteAtlasManager::Register(VivovEngine.U2D.SpriteAtlas)", void (*)(SpriteAtlas*)>()(spriteAtlas);
}

void RegisterSpriteClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<Sprite>(image, "VivovEngine", "Sprite").Sealed();
    DefineClass<SpriteRenderer>(image, "VivovEngine", "SpriteRenderer")
        .Sealed()
        .Method("get_sprite", &SpriteRenderer::sprite)
        .Method("set_sprite", &SpriteRenderer::set_sprite)
        .Method("get_color", &SpriteRenderer::color)
        .Method("set_color", &SpriteRenderer::set_color);
    DefineStubClass(image, "VivovEngine.Sprites", "DataUtility", GetCorlibClasses().object);
    DefineClass<U2D::SpriteAtlas>(image, "VivovEngine.U2D", "SpriteAtlas").Sealed();
    Class* manager = DefineStubClass(image, "VivovEngine.U2D", "SpriteAtlasManager", GetCorlibClasses().object);
    Detail::AddCallable(manager, "RequestAtlas", &U2D::SpriteAtlasManager::RequestAtlas, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(manager, "PostRegisteredAtlas", &U2D::SpriteAtlasManager::PostRegisteredAtlas, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(manager, "Register", &U2D::SpriteAtlasManager::Register, kMethodPrivate | kMethodStatic);
}
} // namespace VivovEngine
