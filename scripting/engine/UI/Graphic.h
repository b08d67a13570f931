#pragma once
// VivovEngine.UI.Graphic, the base of every drawable UI component: its colour and raycast-target
// flag, its cached rect transform and the geometry, layout and material dirty marks (kept only
// while the graphic is active). FontData and Text: the text graphic with its typography record.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Vector.h"
#include "scripting/engine/UI/UIComponentBase.h"

namespace VivovEngine
{
class RectTransform;
}

namespace VivovEngine::UI
{
class Graphic : public EventSystems::UIComponentBase
{
public:
    using Super = EventSystems::UIComponentBase;
    using DirtyCallback = Managed::DelegateOf<void()>;

    Color m_Color{1, 1, 1, 1};
    bool m_RaycastTarget = true;
    RectTransform* m_CachedRectTransform = nullptr;
    bool m_GeometryDirty = false;
    bool m_MaterialDirty = false;
    DirtyCallback* m_LayoutDirtyListeners = nullptr;
    DirtyCallback* m_GeometryDirtyListeners = nullptr;
    DirtyCallback* m_MaterialDirtyListeners = nullptr;

    virtual Color color() { return m_Color; }
    // An equal colour (every component exactly) changes nothing; another marks the vertices dirty.
    virtual void set_color(Color value);
    virtual bool raycastTarget() { return m_RaycastTarget; }
    virtual void set_raycastTarget(bool value) { m_RaycastTarget = value; }
    RectTransform* rectTransform();

    // Each does nothing while the graphic is not active; the listeners are told afterwards.
    virtual void MarkAllDirty();
    virtual void MarkLayoutDirty();
    virtual void MarkVerticesDirty();
    virtual void MarkMaterialDirty();

    void OnEnable() override;
    void OnDisable() override;
};

// The typography record of a text. A plain construction leaves every field zero; the default
// record carries the defaults a new text receives.
class FontData : public Managed::ManagedObject
{
public:
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_BestFit = false;
    int32_t m_MinSize = 0;
    int32_t m_MaxSize = 0;
    int32_t m_Alignment = 0;
    bool m_AlignByGeometry = false;
    bool m_RichText = false;
    int32_t m_HorizontalOverflow = 0;
    int32_t m_VerticalOverflow = 0;
    float m_LineSpacing = 0.0f;

    static FontData* defaultFontData();
    void OnBeforeSerialize() {}
    // Sizes clamped after a load: fontSize to 0-300, minSize to 0-fontSize, maxSize to fontSize-300.
    void OnAfterDeserialize();
};

// VivovEngine.UI.Text: a string drawn with a font. Setters of the typography do nothing for an
// equal value and mark the vertices (and, where the size changes, the layout) dirty otherwise.
class Text : public Graphic
{
public:
    using Super = Graphic;

    FontData* m_FontData = nullptr;
    Managed::String* m_Text = nullptr;

    void Construct();

    virtual Managed::String* text() { return m_Text; }
    // Null or empty stores the empty text (vertices only); another text marks vertices and layout.
    virtual void set_text(Managed::String* value);
    int32_t fontSize() { return m_FontData->m_FontSize; }
    void set_fontSize(int32_t value);
    int32_t fontStyle() { return m_FontData->m_FontStyle; }
    void set_fontStyle(int32_t value);
    int32_t alignment() { return m_FontData->m_Alignment; }
    void set_alignment(int32_t value);
    bool alignByGeometry() { return m_FontData->m_AlignByGeometry; }
    void set_alignByGeometry(bool value);
    bool richText() { return m_FontData->m_RichText; }
    void set_richText(bool value);
    float lineSpacing() { return m_FontData->m_LineSpacing; }
    // Exact comparison.
    void set_lineSpacing(float value);

    // The pivot of a text anchor (0 upper left ... 8 lower right; any other value (0, 0)).
    static Vector2 AnchorPivot(int32_t anchor);
};

void RegisterGraphicClasses(Managed::Image* image);
} // namespace VivovEngine::UI
