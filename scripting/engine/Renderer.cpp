// Renderer, sorting-group, sorting-layer, line and trail forwards.

#include "scripting/engine/Renderer.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"

using Managed::String;

namespace VivovEngine
{
namespace
{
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

bool Renderer::enabled() { return Get<"VivovEngine.Renderer::get_enabled()", bool>(this); }
void Renderer::set_enabled(bool v) { Set<"VivovEngine.Renderer::set_enabled(System.Boolean)">(this, v); }
bool Renderer::isVisible() { return Get<"VivovEngine.Renderer::get_isVisible()", bool>(this); }
int32_t Renderer::shadowCastingMode() { return Get<"VivovEngine.Renderer::get_shadowCastingMode()", int32_t>(this); }
void Renderer::set_shadowCastingMode(int32_t v) { Set<"VivovEngine.Renderer::set_shadowCastingMode(VivovEngine.Rendering.ShadowCastingMode)">(this, v); }
bool Renderer::receiveShadows() { return Get<"VivovEngine.Renderer::get_receiveShadows()", bool>(this); }
void Renderer::set_receiveShadows(bool v) { Set<"VivovEngine.Renderer::set_receiveShadows(System.Boolean)">(this, v); }
int32_t Renderer::motionVectorGenerationMode() { return Get<"VivovEngine.Renderer::get_motionVectorGenerationMode()", int32_t>(this); }
void Renderer::set_motionVectorGenerationMode(int32_t v) { Set<"VivovEngine.Renderer::set_motionVectorGenerationMode(VivovEngine.MotionVectorGenerationMode)">(this, v); }
int32_t Renderer::lightProbeUsage() { return Get<"VivovEngine.Renderer::get_lightProbeUsage()", int32_t>(this); }
void Renderer::set_lightProbeUsage(int32_t v) { Set<"VivovEngine.Renderer::set_lightProbeUsage(VivovEngine.Rendering.LightProbeUsage)">(this, v); }
int32_t Renderer::reflectionProbeUsage() { return Get<"VivovEngine.Renderer::get_reflectionProbeUsage()", int32_t>(this); }
void Renderer::set_reflectionProbeUsage(int32_t v) { Set<"VivovEngine.Renderer::set_reflectionProbeUsage(VivovEngine.Rendering.ReflectionProbeUsage)">(this, v); }
String* Renderer::sortingLayerName() { return Get<"VivovEngine.Renderer::get_sortingLayerName()", String*>(this); }
void Renderer::set_sortingLayerName(String* v) { Set<"VivovEngine.Renderer::set_sortingLayerName(System.String)">(this, v); }
int32_t Renderer::sortingLayerID() { return Get<"VivovEngine.Renderer::get_sortingLayerID()", int32_t>(this); }
void Renderer::set_sortingLayerID(int32_t v) { Set<"VivovEngine.Renderer::set_sortingLayerID(System.Int32)">(this, v); }
int32_t Renderer::sortingOrder() { return Get<"VivovEngine.Renderer::get_sortingOrder()", int32_t>(this); }
void Renderer::set_sortingOrder(int32_t v) { Set<"VivovEngine.Renderer::set_sortingOrder(System.Int32)">(this, v); }
bool Renderer::allowOcclusionWhenDynamic() { return Get<"VivovEngine.Renderer::get_allowOcclusionWhenDynamic()", bool>(this); }
void Renderer::set_allowOcclusionWhenDynamic(bool v) { Set<"VivovEngine.Renderer::set_allowOcclusionWhenDynamic(System.Boolean)">(this, v); }
GameObject* Renderer::lightProbeProxyVolumeOverride() { return Get<"VivovEngine.Renderer::get_lightProbeProxyVolumeOverride()", GameObject*>(this); }
void Renderer::set_lightProbeProxyVolumeOverride(GameObject* v) { Set<"VivovEngine.Renderer::set_lightProbeProxyVolumeOverride(VivovEngine.GameObject)">(this, v); }
Transform* Renderer::probeAnchor() { return Get<"VivovEngine.Renderer::get_probeAnchor()", Transform*>(this); }
void Renderer::set_probeAnchor(Transform* v) { Set<"VivovEngine.Renderer::set_probeAnchor(VivovEngine.Transform)">(this, v); }

Bounds Renderer::bounds()
{
    Bounds result{};
    Bound<"VivovEngine.Renderer::get_bounds_Injected(VivovEngine.Bounds&)", void (*)(Renderer*, Bounds*)>()(this, &result);
    return result;
}

Material* Renderer::material() { return Get<"VivovEngine.Renderer::GetMaterial()", Material*>(this); }
void Renderer::set_material(Material* v) { Set<"VivovEngine.Renderer::SetMaterial(VivovEngine.Material)">(this, v); }
Material* Renderer::sharedMaterial() { return Get<"VivovEngine.Renderer::GetSharedMaterial()", Material*>(this); }
Managed::ArrayOf<Material*> Renderer::materials() { return Get<"VivovEngine.Renderer::GetMaterialArray()", Managed::ArrayOf<Material*>>(this); }
void Renderer::set_materials(Managed::ArrayOf<Material*> v) { Set<"VivovEngine.Renderer::SetMaterialArray(VivovEngine.Material[])">(this, v); }
Managed::ArrayOf<Material*> Renderer::sharedMaterials()
{
    return Get<"VivovEngine.Renderer::GetSharedMaterialArray()", Managed::ArrayOf<Material*>>(this);
}
void Renderer::SetPropertyBlock(Managed::ManagedObject* block)
{
    Set<"VivovEngine.Renderer::Internal_SetPropertyBlock(VivovEngine.MaterialPropertyBlock)">(this, block);
}
void Renderer::GetPropertyBlock(Managed::ManagedObject* block)
{
    Set<"VivovEngine.Renderer::Internal_GetPropertyBlock(VivovEngine.MaterialPropertyBlock)">(this, block);
}

using Rendering::SortingGroup;
String* SortingGroup::sortingLayerName() { return Get<"VivovEngine.Rendering.SortingGroup::get_sortingLayerName()", String*>(this); }
void SortingGroup::set_sortingLayerName(String* v) { Set<"VivovEngine.Rendering.SortingGroup::set_sortingLayerName(System.String)">(this, v); }
int32_t SortingGroup::sortingLayerID() { return Get<"VivovEngine.Rendering.SortingGroup::get_sortingLayerID()", int32_t>(this); }
void SortingGroup::set_sortingLayerID(int32_t v) { Set<"VivovEngine.Rendering.SortingGroup::set_sortingLayerID(System.Int32)">(this, v); }
int32_t SortingGroup::sortingOrder() { return Get<"VivovEngine.Rendering.SortingGroup::get_sortingOrder()", int32_t>(this); }
void SortingGroup::set_sortingOrder(int32_t v) { Set<"VivovEngine.Rendering.SortingGroup::set_sortingOrder(System.Int32)">(this, v); }

int32_t SortingLayer::NameToID(String* name)
{
    return Bound<"VivovEngine.SortingLayer::NameToID(System.String)", int32_t (*)(String*)>()(name);
}
int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    return Bound<"VivovEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t (*)(int32_t)>()(id);
}

int32_t LineRenderer::positionCount() { return Get<"VivovEngine.LineRenderer::get_positionCount()", int32_t>(this); }
void LineRenderer::set_positionCount(int32_t v) { Set<"VivovEngine.LineRenderer::set_positionCount(System.Int32)">(this, v); }
void LineRenderer::SetPosition(int32_t index, Vector3 position)
{
    Bound<"VivovEngine.LineRenderer::SetPosition_Injected(System.Int32,VivovEngine.Vector3&)", void (*)(LineRenderer*, int32_t, Vector3*)>()(
        this, index, &position);
}
Vector3 LineRenderer::GetPosition(int32_t index)
{
    Vector3 result;
    Bound<"VivovEngine.LineRenderer::GetPosition_Injected(System.Int32,VivovEngine.Vector3&)", void (*)(LineRenderer*, int32_t, Vector3*)>()(
        this, index, &result);
    return result;
}
void LineRenderer::SetPositions(Managed::ArrayOf<Vector3> positions)
{
    Set<"VivovEngine.LineRenderer::SetPositions(VivovEngine.Vector3[])">(this, positions);
}
float LineRenderer::widthMultiplier() { return Get<"VivovEngine.LineRenderer::get_widthMultiplier()", float>(this); }
void LineRenderer::set_widthMultiplier(float v) { Set<"VivovEngine.LineRenderer::set_widthMultiplier(System.Single)">(this, v); }
void LineRenderer::set_startWidth(float v) { Set<"VivovEngine.LineRenderer::set_startWidth(System.Single)">(this, v); }
void LineRenderer::set_endWidth(float v) { Set<"VivovEngine.LineRenderer::set_endWidth(System.Single)">(this, v); }
Color LineRenderer::startColor()
{
    Color result;
    Bound<"VivovEngine.LineRenderer::get_startColor_Injected(VivovEngine.Color&)", void (*)(LineRenderer*, Color*)>()(this, &result);
    return result;
}
void LineRenderer::set_startColor(Color v)
{
    Bound<"VivovEngine.LineRenderer::set_startColor_Injected(VivovEngine.Color&)", void (*)(LineRenderer*, Color*)>()(this, &v);
}
void LineRenderer::set_endColor(Color v)
{
    Bound<"VivovEngine.LineRenderer::set_endColor_Injected(VivovEngine.Color&)", void (*)(LineRenderer*, Color*)>()(this, &v);
}
bool LineRenderer::useWorldSpace() { return Get<"VivovEngine.LineRenderer::get_useWorldSpace()", bool>(this); }
void LineRenderer::set_useWorldSpace(bool v) { Set<"VivovEngine.LineRenderer::set_useWorldSpace(System.Boolean)">(this, v); }
bool LineRenderer::loop() { return Get<"VivovEngine.LineRenderer::get_loop()", bool>(this); }
void LineRenderer::set_loop(bool v) { Set<"VivovEngine.LineRenderer::set_loop(System.Boolean)">(this, v); }
int32_t LineRenderer::numCornerVertices() { return Get<"VivovEngine.LineRenderer::get_numCornerVertices()", int32_t>(this); }
void LineRenderer::set_numCornerVertices(int32_t v) { Set<"VivovEngine.LineRenderer::set_numCornerVertices(System.Int32)">(this, v); }
int32_t LineRenderer::numCapVertices() { return Get<"VivovEngine.LineRenderer::get_numCapVertices()", int32_t>(this); }
void LineRenderer::set_numCapVertices(int32_t v) { Set<"VivovEngine.LineRenderer::set_numCapVertices(System.Int32)">(this, v); }

void TrailRenderer::set_time(float v) { Set<"VivovEngine.TrailRenderer::set_time(System.Single)">(this, v); }
float TrailRenderer::startWidth() { return Get<"VivovEngine.TrailRenderer::get_startWidth()", float>(this); }
void TrailRenderer::set_startWidth(float v) { Set<"VivovEngine.TrailRenderer::set_startWidth(System.Single)">(this, v); }
float TrailRenderer::endWidth() { return Get<"VivovEngine.TrailRenderer::get_endWidth()", float>(this); }
void TrailRenderer::set_endWidth(float v) { Set<"VivovEngine.TrailRenderer::set_endWidth(System.Single)">(this, v); }
void TrailRenderer::Clear() { Bound<"VivovEngine.TrailRenderer::Clear()", void (*)(TrailRenderer*)>()(this); }

String* TextMesh::text() { return Get<"VivovEngine.TextMesh::get_text()", String*>(this); }
void TextMesh::set_text(String* v) { Set<"VivovEngine.TextMesh::set_text(System.String)">(this, v); }
Font* TextMesh::font() { return Get<"VivovEngine.TextMesh::get_font()", Font*>(this); }
void TextMesh::set_font(Font* v) { Set<"VivovEngine.TextMesh::set_font(VivovEngine.Font)">(this, v); }
int32_t TextMesh::fontSize() { return Get<"VivovEngine.TextMesh::get_fontSize()", int32_t>(this); }
void TextMesh::set_fontSize(int32_t v) { Set<"VivovEngine.TextMesh::set_fontSize(System.Int32)">(this, v); }
int32_t TextMesh::fontStyle() { return Get<"VivovEngine.TextMesh::get_fontStyle()", int32_t>(this); }
void TextMesh::set_fontStyle(int32_t v) { Set<"VivovEngine.TextMesh::set_fontStyle(VivovEngine.FontStyle)">(this, v); }
float TextMesh::offsetZ() { return Get<"VivovEngine.TextMesh::get_offsetZ()", float>(this); }
void TextMesh::set_offsetZ(float v) { Set<"VivovEngine.TextMesh::set_offsetZ(System.Single)">(this, v); }
int32_t TextMesh::alignment() { return Get<"VivovEngine.TextMesh::get_alignment()", int32_t>(this); }
void TextMesh::set_alignment(int32_t v) { Set<"VivovEngine.TextMesh::set_alignment(VivovEngine.TextAlignment)">(this, v); }
int32_t TextMesh::anchor() { return Get<"VivovEngine.TextMesh::get_anchor()", int32_t>(this); }
void TextMesh::set_anchor(int32_t v) { Set<"VivovEngine.TextMesh::set_anchor(VivovEngine.TextAnchor)">(this, v); }
float TextMesh::characterSize() { return Get<"VivovEngine.TextMesh::get_characterSize()", float>(this); }
void TextMesh::set_characterSize(float v) { Set<"VivovEngine.TextMesh::set_characterSize(System.Single)">(this, v); }
float TextMesh::lineSpacing() { return Get<"VivovEngine.TextMesh::get_lineSpacing()", float>(this); }
void TextMesh::set_lineSpacing(float v) { Set<"VivovEngine.TextMesh::set_lineSpacing(System.Single)">(this, v); }
float TextMesh::tabSize() { return Get<"VivovEngine.TextMesh::get_tabSize()", float>(this); }
void TextMesh::set_tabSize(float v) { Set<"VivovEngine.TextMesh::set_tabSize(System.Single)">(this, v); }
bool TextMesh::richText() { return Get<"VivovEngine.TextMesh::get_richText()", bool>(this); }
void TextMesh::set_richText(bool v) { Set<"VivovEngine.TextMesh::set_richText(System.Boolean)">(this, v); }
Color TextMesh::color()
{
    Color result;
    Bound<"VivovEngine.TextMesh::get_color_Injected(VivovEngine.Color&)", void (*)(TextMesh*, Color*)>()(this, &result);
    return result;
}
void TextMesh::set_color(Color v)
{
    Bound<"VivovEngine.TextMesh::set_color_Injected(VivovEngine.Color&)", void (*)(TextMesh*, Color*)>()(this, &v);
}

void RegisterRendererClasses(Managed::Image* image)
{
    using namespace Managed;
    RegisterMaterialClasses(image);
    DefineClass<Renderer>(image, "VivovEngine", "Renderer")
        .Method("get_enabled", &Renderer::enabled)
        .Method("set_enabled", &Renderer::set_enabled)
        .Method("get_sortingOrder", &Renderer::sortingOrder)
        .Method("set_sortingOrder", &Renderer::set_sortingOrder);
    DefineClass<SortingGroup>(image, "VivovEngine.Rendering", "SortingGroup").Sealed();
    DefineStubClass(image, "VivovEngine", "SortingLayer", GetCorlibClasses().object);
    DefineClass<LineRenderer>(image, "VivovEngine", "LineRenderer").Sealed();
    DefineClass<TrailRenderer>(image, "VivovEngine", "TrailRenderer").Sealed();
    DefineClass<Font>(image, "VivovEngine", "Font").Sealed();
    DefineClass<TextMesh>(image, "VivovEngine", "TextMesh").Sealed();
}
} // namespace VivovEngine
