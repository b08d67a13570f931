#include "scripting/engine/UI/Graphic.h"

#include <algorithm>

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/RectTransform.h"

namespace VivovEngine::UI
{
namespace
{
void Tell(Graphic::DirtyCallback* listeners)
{
    if (listeners != nullptr)
        listeners->Invoke();
}

bool IsNullOrEmpty(Managed::String* s) { return s == nullptr || s->GetLength() == 0; }
} // namespace

void Graphic::set_color(Color value)
{
    if (m_Color.r == value.r && m_Color.g == value.g && m_Color.b == value.b && m_Color.a == value.a)
        return;
    m_Color = value;
    MarkVerticesDirty();
}

RectTransform* Graphic::rectTransform()
{
    if (m_CachedRectTransform == nullptr)
        m_CachedRectTransform = static_cast<RectTransform*>(
            Managed::IsInstanceOf(transform(), Managed::ManagedClassOf<RectTransform>::Get()));
    return m_CachedRectTransform;
}

void Graphic::MarkAllDirty()
{
    MarkLayoutDirty();
    MarkVerticesDirty();
    MarkMaterialDirty();
}

void Graphic::MarkLayoutDirty()
{
    if (!IsActive())
        return;
    Tell(m_LayoutDirtyListeners);
}

void Graphic::MarkVerticesDirty()
{
    if (!IsActive())
        return;
    m_GeometryDirty = true;
    Tell(m_GeometryDirtyListeners);
}

void Graphic::MarkMaterialDirty()
{
    if (!IsActive())
        return;
    m_MaterialDirty = true;
    Tell(m_MaterialDirtyListeners);
}

void Graphic::OnEnable()
{
    Super::OnEnable();
    MarkAllDirty();
}

void Graphic::OnDisable()
{
    Super::OnDisable();
}

FontData* FontData::defaultFontData()
{
    auto* d = Managed::New<FontData>();
    d->m_FontSize = 14;
    d->m_MinSize = 10;
    d->m_MaxSize = 40;
    d->m_RichText = true;
    d->m_LineSpacing = 1.0f;
    return d;
}

void FontData::OnAfterDeserialize()
{
    m_FontSize = std::clamp(m_FontSize, 0, 300);
    m_MinSize = std::clamp(m_MinSize, 0, m_FontSize);
    m_MaxSize = std::clamp(m_MaxSize, m_FontSize, 300);
}

void Text::Construct()
{
    m_FontData = FontData::defaultFontData();
    m_Text = Managed::String::New("");
}

void Text::set_text(Managed::String* value)
{
    if (IsNullOrEmpty(value))
    {
        if (IsNullOrEmpty(m_Text))
            return;
        m_Text = Managed::String::New("");
        MarkVerticesDirty();
        return;
    }
    if (m_Text != nullptr && m_Text->Equals(value))
        return;
    m_Text = value;
    MarkVerticesDirty();
    MarkLayoutDirty();
}

namespace
{
template<class V>
bool Store(V& field, V value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void Text::set_fontSize(int32_t value)
{
    if (Store(m_FontData->m_FontSize, value))
    {
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
}

void Text::set_fontStyle(int32_t value)
{
    if (Store(m_FontData->m_FontStyle, value))
    {
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
}

void Text::set_alignment(int32_t value)
{
    if (Store(m_FontData->m_Alignment, value))
    {
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
}

void Text::set_alignByGeometry(bool value)
{
    if (Store(m_FontData->m_AlignByGeometry, value))
        MarkVerticesDirty();
}

void Text::set_richText(bool value)
{
    if (Store(m_FontData->m_RichText, value))
    {
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
}

void Text::set_lineSpacing(float value)
{
    if (Store(m_FontData->m_LineSpacing, value))
    {
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
}

Vector2 Text::AnchorPivot(int32_t anchor)
{
    static constexpr Vector2 kPivots[] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
    return anchor >= 0 && anchor < 9 ? kPivots[anchor] : Vector2{0, 0};
}

void RegisterGraphicClasses(Managed::Image* image)
{
    constexpr const char* ns = "VivovEngine.UI";
    Managed::DefineClass<Graphic>(image, ns, "Graphic")
        .Abstract()
        .Field("m_Color", &Graphic::m_Color, Managed::kFieldPrivate)
        .Field("m_RaycastTarget", &Graphic::m_RaycastTarget, Managed::kFieldPrivate)
        .VirtualMethod("get_color", &Graphic::color)
        .VirtualMethod("set_color", &Graphic::set_color)
        .VirtualMethod("get_raycastTarget", &Graphic::raycastTarget)
        .VirtualMethod("set_raycastTarget", &Graphic::set_raycastTarget)
        .Method("get_rectTransform", &Graphic::rectTransform)
        .VirtualMethod("MarkAllDirty", &Graphic::MarkAllDirty)
        .VirtualMethod("MarkLayoutDirty", &Graphic::MarkLayoutDirty)
        .VirtualMethod("MarkVerticesDirty", &Graphic::MarkVerticesDirty)
        .VirtualMethod("MarkMaterialDirty", &Graphic::MarkMaterialDirty);
    Managed::DefineClass<FontData>(image, ns, "FontData")
        .Serializable()
        .Field("m_FontSize", &FontData::m_FontSize, Managed::kFieldPrivate)
        .Field("m_FontStyle", &FontData::m_FontStyle, Managed::kFieldPrivate)
        .Field("m_BestFit", &FontData::m_BestFit, Managed::kFieldPrivate)
        .Field("m_MinSize", &FontData::m_MinSize, Managed::kFieldPrivate)
        .Field("m_MaxSize", &FontData::m_MaxSize, Managed::kFieldPrivate)
        .Field("m_Alignment", &FontData::m_Alignment, Managed::kFieldPrivate)
        .Field("m_AlignByGeometry", &FontData::m_AlignByGeometry, Managed::kFieldPrivate)
        .Field("m_RichText", &FontData::m_RichText, Managed::kFieldPrivate)
        .Field("m_HorizontalOverflow", &FontData::m_HorizontalOverflow, Managed::kFieldPrivate)
        .Field("m_VerticalOverflow", &FontData::m_VerticalOverflow, Managed::kFieldPrivate)
        .Field("m_LineSpacing", &FontData::m_LineSpacing, Managed::kFieldPrivate)
        .StaticMethod("get_defaultFontData", &FontData::defaultFontData)
        .Method("OnBeforeSerialize", &FontData::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &FontData::OnAfterDeserialize);
    Managed::DefineClass<Text>(image, ns, "Text")
        .Constructor(&Text::Construct)
        .Field("m_FontData", &Text::m_FontData, Managed::kFieldPrivate)
        .Field("m_Text", &Text::m_Text, Managed::kFieldPrivate)
        .VirtualMethod("get_text", &Text::text)
        .VirtualMethod("set_text", &Text::set_text)
        .Method("get_fontSize", &Text::fontSize)
        .Method("set_fontSize", &Text::set_fontSize)
        .Method("get_fontStyle", &Text::fontStyle)
        .Method("set_fontStyle", &Text::set_fontStyle)
        .Method("get_alignment", &Text::alignment)
        .Method("set_alignment", &Text::set_alignment)
        .Method("get_alignByGeometry", &Text::alignByGeometry)
        .Method("set_alignByGeometry", &Text::set_alignByGeometry)
        .Method("get_richText", &Text::richText)
        .Method("set_richText", &Text::set_richText)
        .Method("get_lineSpacing", &Text::lineSpacing)
        .Method("set_lineSpacing", &Text::set_lineSpacing)
        .StaticMethod("AnchorPivot", &Text::AnchorPivot);
}
} // namespace VivovEngine::UI
