#pragma once
// VivovEngine.RectTransform: the rectangle transform of user-interface elements. The stored values
// (anchors, pivot, anchored position, size delta, rect) live in the engine; the offsets, corners
// and the two layout helpers are computed here from them. VivovEngine.RectOffset owns, or borrows,
// a native record of four integer insets.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class RectTransform : public Transform
{
public:
    using Super = Transform;
    using ReapplyDrivenProperties = Managed::DelegateOf<void(RectTransform*)>;

    static ReapplyDrivenProperties* reapplyDrivenProperties;
    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    // Engine-called with the rect transform whose driven properties must be applied again.
    static void SendReapplyDrivenProperties(RectTransform* driven);

    Rect rect();
    Vector2 anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 pivot();
    void set_pivot(Vector2 value);
    Vector3 anchoredPosition3D();
    void set_anchoredPosition3D(Vector3 value);
    Vector2 offsetMin();
    void set_offsetMin(Vector2 value);
    Vector2 offsetMax();
    void set_offsetMax(Vector2 value);

    // Corners 0-3 (bottom-left, top-left, top-right, bottom-right); a null or short array logs an
    // error and writes nothing.
    void GetLocalCorners(Managed::ArrayOf<Vector3> corners);
    void GetWorldCorners(Managed::ArrayOf<Vector3> corners);
    // Edge 0 left, 1 right, 2 top, 3 bottom (any other value acts as 0).
    void SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size);
    // Axis 0 horizontal, 1 vertical; another axis raises IndexOutOfRangeException before anything
    // is stored.
    void SetSizeWithCurrentAnchors(int32_t axis, float size);

private:
    Vector2 GetParentSize();
};

class RectOffset : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;
    Managed::ManagedObject* m_SourceStyle = nullptr;

    static RectOffset* Create();
    static RectOffset* Create(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // Around a record another script object owns (never destroyed here).
    static RectOffset* Create(Managed::ManagedObject* sourceStyle, void* source);

    int32_t left();
    void set_left(int32_t value);
    int32_t right();
    void set_right(int32_t value);
    int32_t top();
    void set_top(int32_t value);
    int32_t bottom();
    void set_bottom(int32_t value);
    int32_t horizontal();
    int32_t vertical();
    Rect Add(Rect rect);
    Rect Remove(Rect rect);
    Managed::String* ToString() override;
    static void Finalize(RectOffset* offset);
};

void RegisterRectTransformClasses(Managed::Image* image);
} // namespace VivovEngine
