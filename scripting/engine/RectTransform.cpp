// Rect transforms: stored values by reference, offsets, corners and the layout helpers; rect
// offsets over their native inset records.

#include "scripting/engine/RectTransform.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"

namespace VivovEngine
{
RectTransform::ReapplyDrivenProperties* RectTransform::reapplyDrivenProperties = nullptr;

namespace
{
template<BindingName Name>
Vector2 GetVector(RectTransform* t)
{
    Vector2 result{};
    Bound<Name, void (*)(RectTransform*, Vector2*)>()(t, &result);
    return result;
}
template<BindingName Name>
void SetVector(RectTransform* t, Vector2 value)
{
    Bound<Name, void (*)(RectTransform*, Vector2*)>()(t, &value);
}
} // namespace

void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    Managed::EventAdd(reapplyDrivenProperties, handler);
}

void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    Managed::EventRemove(reapplyDrivenProperties, handler);
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    if (ReapplyDrivenProperties* handlers = reapplyDrivenProperties)
        handlers->Invoke(driven);
}

Rect RectTransform::rect()
{
    Rect result{};
    Bound<"VivovEngine.RectTransform::get_rect_Injected(VivovEngine.Rect&)", void (*)(RectTransform*, Rect*)>()(this, &result);
    return result;
}

Vector2 RectTransform::anchorMin() { return GetVector<"VivovEngine.RectTransform::get_anchorMin_Injected(VivovEngine.Vector2&)">(this); }
void RectTransform::set_anchorMin(Vector2 v) { SetVector<"VivovEngine.RectTransform::set_anchorMin_Injected(VivovEngine.Vector2&)">(this, v); }
Vector2 RectTransform::anchorMax() { return GetVector<"VivovEngine.RectTransform::get_anchorMax_Injected(VivovEngine.Vector2&)">(this); }
void RectTransform::set_anchorMax(Vector2 v) { SetVector<"VivovEngine.RectTransform::set_anchorMax_Injected(VivovEngine.Vector2&)">(this, v); }
Vector2 RectTransform::anchoredPosition() { return GetVector<"VivovEngine.RectTransform::get_anchoredPosition_Injected(VivovEngine.Vector2&)">(this); }
void RectTransform::set_anchoredPosition(Vector2 v) { SetVector<"VivovEngine.RectTransform::set_anchoredPosition_Injected(VivovEngine.Vector2&)">(this, v); }
Vector2 RectTransform::sizeDelta() { return GetVector<"VivovEngine.RectTransform::get_sizeDelta_Injected(VivovEngine.Vector2&)">(this); }
void RectTransform::set_sizeDelta(Vector2 v) { SetVector<"VivovEngine.RectTransform::set_sizeDelta_Injected(VivovEngine.Vector2&)">(this, v); }
Vector2 RectTransform::pivot() { return GetVector<"VivovEngine.RectTransform::get_pivot_Injected(VivovEngine.Vector2&)">(this); }
void RectTransform::set_pivot(Vector2 v) { SetVector<"VivovEngine.RectTransform::set_pivot_Injected(VivovEngine.Vector2&)">(this, v); }

Vector3 RectTransform::anchoredPosition3D()
{
    const Vector2 p = anchoredPosition();
    return Vector3(p.x, p.y, localPosition().z);
}

void RectTransform::set_anchoredPosition3D(Vector3 value)
{
    set_anchoredPosition(Vector2(value.x, value.y));
    const Vector3 local = localPosition();
    set_localPosition(Vector3(local.x, local.y, value.z));
}

Vector2 RectTransform::offsetMin()
{
    return anchoredPosition() - Vector2::Scale(sizeDelta(), pivot());
}

void RectTransform::set_offsetMin(Vector2 value)
{
    const Vector2 offset = value - (anchoredPosition() - Vector2::Scale(sizeDelta(), pivot()));
    set_sizeDelta(sizeDelta() - offset);
    set_anchoredPosition(anchoredPosition() + Vector2::Scale(offset, Vector2::one() - pivot()));
}

Vector2 RectTransform::offsetMax()
{
    return anchoredPosition() + Vector2::Scale(sizeDelta(), Vector2::one() - pivot());
}

