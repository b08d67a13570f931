#pragma once
// VivovEngine.Renderer, the base of every drawing component; VivovEngine.Rendering.SortingGroup,
// VivovEngine.SortingLayer, VivovEngine.LineRenderer, VivovEngine.TrailRenderer and VivovEngine.TextMesh. All binding wrappers: the material copy
// that `material` hands out is made by the engine.

#include <cstdint>

#include "scripting/engine/Color.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Renderer : public Component
{
public:
    using Super = Component;

    bool enabled();
    void set_enabled(bool value);
    bool isVisible();
    int32_t shadowCastingMode();
    void set_shadowCastingMode(int32_t value);
    bool receiveShadows();
    void set_receiveShadows(bool value);
    int32_t motionVectorGenerationMode();
    void set_motionVectorGenerationMode(int32_t value);
    int32_t lightProbeUsage();
    void set_lightProbeUsage(int32_t value);
    int32_t reflectionProbeUsage();
    void set_reflectionProbeUsage(int32_t value);
    Managed::String* sortingLayerName();
    void set_sortingLayerName(Managed::String* value);
    int32_t sortingLayerID();
    void set_sortingLayerID(int32_t value);
    int32_t sortingOrder();
    void set_sortingOrder(int32_t value);
    bool allowOcclusionWhenDynamic();
    void set_allowOcclusionWhenDynamic(bool value);
    GameObject* lightProbeProxyVolumeOverride();
    void set_lightProbeProxyVolumeOverride(GameObject* value);
    Transform* probeAnchor();
    void set_probeAnchor(Transform* value);
    Bounds bounds();

    // The renderer's own copy of its first material (" (Instance)"), made on first read.
    Material* material();
    void set_material(Material* value);
    Material* sharedMaterial();
    void set_sharedMaterial(Material* value) { set_material(value); }
    Managed::ArrayOf<Material*> materials();
    void set_materials(Managed::ArrayOf<Material*> value);
    Managed::ArrayOf<Material*> sharedMaterials();
    void set_sharedMaterials(Managed::ArrayOf<Material*> value) { set_materials(value); }
    void SetPropertyBlock(Managed::ManagedObject* block);
    void GetPropertyBlock(Managed::ManagedObject* block);
};

namespace Rendering
{
class SortingGroup : public Behaviour
{
public:
    using Super = Behaviour;
    Managed::String* sortingLayerName();
    void set_sortingLayerName(Managed::String* value);
    int32_t sortingLayerID();
    void set_sortingLayerID(int32_t value);
    int32_t sortingOrder();
    void set_sortingOrder(int32_t value);
};
} // namespace Rendering

struct SortingLayer
{
    // The unique ID of the named layer (0 for none), and a layer's value relative to the default.
    static int32_t NameToID(Managed::String* name);
    static int32_t GetLayerValueFromID(int32_t id);
};

// VivovEngine.LineRenderer: a polyline drawn as a ribbon (the world's cables and ropes).
class LineRenderer : public Renderer
{
public:
    using Super = Renderer;
    int32_t positionCount();
    void set_positionCount(int32_t value);
    void SetPosition(int32_t index, Vector3 position);
    Vector3 GetPosition(int32_t index);
    void SetPositions(Managed::ArrayOf<Vector3> positions);
    float widthMultiplier();
    void set_widthMultiplier(float value);
    void set_startWidth(float value);
    void set_endWidth(float value);
    Color startColor();
    void set_startColor(Color value);
    void set_endColor(Color value);
    bool useWorldSpace();
    void set_useWorldSpace(bool value);
    bool loop();
    void set_loop(bool value);
    int32_t numCornerVertices();
    void set_numCornerVertices(int32_t value);
    int32_t numCapVertices();
    void set_numCapVertices(int32_t value);
};

class TrailRenderer : public Renderer
{
public:
    using Super = Renderer;
    void set_time(float value);
    float startWidth();
    void set_startWidth(float value);
    float endWidth();
    void set_endWidth(float value);
    void Clear();
};

// VivovEngine.Font: a font asset (reached through text meshes).
class Font : public Object
{
public:
    using Super = Object;
};

// VivovEngine.TextMesh: a text drawn in the world by the mesh renderer of its object.
class TextMesh : public Component
{
public:
    using Super = Component;
    Managed::String* text();
    void set_text(Managed::String* value);
    Font* font();
    void set_font(Font* value);
    int32_t fontSize();
    void set_fontSize(int32_t value);
    int32_t fontStyle();
    void set_fontStyle(int32_t value);
    float offsetZ();
    void set_offsetZ(float value);
    int32_t alignment();
    void set_alignment(int32_t value);
    int32_t anchor();
    void set_anchor(int32_t value);
    float characterSize();
    void set_characterSize(float value);
    float lineSpacing();
    void set_lineSpacing(float value);
    float tabSize();
    void set_tabSize(float value);
    bool richText();
    void set_richText(bool value);
    Color color();
    void set_color(Color value);
};

void RegisterRendererClasses(Managed::Image* image);
} // namespace VivovEngine