void RectTransform::set_offsetMax(Vector2 value)
{
    const Vector2 offset = value - (anchoredPosition() + Vector2::Scale(sizeDelta(), Vector2::one() - pivot()));
    set_sizeDelta(sizeDelta() + offset);
    set_anchoredPosition(anchoredPosition() + Vector2::Scale(offset, pivot()));
}

void RectTransform::GetLocalCorners(Managed::ArrayOf<Vector3> corners)
{
    if (corners == nullptr || corners->GetLength() < 4)
    {
        Debug::LogError("Calling GetLocalCorners with an array that is null or has less than 4 elements.");
        return;
    }
    const Rect r = rect();
    const float x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    corners->GetUnchecked(0) = Vector3(x0, y0, 0.0f);
    corners->GetUnchecked(1) = Vector3(x0, y1, 0.0f);
    corners->GetUnchecked(2) = Vector3(x1, y1, 0.0f);
    corners->GetUnchecked(3) = Vector3(x1, y0, 0.0f);
}

void RectTransform::GetWorldCorners(Managed::ArrayOf<Vector3> corners)
{
    if (corners == nullptr || corners->GetLength() < 4)
    {
        Debug::LogError("Calling GetWorldCorners with an array that is null or has less than 4 elements.");
        return;
    }
    GetLocalCorners(corners);
    const Matrix4x4 toWorld = localToWorldMatrix();
    for (int32_t i = 0; i < 4; ++i)
        corners->GetUnchecked(i) = toWorld.MultiplyPoint(corners->GetUnchecked(i));
}

void RectTransform::SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size)
{
    const int32_t axis = (edge == 2 || edge == 3) ? 1 : 0;
    const bool farEdge = edge == 1 || edge == 2;
    const float end = farEdge ? 1.0f : 0.0f;

    Vector2 anchor = anchorMin();
    anchor.SetItem(axis, end);
    set_anchorMin(anchor);
    anchor = anchorMax();
    anchor.SetItem(axis, end);
    set_anchorMax(anchor);

    Vector2 size2 = sizeDelta();
    size2.SetItem(axis, size);
    set_sizeDelta(size2);

    Vector2 position = anchoredPosition();
    const Vector2 p = pivot();
    if (farEdge)
        position.SetItem(axis, -inset - (1.0f - p[axis]) * size);
    else
        position.SetItem(axis, inset + p[axis] * size);
    set_anchoredPosition(position);
}

void RectTransform::SetSizeWithCurrentAnchors(int32_t axis, float size)
{
    Vector2 delta = sizeDelta();
    const Vector2 parentSize = GetParentSize();
    delta.SetItem(axis, size - parentSize[axis] * (anchorMax()[axis] - anchorMin()[axis]));
    set_sizeDelta(delta);
}

Vector2 RectTransform::GetParentSize()
{
    Transform* p = parent();
    if (p == nullptr || p->GetClass() != Managed::ManagedClassOf<RectTransform>::Get() || !Object::op_Implicit(p))
        return Vector2::zero();
    const Rect r = static_cast<RectTransform*>(p)->rect();
    return Vector2(r.width(), r.height());
}

// ---- RectOffset --------------------------------------------------------------------------------

namespace
{
template<BindingName Name>
int32_t OffsetGet(RectOffset* o)
{
    return Bound<Name, int32_t (*)(RectOffset*)>()(o);
}
template<BindingName Name>
void OffsetSet(RectOffset* o, int32_t v)
{
    Bound<Name, void (*)(RectOffset*, int32_t)>()(o, v);
}
void* CreateRecord()
{
    return Bound<"VivovEngine.RectOffset::InternalCreate()", void* (*)()>()();
}
} // namespace

RectOffset* RectOffset::Create()
{
    RectOffset* o = Managed::New<RectOffset>();
    o->m_Ptr = CreateRecord();
    return o;
}

RectOffset* RectOffset::Create(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset* o = Create();
    o->set_left(left);
    o->set_right(right);
    o->set_top(top);
    o->set_bottom(bottom);
    return o;
}

RectOffset* RectOffset::Create(Managed::ManagedObject* sourceStyle, void* source)
{
    RectOffset* o = Managed::New<RectOffset>();
    o->m_SourceStyle = sourceStyle;
    o->m_Ptr = source;
    return o;
}

int32_t RectOffset::left() { return OffsetGet<"VivovEngine.RectOffset::get_left()">(this); }
void RectOffset::set_left(int32_t v) { OffsetSet<"VivovEngine.RectOffset::set_left(System.Int32)">(this, v); }
int32_t RectOffset::right() { return OffsetGet<"VivovEngine.RectOffset::get_right()">(this); }
void RectOffset::set_right(int32_t v) { OffsetSet<"VivovEngine.RectOffset::set_right(System.Int32)">(this, v); }
int32_t RectOffset::top() { return OffsetGet<"VivovEngine.RectOffset::get_top()">(this); }
void RectOffset::set_top(int32_t v) { OffsetSet<"VivovEngine.RectOffset::set_top(System.Int32)">(this, v); }
int32_t RectOffset::bottom() { return OffsetGet<"VivovEngine.RectOffset::get_bottom()">(this); }
void RectOffset::set_bottom(int32_t v) { OffsetSet<"VivovEngine.RectOffset::set_bottom(System.Int32)">(this, v); }
int32_t RectOffset::horizontal() { return OffsetGet<"VivovEngine.RectOffset::get_horizontal()">(this); }
int32_t RectOffset::vertical() { return OffsetGet<"VivovEngine.RectOffset::get_vertical()">(this); }

Rect RectOffset::Add(Rect rect)
{
    Rect result{};
    Bound<"VivovEngine.RectOffset::Add_Injected(VivovEngine.Rect&,VivovEngine.Rect&)", void (*)(RectOffset*, Rect*, Rect*)>()(this, &rect, &result);
    return result;
}

Rect RectOffset::Remove(Rect rect)
{
    Rect result{};
    Bound<"VivovEngine.RectOffset::Remove_Injected(VivovEngine.Rect&,VivovEngine.Rect&)", void (*)(RectOffset*, Rect*, Rect*)>()(this, &rect, &result);
    return result;
}

Managed::String* RectOffset::ToString()
{
    return FormatHelper::Format("RectOffset (l:{0} r:{1} t:{2} b:{3})",
                                {Managed::Box(left()), Managed::Box(right()), Managed::Box(top()), Managed::Box(bottom())});
}

void RectOffset::Finalize(RectOffset* offset)
{
    if (offset->m_SourceStyle == nullptr && offset->m_Ptr != nullptr)
    {
        Bound<"VivovEngine.RectOffset::InternalDestroy(System.IntPtr)", void (*)(void*)>()(offset->m_Ptr);
        offset->m_Ptr = nullptr;
    }
}

void RegisterRectTransformClasses(Managed::Image* image)
{
    using namespace Managed;
    const Class* rectTransform = DefineClass<RectTransform>(image, "VivovEngine", "RectTransform")
                                     .Sealed()
                                     .StaticField("reapplyDrivenProperties", &RectTransform::reapplyDrivenProperties,
                                                  kFieldPrivate | kFieldStatic)
                                     .StaticMethod("SendReapplyDrivenProperties", &RectTransform::SendReapplyDrivenProperties,
                                                   kMethodPublic | kMethodStatic)
                                     .Method("get_sizeDelta", &RectTransform::sizeDelta)
                                     .Method("set_sizeDelta", &RectTransform::set_sizeDelta)
                                     .Method("get_anchoredPosition", &RectTransform::anchoredPosition)
                                     .Method("set_anchoredPosition", &RectTransform::set_anchoredPosition);
    DefineNestedClass<RectTransform::ReapplyDrivenProperties>(rectTransform, "ReapplyDrivenProperties");
    DefineClass<RectOffset>(image, "VivovEngine", "RectOffset")
        .Field("m_Ptr", &RectOffset::m_Ptr, kFieldFamily)
        .Field("m_SourceStyle", &RectOffset::m_SourceStyle, kFieldPrivate)
        .VirtualMethod("ToString", &RectOffset::ToString)
        .Finalizer(&RectOffset::Finalize);
}
} // namespace VivovEngine
